#pragma once
// History readers of one repository, all walking the commits reachable from HEAD: the newest
// commits, a search over messages, authors, touched paths and ids, and the history of one file.
// All are blocking calls: run them on the blocking pool. Each opens the repository exactly at the
// given path (git::open_repo) and releases it before returning. An unborn branch is no failure:
// the log and the history are empty and the search scans nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "git/model/commit.hpp"
#include "git/model/history.hpp"
#include "core/records/fields.hpp"

namespace qm::git {

enum class LogSearchMode { message, author, file, oid, all };

constexpr auto keyword_spellings(const LogSearchMode*) {
    return records::keyword<LogSearchMode>("LogSearchMode", {
                                                                {LogSearchMode::message, "message"},
                                                                {LogSearchMode::author, "author"},
                                                                {LogSearchMode::file, "file"},
                                                                {LogSearchMode::oid, "oid"},
                                                                {LogSearchMode::all, "all"},
                                                            });
}

// The mode a search's mode text asks for, its ASCII letters compared without case (no trimming):
// "msg"/"message", "author", "file"/"path"/"pickaxe", "oid"/"sha"/"hash"; anything else, the
// empty text included, searches everything.
LogSearchMode log_search_mode(std::string_view mode_text);

// What a search found.
struct LogSearchResult {
    LogSearchMode mode = LogSearchMode::all;
    std::string query;            // trimmed, in its own letter case
    std::uint32_t limit = 0;      // the limit used (500 when 0 was asked)
    std::uint32_t scanned = 0;    // commits taken from the walk, at most kLogSearchScanCap
    std::uint32_t matched = 0;    // commits.size()
    bool truncated = false;       // the walk stopped before the end of the history
    std::vector<CommitInfo> commits;  // in walk order

    bool operator==(const LogSearchResult&) const = default;
};

constexpr auto record_fields(const LogSearchResult*) {
    using namespace records;
    return record<LogSearchResult>("LogSearchResult",
                                   req("mode", &LogSearchResult::mode),
                                   req("query", &LogSearchResult::query),
                                   req("limit", &LogSearchResult::limit),
                                   req("scanned", &LogSearchResult::scanned),
                                   req("matched", &LogSearchResult::matched),
                                   req("truncated", &LogSearchResult::truncated),
                                   req("commits", &LogSearchResult::commits));
}

// A search looks at no more commits than this, so a query that matches nothing in a huge history
// still answers.
inline constexpr std::uint32_t kLogSearchScanCap = 200000;
inline constexpr std::uint32_t kLogSearchDefaultLimit = 500;
inline constexpr std::uint32_t kFileHistoryDefaultLimit = 200;

// Up to `limit` commits from HEAD in libgit2's default order (newest first, as `git log` without
// ordering options); 0 gives none. Throws AppError (RepoNotFound, Git); a commit that cannot be
// read, or a broken walk before the limit is reached, fails the call.
std::vector<CommitInfo> repo_commit_log(const std::string& path, std::uint32_t limit);

// How a search runs besides its query: where it starts, how it reports, when it gives up.
struct LogSearchControl {
    // Also from every local branch and every remote-tracking branch (`git log HEAD --branches
    // --remotes`), not from HEAD alone.
    bool all_branches = false;
    // Called now and then (about every kLogSearchProgressStep commits) with the commits scanned
    // and matched so far, on the searching thread; not called for a search that ends sooner.
    std::function<void(std::uint32_t scanned, std::uint32_t matched)> progress;
    // Set from another thread: the search ends soon after with what it found, `truncated` true.
    const std::atomic<bool>* stop = nullptr;
};

inline constexpr std::uint32_t kLogSearchProgressStep = 1000;

// The commits from HEAD (and the branches, see LogSearchControl) that match `query` (trimmed;
// matched without case for the ASCII letters) in the mode `mode_text` asks for (log_search_mode),
// in walk order (`git log`'s), stopping at `limit` matches (0 means kLogSearchDefaultLimit) or
// after kLogSearchScanCap commits. A query of white space only answers at once without opening
// anything. Commits that cannot be read are passed over. Each commit's tests stop at the first that
// matches, the comparison with the first parent (the path test) coming last; the paths a commit
// changed are kept in the program's cache folder once a search has compared its trees
// (git/commit_paths.hpp), so a later search compares only the commits made since. Long searches
// judge commits on a few threads, in batches, and give the same result. Throws AppError
// (RepoNotFound, Git).
LogSearchResult search_commit_log(const std::string& path, std::string_view query, std::string_view mode_text,
                                  std::uint32_t limit, const LogSearchControl& control = {});

// The commits from HEAD that added, changed, deleted or moved the file at `file` (relative to the
// working tree), at most `limit` (0 means kFileHistoryDefaultLimit): the commits and the order of
// `git log --full-history -- FILE`. The walk goes newest commit time first, a commit never before
// the child it was reached from (so a commit dated before its parent stays with its children),
// ties in the order the commits were reached. Each commit is compared at the path with its
// parents in order until one comparison finds a difference. At a merge, a file one side lacks was
// added from the other; only a commit with one parent that added (or deleted) the file is searched
// for a move, and only among the files it deleted (or added): never for a copy, and never over the
// whole tree. The history is not followed under an older name: the commit that moved the file to
// `file` is listed with its old path, older commits only when they touched `file` itself.
// Commits are read only as far as the limit needs, from the commit-graph file where it has them,
// whose changed-path filters (where it keeps them) spare the trees of commits that left the path
// alone. A plain repository (git/plain_log.hpp) whose settings name nothing of the commit-graph
// file is read from its files without loading the library. A commit that cannot be read before
// the limit is reached fails the call. Throws AppError (RepoNotFound, Git).
std::vector<FileHistoryEntry> file_history_walk(const std::string& path, const std::string& file,
                                                std::uint32_t limit);

}  // namespace qm::git
