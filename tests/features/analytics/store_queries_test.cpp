/*
 * Checks the reports that are computed from rows of the analytics store: release metrics, hot and
 * cold files, trends and the comparison of two weeks. No Git repository is needed, as commits and
 * tags are made up in memory, written under the plain key "/r" and queried with a fixed current
 * time. A test has to create its StoreEnv before the first write or query, because the helpers
 * open the store without being told where it is.
 */
#include "features/analytics/store_queries.hpp"

#include "analytics_fixture.hpp"
#include "features/analytics/store.hpp"

using namespace qm::analytics;
using qm::sqlite::Database;
using qm::test::StoreEnv;

namespace {

constexpr std::int64_t kDay = 86400;
// Monday 2024-12-30 00:00:00 UTC: a week that the new year cuts in two.
constexpr std::int64_t kMonday = 1735516800;

// Shared by the tests of this file and counted up for each commit, so no two rows get the same id.
int next_oid = 0;

// Builds a row whose totals agree with its file rows, since they are summed from them. The number
// of parents decides what the commit is: 0 a root, 1 an ordinary commit, 2 or more a merge.
CommitRow commit(std::int64_t ts, const std::string& message = "work", const std::string& email = "a@x",
                 std::vector<FileChangeRow> files = {}, std::int64_t parents = 1) {
    CommitRow r;
    r.oid = fmt::format("{:040}", ++next_oid);
    r.author_name = email.substr(0, 1);
    r.author_email = email;
    r.message = message;
    r.ts = ts;
    r.parent_count = parents;
    r.is_merge = parents > 1;
    for (const auto& f : files) {
        r.additions += f.additions;
        r.deletions += f.deletions;
    }
    // The size has to be read before the next line moves the files away.
    r.files_changed = static_cast<std::int64_t>(files.size());
    r.files = std::move(files);
    return r;
}

// Writes the commits first and then the tags, which name their commits by id.
void store(const std::vector<CommitRow>& rows, const std::vector<TagRow>& tags = {}) {
    with_analytics_store([&](Database& db) {
        store_insert_commits(db, "/r", rows);
        store_replace_tags(db, "/r", tags);
    });
}

// Runs a query on the open store and returns its result by value, so a report can be used after
// the store call has ended.
template <class F>
auto query(F&& f) {
    return with_analytics_store([&](Database& db) { return f(db); });
}

}  // namespace

TEST(StoreQueries, DoraCountsReleasesLeadTimesAndFailures) {
    StoreEnv s;
    const std::int64_t now = kMonday + 20 * kDay, deploy = now - 5 * kDay;
    // The first four commits precede the first release by 100 to 400 seconds, out of order. The
    // next ones fall between the two releases and try wordings near the edge of what counts as a
    // failure, among them a "fix:" on a commit without parents.
    std::vector<CommitRow> rows = {
        commit(deploy - 100), commit(deploy - 300), commit(deploy - 200), commit(deploy - 400),
        commit(deploy + 10, "Revert \"x\""), commit(deploy + 11, "HOTFIX login"), commit(deploy + 12, "fix: typo"),
        commit(deploy + 13, "Rollback deploy"), commit(deploy + 14, "fix typo"), commit(deploy + 15, "Fixes #12"),
        commit(deploy + 16, "hot-fix"), commit(deploy + 17, "fix: root", "a@x", {}, 0),
        commit(deploy + 18, "merge", "a@x", {}, 2),
        commit(now - 40 * kDay, "fix: before the window"),
    };
    // Two of the seven tags count as releases, "1.0.0" and "release-2024". The names with rc, beta
    // and dev are pre-releases, "again" points to a commit already released, and "old" lies before
    // the window.
    store(rows, {
                    {"1.0.0-rc1", rows[0].oid, deploy - 50},
                    {"1.0.0", rows[1].oid, deploy},
                    {"again", rows[1].oid, deploy + 1},
                    {"2.0-BETA", rows[2].oid, deploy + 2},
                    {"nightly-dev", rows[3].oid, deploy + 3},
                    {"release-2024", rows[4].oid, deploy + 20},
                    {"old", rows[13].oid, now - 40 * kDay},
                });
    const DoraMetrics m = query([&](Database& db) { return dora_metrics_from_store(db, "/r", 30, now); });
    EXPECT_EQ(m.deployment_count, 2u);
    EXPECT_EQ(m.deployment_frequency_per_day, 2.0f / 30.0f);
    EXPECT_EQ(m.total_commits, 12u);  // the merge and the commit before the window are left out
    // 400, 300, 200, 100 seconds to the first release, 10 down to 3 to the second: the upper
    // middle of the twelve.
    EXPECT_EQ(m.lead_time_median_secs, 9u);
    EXPECT_EQ(m.change_failure_count, 4u);
    // The expected value is the window shared out among its commits: 2592000 / 12 = 216000
    // seconds, or two and a half days.
    EXPECT_EQ(m.mttr_median_secs, static_cast<std::uint64_t>(30 * kDay / 12));
    EXPECT_EQ(m.change_failure_rate, 4.0f / 12.0f);
    EXPECT_EQ(std::tuple(m.tier_deployment_frequency, m.tier_lead_time, m.tier_mttr, m.tier_change_failure),
              std::tuple(std::string("Medium"), std::string("Elite"), std::string("Medium"), std::string("Low")));
}

TEST(StoreQueries, DoraMedianTiersAndEmptyStore) {
    StoreEnv s;
    const std::int64_t now = kMonday + 40 * kDay;
    // A window of 0 days is raised to 1. Without commits three tiers are unknown, but a failure
    // rate of 0 still ranks as "Elite".
    EXPECT_EQ(query([&](Database& db) { return dora_metrics_from_store(db, "/r", 0, now); }),
              (DoraMetrics{"/r", 1, 0, 0, 0, 0, 0, 0, 0, "unknown", "unknown", "unknown", "Elite"}));

    // 3 failures among 30 commits in 30 days; a release 0.14 per day over 50 days.
    std::vector<CommitRow> rows;
    // The extra second keeps the oldest commit, at i = 29, just inside the 30 days. The first
    // three are the failures, 3 / 30 = 0.1.
    for (int i = 0; i < 30; ++i) rows.push_back(commit(now - (i + 1) * kDay + 1, i < 3 ? "fix: x" : "work"));
    std::vector<TagRow> tags;
    for (int i = 0; i < 7; ++i) tags.push_back({fmt::format("v{}", i), rows[i].oid, now - i * kDay});
    store(rows, tags);
    auto m = query([&](Database& db) { return dora_metrics_from_store(db, "/r", 30, now); });
    EXPECT_EQ(m.mttr_median_secs, 86400u);
    EXPECT_EQ(m.change_failure_rate, 0.1f);
    // One day exactly is already "Medium", and a rate of exactly 0.1 is still "High".
    EXPECT_EQ(m.tier_mttr, "Medium");
    EXPECT_EQ(m.tier_change_failure, "High");
    m = query([&](Database& db) { return dora_metrics_from_store(db, "/r", 50, now); });
    // Seven releases in 50 days are slightly fewer than one a week (1 / 7 is about 0.143) and
    // still rank as "High".
    EXPECT_EQ(m.deployment_frequency_per_day, 0.14f);
    EXPECT_EQ(m.tier_deployment_frequency, "High");
}

// Another repository's rows written between this one's, and the same path in both: only this
// repository's changes date its files; equal ages keep the path order.
TEST(StoreQueries, ColdFilesAreDatedByTheirOwnRepositorysRowsAlone) {
    StoreEnv s;
    const std::int64_t now = kMonday + 30 * kDay;
    auto write = [](const std::string& repo, const std::vector<CommitRow>& rows) {
        with_analytics_store([&](Database& db) { store_insert_commits(db, repo, rows); });
    };
    write("/r", {commit(now - 40 * kDay, "w", "a@x", {{"b.txt", 1, 0}, {"a.txt", 1, 0}})});
    // Much newer changes to the same names: if they leaked into the other repository, its files
    // would look one day old.
    write("/other", {commit(now - 1 * kDay, "w", "a@x", {{"a.txt", 1, 0}, {"c.txt", 1, 0}})});
    // Written later but dated earlier than the first commit, so a.txt must keep 40 days: the time
    // decides, not the order of the rows.
    write("/r", {commit(now - 60 * kDay, "w", "a@x", {{"c.txt", 1, 0}, {"a.txt", 2, 0}})});
    write("/other", {commit(now - 1 * kDay, "w", "a@x", {{"b.txt", 1, 0}})});
    const std::vector<std::string> tree = {"a.txt", "b.txt", "c.txt"};
    const HotColdReport r = query([&](Database& db) { return store_hot_cold_files(db, "/r", 7, 10, tree, now); });
    EXPECT_TRUE(r.hot.empty());
    EXPECT_EQ(r.cold, (std::vector<ColdFile>{{"c.txt", now - 60 * kDay, 60}, {"a.txt", now - 40 * kDay, 40}, {"b.txt", now - 40 * kDay, 40}}));
    const HotColdReport none = query([&](Database& db) { return store_hot_cold_files(db, "/none", 7, 10, tree, now); });
    EXPECT_EQ(none.cold.size(), 3u) << "no row: every file of the tree is cold without a time";
    // A file without a known change is given the window plus one day, 7 + 1 = 8, so that it still
    // counts as cold.
    EXPECT_EQ(none.cold[0], (ColdFile{"a.txt", std::nullopt, 8}));
}

TEST(StoreQueries, HotFilesByTouchesColdFilesByAgeAmongTheFilesOfTheTree) {
    StoreEnv s;
    const std::int64_t now = kMonday + 30 * kDay;
    // Both tie files have two changes within the seven days. The last one to tie-new.txt is five
    // seconds later than that to tie-old.txt, which settles their order.
    store({
        commit(now - 1 * kDay, "w", "a@x", {{"hot.txt", 1, 0}, {"tie-old.txt", 1, 1}}),
        commit(now - 2 * kDay, "w", "b@x", {{"hot.txt", 2, 0}, {"tie-new.txt", 1, 0}}),
        commit(now - 3 * kDay, "w", "a@x", {{"hot.txt", 3, 1}}),
        commit(now - 1 * kDay + 5, "w", "c@x", {{"tie-new.txt", 0, 1}}),
        commit(now - 6 * kDay, "w", "a@x", {{"tie-old.txt", 1, 0}}),
        commit(now - 10 * kDay - 9 * kDay / 10, "w", "a@x", {{"cold.txt", 1, 0}}),
        commit(now - 50 * kDay, "w", "a@x", {{"colder.txt", 1, 0}}),
        // Files deleted long ago: in the history, no longer in the tree.
        commit(now - 900 * kDay, "w", "a@x", {{"deleted.c", 5, 0}, {"old/gone.c", 3, 0}}),
    });
    // The tree now: "merged.txt" came in with a merge, which has no file rows.
    const std::vector<std::string> tree = {"cold.txt", "colder.txt", "hot.txt", "merged.txt", "tie-new.txt", "tie-old.txt"};
    const HotColdReport r = query([&](Database& db) { return store_hot_cold_files(db, "/r", 7, 5, tree, now); });
    ASSERT_EQ(r.hot.size(), 3u);
    // Three touches with 1 + 2 + 3 additions and one deletion, dated by the newest of them.
    EXPECT_EQ(r.hot[0], (HotFile{"hot.txt", 3, 6, 1, now - kDay, {"", ""}}));
    EXPECT_EQ(r.hot[1].path, "tie-new.txt");  // equal touches: the later change first
    EXPECT_EQ(r.hot[2].path, "tie-old.txt");
    ASSERT_EQ(r.cold.size(), 3u);
    // The files deleted 900 days ago would lead this list if it were drawn from the history
    // instead of the tree.
    EXPECT_EQ(r.cold[0], (ColdFile{"colder.txt", now - 50 * kDay, 50}));
    EXPECT_EQ(r.cold[1].days_cold, 10);  // 10.9 days
    EXPECT_EQ(r.cold[2], (ColdFile{"merged.txt", std::nullopt, 8}));
    // Counts the commits of the seven-day window, not the eight that are stored.
    EXPECT_EQ(r.scanned_commits, 5u);
    EXPECT_EQ(r.tracked_files, 6u);
    // The limit cuts the cold list too, oldest first.
    const HotColdReport one = query([&](Database& db) { return store_hot_cold_files(db, "/r", 7, 1, tree, now); });
    ASSERT_EQ(one.cold.size(), 1u);
    EXPECT_EQ(one.cold[0].path, "colder.txt");
    // A limit of 0 really gives no entries, though the window of 0 is raised to one day and has
    // changes in it.
    EXPECT_TRUE(query([&](Database& db) { return store_hot_cold_files(db, "/r", 0, 0, tree, now); }).hot.empty());
    EXPECT_EQ(query([&](Database& db) { return store_hot_cold_files(db, "/r", 0, 0, tree, now); }).window_days, 1u);
}

TEST(StoreQueries, TrendsMatchTheEmailExactlyAndAuthorsInAnyCase) {
    StoreEnv s;
    // Falls on midnight UTC, so a whole number of days before it is itself the start of a day
    // bucket.
    const std::int64_t now = kMonday + 30 * kDay;
    store({commit(now - kDay, "w", "Dev@X.org", {{"f", 2, 1}}), commit(now - 2 * kDay, "w", "Dev@X.org", {{"f", 1, 0}}),
           commit(now - 2 * kDay + 60, "w", "other@x", {{"g", 4, 4}}), commit(now - 100 * kDay, "w", "Dev@X.org")});
    const TrendSeries all = query([&](Database& db) { return store_trend_series(db, "/r", Granularity::day, 30 * kDay, std::nullopt, now); });
    EXPECT_EQ(all.bucket, "day");
    ASSERT_EQ(all.points.size(), 2u);
    // Two commits of that day by different authors: 1 + 4 additions and 0 + 4 deletions.
    EXPECT_EQ(all.points[0], (TrendPoint{now - 2 * kDay, 2, 5, 4, 2}));
    EXPECT_EQ(std::tuple(all.total_commits, all.total_additions, all.total_deletions), std::tuple(3u, 7u, 5u));
    const TrendSeries mine =
        query([&](Database& db) { return store_trend_series(db, "/r", Granularity::month, 30 * kDay, "dev@x.org", now); });
    // The filter differs from the stored email in letter case. It finds no points, while the
    // author list still has the row, in its stored spelling and with the two commits of the
    // window.
    EXPECT_TRUE(mine.points.empty());
    ASSERT_EQ(mine.authors.size(), 1u);
    EXPECT_EQ(mine.authors[0].email, "Dev@X.org");
    EXPECT_EQ(mine.authors[0].commits, 2u);
}

TEST(StoreQueries, WeeksStartOnMondayInUtc) {
    // Covers the first and last second of a week and the time 0, where the week starts before
    // 1970: three days back from Thursday gives a negative Monday.
    const struct {
        std::int64_t now;
        std::int64_t start;
    } clock[] = {
        {kMonday + 30, kMonday},                    // Monday 00:00:30
        {kMonday - 1, kMonday - 7 * kDay},           // Sunday 23:59:59
        {kMonday + 6 * kDay + 86399, kMonday},       // the Sunday after
        {kMonday + 7 * kDay, kMonday + 7 * kDay},    // the next Monday
        {0, -3 * kDay},                              // 1970-01-01 was a Thursday
    };
    for (const auto& c : clock) EXPECT_EQ(week_start_utc(c.now), c.start) << c.now;

    StoreEnv s;
    store({
        commit(kMonday + 10, "w", "a@x", {{"f", 1, 0}}),           // Monday 30 December: week 52 of 2024
        commit(kMonday + 3 * kDay, "w", "b@x", {{"f", 2, 0}}),     // Thursday 2 January: week 00 of 2025
        commit(kMonday + 3 * kDay + 5, "w", "c@x", {{"f", 0, 3}}),
        commit(kMonday - 2 * kDay, "w", "a@x", {{"f", 9, 9}}),     // last week
        commit(kMonday + 30 * kDay, "w", "a@x", {{"f", 1, 1}}),    // dated in the future: still this week
    });
    // Asked on the Friday. The week that the new year cuts in two must come out as one, with the
    // commits of 30 December and 2 January together.
    const CompareLastWeek c = query([&](Database& db) { return store_compare_last_week(db, "/r", kMonday + 4 * kDay); });
    EXPECT_EQ(c.this_week, (CompareWindow{"this_week", kMonday, 4, 4, 4, 2}));
    EXPECT_EQ(c.last_week, (CompareWindow{"last_week", kMonday - 7 * kDay, 1, 9, 9, 1}));
    // This week minus last week, with a sign: 4 - 1 = 3 commits and 4 - 9 = -5 lines, for
    // additions and deletions alike.
    EXPECT_EQ(std::tuple(c.delta_commits, c.delta_additions, c.delta_deletions), std::tuple(3, -5, -5));
}
