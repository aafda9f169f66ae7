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

// Does in memory what git does on reading the index of a sparse checkout (unless
// sparse.expectFilesOutsideOfPatterns is set): clears the skip-worktree bit of each entry whose
// file is there after all, so that the file is compared with its entry as any other. libgit2 1.5
// takes a skip-worktree file that is there for unchanged whatever it holds; git writes the
// cleared bit only when it writes the index for another reason, so without this the change would
// show or not by the timing of the last git command. The index is not written.
void unskip_present_files(git_repository* repo, git_index* index);

// The repository's own index, read again when its file changed, with unskip_present_files done:
// a status over it must be told not to read it again (GIT_STATUS_OPT_NO_REFRESH). A libgit2
// error code, 0 on success.
int read_index_as_git(Index& index, git_repository* repo);

// Whether git looks away from the working-tree file of the index entry at `path` (stage 0): its
// skip-worktree bit is set and either the file is not there or `sparse` (git clears the bit of
// files that are there) is false.
bool worktree_skipped(git_index* index, const char* path, const std::string& workdir, bool sparse);

// Takes out of a status list what git does not show of skip-worktree entries: their working-tree
// side (a missing file is no deletion); an entry left with nothing goes, and a new file paired
// with a missing one as its rename is listed as the untracked file it is (its delta made in `made`,
// which must live as long as the list).
void leave_out_skipped_worktree(git_repository* repo, std::vector<git_status_entry>& entries,
                                std::deque<git_diff_delta>& made);

}  // namespace qm::git
