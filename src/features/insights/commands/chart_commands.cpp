/*
 * Answers chart requests. A handler typically reads its arguments from the call, gives a blocking
 * job a closure with its own copies of them, and wraps the returned record as the answer. Pull
 * request ages are the exception: they are counted in place from the request alone. What a
 * computation throws passes through these handlers, save in the notebook comparison, which turns
 * it into an error answer.
 */
#include "features/insights/commands/chart_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/insights/charts/binary_pair.hpp"
#include "features/insights/charts/history_charts.hpp"
#include "features/insights/charts/languages.hpp"
#include "features/insights/charts/mermaid_graph.hpp"
#include "features/insights/charts/notebook_diff.hpp"
#include "features/insights/charts/pr_aging.hpp"
#include "features/insights/charts/repo_structure.hpp"
#include "features/insights/charts/size_breakdown.hpp"
#include "features/insights/charts/word_cloud.hpp"
#include "features/insights/helper_jobs.hpp"
#include "features/insights/viz_request_records.hpp"

namespace qm::insights::commands {

using namespace insights::charts;

// The pattern of the other repository charts too: arguments are read first, so the job starts only
// once they are all there, and `[=]` copies them so the closure refers to neither `call` nor `a`.
// The fallback stands in for a missing value only; a `daysBack` of 0 is handed on as 0.
call::Answer viz_calendar_heatmap(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(365);
    return call::record_answer(call::blocking_job([=] { return calendar_heatmap(path, days); }));
}

call::Answer viz_file_tree_heatmap(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(90);
    return call::record_answer(call::blocking_job([=] { return file_tree_heatmap(path, days); }));
}

call::Answer viz_author_heatmap(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(90);
    auto top = a.opt<std::uint64_t>("topFiles").value_or(40);
    return call::record_answer(call::blocking_job([=] { return author_heatmap(path, days, top); }));
}

call::Answer viz_contribution_waterfall(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    // Counted in weeks, unlike the heatmaps' days: the default of 26 covers 182 days.
    auto weeks = a.opt<std::int64_t>("weeksBack").value_or(26);
    return call::record_answer(call::blocking_job([=] { return contribution_waterfall(path, weeks); }));
}

call::Answer viz_velocity_chart(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto weeks = a.opt<std::int64_t>("weeksBack").value_or(26);
    return call::record_answer(call::blocking_job([=] { return velocity_chart(path, weeks); }));
}

call::Answer viz_freshness_map(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(call::blocking_job([=] {
        // Read once and given both to the helper job's arguments and to the local computation, so
        // ages are measured from the same moment whichever of them produces the map.
        const std::int64_t now = time_text::unix_now();
        return from_history_helper<FreshnessMap>(path, kFreshnessJob, {{"now", now}}, [&] { return freshness_map(path, now); });
    }));
}

call::Answer viz_pr_aging(call::Call& call) {
    auto req = call::Args(call).req<insights::PrAgingReq>("req");
    // "Now" comes from the request, not from this machine's clock, so the same request gives the
    // same buckets. The work is one short loop over the given times and needs no blocking job.
    return call::record_answer(pr_aging_buckets(req.now_ts, req.opened_timestamps));
}

call::Answer viz_language_breakdown(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(call::blocking_job([=] { return language_breakdown(path); }));
}

call::Answer viz_word_cloud(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(180);
    return call::record_answer(call::blocking_job([=] { return word_cloud(path, days); }));
}

call::Answer viz_repo_size_breakdown(call::Call& call) {
    auto path = call::Args(call).repo("path");
    // The whole folder is walked here, so the time taken grows with the number of files on disk,
    // not with the history.
    return call::record_answer(call::blocking_job([=] { return size_breakdown(path); }));
}

call::Answer viz_mermaid_commit_graph(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    // Passed on as received; this handler applies no limits of its own.
    auto max = a.opt<std::uint64_t>("maxCommits").value_or(30);
    return call::record_answer(call::blocking_job([=] { return mermaid_commit_graph(path, max); }));
}

// Two kinds of failure end in one answer: a text that doesn't read comes back as the unexpected
// value, and an exception from the job is turned into the same form by the catch. The request is
// read outside the try, so a failure there keeps its usual form.
call::Answer viz_notebook_diff(call::Call& call) {
    auto req = call::Args(call).req<insights::NotebookDiffReq>("req");
    std::expected<insights::NotebookDiff, std::string> diff;
    try {
        // The request is moved into the closure to avoid copying two whole notebooks; `req` must
        // not be used after this line.
        diff = call::blocking_job([req = std::move(req)] { return notebook_diff(req.a, req.b); });
    } catch (const std::exception& e) {
        diff = std::unexpected(std::string(e.what()));
    }
    if (!diff) throw call::ValueFailure(call::Json{{"error", diff.error()}});
    return call::record_answer(*diff);
}

call::Answer viz_submodule_tree(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(call::blocking_job([=] { return submodule_tree(path); }));
}

call::Answer viz_binary_pair(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto file = a.path("file");
    // Required, with no default: the caller has to say which pair of versions it means.
    auto staged = a.req<bool>("staged");
    return call::record_answer(call::blocking_job([=] { return read_binary_pair(path, file, staged); }));
}

call::Answer viz_branch_dep_graph(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(call::blocking_job([=] { return branch_dep_graph(path); }));
}

}  // namespace qm::insights::commands
