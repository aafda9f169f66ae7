#pragma once
// The change index: one short summary per repository (branch, ahead and behind, number of changed
// files, last commit), kept in "metadata.json" in the cache folder, and re-read only for the
// repositories whose Git fingerprint (features/indexer/fingerprint.hpp) changed since they were indexed.
//
// Two process-wide values with a reader-writer lock each, never held together: the index (one
// MetadataCache, loaded from the file on first use and again whenever another process has saved it
// since) and the fingerprint cache (path to the fingerprint of its last indexing, seeded from the
// index whenever it loads). Every change of the index holds its write lock and the file's
// cross-process lock ("metadata.json.lock") from a load of the newest file until the file is
// written, so saves run one at a time, each writes the index as of its own change, and no process
// undoes another's entries. A pass reads its repositories side by side holding neither lock, then
// makes one such change for all of them: one save per pass, however many repositories it read.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "features/indexer/fingerprint.hpp"
#include "core/records/fields.hpp"

namespace qm::indexer {

// The index entry of one repository.
struct RepoMetadata {
    std::string path;  // exactly as the caller gave it
    std::string name;  // its last component, or the whole path when that is no plain UTF-8 name
    std::optional<std::string> branch;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    std::uint32_t dirty = 0;  // staged + unstaged + untracked + conflicted
    std::optional<std::string> last_commit_oid;
    std::optional<std::string> last_commit_summary;
    std::optional<std::int64_t> last_commit_ts;  // committer time, Unix seconds
    std::int64_t indexed_at = 0;                 // Unix seconds (UTC)
    GitFingerprint fingerprint;

    bool operator==(const RepoMetadata&) const = default;
};

constexpr auto record_fields(const RepoMetadata*) {
    using namespace records;
    return record<RepoMetadata>("RepoMetadata",
                                req("path", &RepoMetadata::path),
                                req("name", &RepoMetadata::name),
                                opt("branch", &RepoMetadata::branch),
                                req("ahead", &RepoMetadata::ahead),
                                req("behind", &RepoMetadata::behind),
                                req("dirty", &RepoMetadata::dirty),
                                opt("last_commit_oid", &RepoMetadata::last_commit_oid),
                                opt("last_commit_summary", &RepoMetadata::last_commit_summary),
                                opt("last_commit_ts", &RepoMetadata::last_commit_ts),
                                req("indexed_at", &RepoMetadata::indexed_at),
                                def("fingerprint", &RepoMetadata::fingerprint));
}

// The content of metadata.json, and the reply of repo_indexer_snapshot.
struct MetadataCache {
    std::uint32_t schema_version = 1;
    std::map<std::string, RepoMetadata> repos;  // keyed by the entry's path
    std::int64_t last_full_pass_ts = 0;         // end of the last completed pass; 0 before the first

    bool operator==(const MetadataCache&) const = default;
};

constexpr auto record_fields(const MetadataCache*) {
    using namespace records;
    return record<MetadataCache>("MetadataCache",
                                 req("schema_version", &MetadataCache::schema_version),
                                 req("repos", &MetadataCache::repos),
                                 req("last_full_pass_ts", &MetadataCache::last_full_pass_ts));
}

// The reply of repo_indexer_stats.
struct IndexerStats {
    std::uint32_t schema_version = 0;
    std::uint64_t indexed_repo_count = 0;
    std::int64_t last_full_pass_ts = 0;
    std::string cache_path;              // metadata.json, invalid UTF-8 replaced
    std::uint64_t cache_file_bytes = 0;  // 0 when the file cannot be looked at
    std::uint64_t fingerprints_in_memory = 0;
    std::uint64_t worker_pool_max = 0;

    bool operator==(const IndexerStats&) const = default;
};

constexpr auto record_fields(const IndexerStats*) {
    using namespace records;
    return record<IndexerStats>("IndexerStats",
                                req("schema_version", &IndexerStats::schema_version),
                                req("indexed_repo_count", &IndexerStats::indexed_repo_count),
                                req("last_full_pass_ts", &IndexerStats::last_full_pass_ts),
                                req("cache_path", &IndexerStats::cache_path),
                                req("cache_file_bytes", &IndexerStats::cache_file_bytes),
                                req("fingerprints_in_memory", &IndexerStats::fingerprints_in_memory),
                                req("worker_pool_max", &IndexerStats::worker_pool_max));
}

// "metadata.json" in the cache folder (created when missing). Throws the cache folder's AppError.
std::filesystem::path indexer_metadata_path();

// --- The fingerprint cache ---

// True when the path (exact text) has no cached fingerprint or its fresh one differs.
bool fingerprint_changed(const std::string& path);
void fingerprint_cache_put(const std::string& path, const GitFingerprint& fingerprint);
void fingerprint_cache_replace(std::map<std::string, GitFingerprint> fingerprints);

// --- The index ---

// Reads metadata.json as the index starts from it, logging the failures it passes over: no cache
// folder, an unreadable file or a file that does not read as a MetadataCache give the empty index
// (a damaged file is moved aside to "metadata.json.invalid"); a missing or blank file gives it
// silently. Never throws, never writes the file.
MetadataCache indexer_metadata_load();

// A copy of the in-memory index (loads it on first use, and again when another process has saved
// the file since, seeding the fingerprint cache with every fingerprint that is not unknown).
MetadataCache indexer_metadata_snapshot();

// Stores the entry under its path (schema_version 0 becomes 1) in the index as the newest file
// holds it and saves, under the write lock and the file's lock. Throws AppError Io when the file's
// lock cannot be taken (nothing is stored), or the save's (the entry stays in memory).
void indexer_metadata_upsert(RepoMetadata entry);

// Writes `index` as compact JSON to metadata.json. The caller holds the index's write lock and
// the file's lock.
// Throws AppError: the cache folder's, Json when serialising fails, Io when writing fails.
void indexer_metadata_save(const MetadataCache& index);

// --- The commands' work ---

// One indexing pass (repo_indexer_refresh_now). Every distinct path is fingerprinted and, when its
// fingerprint changed, has its status read, on the worker pool (each repository holds one permit),
// without any lock of the index. Then, in one change of the index, this pass's entries are merged
// into the newest file's, last_full_pass_ts is set and the index saved once; only after that save
// are the read fingerprints cached. A status that cannot be read gives an entry with empty status
// fields. Returns how many paths were indexed. Throws the save's AppError: the entries then stay in
// memory, last_full_pass_ts keeps its value and no fingerprint is cached, so the next pass reads
// those repositories again.
std::uint64_t indexer_refresh(const std::vector<std::string>& repos);

// repo_indexer_stats. Throws the cache folder's AppError.
IndexerStats indexer_stats();

// repo_indexer_cache_clear: deletes metadata.json when it is there and empties the fingerprint
// cache; the in-memory index stays. Throws the cache folder's AppError, or Io when the file cannot
// be deleted.
void indexer_cache_clear();

// Forgets both values so that the next use loads the file again (tests only).
void reset_indexer_for_tests();

}  // namespace qm::indexer
