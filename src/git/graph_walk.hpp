#pragma once
// The walk behind one page of the commit graph: which commits the page holds, in graph order,
// and which of them are not on any remote yet. Placing the commits into lanes is the graph
// feature's work (features/repo/graph); this is the part that reads the repository.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/model/commit.hpp"

struct git_repository;

namespace qm::git {

class CommitGraphFile;
class CommitWalk;

struct WalkedCommit {
    CommitInfo commit;
    bool unpushed = false;  // reachable from HEAD and from no remote-tracking branch
    bool shallow = false;   // a shallow clone's history is cut here: its parents were not fetched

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
// never before its children, otherwise the newer committer time first; of equal times, the
// commit that became ready first), which is git's `--date-order`. Positions before `skip` are
// passed over without reading their commits; then at most `count` commits are read.
//
// The walk goes only as far as the page needs, bounded by the generation numbers of git's
// commit-graph file as git's own walk is (without one, the first page walks the whole history);
// it is kept in memory, keyed by where HEAD and its branches and remote-tracking branches point,
// so that later pages go on from where it stopped: a moved reference walks again (reusing the
// commits already met). A few repositories are kept, the least recently used going first. Commit
// parents, times and generation numbers (corrected commit dates where the file keeps them, else
// levels) come from git's commit-graph file where there is one; for a repository without one, a
// file in that format is saved in the program's cache folder after a walk that had to read many
// commits as objects, and later processes read it. A plain repository with a file of its own is
// read from its files alone, the library loaded only for what reads oddly there.
// Safe to call from several threads at once.
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound (no repository at the path), Git (resolving HEAD for any reason
// other than an unborn branch or a missing reference, listing references, a start that is no
// commit, walking, reading).
GraphWalkPage walk_graph_page(const std::string& path, bool all, std::uint64_t skip, std::uint64_t count);

// Drops every kept walk and every saved commit file checked, and with `saved_files` also the
// commit files saved in the program's cache folder for repositories without a commit-graph file
// of their own (benchmarks use it to time a first page as a fresh process would, or as the first
// visit would).
// Throws AppError (only with `saved_files`) when the cache folder cannot be resolved or made.
void forget_graph_walks(bool saved_files = false);

// The commit file the program saved in its cache folder for a repository without a commit-graph
// file of its own, once its checksum held; none where there is none, where git would read no such
// file (a shallow clone, replace references, grafts) or where it cannot be read.
std::shared_ptr<CommitGraphFile> saved_commit_graph(git_repository* repo) noexcept;

// What a walk by time (git/commit_walk.hpp, walk_commit_times) does for later walks, as the first
// page does: where the repository has no commit-graph file of its own and the walk read many
// commits as objects (or read a saved file of levels only), the rest of the history its commits
// lead to is read and all of it saved as the program's commit file, which later walks and pages
// read (saved_commit_graph). Nothing is saved where a commit on the way cannot be read, where
// saved_commit_graph would take no file, or in a process with a history helper (the window: its
// helper's first page saves the file). `walk` must have been made with Graph::or_saved. Failing
// to save is no failure of the walk.
void save_walked_history(git_repository* repo, CommitWalk& walk) noexcept;

// A history of at least this many objects in its packs is a long one (some ten thousand commits
// and more, as histories usually go).
inline constexpr std::uint64_t kLongHistoryObjects = 100'000;

// Whether the repository at `path` is a plain one (its Git folder ".git" at `path`) whose packs
// hold at least kLongHistoryObjects objects. Reads the pack indexes' headers only; never fails.
bool long_history(const std::string& path) noexcept;

// Whether a page of the repository at `path` would read its whole history as objects: nothing of
// it is kept from an earlier page in this process, it is a plain repository (its Git folder
// ".git" at `path`) of a long_history, and there is neither a
// commit-graph file of its own nor one of the program's that the walk could read. Any other
// repository (a linked work tree, settings that name the commit-graph) answers false. Reads a few
// files only, never a commit; never fails.
bool graph_walk_reads_whole_history(const std::string& path) noexcept;

}  // namespace qm::git
