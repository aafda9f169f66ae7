#pragma once
// The commit timeline: the most recent commits of a repository in UTC calendar buckets (days,
// ISO weeks or months), with the authors of each and the most frequent one.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/records/fields.hpp"
#include "features/insights/fleet_records.hpp"
#include "git/model/commit.hpp"

namespace qm::insights {

struct CommitTimeline {
    std::string granularity;
    std::vector<TimelineBucket> buckets;
    std::uint32_t total_commits = 0;
    std::int64_t earliest_ts = 0;
    std::int64_t latest_ts = 0;

    bool operator==(const CommitTimeline&) const = default;
};

constexpr auto record_fields(const CommitTimeline*) {
    using namespace records;
    using R = CommitTimeline;
    return record<R>("CommitTimeline", req("granularity", &R::granularity), req("buckets", &R::buckets),
                     req("total_commits", &R::total_commits), req("earliest_ts", &R::earliest_ts),
                     req("latest_ts", &R::latest_ts));
}

// The most commits one timeline reads.
inline constexpr std::uint32_t kTimelineMaxLimit = 100'000;

// (key, start_ts, end_ts) of the bucket of a commit time: "week" gives ISO weeks ("2025-W01"),
// "month" months ("2024-03"), anything else days ("2024-12-31"). A time outside the calendar's
// range is bucketed as now.
std::tuple<std::string, std::int64_t, std::int64_t> timeline_bucket(std::int64_t ts, const std::string& granularity,
                                                                    std::int64_t now);

// Groups the commits (in walk order) into the timeline.
CommitTimeline build_commit_timeline(const std::vector<git::CommitInfo>& commits, const std::string& granularity,
                                     std::int64_t now);

}  // namespace qm::insights
