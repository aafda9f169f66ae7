#pragma once
// One status walk of a repository, the same entries libgit2's status list gives for the same
// options: our own scan tells which paths may differ (git/worktree_scan.hpp), and libgit2 compares
// only those. Shared by the status summary and the changed-files list; not for other callers.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

// The status bits of a staged change, and of a change of a tracked file in the working tree.
constexpr unsigned kIndexBits =
    GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED | GIT_STATUS_INDEX_RENAMED |
    GIT_STATUS_INDEX_TYPECHANGE;
// An untracked (new) or unreadable file is no working-tree change of a tracked file.
constexpr unsigned kWorktreeBits =
    GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE | GIT_STATUS_WT_RENAMED;

// Whether the entry's only staged change is a path meant to be added (`git add -N`): the index
// records the path with no content, so git lists it as a new file that is not staged, and a
// commit leaves it out.
bool only_intent_to_add(git_repository* repo, const git_status_entry& e);

// How the walk is made. Tests use it to compare the walk with libgit2's own, and to force the
// working-tree scan onto threads.
struct StatusWalkOptions {
    bool library_only = false;  // libgit2's own status list throughout
    unsigned threads = 0;       // for the working-tree scan; 0 picks from the size of the index
    // The index taken for a large one whatever its size: the comparisons go through a handle of
    // the walk's own that reads objects through our pack reader, and whose library index holds
    // only the entries compared.
    bool as_large = false;
};

// The entries in libgit2's status-list order, except that a file under a filter driver is called
// modified only when Git's clean step says so (git/filter_drivers.hpp, confirm_filtered_changes),
// and that the shapes the library judges unlike git are as git lists them, however the walk was
// made: a FIFO in place of a tracked file is modified, and a nested repository without files or a
// link under a pattern for folders only is untracked (git/nested_repository.hpp). The deltas
// belong to the walk.
class StatusWalk {
public:
    StatusWalk();
    StatusWalk(StatusWalk&&) noexcept;
    StatusWalk& operator=(StatusWalk&&) noexcept;
    ~StatusWalk();

    const std::vector<git_status_entry>& entries() const;

    struct Data;

private:
    std::unique_ptr<Data> data_;
    friend StatusWalk walk_status(const std::string&, git_repository*, git_status_show_t, unsigned,
                                  const StatusWalkOptions&);
};

// The status of the repository `repo`, opened at `path`. `flags` are git_status_opt_t flags among
// INCLUDE_UNTRACKED, RECURSE_UNTRACKED_DIRS, RENAMES_HEAD_TO_INDEX and RENAMES_INDEX_TO_WORKDIR;
// with any other flag, an index that folds letter case (core.ignorecase) or one our reader does not
// know, the walk is libgit2's own. Throws AppError Git.
StatusWalk walk_status(const std::string& path, git_repository* repo, git_status_show_t show, unsigned flags,
                       const StatusWalkOptions& options = {});

}  // namespace qm::git
