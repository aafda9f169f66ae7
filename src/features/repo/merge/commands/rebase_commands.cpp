#include "features/repo/merge/commands/rebase_commands.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/repo/merge/operation.hpp"
#include "git/conflicts.hpp"
#include "git/rebase_plan.hpp"
#include "git/runner.hpp"

namespace qm::commands {

ipc::Answer interactive_rebase_plan(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto base = args.req<std::string>("base");
    return ipc::record_answer(blocking_job([path, base] { return git::build_rebase_plan(path, base); }));
}

ipc::Answer interactive_rebase_run(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto base = args.req<std::string>("base");
    auto plan = args.req<std::vector<git::RebaseStep>>("plan");
    // Git runs on this task: the rebase needs an environment of its own, not the runner's.
    return ipc::record_answer(git::run_interactive_rebase(path, base, plan));
}

ipc::Answer interactive_rebase_abort(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(git::run_git(path, {"rebase", "--abort"}));
}

ipc::Answer continue_op(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto op = args.req<std::string>("op");
    return ipc::record_answer(repo::continue_operation(path, op));
}

ipc::Answer abort_op(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto op = args.req<std::string>("op");
    return ipc::record_answer(repo::abort_operation(path, op));
}

ipc::Answer merge_state(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(blocking_job([path] { return git::repo_merge_state(path); }));
}

}  // namespace qm::commands
