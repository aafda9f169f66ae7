#include "features/indexer/indexer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>

#include "core/records/shared_store.hpp"
#include "core/error/app_error.hpp"
#include "git/status.hpp"
#include "features/indexer/worker_pool.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "core/config/paths.hpp"

namespace qm::indexer {
namespace fs = std::filesystem;
namespace {

using Index = records::SharedStore<MetadataCache>;

struct Fingerprints {
    std::shared_mutex lock;  // guards `map`
    std::map<std::string, GitFingerprint> map;
};

Index& index_value() {
    static Index* v = new Index();  // used by detached tasks until the process ends
    return *v;
}

Fingerprints& fingerprint_value() {
    static Fingerprints* v = new Fingerprints();
    return *v;
}

spdlog::logger& logger() { return log::logger("quillmoor_lib::perf"); }

std::int64_t now_secs() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The index as the file holds it, with the fingerprint cache seeded from its entries: at the first
// load, and again whenever another process (a second window, quillmoor-invoke) has saved since,
// so that a repository that process indexed is not read again here, and one whose entry it
// replaced with an older reading is.
MetadataCache load_and_seed() {
    MetadataCache cache = indexer_metadata_load();
    std::map<std::string, GitFingerprint> seeded;
    for (const auto& [path, entry] : cache.repos)
        if (!entry.fingerprint.unknown()) seeded.emplace(path, entry.fingerprint);
    Fingerprints& f = fingerprint_value();
    std::unique_lock write(f.lock);
    f.map = std::move(seeded);
    return cache;
}

// The index, loaded before anyone sees it, and loaded again when the file is newer than it. The
// fingerprint cache counts as a use too: a pass that compared against the unseeded cache would
// re-read a repository whose fingerprint the file already holds. Without a cache folder the
// index lives on as its first load (which logged why) left it.
Index& loaded_index() { return index_value().current_or_first(indexer_metadata_path, load_and_seed, load_and_seed); }

// Runs `change` on the index as the newest file holds it and saves it, as one step: the store's
// turn, the file's cross-process lock ("metadata.json.lock") and the write lock are held from
// that load to the save, so no other save, from this process or another, comes in between. The
// change stays in memory when the save fails, except what `undo` (when given) takes back then.
// Throws the cache folder's AppError (after changing the index in memory), Io when the lock cannot
// be taken, or the save's.
void change_index(const std::function<void(MetadataCache&)>& change,
                  const std::function<void(MetadataCache&)>& undo = {}) {
    Index& v = index_value();
    fs::path path;
    try {
        path = indexer_metadata_path();
    } catch (const AppError&) {
        Index& loaded = v.loaded(load_and_seed);
        {
            std::unique_lock write(loaded.lock);
            change(loaded.value);
            if (undo) undo(loaded.value);
        }
        throw;
    }
    auto access = v.writing(path, load_and_seed);
    change(v.value);
    try {
        indexer_metadata_save(v.value);
    } catch (...) {
        if (undo) undo(v.value);
        throw;
    }
}

Fingerprints& loaded_fingerprints() {
    loaded_index();
    return fingerprint_value();
}

bool differs_from_cache(const std::string& path, const GitFingerprint& fresh) {
    Fingerprints& f = loaded_fingerprints();
    std::shared_lock read(f.lock);
    auto it = f.map.find(path);
    return it == f.map.end() || it->second != fresh;
}

std::uint32_t changed_files(const git::DirtyCounts& d) {
    std::uint64_t sum = std::uint64_t{d.staged} + d.unstaged + d.untracked + d.conflicted;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

// The status read, the one slow step (blocking: run it on the pool); an entry with empty status
// fields when it fails.
RepoMetadata read_entry(const std::string& path, const GitFingerprint& fingerprint) {
    RepoMetadata entry;
    entry.path = path;
    entry.name = git::last_path_name(path).value_or(path);
    try {
        git::RepoStatus status = git::repo_status_summary(path);
        entry.branch = std::move(status.branch);
        entry.ahead = status.ahead;
        entry.behind = status.behind;
        entry.dirty = changed_files(status.dirty);
        if (status.last_commit) {
            entry.last_commit_oid = std::move(status.last_commit->oid);
            entry.last_commit_summary = std::move(status.last_commit->summary);
            entry.last_commit_ts = status.last_commit->timestamp;
        }
    } catch (const std::exception& e) {
        logger().debug("status of {} not read for the change index: {}", path, e.what());
    } catch (...) {
        logger().debug("status of {} not read for the change index", path);
    }
    entry.indexed_at = now_secs();
    entry.fingerprint = fingerprint;
    return entry;
}

}  // namespace

fs::path indexer_metadata_path() { return state::app_cache_dir() / "metadata.json"; }

bool fingerprint_changed(const std::string& path) { return differs_from_cache(path, git_fingerprint(path)); }

void fingerprint_cache_put(const std::string& path, const GitFingerprint& fingerprint) {
    Fingerprints& f = loaded_fingerprints();
    std::unique_lock write(f.lock);
    f.map[path] = fingerprint;
}

void fingerprint_cache_replace(std::map<std::string, GitFingerprint> fingerprints) {
    Fingerprints& f = loaded_fingerprints();
    std::unique_lock write(f.lock);
    f.map = std::move(fingerprints);
}

MetadataCache indexer_metadata_load() {
    fs::path path;
    try {
        path = indexer_metadata_path();
    } catch (const AppError& e) {
        logger().warn("metadata cache load failed, starting empty: {}", e.text());
        return {};
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};

    std::string text;
    try {
        auto read = records::read_store_file(path);
        if (!read) return {};
        text = std::move(*read);
    } catch (const AppError& e) {
        logger().warn("metadata cache load failed, starting empty: {}", e.text());
        return {};
    }
    if (is_blank(text)) return {};

    // Bytes that are not UTF-8 are a damaged file like any other: kept aside, never overwritten.
    if (!utf8::is_valid(text)) {
        logger().warn("metadata cache load failed, starting empty: stream did not contain valid UTF-8");
        try {
            records::move_aside_invalid(path);
        } catch (const AppError& aside) {
            logger().warn("damaged metadata cache not set aside: {}", aside.text());
        }
        return {};
    }
    try {
        return records::from_json<MetadataCache>(text);
    } catch (const records::ReadError& e) {
        logger().warn("metadata cache parse failed (resetting): {}", e.what());
        logger().warn("metadata cache load failed, starting empty: {}", fmt::format("metadata cache parse failed: {}", e.what()));
        // The next save would overwrite it: keep the damaged file beside it once.
        try {
            records::set_aside_invalid(path, e);
        } catch (const AppError& aside) {
            logger().warn("damaged metadata cache not set aside: {}", aside.text());
        }
    }
    return {};
}

MetadataCache indexer_metadata_snapshot() {
    Index& v = loaded_index();
    std::shared_lock read(v.lock);
    return v.value;
}

void indexer_metadata_upsert(RepoMetadata entry) {
    change_index([&](MetadataCache& index) {
        if (index.schema_version == 0) index.schema_version = 1;
        std::string key = entry.path;
        index.repos.insert_or_assign(std::move(key), std::move(entry));
    });
}

void indexer_metadata_save(const MetadataCache& index) {
    fs::path path = indexer_metadata_path();
    std::string text;
    try {
        text = records::to_json(index);
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
    records::atomic_replace(path, text);
}

std::uint64_t indexer_refresh(const std::vector<std::string>& repos) {
    // Each path once: the reads run side by side, and a path given twice would be read twice.
    std::vector<const std::string*> paths;
    paths.reserve(repos.size());
    {
        std::unordered_set<std::string_view> seen;
        for (const std::string& path : repos)
            if (seen.insert(path).second) paths.push_back(&path);
    }

    // The reads hold no lock of the index: they compare with the fingerprints as the pass found
    // them, and only the merge below waits for other writers.
    Fingerprints& known = loaded_fingerprints();
    std::vector<std::optional<RepoMetadata>> read(paths.size());
    worker_pool_run(paths.size(), [&](std::size_t i) {
        const std::string& path = *paths[i];
        try {
            // One fingerprint serves both the test and the entry: reading the working tree's file
            // times twice would double the cost of every changed repository.
            GitFingerprint fingerprint = git_fingerprint(path);
            {
                std::shared_lock lookup(known.lock);
                auto it = known.map.find(path);
                if (it != known.map.end() && it->second == fingerprint) return;
            }
            read[i] = read_entry(path, fingerprint);
        } catch (const std::exception& e) {
            // Left out of this pass (its fingerprint is not cached, so the next pass tries again);
            // the other repositories' entries are stored all the same.
            logger().warn("{} left out of the change index pass: {}", path, e.what());
        }
    });
    std::vector<RepoMetadata> entries;
    entries.reserve(paths.size());
    for (std::optional<RepoMetadata>& entry : read)
        if (entry) entries.push_back(std::move(*entry));

    // One load of the newest file, one merge and one save for the whole pass. A pass whose save
    // failed did not complete: its entries stay in memory, its end time does not.
    const std::int64_t finished = now_secs();
    std::int64_t previous_end = 0;
    change_index(
        [&](MetadataCache& index) {
            if (!entries.empty() && index.schema_version == 0) index.schema_version = 1;
            for (const RepoMetadata& entry : entries) index.repos.insert_or_assign(entry.path, entry);
            previous_end = index.last_full_pass_ts;
            index.last_full_pass_ts = finished;
        },
        [&](MetadataCache& index) { index.last_full_pass_ts = previous_end; });

    // Only entries the file holds count as indexed; the others are read again by the next pass.
    {
        std::unique_lock write(known.lock);
        for (const RepoMetadata& entry : entries) known.map[entry.path] = entry.fingerprint;
    }
    return entries.size();
}

IndexerStats indexer_stats() {
    MetadataCache snapshot = indexer_metadata_snapshot();
    fs::path path = indexer_metadata_path();
    IndexerStats stats;
    stats.schema_version = snapshot.schema_version;
    stats.indexed_repo_count = snapshot.repos.size();
    stats.last_full_pass_ts = snapshot.last_full_pass_ts;
    stats.cache_path = utf8::lossy(path.native());
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) stats.cache_file_bytes = static_cast<std::uint64_t>(st.st_size);
    {
        Fingerprints& f = loaded_fingerprints();
        std::shared_lock read(f.lock);
        stats.fingerprints_in_memory = f.map.size();
    }
    stats.worker_pool_max = worker_pool_max();
    return stats;
}

void indexer_cache_clear() {
    loaded_index();  // a load after the clear must not bring the forgotten fingerprints back
    fs::path path = indexer_metadata_path();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && ::unlink(path.c_str()) != 0) throw AppError::io_errno(errno);
    fingerprint_cache_replace({});
}

void reset_indexer_for_tests() {
    index_value().forget();
    Fingerprints& f = fingerprint_value();
    std::unique_lock write(f.lock);
    f.map.clear();
}

}  // namespace qm::indexer
