/*
 * Turns each workbench call into typed arguments, passes them to the functions under
 * features/insights/workbench and wraps the result as the call's answer. The commands that only
 * read, and the tagging one, run as a blocking_job; the rebase, cherry-pick and merge functions
 * are called directly and what they return goes to record_answer. Arguments are read and checked
 * before a job is built, so a bad one is reported without starting any work. The job lambdas hold
 * their own copies and do not touch the Call.
 */
#include "features/insights/commands/workbench_commands.hpp"

#include <algorithm>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/insights/viz_request_records.hpp"
#include "features/insights/workbench/csv_diff.hpp"
#include "features/insights/workbench/git_ops.hpp"
#include "features/insights/workbench/history_views.hpp"
#include "features/insights/workbench/manifests.hpp"
#include "features/insights/workbench/pdf_pages.hpp"

namespace qm::insights::commands {

using namespace insights::workbench;

call::Answer viz_cross_repo_deps(call::Call& call) {
    auto paths = call::Args(call).req<std::vector<std::string>>("paths");
    return call::record_answer(call::blocking_job([paths = std::move(paths)] { return cross_repo_graph(paths); }));
}

call::Answer viz_rebase_apply(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<insights::RebaseApplyReq>("req");
    // Ref names nested in the record get their check here, the base first and then the oid of each
    // entry, so that a bad one stops the call before rebase_apply runs. Another ref field in the
    // request would need its own line.
    args.ref_name_in("req", req.base);
    for (const auto& entry : req.entries) args.ref_name_in("req", entry.oid);
    return call::record_answer(rebase_apply(req));
}

call::Answer viz_rebase_todo(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto base = a.ref_name("base");
    // A base of nothing but white space counts as empty. The trimmed text serves this test only;
    // the plan gets the base as it was sent.
    if (utf8::trim_white_space(base).empty()) throw AppError::invalid("base ref is empty");
    return call::record_answer(call::blocking_job([=] { return propose_rebase_plan(path, base); }));
}

call::Answer viz_tag_oid(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<insights::DragTagReq>("req");
    args.ref_name_in("req", req.oid);
    args.ref_name_in("req", req.name);
    return call::record_answer(call::blocking_job([req = std::move(req)] { return tag_oid(req); }));
}

call::Answer viz_cherry_pick_oid(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto oid = a.ref_name("oid");
    const bool no_commit = a.opt<bool>("noCommit").value_or(false);
    return call::record_answer(cherry_pick_oid(path, oid, no_commit));
}

call::Answer viz_merge_branch(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto from = a.ref_name("fromBranch");
    auto into = a.opt_ref_name("intoBranch");
    const bool no_ff = a.opt<bool>("noFf").value_or(false);
    return call::record_answer(merge_branch(path, from, into, no_ff));
}

call::Answer viz_pdf_pages(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto file = a.path("file");
    auto staged = a.req<bool>("staged");
    return call::record_answer(call::blocking_job([=] { return pdf_page_compare(path, file, staged); }));
}

call::Answer viz_csv_diff(call::Call& call) {
    auto req = call::Args(call).req<insights::CsvDiffReq>("req");
    return call::record_answer(call::blocking_job([req = std::move(req)] {
        // An absent header flag counts as true, so the first row of each text is taken as headers
        // unless the caller says false.
        return csv_diff(req.a, req.b, csv_separator(req.delimiter), req.has_header.value_or(true));
    }));
}

call::Answer viz_time_lapse(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const auto frames = a.opt<std::uint32_t>("frameCount");
    // Only a given count is clamped: 1 becomes 2, 500 becomes 200, and an absent one gives 30.
    const std::uint32_t count = frames ? std::clamp<std::uint32_t>(*frames, 2, 200) : 30;
    return call::record_answer(call::blocking_job([=] { return commit_time_lapse(path, count); }));
}

call::Answer viz_commit_graph_3d(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    const auto max = a.opt<std::uint32_t>("maxCommits");
    // Capped from above only: 5000 becomes 2000, 0 stays 0, and an absent value gives 120.
    const std::uint32_t limit = max ? std::min<std::uint32_t>(*max, 2000) : 120;
    return call::record_answer(call::blocking_job([=] { return commit_graph_3d(path, limit); }));
}

}  // namespace qm::insights::commands
