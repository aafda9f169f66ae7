#include "features/insights/cache_records.hpp"

#include <algorithm>
#include <chrono>
#include <shared_mutex>

#include <fmt/format.h>

#include "core/platform/log.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "features/analytics/store.hpp"

namespace qm::insights {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::insights"); }

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::int64_t now_secs() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

using Shared = records::SharedStore<CacheFile>;

Shared& shared_cache() {
    static Shared* shared = new Shared();  // never destroyed: background tasks may use it at exit
    return *shared;
}

// The load made when the file has changed since this process read or saved it: a file that cannot
// be read at all keeps the cache as it is (the next save reports why) instead of emptying it.
CacheFile load_newest() {
    if (shared_cache().is_loaded()) (void)records::read_store_file(insights_cache_path());
    return insights_cache_load();
}

// The cache as the newest file holds it; without a configuration folder it lives on as its first
// load left it.
Shared& current_cache() { return shared_cache().current_or_first(insights_cache_path, insights_cache_load, load_newest); }

}  // namespace

std::string tech_debt_key(std::uint32_t window_days) { return fmt::format("tech_debt:{}", window_days); }

std::string large_files_key(std::uint64_t threshold_bytes, std::uint64_t limit) {
    return fmt::format("large_files:{}:{}", threshold_bytes, limit);
}

std::string health_score_key(std::string_view inputs_json) { return fmt::format("health_score:{}", inputs_json); }

std::string dora_metrics_key(std::uint32_t window_days) { return fmt::format("dora_metrics:{}", window_days); }

std::string trends_series_key(std::string_view bucket, std::int64_t window_secs, std::string_view author_email) {
    return fmt::format("trends_series:{}:{}:{}", bucket, window_secs, author_email);
}

std::string hot_cold_key(std::uint32_t window_days, std::uint64_t hot_limit) {
    return fmt::format("hot_cold:{}:{}", window_days, hot_limit);
}

std::string bus_factor_key(std::uint32_t window_days, double cutoff_pct) {
    return fmt::format("bus_factor:{}:{:.2f}", window_days, cutoff_pct);
}

std::string global_analytics_key(std::uint32_t window_days, std::vector<std::string> repo_paths) {
    std::sort(repo_paths.begin(), repo_paths.end());
    return fmt::format("global_analytics:{}:{}", window_days, fmt::join(repo_paths, "|"));
}

fs::path insights_cache_path() { return analytics::analytics_dir() / "cache.json"; }

CacheFile empty_insights_cache() { return CacheFile{.schema_version = kInsightsCacheSchema}; }

CacheFile parse_insights_cache(std::string_view text) { return records::from_json<CacheFile>(text); }

void drop_stale_entries(CacheFile& cache, std::int64_t now) {
    std::erase_if(cache.entries, [&](const auto& e) { return e.second.computed_at < now - kInsightsCacheMaxAgeSecs; });
}

CacheFile insights_cache_load() {
    fs::path path;
    std::optional<std::string> text;
    try {
        path = insights_cache_path();
        text = records::read_store_file(path);
    } catch (const AppError& e) {
        lg().warn("analytics cache load failed, starting empty: {}", e.text());
        CacheFile cache = empty_insights_cache();
        // A file that is there but cannot be read must survive this run untouched.
        if (!path.empty()) cache.unreadable = e;
        return cache;
    }
    if (!text || is_blank(*text)) return empty_insights_cache();
    CacheFile cache;
    try {
        cache = parse_insights_cache(*text);
    } catch (const records::ReadError& e) {
        lg().warn("analytics cache parse failed, starting empty: {}", e.what());
        CacheFile empty = empty_insights_cache();
        // Moved aside once, so that the next save does not destroy what may be wanted back.
        try {
            fs::path aside = records::move_aside_invalid(path);
            lg().warn("{} moved to {}", path.string(), aside.string());
        } catch (const AppError& moved) {
            empty.unreadable = moved;
        }
        return empty;
    }
    // Another layout's reports cannot be read by this one: they are computed again.
    if (cache.schema_version != kInsightsCacheSchema) return empty_insights_cache();
    drop_stale_entries(cache, now_secs());
    return cache;
}

void insights_cache_save(const CacheFile& cache) {
    if (cache.unreadable) throw *cache.unreadable;
    fs::path path = insights_cache_path();
    std::string text;
    try {
        text = records::to_json(cache);
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
    records::atomic_replace(path, text, records::kPrivateFileMode);
}

void load_insights_cache() { (void)current_cache(); }

std::optional<CachedEntry> insights_cache_entry(std::string_view key) {
    Shared& shared = current_cache();
    std::shared_lock read(shared.lock);
    auto it = shared.value.entries.find(std::string(key));
    if (it == shared.value.entries.end()) return std::nullopt;
    return it->second;
}

void insights_cache_put(const std::string& key, CachedEntry entry) {
    fs::path path = insights_cache_path();
    shared_cache().change(
        path, load_newest, [&](CacheFile& cache) { cache.entries[key] = std::move(entry); }, insights_cache_save);
}

void reset_insights_cache_for_tests() { shared_cache().forget(); }

}  // namespace qm::insights
