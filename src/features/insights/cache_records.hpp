#pragma once
// The insights cache: "cache.json" in the analytics folder, holding each computed report as JSON
// text (features/insights/report_records.hpp) with the HEAD commit of every repository it was
// computed from, so that a report is computed again only when a HEAD has moved. This file gives
// the cache's records, the forms of its entry keys, its loader and saver, and the one
// process-wide copy of it.
//
// The cache is loaded on first use and again whenever another process (a second window,
// quillmoor-invoke) has saved the file since; storing an entry holds the file's cross-process
// lock ("cache.json.lock") from that load to its save, so no other process's entry is undone.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/records/fields.hpp"

namespace qm::insights {

// One cached report.
struct CachedEntry {
    // Per repository the report covers: its path as the command received it and the hex id of
    // the commit at its HEAD when the report was computed.
    std::map<std::string, std::string> head_shas;
    std::string value_json;        // the report's compact JSON; kept as text, never read here
    std::int64_t computed_at = 0;  // Unix seconds; 0 when the clock read before the epoch

    bool operator==(const CachedEntry&) const = default;
};

constexpr auto record_fields(const CachedEntry*) {
    using namespace records;
    using R = CachedEntry;
    return record<R>("CachedEntry", req("head_shas", &R::head_shas), req("value_json", &R::value_json),
                     req("computed_at", &R::computed_at));
}

// The whole file. Entries are written in byte order of their keys.
struct CacheFile {
    std::uint32_t schema_version = 0;
    std::map<std::string, CachedEntry> entries;

    // Not part of the file. Set when cache.json exists but could be neither read nor moved
    // aside: every save then fails with this error rather than overwrite it.
    std::optional<AppError> unreadable;
};

constexpr auto record_fields(const CacheFile*) {
    using namespace records;
    using R = CacheFile;
    return record<R>("CacheFile", req("schema_version", &R::schema_version), req("entries", &R::entries));
}

// The only layout in use; a file of another version is dropped at load.
inline constexpr std::uint32_t kInsightsCacheSchema = 1;
// Entries computed longer ago than this (30 days) are dropped at load.
inline constexpr std::int64_t kInsightsCacheMaxAgeSecs = 2'592'000;

// ---- entry keys: the report and the parameters it was computed with ----

std::string tech_debt_key(std::uint32_t window_days);                             // "tech_debt:{}"
std::string large_files_key(std::uint64_t threshold_bytes, std::uint64_t limit);  // "large_files:{}:{}"
// The compact JSON of the health inputs the command received, or empty text without any.
std::string health_score_key(std::string_view inputs_json);  // "health_score:{}"
std::string dora_metrics_key(std::uint32_t window_days);     // "dora_metrics:{}"
// The window in seconds (days times 86400); the author's e-mail or empty text.
std::string trends_series_key(std::string_view bucket, std::int64_t window_secs, std::string_view author_email);
inline constexpr std::string_view kCompareLastWeekKey = "compare_last_week";
std::string hot_cold_key(std::uint32_t window_days, std::uint64_t hot_limit);  // "hot_cold:{}:{}"
// The cut-off percentage with exactly two decimals (30 gives "30.00").
std::string bus_factor_key(std::uint32_t window_days, double cutoff_pct);
// The repository paths sorted in ascending byte order and joined with "|".
std::string global_analytics_key(std::uint32_t window_days, std::vector<std::string> repo_paths);

// ---- the file ----

// "cache.json" in the analytics folder (created when missing). Throws AppError Other "could not
// resolve OS config dir", or Io.
std::filesystem::path insights_cache_path();

// What a cache without a usable file starts as: the current schema, no entries.
CacheFile empty_insights_cache();

// The cache a text of cache.json holds. Throws records::ReadError.
CacheFile parse_insights_cache(std::string_view text);

// Removes the entries computed more than kInsightsCacheMaxAgeSecs before `now_secs`.
void drop_stale_entries(CacheFile& cache, std::int64_t now_secs);

// Reads the file. A missing or blank file, or one of another schema version, gives the empty
// cache. A file that exists but cannot be read gives the empty cache with `unreadable` set and the
// warning "analytics cache load failed, starting empty: {}"; one that does not read as a CacheFile
// is moved aside once ("cache.json.invalid", or a name of its own when that is taken) with the
// warning "analytics cache parse failed, starting empty: {}" and gives the empty cache. Stale
// entries are dropped. Never throws.
CacheFile insights_cache_load();

// Writes the whole cache as compact JSON through a temporary sibling renamed over cache.json
// (mode 0600). Throws AppError: the folder's, Json, Io, or the cache's `unreadable`.
void insights_cache_save(const CacheFile& cache);

// ---- the process-wide cache ----

// Loads the process-wide cache if nothing has yet (the start-up step's first use). Never throws.
void load_insights_cache();

// The entry under `key` in the cache as the newest file holds it, or none.
std::optional<CachedEntry> insights_cache_entry(std::string_view key);

// Puts `entry` under `key` (replacing what was there) and saves, as one step made to the newest
// file. Throws AppError (the folder's, the lock's, the save's); the cache then stays as it was.
void insights_cache_put(const std::string& key, CachedEntry entry);

// Forgets the loaded cache so that the next use reads the file again (tests only).
void reset_insights_cache_for_tests();

}  // namespace qm::insights
