// The commit timeline: calendar buckets at their edges, authors and ties, a real history.
#include "features/insights/timeline.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "git/log.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::insights {
namespace {
using test::GitRepo;

// Checks how commits are grouped into day, week and month buckets and what is counted in each.
// Bucket edges are tested on timeline_bucket alone, with fixed seconds in UTC. Grouping is then
// tested through build_commit_timeline, first on commits made by this helper with just a time and
// an author, then on a log read from a real repository.
git::CommitInfo at(std::int64_t ts, std::string author) {
    git::CommitInfo c;
    c.timestamp = ts;
    c.author_name = std::move(author);
    return c;
}

TEST(Timeline, BucketsAcrossCalendarEdges) {
    const std::int64_t now = 1'767'225'600;  // 2026-01-01
    // Ends are inclusive, one second before the next bucket. Weeks start on Monday and take the
    // ISO year, so 2024-12-31 falls in 2025-W01. Granularity is case-sensitive: "Week" is treated
    // as a day. Times before 1970 round down, so -1 lies in the day starting at -86400. A time too
    // large for a calendar date falls back to the day of now.
    struct Case {
        std::int64_t ts;
        std::string granularity;
        std::string key;
        std::int64_t start;
        std::int64_t end;
    } cases[] = {
        {1'735'603'200, "week", "2025-W01", 1'735'516'800, 1'736'121'599},   // 2024-12-31
        {1'735'603'200, "month", "2024-12", 1'733'011'200, 1'735'689'599},
        {1'735'603'200, "day", "2024-12-31", 1'735'603'200, 1'735'689'599},
        {1'735'603'200, "Week", "2024-12-31", 1'735'603'200, 1'735'689'599},
        {1'704'067'199, "week", "2023-W52", 1'703'462'400, 1'704'067'199},   // Sunday 2023-12-31 23:59:59
        {1'609'459'200, "week", "2020-W53", 1'609'113'600, 1'609'718'399},   // 2021-01-01
        {-1, "day", "1969-12-31", -86'400, -1},
        {-62'167'219'201, "day", "-0001-12-31", -62'167'305'600, -62'167'219'201},
        {std::numeric_limits<std::int64_t>::max(), "day", "2026-01-01", now, now + 86'399},
    };
    for (const auto& c : cases) {
        auto [key, start, end] = timeline_bucket(c.ts, c.granularity, now);
        EXPECT_EQ(key, c.key) << c.ts << " " << c.granularity;
        EXPECT_EQ(start, c.start) << c.key;
        EXPECT_EQ(end, c.end) << c.key;
    }
}

TEST(Timeline, AuthorsCountsAndTies) {
    const std::int64_t d = 1'735'603'200;
    // Six commits fall on 2024-12-31; Zed's, 40 days earlier, falls on 2024-11-21 and makes a
    // second bucket, listed first although it comes last in the input.
    auto t = build_commit_timeline({at(d, "Bob"), at(d + 1, "Ann"), at(d + 2, "Bob"), at(d + 3, "Ann"), at(d + 4, "Cid"),
                                    at(d + 5, "ann"), at(d - 86'400 * 40, "Zed")},
                                   "month", d);
    EXPECT_EQ(t.granularity, "month");
    EXPECT_EQ(t.total_commits, 7u);
    EXPECT_EQ(t.earliest_ts, d - 86'400 * 40);
    EXPECT_EQ(t.latest_ts, d + 5);
    ASSERT_EQ(t.buckets.size(), 2u);
    EXPECT_EQ(t.buckets[0].key, "2024-11");
    // Authors stand in the order they first appear, once each, and "Ann" and "ann" stay two
    // people.
    EXPECT_EQ(t.buckets[1].authors, (std::vector<std::string>{"Bob", "Ann", "Cid", "ann"}));
    EXPECT_EQ(t.buckets[1].count, 6u);
    EXPECT_EQ(t.buckets[1].top_author, "Bob");  // Ann and Bob tie; the name sorting last wins

    auto empty = build_commit_timeline({}, "week", d);
    EXPECT_TRUE(empty.buckets.empty());
    // Without commits both times are 0 rather than the given now.
    EXPECT_EQ(empty.earliest_ts, 0);
    EXPECT_EQ(empty.latest_ts, 0);
}

TEST(Timeline, ReadsTheRepositoryHistory) {
    test::TempEnv env;
    GitRepo r(env.root() / "r");
    // A repository without a commit answers an empty log instead of an error.
    EXPECT_TRUE(git::repo_commit_log(r.path().string(), 10).empty());
    r.commit_file("a", "1", "one");
    r.commit_file("b", "2", "two");
    auto t = build_commit_timeline(git::repo_commit_log(r.path().string(), 5000), "week", 0);
    EXPECT_EQ(t.total_commits, 2u);
    ASSERT_EQ(t.buckets.size(), 1u);
    EXPECT_EQ(t.buckets[0].authors, (std::vector<std::string>{"Test User"}));
    // A limit of 0 reads no commits; it does not mean unlimited.
    EXPECT_EQ(build_commit_timeline(git::repo_commit_log(r.path().string(), 0), "week", 0).total_commits, 0u);
}

}  // namespace
}  // namespace qm::insights
