#include "features/analytics/ux/commands/ux_commands.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/time_text.hpp"
#include "features/analytics/ux/ux_helpers.hpp"

namespace qm::commands_ux {
namespace an = qm::analytics;
using commands::answer_job;

ipc::Answer ux_closed_tabs_push(ipc::Call& call) {
    const ipc::Args args(call);
    commands::blocking_job([repo = args.abs_path("repo"), tab = args.req<std::string>("tab")] {
        an::closed_tabs_push(repo, tab, time_text::unix_now());
    });
    return ipc::Answer();
}

ipc::Answer ux_closed_tabs_pop(ipc::Call&) {
    return answer_job([] { return an::closed_tabs_pop(); });
}

ipc::Answer ux_closed_tabs_list(ipc::Call&) {
    return answer_job([] { return an::closed_tabs_list(); });
}

ipc::Answer ux_quick_switch_index(ipc::Call& call) {
    return answer_job([repo = ipc::Args(call).repo("repo")] { return an::quick_switch_index(repo); });
}

ipc::Answer ux_blame_at_line(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), file = args.path("file"), line = args.req<std::uint32_t>("line")] {
        return an::blame_line_porcelain(repo, file, line);
    });
}

ipc::Answer ux_blame_dev_easter(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), file = args.path("file"), line = args.req<std::uint32_t>("line")] {
        return an::blame_dev_easter(repo, file, line);
    });
}

ipc::Answer ux_rename_pairs(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), base = args.req<std::string>("base"),
                       head = args.req<std::string>("head")] { return an::rename_pairs(repo, base, head); });
}

ipc::Answer ux_paste_stacktrace(ipc::Call& call) {
    return ipc::record_answer(an::paste_stacktrace(ipc::Args(call).req<std::string>("text")));
}

ipc::Answer ux_dnd_classify(ipc::Call& call) {
    const ipc::Args args(call);
    return ipc::record_answer(an::dnd_classify(args.req<std::string>("payload"), args.req<std::string>("surface")));
}

}  // namespace qm::commands_ux
