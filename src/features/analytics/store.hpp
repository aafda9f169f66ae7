#pragma once
// The analytics store: "store.db" in the analytics folder, the indexed history of every
// repository the program has analysed (its commits, the lines each commit changed per file, its
// tags, and the commit it was last indexed at). One connection serves the whole process behind
// one lock; every operation holds it from its first statement to its last. When the file cannot
// be used (not writable, damaged) the process carries on with an in-memory store of the same
// schema, and says so in its log; a file that other processes keep busy is waited for instead, and
// when the wait runs out the use fails with "database is locked" and the next one tries again.
//
// Repository paths are keys exactly as the indexer was given them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/platform/sqlite.hpp"

namespace qm::analytics {

// "analytics" in the "quillmoor" folder of the user's configuration folder, created with its
// parents when nothing stands there. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path analytics_dir();

struct FileChangeRow {
    std::string file_path;
    std::int64_t additions = 0;
    std::int64_t deletions = 0;

    bool operator==(const FileChangeRow&) const = default;
};

struct CommitRow {
    std::string oid;
    std::string author_name;
    std::string author_email;
    std::string message;  // at most 2048 characters
    std::vector<FileChangeRow> files;
    std::int64_t ts = 0;
    std::int64_t parent_count = 0;
    std::int64_t additions = 0;
    std::int64_t deletions = 0;
    std::int64_t files_changed = 0;
    bool is_merge = false;
};

struct TagRow {
    std::string name;
    std::string target_oid;
    std::int64_t ts = 0;

    bool operator==(const TagRow&) const = default;
};

// ---- the process-wide store ----

std::mutex& analytics_store_lock();
// The connection, opened on first use; call it only while holding analytics_store_lock().
// Throws AppError Sqlite "database is locked" when other processes kept the file busy past the
// wait bound (nothing is opened then).
sqlite::Database& analytics_store_connection();

// Runs `op(connection)` under the store's lock and returns what it returns.
template <class F>
auto with_analytics_store(F&& op) -> decltype(op(std::declval<sqlite::Database&>())) {
    std::lock_guard guard(analytics_store_lock());
    return op(analytics_store_connection());
}

// Whether the process-wide store lives in memory because store.db could not be opened.
bool analytics_store_in_memory();

// Closes the process-wide store, so the next use opens the file of the environment then in force
// (tests only).
void forget_analytics_store();

// ---- opening ----

// store.db in analytics_dir(), opened and set up; a set-up that meets another process's lock is
// started again on a fresh connection until the wait bound. Throws analytics_dir's AppError, or
// Sqlite.
sqlite::Database analytics_store_open();
// The pragmas, the schema and the schema_version row, then a TRUNCATE checkpoint (its failure
// ignored). Throws AppError Sqlite.
void analytics_store_init_schema(sqlite::Database& db);

// Moves everything in the write-ahead log into the file and empties the log ("PRAGMA
// wal_checkpoint(TRUNCATE)"); its failure (a reader in another process still in the log) is
// ignored, the next checkpoint cuts the log back. Under the caller's lock.
void store_checkpoint(sqlite::Database& db) noexcept;

// For a run that writes a whole history: a page cache of 16 MiB for the tables' indexes while
// `bulk` holds; false returns to SQLite's default cache and gives the pages back. Throws AppError
// Sqlite.
void store_bulk_writes(sqlite::Database& db, bool bulk);

// ---- writers (each one statement batch under the caller's lock) ----

// Writes the rows (a commit already stored is left as it was, its file rows too) and, in the same transaction, first
// removes the commits of `drop` with their file rows: the index of a history that was rewritten
// loses its abandoned commits in the same step that adds the new ones. Returns rows.size(); with
// nothing to write or drop no transaction is opened. Throws AppError Sqlite (nothing of it kept).
std::size_t store_insert_commits(sqlite::Database& db, const std::string& repo, const std::vector<CommitRow>& rows,
                                 const std::vector<std::string>& drop = {});

// Replaces the repository's tags with `tags` in one transaction; when the store holds exactly
// these tags already nothing is written. Throws AppError Sqlite.
std::size_t store_replace_tags(sqlite::Database& db, const std::string& repo, const std::vector<TagRow>& tags);

// Records HEAD as the indexing mark (head_oid, last_indexed_oid and last_indexed_at = now) with
// where the history was cut then (`history_cut`, git::HistoryReader::history_cut: empty for a
// full history), then replaces the tags; all in one transaction under one acquisition of the
// store's lock. Throws AppError Sqlite (nothing of it kept).
void store_mark_indexed(const std::string& repo, const std::string& head_oid, const std::vector<TagRow>& tags,
                        const std::string& history_cut = {});

// What one index run of a repository writes: its new rows (and the commits it drops), then its
// mark and its tags.
struct IndexedRun {
    std::string repo;
    std::vector<CommitRow> rows;
    std::vector<std::string> drop;
    std::string head_oid;
    std::vector<TagRow> tags;
    std::string history_cut;  // as store_mark_indexed keeps it
};

// The runs of many repositories in one transaction, each as store_insert_commits and
// store_mark_indexed would write it: a pass over thousands of small repositories writes each
// page of the tables' trees once for many of them, instead of once for each. Under the caller's
// lock. Throws AppError Sqlite (nothing of it kept).
void store_write_runs(sqlite::Database& db, const std::vector<IndexedRun>& runs);

// ---- readers ----

struct LastIndexed {
    std::optional<std::string> last_oid;
    bool is_new = true;  // no repos row for the path
    std::string history_cut;  // where a shallow clone's history was cut when it was indexed

    bool operator==(const LastIndexed&) const = default;
};

// Where the indexer resumes. Throws AppError Sqlite.
LastIndexed store_last_indexed_oid(const std::string& repo);

// The ids of the repository's stored commits. Throws AppError Sqlite.
std::unordered_set<std::string> store_commit_oids(sqlite::Database& db, const std::string& repo);

// ---- upkeep ----

// How the prune pass looks at a stored path: the outcome of stat() (links followed) on it, or
// the errno it failed with.
struct PathProbe {
    int error = 0;      // 0 when the path could be examined
    mode_t mode = 0;    // when error is 0
};
using ProbePath = std::function<PathProbe(const std::filesystem::path&)>;
PathProbe probe_path(const std::filesystem::path& path);

// Whether the repository at `path` is gone for good: something that is not a folder stands there,
// or nothing stands there while the folder that held it is there. A path that cannot be examined
// (no permission, an I/O error) or whose parent is missing too (a drive that is not mounted) is
// not gone.
bool repo_folder_gone(const std::filesystem::path& path, const ProbePath& probe = probe_path);

struct PruneResult {
    std::vector<std::string> removed;  // the repositories whose rows went
    bool vacuumed = false;
};

// The prune pass on one connection: removes, in one transaction, every row of the repositories
// whose folder is gone, then compacts the file when more than a quarter of it is free pages.
// Throws AppError Sqlite (nothing removed when the transaction failed).
PruneResult prune_gone_repos(sqlite::Database& db, const ProbePath& probe = probe_path);

// The maintenance thread's body: prune_gone_repos on the process-wide store under its lock for
// the whole pass; a failure is logged as the warning "analytics store cleanup failed: {}".
void analytics_store_prune() noexcept;

// Takes and releases the store lock (which creates the store), then starts one detached thread
// running analytics_store_prune; at most once per process.
void start_analytics_maintenance();

// Start-up step: the analytics folder (its AppError is thrown), `load_insights_cache` (the
// first use of the repository-insights cache, which lives with the insights feature above this
// one), then, for a process that lives on (`maintain`), the maintenance start. A process that
// answers one command leaves the store closed until its command needs it: a report the cache
// holds is answered without opening the store at all, and the clean-up is left to the processes
// that live on.
void init_analytics(void (*load_insights_cache)(), bool maintain = true);

// ---- deployments ----

struct DeploymentTag {
    std::string name;
    std::string target_oid;
    std::int64_t ts = 0;
};

// The rows that count as deployments, in order: names without "-rc", "-alpha", "-beta",
// "-nightly" or "-dev" (ASCII letters compared in lower case), the first of each target commit.
std::vector<const DeploymentTag*> deployment_tags(const std::vector<DeploymentTag>& rows);

}  // namespace qm::analytics
