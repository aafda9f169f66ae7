#pragma once
// Markdown read-outs of recent commits across the repositories the caller names: the weekly
// summary (last 7 days, per author, kept in the productivity-suite store as the last weekly
// summary) and the daily digest (last 24 hours, stored nowhere); and the time tracker's
// snapshot of the store's tracked totals and sessions.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/records/fields.hpp"
#include "features/productivity/suite_item_records.hpp"

namespace qm::productivity {

struct WeeklySummaryResult {
    std::string markdown;
    std::uint32_t commit_count = 0;
    std::uint32_t repo_count = 0;  // repositories (paths, a repeated path counting again) with commits
    std::vector<CountedName> authors;  // every author, most commits first
    std::int64_t generated_ts = 0;

    bool operator==(const WeeklySummaryResult&) const = default;
};

constexpr auto record_fields(const WeeklySummaryResult*) {
    using namespace records;
    using R = WeeklySummaryResult;
    return record<R>("WeeklySummaryResult", req("markdown", &R::markdown), req("commit_count", &R::commit_count),
                     req("repo_count", &R::repo_count), req("authors", &R::authors),
                     req("generated_ts", &R::generated_ts));
}

struct DailyDigestResult {
    std::string markdown;
    std::uint32_t commit_count = 0;
    std::uint32_t repo_count = 0;
    std::int64_t generated_ts = 0;

    bool operator==(const DailyDigestResult&) const = default;
};

constexpr auto record_fields(const DailyDigestResult*) {
    using namespace records;
    using R = DailyDigestResult;
    return record<R>("DailyDigestResult", req("markdown", &R::markdown), req("commit_count", &R::commit_count),
                     req("repo_count", &R::repo_count), req("generated_ts", &R::generated_ts));
}

using TimeTotal = std::pair<std::string, std::int64_t>;

struct TimeTrackerSnapshot {
    std::vector<TimeTotal> totals;  // ascending byte order of the key
    std::vector<TimeSession> sessions;

    bool operator==(const TimeTrackerSnapshot&) const = default;
};

constexpr auto record_fields(const TimeTrackerSnapshot*) {
    using namespace records;
    using R = TimeTrackerSnapshot;
    return record<R>("TimeTrackerSnapshot", req("totals", &R::totals), req("sessions", &R::sessions));
}

// The weekly Markdown and counts as of `now_ms`, without storing anything.
WeeklySummaryResult compute_weekly_summary(const std::vector<std::string>& repo_paths, std::int64_t now_ms);
// compute_weekly_summary, then the Markdown becomes the store's last weekly summary. Throws the
// store's save error.
WeeklySummaryResult weekly_summary(const std::vector<std::string>& repo_paths);

DailyDigestResult daily_digest(const std::vector<std::string>& repo_paths);

TimeTrackerSnapshot time_tracker_snapshot();

}  // namespace qm::productivity
