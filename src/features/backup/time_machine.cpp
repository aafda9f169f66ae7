/*
 * Filters manifest entries down to one repository's successful backups and hands them out in time
 * order with a text label each. time_machine_query_now reads the entries and passes them to
 * query_time_machine, which picks from the newest end, restores the order and then copies what it
 * kept. utc_label does its own calendar arithmetic and depends on no time zone setting.
 */
#include "features/backup/time_machine.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "features/backup/policy_lists.hpp"

namespace qm::backup {
namespace chr = std::chrono;
namespace {

// Counts entries before the filter, so those of other repositories and failed ones use up part of
// it.
constexpr std::size_t kReadLimit = 4096;

}  // namespace

std::string utc_label(std::int64_t ts_ms) {
    // Flooring keeps the rest of the day non-negative: -1 ms is second -1, day -1 and rest 86399,
    // written as 1969-12-31 23:59:59.
    const std::int64_t secs = floor_div(ts_ms, 1000);
    const std::int64_t days = floor_div(secs, 86400);
    const std::int64_t rest = secs - days * 86400;
    // The calendar's years run to ±32767; beyond them there is no date to write.
    if (days < -11'000'000 || days > 11'000'000) return {};
    const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
    if (!ymd.ok()) return {};
    // The width of 5 counts the minus sign: -44 becomes "-0044", 33 becomes "0033" and 12000
    // becomes "+12000".
    const int year = static_cast<int>(ymd.year());
    // Years past four digits carry their sign, as ISO 8601 writes them.
    const std::string year_text = year > 9999 ? fmt::format("+{}", year) : year < 0 ? fmt::format("{:05}", year)
                                                                                  : fmt::format("{:04}", year);
    return fmt::format("{}-{:02}-{:02} {:02}:{:02}:{:02} UTC", year_text, static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()), rest / 3600, rest / 60 % 60, rest % 60);
}

TimeMachineResult query_time_machine(const TimeMachineRequest& req, const std::vector<sync::ManifestEntry>& entries) {
    // Points into `entries`, so nothing is copied for entries that are dropped.
    std::vector<const sync::ManifestEntry*> kept;
    // From the newest back, so that the limit keeps the latest backups.
    for (auto it = entries.rbegin(); it != entries.rend() && kept.size() < req.limit; ++it) {
        const sync::ManifestEntry& e = *it;
        if (e.repo_path != req.repo_path || !e.ok) continue;
        if (req.since_ms && e.ts < *req.since_ms) continue;
        if (req.until_ms && e.ts > *req.until_ms) continue;
        kept.push_back(&e);
    }
    // Undoes the backward walk before the stable sort, which leaves equal times as it finds them;
    // without it they would come out newest first.
    std::reverse(kept.begin(), kept.end());
    std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) { return a->ts < b->ts; });
    TimeMachineResult out{req.repo_path, 0, 0, {}};
    out.entries.reserve(kept.size());
    for (const sync::ManifestEntry* e : kept) {
        out.entries.push_back({e->ts, e->key, e->destination_id, e->engine, e->bytes, e->sha256_hex, e->ok,
                               utc_label(e->ts)});
    }
    if (!out.entries.empty()) {
        out.min_ts = out.entries.front().ts;
        out.max_ts = out.entries.back().ts;
    }
    return out;
}

TimeMachineResult time_machine_query_now(const TimeMachineRequest& req) {
    return query_time_machine(req, sync::read_manifest_entries(kReadLimit));
}

}  // namespace qm::backup
