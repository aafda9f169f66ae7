#pragma once
// Sparse checkouts (`git sparse-checkout set`): files outside the sparse patterns stay in the index
// with the skip-worktree bit and are not in the working tree. Git never takes such a missing file
// for a deletion: it is never shown as one, never staged as one, so every commit keeps it. Where
// the file is there after all, git (with the sparse checkout on) compares it as usual; a
// skip-worktree bit set by hand (`update-index --skip-worktree`) makes git look away from the
// working file altogether.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <deque>
#include <string>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

// Whether the repository's configuration switches the sparse checkout on (core.sparseCheckout).
bool sparse_checkout_on(git_repository* repo);

// Whether git looks away from the working-tree file of the index entry at `path` (stage 0): its
// skip-worktree bit is set and either the file is not there or no sparse checkout clears the bit
// of files that are there. `sparse` is sparse_checkout_on's answer.
bool worktree_skipped(git_index* index, const char* path, const std::string& workdir, bool sparse);

// Takes out of a status list what git does not show of skip-worktree entries: their working-tree
// side (a missing file is no deletion); an entry left with nothing goes, and a new file paired
// with a missing one as its rename is listed as the untracked file it is (its delta made in `made`,
// which must live as long as the list).
void leave_out_skipped_worktree(git_repository* repo, std::vector<git_status_entry>& entries,
                                std::deque<git_diff_delta>& made);

}  // namespace qm::git
