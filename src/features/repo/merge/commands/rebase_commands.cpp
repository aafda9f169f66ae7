/*
 * Takes rebase and stopped-operation calls to three places: pool jobs for the plan and the state,
 * the interactive run in the git layer, and the shared steering functions for continue and abort.
 * A plan goes out as steps and comes back, perhaps edited, as an argument of the run; this code
 * keeps no copy in between.
 */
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
#include "git/replay_ops.hpp"
#include "git/runner.hpp"

namespace qm::repo::commands {

call::Answer interactive_rebase_plan(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto base = args.ref_name("base");
    return call::record_answer(call::blocking_job([path, base] { return git::build_rebase_plan(path, base); }));
}

call::Answer interactive_rebase_run(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto base = args.ref_name("base");
    auto plan = args.req<std::vector<git::RebaseStep>>("plan");
    // Git runs on this task: the rebase needs an environment of its own, not the runner's.
    return call::record_answer(git::run_interactive_rebase(path, base, plan));
}

call::Answer interactive_rebase_abort(call::Call& call) {
    auto path = call::Args(call).repo("path");
    // An empty result means the writer left the abort to git, and only then does the command below
    // run. abort_operation takes the same two steps in the same order for "rebase", so a change
    // here belongs there too.
    if (auto done = git::rebase_abort_through_writer(path)) return call::record_answer(*done);
    return call::record_answer(git::run_git(path, {"rebase", "--abort"}));
}

call::Answer continue_op(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto op = args.req<std::string>("op");
    // `op` is passed on unchecked. A value such as "Merge" matches none of the branches in
    // continue_operation, reaches its last step and is refused there by is_steerable_op before git
    // starts.
    return call::record_answer(repo::continue_operation(path, op));
}

call::Answer abort_op(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto op = args.req<std::string>("op");
    return call::record_answer(repo::abort_operation(path, op));
}

call::Answer merge_state(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(call::blocking_job([path] { return git::repo_merge_state(path); }));
}

}  // namespace qm::repo::commands
