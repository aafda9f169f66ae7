#pragma once
// The walk behind one page of the commit graph: which commits the page holds, in graph order,
// and which of them are not on any remote yet. Placing the commits into lanes is the graph
// feature's work (features/repo/graph); this is the part that reads the repository.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/model/commit.hpp"

namespace qm::git {

struct WalkedCommit {
    CommitInfo commit;
    bool unpushed = false;  // reachable from HEAD and from no remote-tracking branch

    bool operator==(const WalkedCommit&) const = default;
};

struct GraphWalkPage {
    std::vector<WalkedCommit> commits;    // in walk order
    bool has_more = false;                // at least one more commit follows the page
    std::optional<std::string> head_oid;  // none when HEAD is unborn or missing
    bool has_remote = false;              // some remote-tracking reference has a direct target

    bool operator==(const GraphWalkPage&) const = default;
};

// One page of the walk over the repository at exactly `path`. The walk starts at HEAD and, with
// `all`, also at every local branch and every remote-tracking branch (symbolic references such
// as "refs/remotes/origin/HEAD" left out); it is ordered topologically and then by time (a parent
// never before its children, otherwise newer first). The first `skip` commits are passed over
// without being read; then at most `count` commits are read. One id past the page is taken from
// the walk, without reading its commit, to learn whether more follow.
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound (no repository at the path), Git (resolving HEAD for any reason
// other than an unborn branch or a missing reference, listing references, walking, reading).
GraphWalkPage walk_graph_page(const std::string& path, bool all, std::uint64_t skip, std::uint64_t count);

}  // namespace qm::git
