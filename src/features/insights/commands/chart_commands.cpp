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
#include "features/insights/viz_request_records.hpp"

namespace qm::commands_viz_views {

using namespace insights::charts;

ipc::Answer viz_calendar_heatmap(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(365);
    return ipc::record_answer(commands::blocking_job([=] { return calendar_heatmap(path, days); }));
}

ipc::Answer viz_file_tree_heatmap(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(90);
    return ipc::record_answer(commands::blocking_job([=] { return file_tree_heatmap(path, days); }));
}

ipc::Answer viz_author_heatmap(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(90);
    auto top = a.opt<std::uint64_t>("topFiles").value_or(40);
    return ipc::record_answer(commands::blocking_job([=] { return author_heatmap(path, days, top); }));
}

ipc::Answer viz_contribution_waterfall(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto weeks = a.opt<std::int64_t>("weeksBack").value_or(26);
    return ipc::record_answer(commands::blocking_job([=] { return contribution_waterfall(path, weeks); }));
}

ipc::Answer viz_velocity_chart(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto weeks = a.opt<std::int64_t>("weeksBack").value_or(26);
    return ipc::record_answer(commands::blocking_job([=] { return velocity_chart(path, weeks); }));
}

ipc::Answer viz_freshness_map(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(commands::blocking_job([=] { return freshness_map(path); }));
}

ipc::Answer viz_pr_aging(ipc::Call& call) {
    auto req = ipc::Args(call).req<insights::PrAgingReq>("req");
    return ipc::record_answer(pr_aging_buckets(req.now_ts, req.opened_timestamps));
}

ipc::Answer viz_language_breakdown(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(commands::blocking_job([=] { return language_breakdown(path); }));
}

ipc::Answer viz_word_cloud(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto days = a.opt<std::int64_t>("daysBack").value_or(180);
    return ipc::record_answer(commands::blocking_job([=] { return word_cloud(path, days); }));
}

ipc::Answer viz_repo_size_breakdown(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(commands::blocking_job([=] { return size_breakdown(path); }));
}

ipc::Answer viz_mermaid_commit_graph(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto max = a.opt<std::uint64_t>("maxCommits").value_or(30);
    return ipc::record_answer(commands::blocking_job([=] { return mermaid_commit_graph(path, max); }));
}

ipc::Answer viz_notebook_diff(ipc::Call& call) {
    auto req = ipc::Args(call).req<insights::NotebookDiffReq>("req");
    std::expected<insights::NotebookDiff, std::string> diff;
    try {
        diff = commands::blocking_job([req = std::move(req)] { return notebook_diff(req.a, req.b); });
    } catch (const std::exception& e) {
        diff = std::unexpected(std::string(e.what()));
    }
    if (!diff) throw ipc::ValueFailure(ipc::Json{{"error", diff.error()}});
    return ipc::record_answer(*diff);
}

ipc::Answer viz_submodule_tree(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(commands::blocking_job([=] { return submodule_tree(path); }));
}

ipc::Answer viz_binary_pair(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto file = a.path("file");
    auto staged = a.req<bool>("staged");
    return ipc::record_answer(commands::blocking_job([=] { return read_binary_pair(path, file, staged); }));
}

ipc::Answer viz_branch_dep_graph(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(commands::blocking_job([=] { return branch_dep_graph(path); }));
}

}  // namespace qm::commands_viz_views
