#pragma once
// The commits reachable from some starting commits, in the order `git log` walks them without
// ordering options: a commit waits from the moment a child of it comes out (the starts wait from
// the beginning, newest first), and the waiting commit with the newest committer time comes out
// next, ties in the order they began to wait. So no commit comes before the child it was reached
// from, and as long as no commit is dated before one of its parents the order is by time.
//
// Each commit is read once, when it begins to wait: from git's commit-graph file where it has the
// commit, else its header from the object database. A commit the shallow file of a shallow clone
// names has no parents, as git reads it. Only what a walk needs is kept (tree, parents,
// committer time, the commit's place in the commit-graph file), in flat arrays: no allocation per
// commit beyond the object read, and nothing read much past where the caller stops.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp. Not thread-safe; the
// repository must outlive the walk.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/commit_graph_file.hpp"
#include "git/libgit2.hpp"
#include "git/shallow.hpp"
#include "git/tree_lookup.hpp"

namespace qm::git {

class CommitWalk {
public:
    struct Node {
        git_oid id{};
        git_oid tree{};
        std::int64_t time = 0;
        std::uint32_t parents_at = 0;
        std::uint32_t parent_count = 0;
        std::uint32_t graph_pos = CommitGraphFile::kMissing;  // its place in the commit-graph file
        bool parsed = false;
    };

    // What a commit that cannot be read does to the walk: fail it (AppError Git), or leave the
    // commit out, with the history only it leads to (counted by unreadable()).
    enum class Unreadable { fail, skip };

    // What the walk shows of each commit it reads from the object database (not of those it takes
    // from the commit-graph file): its node and its stored bytes, for callers that look at more of
    // a commit than the walk does without reading it a second time.
    using Seen = std::function<void(std::uint32_t n, std::string_view bytes)>;

    // What the walk's object reader (objects()) is for: commits and trees (a cache of the bases
    // of the packs' chains of deltas), or commits alone (each read once: no cache).
    enum class Reads { trees_too, commits_only };

    // Walks from `starts` (commits; duplicates are walked once). Throws AppError Git when a start
    // cannot be read and `unreadable` says fail.
    // Where the commits' graph data comes from: git's commit-graph file alone, or, where the
    // repository has none, also the file the program saved for it in its cache folder after a
    // long walk of its history (graph_walk.hpp), whose corrected dates let a walk by time end early.
    enum class Graph { repository, or_saved };

    CommitWalk(git_repository* repo, std::span<const git_oid> starts, Unreadable unreadable = Unreadable::fail,
               Seen seen = {}, Reads reads = Reads::trees_too, Graph graph = Graph::repository);
    // The same over a plain repository's Git folder (git/plain_log.hpp) whose settings name
    // nothing of the commit-graph file, read from its files alone; `library` opens the
    // repository for an object those do not give (StoredObjects).
    CommitWalk(const std::string& git_dir, std::function<git_repository*()> library, std::span<const git_oid> starts,
               Unreadable unreadable = Unreadable::fail, Seen seen = {});

    // The next commit, its parents read; nothing at the end. Throws AppError Git when a parent
    // cannot be read and the walk fails on that: it cannot go on past it.
    std::optional<std::uint32_t> next();

    const Node& operator[](std::uint32_t n) const { return nodes_[n]; }
    // The commits known so far (read or only named as a parent).
    std::uint32_t size() const { return static_cast<std::uint32_t>(nodes_.size()); }
    std::span<const std::uint32_t> parents(std::uint32_t n) const {
        return std::span(parents_).subspan(nodes_[n].parents_at, nodes_[n].parent_count);
    }

    // Whether the walk has read the commit `id`: at the end of the walk, whether it came out.
    bool has_read(const git_oid& id) const;

    // The newest committer time that the commit, read, and every commit it leads to can have: its
    // corrected commit date in git's commit-graph file (the committer time, raised to one second
    // above each parent's). None when the file does not say (no file, a file of levels only, a
    // commit made since it was written).
    std::optional<std::int64_t> time_bound(std::uint32_t n) const;
    // Whether the commit-graph file keeps those dates (for the commits it holds).
    bool has_time_bounds() const { return graph_ && graph_->has_corrected_dates(); }

    // The commits left out because they could not be read.
    std::uint32_t unreadable() const { return unreadable_count_; }

    // How many commits were read as objects rather than from a commit-graph file.
    std::uint32_t objects_read() const { return objects_read_; }
    // Where the commit-graph data the walk reads comes from: none, the repository's own file, or
    // the one the program saved in its cache folder (Graph::or_saved).
    enum class GraphSource { none, repository, saved };
    GraphSource graph_source() const { return !graph_ ? GraphSource::none : graph_saved_ ? GraphSource::saved : GraphSource::repository; }

    // Where a shallow clone's history is cut: such a commit comes out without parents.
    const ShallowCommits& shallow() const { return shallow_; }
    bool is_shallow(std::uint32_t n) const { return shallow_.contains(nodes_[n].id); }

    // The keys of a path in the commit-graph file's changed-path filters; empty when there are
    // none to use.
    std::vector<CommitGraphFile::PathKey> path_keys(std::string_view path) const {
        return graph_ ? graph_->path_keys(path) : std::vector<CommitGraphFile::PathKey>{};
    }

    // False only when the commit-graph file says that the commit changed nothing at the path of
    // `keys` against its first parent.
    bool may_have_changed(std::uint32_t n, const std::vector<CommitGraphFile::PathKey>& keys) const {
        return !graph_ || nodes_[n].graph_pos == CommitGraphFile::kMissing || graph_->may_have_changed(nodes_[n].graph_pos, keys);
    }

    // Where git's merge-base walk takes the commit among others: its corrected commit date when
    // git's commit-graph file has it and keeps such dates, else above them all (git takes the
    // commits newest first by this, then by commit time).
    std::uint64_t corrected_date(std::uint32_t n) const {
        return graph_ && graph_->has_corrected_dates() && nodes_[n].graph_pos != CommitGraphFile::kMissing
                   ? graph_->generation(nodes_[n].graph_pos)
                   : UINT64_MAX;
    }

    // The object reader the walk uses, for the caller's own reads of the same repository.
    StoredObjects& objects() { return objects_; }

    // The node of a commit, read (its parents given nodes, unread) but not walked: for callers
    // with a walk of their own over the same nodes. Nothing when it cannot be read (the walk
    // leaves such commits out) .
    std::optional<std::uint32_t> read(const git_oid& id);
    // Reads the node if it is not read yet; false when it cannot be.
    bool read_node(std::uint32_t n);

private:
    struct Waiting {
        std::int64_t time;
        std::uint32_t seq;
        std::uint32_t node;
        bool operator<(const Waiting& o) const { return time != o.time ? time < o.time : seq > o.seq; }
    };

    void start(std::span<const git_oid> starts);
    bool enter(std::uint32_t n);
    std::uint32_t node_of(const git_oid& id);
    void grow();
    bool parse(std::uint32_t n);
    bool from_graph(std::uint32_t n);
    void settle(std::uint32_t n, const git_oid& tree, std::int64_t time, std::uint32_t at);

    StoredObjects objects_;
    ShallowCommits shallow_;
    std::shared_ptr<CommitGraphFile> graph_;
    bool graph_saved_ = false;  // graph_ is the program's file, not the repository's
    std::vector<std::uint32_t> graph_parents_;
    StoredObject object_;
    std::vector<Waiting> heap_;
    std::uint32_t seq_ = 0;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> parents_;
    std::vector<std::uint32_t> slots_;
    std::vector<char> dropped_;  // per node: could not be read (skip mode)
    Unreadable unreadable_ = Unreadable::fail;
    std::uint32_t unreadable_count_ = 0;
    std::uint32_t objects_read_ = 0;
    Seen seen_;
};

// The commit HEAD names; nothing when there is none to start a walk from (an unborn branch, no
// HEAD). Throws AppError Git when HEAD leads nowhere readable for another reason.
std::optional<git_oid> head_commit_id(git_repository* repo);

// The hex id of the commit HEAD names in the repository exactly at `path` (no search of parent
// folders), or empty text when there is none or it cannot be read for any reason. Never throws.
std::string head_commit_hex(const std::string& path) noexcept;

// What a report over HEAD's history is computed from: head_commit_hex, and in a shallow clone
// also where its history is cut (a deeper fetch gives the same HEAD a longer history).
std::string head_history_key(const std::string& path) noexcept;

// The direct references whose full names match `glob` (libgit2's glob, in which "*" also crosses
// "/"), sorted by name, with their targets; symbolic references such as "refs/remotes/origin/HEAD"
// are left out. Throws AppError Git when the references cannot be listed.
std::vector<std::pair<std::string, git_oid>> direct_references(git_repository* repo, const char* glob);

// The direct references under the folder `prefix` (such as "refs/remotes/"), as direct_references
// lists them: read from the reference files under `common_dir` (the common Git folder) where they
// read plainly, else through the library, opened by `repo` only then. Throws as direct_references.
std::vector<std::pair<std::string, git_oid>> direct_references_under(const std::string& common_dir, std::string_view prefix,
                                                                    const std::function<git_repository*()>& repo);

// The commits two commits reach, told apart as git tells them: each side's mark goes down from
// its commit, and below a commit both reach the mark that both do, newest first (by the corrected
// commit dates of git's commit-graph file where it keeps them, then by commit time, equal ones in
// the order they began to wait, as git's merge-base walk takes them). The walk goes on while a
// commit that not both reach waits, and then while a waiting commit is not older than the oldest
// commit one side alone has reached: among commits of one second a side's mark can run ahead of
// the common one down the shared history. For commits dated before a parent it goes a few
// commits further and then takes the common mark through all it has reached, as git's count
// does (no walk by time is exact there, git's neither). A shallow clone's cut ends a side where
// its history ends. Reads through `walk` (made without starts), which must outlive it. Throws
// AppError Git when a commit on the way cannot be read.
class TwoSidedReach {
public:
    TwoSidedReach(CommitWalk& walk, const git_oid& one, const git_oid& two);

    // Reached from `one` and not from `two` (and the other way round).
    bool one_only(std::uint32_t n) const;
    bool two_only(std::uint32_t n) const;
    // Whether `two` is `one` or one of its ancestors.
    bool one_reaches_two() const;
    // How many commits only `one` reaches, and only `two`.
    std::pair<std::size_t, std::size_t> counts() const;
    // The commits only `one` reaches, in git log's order (as `git log two..one` lists them).
    std::vector<std::uint32_t> one_only_in_order() const;
    // The merge bases: the first commits both reach that none of the others reaches, newest
    // first (more than one after criss-cross merges); none when they share no history.
    std::vector<std::uint32_t> merge_bases() const;
    // The best common ancestor: the newest of merge_bases().
    std::optional<std::uint32_t> best_base() const;

private:
    static constexpr unsigned char kOne = 1, kTwo = 2, kStale = 4, kBase = 8;
    // Marks what `one` and `twos` reach in `flags` as told above; the commits both reach first
    // go to `found` (when given) in the order they are found.
    // `touched` receives every commit given a mark, ascending: over a walk shared by many pairs
    // (AheadBehind) the marks are looked at through it, not by a sweep of every commit read.
    static void paint(CommitWalk& walk, std::vector<unsigned char>& flags, std::uint32_t one,
                      std::span<const std::uint32_t> twos, std::vector<std::uint32_t>* found,
                      std::vector<std::uint32_t>& touched);

    CommitWalk& walk_;
    std::uint32_t one_ = 0, two_ = 0;
    std::vector<unsigned char> flags_;
    std::vector<std::uint32_t> touched_;  // the commits with a mark in flags_, ascending
    std::vector<std::uint32_t> bases_;
};

// The commits reachable from `tip` and not from `hidden` (all of them without one), no commit
// before any of its children: as `git rev-list --topo-order` lists them (one line of history
// after the other), or `--date-order` (otherwise the newest first). Commits that cannot be read
// are passed over. Throws AppError Git when `tip` or `hidden` cannot be read.
enum class RangeOrder { topo, date };
std::vector<git_oid> commits_between(git_repository* repo, const git_oid& tip, const std::optional<git_oid>& hidden,
                                     RangeOrder order);

// The direct references under "refs/tags/" (direct_references_under, from the repository's common
// folder): what a list of tags reads, without the library's listing of every reference.
std::vector<std::pair<std::string, git_oid>> tag_references(git_repository* repo);

// The two orders of the library's walk from one commit, read as CommitWalk reads (from git's
// commit-graph file where it has the commits, else the commits' headers alone):
//  - library_default, the walk without a sorting mode: CommitWalk's order, git log's;
//  - by_time, the walk sorted by time (GIT_SORT_TIME): the library first walks the whole history
//    in its own order, then hands every commit out of its binary heap by committer time, newest
//    first, so that commits of equal times come in the order that heap moves them into. Where the
//    commit-graph file keeps corrected commit dates, only as much of the history is read as the
//    commits handed out need (and then the whole of it once two of them have equal times).
enum class CommitOrder { library_default, by_time };

// Visits at most `limit` commits reachable from `start` in `order`, with their committer times. A
// commit that cannot be read is passed over, and so is the history only it leads to. With `since`,
// a commit older than it counts toward `limit` but is not visited, and the walk ends once no
// commit later in the order can be that new: in time order at its first older commit, in the
// library's own order once the commit-graph file's corrected dates tell that no commit waiting
// leads to one. The walk also ends when `visit` answers false. False when `start` cannot be read.
bool walk_commit_times(git_repository* repo, const git_oid& start, std::uint32_t limit, CommitOrder order,
                       std::optional<std::int64_t> since, const std::function<bool(const git_oid& id, std::int64_t time)>& visit);

// How many commits `local` has that `upstream` has not, and the other way round, as
// `git rev-list --left-right --count` counts them (TwoSidedReach), with the commits read from
// the commit-graph file or our own reader of the packs rather than parsed by the library. Throws
// AppError Git when a commit on the way cannot be read.
std::pair<std::size_t, std::size_t> ahead_behind(git_repository* repo, const git_oid& local, const git_oid& upstream);

// ahead_behind for many pairs in one repository, as a list of branches asks: one walk serves them
// all, so the walk's setup (the commit-graph file, the packs, the shallow file) is done once, not
// once a pair, and the commits read for one pair are there for the next, which shares most of its
// history. The walk starts afresh once it holds many more commits than a pair reads, so that no
// pair pays for the commits of all the others. Not thread-safe; the repository must outlive it.
class AheadBehind {
public:
    explicit AheadBehind(git_repository* repo) : repo_(repo) {}
    // As ahead_behind(repo, local, upstream), and throws as it does.
    std::pair<std::size_t, std::size_t> operator()(const git_oid& local, const git_oid& upstream);

private:
    git_repository* repo_;
    std::optional<CommitWalk> walk_;
    std::uint32_t used_ = 0;  // the most commits one pair has read so far
};

// Where a walk of "all branches" starts, in the order git takes `HEAD --branches --remotes`: the
// commit HEAD names, then those of the local branches and of the remote-tracking branches, by
// name (annotated tags they point at are peeled; a target that leads to no commit is left out).
// Without `all_branches`, HEAD's commit alone. Throws AppError Git as head_commit_id does.
std::vector<git_oid> walk_starts(git_repository* repo, bool all_branches);

}  // namespace qm::git
