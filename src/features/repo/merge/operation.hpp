#pragma once
// Steering an operation that stopped half-way (a merge, rebase, cherry-pick or revert): going on
// with it or abandoning it through `git`, as the window's commands and the bridge both do.
#include <string>
#include <string_view>

#include "git/runner.hpp"

namespace qm::repo {

// "merge", "rebase", "cherry-pick" or "revert", exactly (case matters, no blanks).
bool is_steerable_op(std::string_view op);

// `git <op> --abort` / `git <op> --continue` in `repo`, answered whatever git's exit. Throws
// AppError Invalid "cannot abort: unknown op '{}'" / "cannot continue: unknown op '{}'" for any
// other `op` (git is not started), and the runner's errors.
git::GitOutput abort_operation(const std::string& repo, const std::string& op);
git::GitOutput continue_operation(const std::string& repo, const std::string& op);

}  // namespace qm::repo
