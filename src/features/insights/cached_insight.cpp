/*
 * Decides when a stored report may stand in for a new computation, and stores new ones. A lookup
 * compares the entry's HEADs and UTC day with the current ones; a mismatch looks the same to the
 * caller as no entry at all.
 */
#include "features/insights/cached_insight.hpp"

#include <algorithm>

#include "core/platform/log.hpp"
#include "git/commit_walk.hpp"

namespace qm::insights {
namespace {

constexpr std::int64_t kDaySecs = 86'400;

// Rounds down, also before the epoch: -1 gives day -1, where plain division would give 0.
std::int64_t utc_day(std::int64_t secs) { return secs >= 0 ? secs / kDaySecs : (secs - kDaySecs + 1) / kDaySecs; }

}  // namespace

HeadMap repo_head_shas(const std::vector<std::string>& paths) {
    HeadMap heads;
    for (const std::string& path : paths) heads.emplace(path, git::head_history_key(path));
    return heads;
}

bool cache_head_shas_match(const CachedEntry& entry, const HeadMap& current, std::int64_t now_secs) {
    if (utc_day(entry.computed_at) != utc_day(now_secs)) return false;
    // With equal sizes, finding every stored path among the current ones proves that both maps
    // cover the same repositories.
    if (entry.head_shas.size() != current.size()) return false;
    return std::all_of(entry.head_shas.begin(), entry.head_shas.end(), [&](const auto& stored) {
        auto it = current.find(stored.first);
        return it != current.end() && !it->second.empty() && it->second == stored.second;
    });
}

std::optional<std::string> cached_insight_text(const std::string& key, const HeadMap& heads, std::int64_t now_secs) {
    std::optional<CachedEntry> entry = insights_cache_entry(key);
    if (!entry || !cache_head_shas_match(*entry, heads, now_secs)) return std::nullopt;
    return std::move(entry->value_json);
}

void store_insight_text(const std::string& key, const HeadMap& heads, std::string text, std::int64_t now_secs) {
    // An empty HEAD never matches on lookup, so such an entry could not be used.
    if (std::any_of(heads.begin(), heads.end(), [](const auto& h) { return h.second.empty(); })) return;
    try {
        insights_cache_put(key, CachedEntry{.head_shas = heads,
                                            .value_json = std::move(text),
                                            .computed_at = std::max<std::int64_t>(0, now_secs)});
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::insights").warn("analytics cache save failed: {}", e.text());
    }
}

}  // namespace qm::insights
