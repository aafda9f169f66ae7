#pragma once
// The commands that rewrite a branch with an interactive rebase and steer an operation that has
// stopped half-way: the proposed plan, running an edited plan, abandoning a rebase, continuing
// or aborting a merge, rebase, cherry-pick or revert, and telling which of them is in progress.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::repo::commands {

// `path`, `base`: an array of RebaseStep, oldest commit first (one blocking-pool job).
call::Answer interactive_rebase_plan(call::Call& call);
// `path`, `base`, `plan` (array of RebaseStep, objects or five-string arrays): the GitOutput of
// `git rebase --interactive <base>` run with the plan as its to-do list.
call::Answer interactive_rebase_run(call::Call& call);
// `path`: the GitOutput of `git rebase --abort`.
call::Answer interactive_rebase_abort(call::Call& call);
// `path`, `op` ("merge", "rebase", "cherry-pick" or "revert"): the GitOutput of `git <op> --continue`.
call::Answer continue_op(call::Call& call);
// `path`, `op`: the GitOutput of `git <op> --abort`.
call::Answer abort_op(call::Call& call);
// `path`: a MergeState (one blocking-pool job).
call::Answer merge_state(call::Call& call);

}  // namespace qm::repo::commands
