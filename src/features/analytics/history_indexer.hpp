#pragma once
// The history indexer: brings the analytics store up to date with one repository. It walks the
// history reachable from HEAD that the store does not hold yet, counts per commit and per file
// the added and deleted lines, writes the commits in batches, refreshes the tags and records HEAD
// as the new mark. When HEAD no longer descends from the mark (an amend, a rebase, a reset, a
// switch to another branch), the commits no longer reachable leave the store in the transaction
// that writes the new ones, so the store always holds what a fresh index of HEAD would.
//
// Blocking: run it on the blocking pool.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "features/analytics/sync_progress_records.hpp"

namespace qm::git {
class HistoryReader;
}

namespace qm::analytics {

// Commits are written this many at a time, and progress is reported after each full batch.
inline constexpr std::size_t kIndexBatchSize = 500;
// Stored messages keep this many characters.
inline constexpr std::size_t kStoredMessageChars = 2048;

// Opens the repository at exactly `path` for the history readers of the analytics; every failure,
// a folder without a repository included, is AppError Git.
git::HistoryReader open_history_reader(const std::string& path);

using SyncProgressSink = std::function<void(const AnalyticsSyncProgress&)>;

// Who asks for a run: a view of the repository (an insight), whose closing ends the run's helper
// process, or the program itself (the start-up catch-up), whose runs only their stall limit ends.
enum class SyncAsker { view, program };

// Indexes the repository at `repo` (used verbatim as its key in the store) and returns the number
// of commits written in this run. `progress`, when given, receives "analytics::sync::progress"
// after every full batch; a sink that throws is ignored. An unborn HEAD writes nothing and
// returns 0. Throws AppError: Git (the repository, HEAD, a walk or a diff cannot be read), Sqlite
// (the store), Io or Other (the helper process could not be started, or ended without an
// answer).
//
// With the history helper set (core/platform/helper_process), a run with more than one batch of
// commits to read goes to the helper process, and this process only relays its progress, its log
// lines and its answer; the rest (an up-to-date store, a few new commits) stays here. A helper
// that stalls or is cancelled fails the run (Other).
class BatchedIndexWrites;

std::uint64_t analytics_sync_repo(const std::string& repo, const SyncProgressSink& progress = {},
                                  SyncAsker asker = SyncAsker::view, BatchedIndexWrites* batched = nullptr);
// The writes of many small index runs, gathered for one transaction: a pass over thousands of
// repositories of a few commits each (the start-up catch-up) would otherwise write every page of
// the store's trees again for each of them. A run given this object that reads fewer than a
// batch of commits in this process hands it its rows, its mark and its tags, and returns as
// though they were written; they are written once kBatchedCommits commits or kBatchedRuns runs
// wait, on flush(), and when the object goes. Until then they are not in the store: a run
// elsewhere (an insight's) of a repository whose writes wait here writes them all first. A write
// that fails loses the waiting runs (each repository is indexed again by its next run) and is
// logged.
class BatchedIndexWrites {
public:
    // A transaction rewrites the pages at the growing end of each of the store's trees: the
    // fewer of them, the closer what a pass writes comes to what it keeps (each page once in the
    // log and once in the file). A few megabytes of rows at most wait.
    static constexpr std::size_t kBatchedCommits = 10 * kIndexBatchSize;
    static constexpr std::size_t kBatchedRuns = 5000;

    BatchedIndexWrites();
    ~BatchedIndexWrites();
    BatchedIndexWrites(const BatchedIndexWrites&) = delete;
    BatchedIndexWrites& operator=(const BatchedIndexWrites&) = delete;

    // Writes what waits (logged, not thrown, when that fails).
    void flush() noexcept;
};

// The helper's body: analytics_sync_repo on `repo` in this process, telling the caller through
// `out` one line per full batch ("progress INDEXED SEEN HEAD INITIAL") and then either
// "done WRITTEN" (returns 0) or "failed ERROR" (returns 1), as core/platform/helper_process reads.
int run_index_helper(const std::string& repo, std::FILE* out);

}  // namespace qm::analytics
