/*
 * Sorts commits into UTC days, ISO weeks or months using its own integer calendar arithmetic.
 * timeline_bucket maps one time to a key and an inclusive range of seconds, and
 * build_commit_timeline calls it per commit, collecting counts and authors under that key. A
 * second pass then picks each bucket's top author and moves the buckets out in key order.
 */
#include "features/insights/timeline.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include <fmt/format.h>

namespace qm::insights {

namespace {

constexpr std::int64_t kDay = 86'400;
// The calendar's range: years -262144 to 262143, as days since 1970-01-01.
constexpr std::int64_t kMinDay = -96'465'658;
constexpr std::int64_t kMaxDay = 95'026'601;

// Month is 1 to 12 and day 1 to 31; the year may be zero or negative.
struct Civil {
    std::int64_t y;
    unsigned m;
    unsigned d;
};

// Days since 1970-01-01 to the proleptic Gregorian date, and back.
Civil civil_from_days(std::int64_t z) {
    // Shifts the origin to 0000-03-01. With years starting in March the leap day comes last, so
    // month lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of the era, year
    // 369 of it, day 306 of that year, which is 1970-01-01.
    z += 719'468;
    // An era is 400 years or 146097 days. Subtracting 146096 first makes the division round down
    // for negative days, which keeps doe within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const auto doe = static_cast<unsigned>(z - era * 146'097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146'096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and each run of five months from there has 153 days.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    return {y + (m <= 2), m, d};
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The inverse steps: January and February are moved to the previous March-based year before
    // the era is taken.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

// Monday 0 .. Sunday 6.
unsigned weekday_from_monday(std::int64_t days) {
    // The remainder is negative before 1969-12-29: day -4 gives -1, raised to 6, a Sunday.
    std::int64_t w = (days + 3) % 7;  // 1970-01-01 was a Thursday
    return static_cast<unsigned>(w < 0 ? w + 7 : w);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Plain division rounds toward zero, which would put second -1 on 1970-01-01. Stepping down by
    // one places it on day -1, 1969-12-31.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A year with at least four digits; outside 0..9999 with its sign and at least five characters.
std::string year_text(std::int64_t y) {
    if (y >= 0 && y <= 9999) return fmt::format("{:04}", y);
    // The width includes the sign: -5 becomes "-0005" and 10000 becomes "+10000".
    return fmt::format("{:+05}", y);
}

}  // namespace

std::tuple<std::string, std::int64_t, std::int64_t> timeline_bucket(std::int64_t ts, const std::string& granularity,
                                                                    std::int64_t now) {
    std::int64_t day = floor_div(ts, kDay);
    if (day < kMinDay || day > kMaxDay) day = floor_div(now, kDay);
    const Civil c = civil_from_days(day);
    if (granularity == "week") {
        // For 2024-12-31, day 20088 and a Tuesday, the Monday is 20087 and the Thursday is
        // 2025-01-02, so the ISO year is 2025.
        const std::int64_t monday = day - weekday_from_monday(day);
        const Civil thursday = civil_from_days(monday + 3);  // the ISO year is the Thursday's
        const std::int64_t week1_monday = [&] {
            // January 4 always lies in ISO week 1. In 2025 it is day 20092, a Saturday, whose
            // Monday is 20087, so the example gets week 1 and the key "2025-W01".
            const std::int64_t jan4 = days_from_civil(thursday.y, 1, 4);
            return jan4 - weekday_from_monday(jan4);
        }();
        const std::int64_t week = (monday - week1_monday) / 7 + 1;
        return {fmt::format("{}-W{:02}", year_text(thursday.y), week),
                monday * kDay, (monday + 7) * kDay - 1};
    }
    if (granularity == "month") {
        const std::int64_t first = days_from_civil(c.y, c.m, 1);
        // The end is the second before the next month starts, so month lengths and leap years need
        // no table. December has to roll over into January of the next year.
        const std::int64_t next = c.m == 12 ? days_from_civil(c.y + 1, 1, 1) : days_from_civil(c.y, c.m + 1, 1);
        return {fmt::format("{}-{:02}", year_text(c.y), c.m), first * kDay, next * kDay - 1};
    }
    return {fmt::format("{}-{:02}-{:02}", year_text(c.y), c.m, c.d), day * kDay, day * kDay + 86'399};
}

CommitTimeline build_commit_timeline(const std::vector<git::CommitInfo>& commits, const std::string& granularity,
                                     std::int64_t now) {
    CommitTimeline t;
    t.granularity = granularity;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    // Text keys give the output order. For years 0 to 9999 the zero-padded keys sort by time.
    // Periods without commits get no bucket.
    std::map<std::string, TimelineBucket> buckets;
    std::map<std::string, std::map<std::string, std::uint32_t>> per_author;
    for (const auto& commit : commits) {
        auto [key, start, end] = timeline_bucket(commit.timestamp, granularity, now);
        // The raw commit time is used, even for a commit whose bucket was taken from now.
        earliest = std::min(earliest, commit.timestamp);
        latest = std::max(latest, commit.timestamp);
        auto [it, fresh] = buckets.try_emplace(key);
        TimelineBucket& b = it->second;
        if (fresh) {
            b.key = key;
            b.start_ts = start;
            b.end_ts = end;
        }
        ++b.count;
        // Authors are told apart by name and kept in the order the commits arrive.
        if (std::find(b.authors.begin(), b.authors.end(), commit.author_name) == b.authors.end())
            b.authors.push_back(commit.author_name);
        ++per_author[key][commit.author_name];
    }
    for (auto& [key, b] : buckets) {
        // Every author stored has a count of at least 1, so each bucket ends up with a top author.
        std::uint32_t best = 0;
        for (const auto& [author, n] : per_author[key])  // ascending names: the last of equals wins
            if (n >= best) {
                best = n;
                b.top_author = author;
            }
        t.buckets.push_back(std::move(b));
    }
    t.total_commits = static_cast<std::uint32_t>(commits.size());
    // Without commits the two limits still hold their starting extremes, so 0 is reported instead.
    t.earliest_ts = commits.empty() ? 0 : earliest;
    t.latest_ts = commits.empty() ? 0 : latest;
    return t;
}

}  // namespace qm::insights
