/*
 * Each handler reads its arguments from the call and passes them to one helper. Those that touch
 * saved tabs or run `git` wrap that helper in a job whose lambda holds the arguments as its own
 * captures. The two text handlers only look at strings in memory, so they compute and answer
 * directly.
 */
#include "features/analytics/ux/commands/ux_commands.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/call/repo_path.hpp"
#include "core/platform/helper_process.hpp"
#include "core/platform/time_text.hpp"
#include "features/analytics/ux/ux_helpers.hpp"

namespace qm::analytics::commands {
namespace an = qm::analytics;
using call::answer_job;

// Stores the path as `abs_path` gave it; the canonical form serves only to find the helpers to
// cancel. That lookup has to come before the job is built, because the capture moves `repo` away.
call::Answer ux_closed_tabs_push(call::Call& call) {
    const call::Args args(call);
    auto repo = args.abs_path("repo");
    auto tab = args.req<std::string>("tab");
    // The repository's view is gone: what its views asked a helper process for is not waited for.
    platform::cancel_view_helpers(call::canonical_repo_path(repo));
    call::blocking_job([repo = std::move(repo), tab = std::move(tab)] {
        // The closing time is read when the job runs, not when the call arrives.
        an::closed_tabs_push(repo, tab, time_text::unix_now());
    });
    return call::Answer();
}

call::Answer ux_closed_tabs_pop(call::Call&) {
    // With no closed tab left the helper returns an empty optional, which is an answer and not an
    // error.
    return answer_job([] { return an::closed_tabs_pop(); });
}

call::Answer ux_closed_tabs_list(call::Call&) {
    return answer_job([] { return an::closed_tabs_list(); });
}

call::Answer ux_quick_switch_index(call::Call& call) {
    return answer_job([repo = call::Args(call).repo("repo")] { return an::quick_switch_index(repo); });
}

call::Answer ux_blame_at_line(call::Call& call) {
    const call::Args args(call);
    // The captures are evaluated here, before the job is handed over, so the lambda never refers
    // to the local `args`.
    return answer_job([repo = args.repo("repo"), file = args.path("file"), line = args.req<std::uint32_t>("line")] {
        return an::blame_line_porcelain(repo, file, line);
    });
}

call::Answer ux_blame_dev_easter(call::Call& call) {
    const call::Args args(call);
    return answer_job([repo = args.repo("repo"), file = args.path("file"), line = args.req<std::uint32_t>("line")] {
        return an::blame_dev_easter(repo, file, line);
    });
}

call::Answer ux_rename_pairs(call::Call& call) {
    const call::Args args(call);
    return answer_job([repo = args.repo("repo"), base = args.ref_name("base"),
                       head = args.ref_name("head")] { return an::rename_pairs(repo, base, head); });
}

call::Answer ux_paste_stacktrace(call::Call& call) {
    return call::record_answer(an::paste_stacktrace(call::Args(call).req<std::string>("text")));
}

call::Answer ux_dnd_classify(call::Call& call) {
    const call::Args args(call);
    return call::record_answer(an::dnd_classify(args.req<std::string>("payload"), args.req<std::string>("surface")));
}

}  // namespace qm::analytics::commands
