#pragma once
// The workbench operations that change a repository: applying a rebase plan, tagging a commit,
// cherry-picking one and merging a branch. Invalid input is refused (AppError Invalid) before
// anything runs; a Git run that fails, or a tag that is not made, is answered with ok false.
// All four block: the rebase, cherry-pick and merge until Git ends.
#include <optional>
#include <string>
#include <vector>

#include "features/insights/viz_request_records.hpp"
#include "features/insights/workbench/workbench_records.hpp"

namespace qm::insights::workbench {

// Runs `git rebase -i <base>` with the plan as its to-do list. Refuses, before anything is
// written: "base ref is empty", "base must not start with \"-\"", "no entries to apply",
// "unknown rebase action: {}", "invalid commit id in the rebase plan: '{}'" (4 to 40 hex digits),
// and "the plan leaves out {} commit(s) of the range; mark them drop" (git would drop every
// non-merge commit of base..HEAD the plan does not name). The plan file is a new private file
// in the Git folder, removed once Git has ended. RepoNotFound/Git when the repository cannot be
// opened, Io when the plan file cannot be written or Git cannot be started.
GitOpResult rebase_apply(const RebaseApplyReq& req);

// The non-merge commits of base..HEAD that no entry names (by full or abbreviated id); none when
// base or HEAD does not resolve to a commit (Git then refuses the rebase itself).
std::vector<std::string> commits_left_out(const std::string& path, const std::string& base,
                                          const std::vector<RebaseApplyEntry>& entries);

// Refuses "tag name is empty" and "oid is empty"; every other failure is answered with ok false
// and the error's text in stderr.
GitOpResult tag_oid(const DragTagReq& req);

// `git cherry-pick [-n] <oid>`; refuses "oid is empty" and "oid must not start with \"-\"".
GitOpResult cherry_pick_oid(const std::string& path, const std::string& oid, bool no_commit);

// `git merge [--no-ff] <from>`, after `git switch <into>` when `into` is given and not current.
// Refuses "from_branch is empty" and a branch name starting with "-".
GitOpResult merge_branch(const std::string& path, const std::string& from_branch,
                         const std::optional<std::string>& into_branch, bool no_ff);

}  // namespace qm::insights::workbench
