#pragma once
// Reading a repository's history for the analytics: commits one at a time with their author,
// message and time, the files each one changed with their added and deleted lines, and the
// commits the tags lead to.
//
// What changed between two trees comes from a comparison of our own that descends only into
// subtrees whose ids differ, so a commit that touches two files of a large tree costs two blob
// diffs and the folders on their paths, never a walk of the whole tree. The line counts are those
// of `git log --numstat --no-renames`: no rename or copy detection (a moved file is its old path
// deleted and its new path added), whitespace counting, a submodule is the line "Subproject
// commit {id}", and a file is binary (and has no lines) as git tells it: by its "diff" attribute
// ("-diff" and the "binary" macro: binary; "diff": text, whatever it holds; a driver's "binary"
// setting), else when it is larger than core.bigFileThreshold or holds a NUL byte in its first
// 8000 bytes. Attributes are read as git reads them for a log: from the working tree's files, else
// the index's, and the repository's own.
//
// Blocking: run it on the blocking pool. A HistoryReader belongs to one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/head_walk.hpp"

namespace qm::git {

// One path that differs between two trees, as the comparison found it.
struct TreeChange {
    enum class Kind { added, deleted, modified };
    Kind kind = Kind::modified;
    std::string path;       // "/" separated, relative to the root; the bytes as stored
    std::uint32_t old_mode = 0;  // 0 when added
    std::uint32_t new_mode = 0;  // 0 when deleted
    std::string old_oid;    // "" when added
    std::string new_oid;    // "" when deleted

    bool operator==(const TreeChange&) const = default;
};

// The added and deleted lines of one file in one commit.
struct FileLineCounts {
    std::string path;  // valid UTF-8
    std::int64_t additions = 0;
    std::int64_t deletions = 0;

    bool operator==(const FileLineCounts&) const = default;
};

// A commit's header as the analytics read it.
struct CommitHeader {
    std::string oid;                          // 40 lower-case hexadecimal digits
    std::optional<std::string> author_name;   // none when not UTF-8
    std::optional<std::string> author_email;  // none when not UTF-8
    std::optional<std::string> message;       // the raw message; none when not UTF-8
    std::int64_t time = 0;                    // committer time, Unix seconds (offset not applied)
    std::uint32_t parent_count = 0;
    std::optional<std::string> first_parent;  // the first parent's id, when it has parents
};

// A tag that leads to a commit.
struct TagTarget {
    std::string name;        // without "refs/tags/"
    std::string target_oid;  // the commit an annotated tag points at
    std::int64_t time = 0;   // that commit's committer time; 0 when it cannot be read
    std::optional<std::int64_t> tagger_time;  // an annotated tag's tagger time, when it has a tagger
};

// A local branch as the history charts draw it.
struct LocalBranchTip {
    std::string name;  // without "refs/heads/"
    std::string oid;   // the commit (or object) the branch points at
    bool is_head = false;
    std::optional<std::string> upstream_oid;  // the configured upstream's target, when it has one
};

// The order of HistoryReader::walk: newest commit time first, or the library's own order (which
// is newest first too, but keeps every child before its parents and costs no sorting).
enum class WalkOrder { newest_first, library_default };

class HistoryReader {
public:
    // Opens the repository at exactly `path`, as open_repo does (its AppError).
    static HistoryReader open(const std::string& path);

    HistoryReader(HistoryReader&&) noexcept;
    HistoryReader& operator=(HistoryReader&&) noexcept;
    ~HistoryReader();

    // Where a shallow clone's history is cut (git/shallow.hpp): the commits' ids, sorted, one a
    // line; empty for a full history. A deeper fetch changes it.
    std::string history_cut() const;

    // The commit HEAD resolves to; none when HEAD cannot be read (an unborn branch, no HEAD).
    // Throws AppError Git when HEAD is there but leads to no commit.
    std::optional<std::string> head_commit() const;

    // Whether `oid` is the id of a commit the object database holds.
    bool has_commit(const std::string& oid) const;

    // Whether `commit` is `ancestor` or one of its descendants.
    bool descends_from(const std::string& commit, const std::string& ancestor) const;

    // Walks from `from`, in `order`, leaving out `hide` and its ancestors when it
    // names a commit the database holds (otherwise nothing is left out). A step that fails is
    // passed over; at most `max_steps` steps are taken when given (failed ones count).
    // Throws AppError Git when the walk cannot be set up.
    void walk(const std::string& from, const std::optional<std::string>& hide,
              const std::optional<std::uint32_t>& max_steps,
              const std::function<WalkControl(const std::string& oid)>& visit,
              WalkOrder order = WalkOrder::newest_first) const;

    // None when the commit cannot be looked up.
    std::optional<CommitHeader> header(const std::string& oid) const;

    // Visits at most `limit` commits reachable from `from` with their committer times, in `order`
    // as walk() gives it (git/commit_walk.hpp, walk_commit_times: the same orders, read from the
    // commit-graph file where it has the commits, else from the commits' headers alone; a
    // shallow clone's boundary commits have no parents). A commit that cannot be read is passed
    // over, and so are the commits only it leads to. With `since`, a commit older than it counts
    // toward `limit` but is not visited, and the walk ends once none later in the order can be
    // that new. False when `from` itself cannot be read. Throws AppError Git for a `from` that is
    // no commit id.
    bool walk_times(const std::string& from, std::uint32_t limit, WalkOrder order,
                    const std::function<WalkControl(const std::string& oid, std::int64_t time)>& visit,
                    std::optional<std::int64_t> since = std::nullopt) const;

    // The paths that differ between the commit's first parent and the commit (the empty tree
    // when it has no parent or the parent cannot be read), in tree order. Empty when the
    // commit or its tree cannot be read.
    std::vector<TreeChange> tree_changes(const std::string& oid) const;

    // The files of tree_changes with text lines added or deleted, and their counts; files with
    // no such lines (binary, mode-only changes, empty files) and paths that are not UTF-8 are
    // left out. Throws AppError Git when a blob cannot be read or diffed.
    std::vector<FileLineCounts> line_counts(const std::vector<TreeChange>& changes) const;

    // The local branches in the library's listing order; a branch whose name is not UTF-8 or that
    // is a symbolic reference is left out. Throws AppError Git when the listing cannot start.
    std::vector<LocalBranchTip> local_branches() const;

    // The best common ancestor of two commits; none when they share no history or one is unknown.
    std::optional<std::string> merge_base(const std::string& a, const std::string& b) const;

    // Commits reachable from `local` and not `upstream`, and the other way round; none on failure.
    std::optional<std::pair<std::size_t, std::size_t>> ahead_behind(const std::string& local,
                                                                    const std::string& upstream) const;

    // Every tag that leads to a commit, in the library's listing order; names that are not
    // UTF-8 or do not lead to a commit are left out. Throws AppError Git when the tag list
    // cannot be read.
    std::vector<TagTarget> tags() const;

private:
    struct Open;
    explicit HistoryReader(std::unique_ptr<Open> open);
    std::unique_ptr<Open> open_;
};

// tree_changes between two revisions of the repository at `repo_path` (an empty `old_rev` is
// the empty tree). Throws AppError when the repository or a revision cannot be read.
std::vector<TreeChange> compare_revisions(const std::string& repo_path, const std::string& old_rev,
                                          const std::string& new_rev);

}  // namespace qm::git
