#pragma once
// The one road every insight report takes: a report computed once is stored in the insights cache
// (cache_records.hpp) with the HEAD of every repository it covers and handed back, without
// computing anything, while those HEADs stay put and the UTC day it was computed on lasts. A
// report over a window ending now (bus factor, DORA, trends, hot files) would otherwise stay
// frozen for as long as nobody commits.
//
// The cache only saves time: a failure in it is logged and the report computed as without it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/time_text.hpp"
#include "core/records/record.hpp"
#include "features/insights/cache_records.hpp"

namespace qm::insights {

// Repository path (as passed) to the hex id of its HEAD commit, followed in a shallow clone by
// where its history is cut (git::head_history_key: a deeper fetch is a new history); empty text
// where it cannot be read (not a repository, unborn HEAD). Duplicate paths collapse into one entry.
using HeadMap = std::map<std::string, std::string>;

HeadMap repo_head_shas(const std::vector<std::string>& paths);

// True when the entry covers the same repositories at the same, known, HEADs and was computed on
// the UTC day of `now_secs`.
bool cache_head_shas_match(const CachedEntry& entry, const HeadMap& current, std::int64_t now_secs);

// The stored report text under `key` that may be handed back for these HEADs at `now_secs`.
std::optional<std::string> cached_insight_text(const std::string& key, const HeadMap& heads, std::int64_t now_secs);

// Stores a freshly computed report's text, unless a HEAD is unknown. A failed save is logged
// ("analytics cache save failed: {}"), never thrown.
void store_insight_text(const std::string& key, const HeadMap& heads, std::string text, std::int64_t now_secs);

// The report under `key` for `repos`: the stored one on a hit, else what `compute` yields (its
// AppError goes to the caller and nothing is stored). No repositories: always computed, the cache
// neither read nor written. `now_secs` is the clock; tests pass their own.
template <class T, class F>
T cached_insight(const std::string& key, const std::vector<std::string>& repos, F&& compute,
                 std::int64_t now_secs = time_text::unix_now()) {
    if (repos.empty()) return compute();
    const HeadMap heads = repo_head_shas(repos);
    if (std::optional<std::string> text = cached_insight_text(key, heads, now_secs)) {
        try {
            return records::from_json<T>(*text);
        } catch (const records::ReadError&) {
            // Written by a build whose record differed: computed again and replaced.
        }
    }
    T report = compute();
    std::string text;
    try {
        text = records::to_json(report);
    } catch (const records::WriteError&) {
        return report;
    }
    store_insight_text(key, heads, std::move(text), now_secs);
    return report;
}

}  // namespace qm::insights
