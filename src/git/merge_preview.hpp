#pragma once
// A merge of some revision into HEAD tried before the user makes it: how far the two histories
// stand apart and, when they have diverged, which paths the merge would leave conflicted. The
// trial merge happens in memory only: no reference, index file or working-tree file changes.
#include <cstddef>
#include <string>
#include <vector>

namespace qm::git {

struct MergeTrial {
    std::size_t ahead = 0;   // commits reachable from HEAD and not from the source
    std::size_t behind = 0;  // commits reachable from the source and not from HEAD
    // Paths the merge would leave conflicted, sorted and once each; only looked for when both
    // counts are above 0 (otherwise empty). A path is named by HEAD's side when it has one, else
    // by the source's, else by the common ancestor's.
    std::vector<std::string> conflicts;

    bool operator==(const MergeTrial&) const = default;
};

// Tries merging `source` (any revision expression: a branch, tag, id, "main~2", ...) into HEAD
// of the repository at exactly `path`.
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound, or Git (HEAD unborn or not a commit, a source that names no
// commit, the count or the merge failing).
MergeTrial trial_merge_into_head(const std::string& path, const std::string& source);

}  // namespace qm::git
