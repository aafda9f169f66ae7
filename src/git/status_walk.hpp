#pragma once
// One status walk of a repository, the same entries libgit2's status list gives for the same
// options, with the working-tree side of a large index spread over several threads. Shared by the
// status summary and the changed-files list; not for other callers.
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

// When the working-tree side is split: from `min_entries` index entries on, over `groups`
// threads (0: from the number of cores). Tests lower the figures to force the split.
struct StatusSplit {
    std::size_t min_entries = 20000;
    unsigned groups = 0;
};

// The entries in libgit2's status-list order, except that a file under a filter driver is called
// modified only when Git's clean step says so (git/filter_drivers.hpp, confirm_filtered_changes).
// The deltas belong to the walk.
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
                                  const StatusSplit&);
};

// The status of the repository `repo`, opened at `path` (the split opens more handles there).
// `flags` are git_status_opt_t flags among INCLUDE_UNTRACKED, RECURSE_UNTRACKED_DIRS,
// RENAMES_HEAD_TO_INDEX and RENAMES_INDEX_TO_WORKDIR; with any other flag the walk is libgit2's own.
// Throws AppError Git.
StatusWalk walk_status(const std::string& path, git_repository* repo, git_status_show_t show, unsigned flags,
                       const StatusSplit& split = {});

}  // namespace qm::git
