#pragma once
// The commands that rewrite a branch with an interactive rebase and steer an operation that has
// stopped half-way: the proposed plan, running an edited plan, abandoning a rebase, continuing
// or aborting a merge, rebase, cherry-pick or revert, and telling which of them is in progress.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::commands {

// `path`, `base`: an array of RebaseStep, oldest commit first (one blocking-pool job).
ipc::Answer interactive_rebase_plan(ipc::Call& call);
// `path`, `base`, `plan` (array of RebaseStep, objects or five-string arrays): the GitOutput of
// `git rebase --interactive <base>` run with the plan as its to-do list.
ipc::Answer interactive_rebase_run(ipc::Call& call);
// `path`: the GitOutput of `git rebase --abort`.
ipc::Answer interactive_rebase_abort(ipc::Call& call);
// `path`, `op` ("merge", "rebase", "cherry-pick" or "revert"): the GitOutput of `git <op> --continue`.
ipc::Answer continue_op(ipc::Call& call);
// `path`, `op`: the GitOutput of `git <op> --abort`.
ipc::Answer abort_op(ipc::Call& call);
// `path`: a MergeState (one blocking-pool job).
ipc::Answer merge_state(ipc::Call& call);

}  // namespace qm::commands
