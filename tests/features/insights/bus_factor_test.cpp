// The bus factor over real histories: shares, factor and Gini as git's own counts give them, and
// the report's way through the insights cache.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "core/records/record.hpp"
#include "features/analytics/store.hpp"
#include "features/insights/bus_factor.hpp"
#include "features/insights/cached_insight.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::insights {
namespace {

// Gives a test its own config folder and empties the process-wide analytics store and insights
// cache on both sides. The destructor body runs before env is destroyed, so the state is dropped
// while the temporary folder still exists.
struct InsightsEnv {
    test::TempEnv env;
    InsightsEnv() {
        analytics::forget_analytics_store();
        reset_insights_cache_for_tests();
    }
    ~InsightsEnv() {
        analytics::forget_analytics_store();
        reset_insights_cache_for_tests();
    }
    std::filesystem::path cache_file() const { return env.config_home() / "quillmoor" / "analytics" / "cache.json"; }
};

// Empty commits are enough, as only commit counts matter here. Each name gets its own address, so
// each name counts as a separate author.
void author_commits(const test::GitRepo& repo, const std::string& name, int count) {
    for (int i = 0; i < count; ++i)
        repo.git({"commit", "--allow-empty", "-q", "-m", fmt::format("{} {}", name, i), "--author",
                  fmt::format("{0} <{0}@example.com>", name)});
}

// Three authors with 6, 3 and 1 commits, and a --no-ff merge that counts for nobody.
test::GitRepo three_authors(const std::filesystem::path& at) {
    test::GitRepo repo(at);
    repo.commit_file("a.txt", "a\n", "start");  // the fixture's identity: one more author
    author_commits(repo, "ann", 6);
    repo.git({"checkout", "-q", "-b", "side"});
    author_commits(repo, "bob", 3);
    repo.git({"checkout", "-q", "main"});
    // main has not moved since side branched off, so without --no-ff Git would fast-forward and
    // there would be no merge commit to leave out.
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    author_commits(repo, "cy", 1);
    return repo;
}

TEST(BusFactor, SharesFactorAndGiniOfSixThreeAndOne) {
    std::vector<analytics::AuthorRow> rows = {{.author = "ann", .email = "a", .commits = 6},
                                              {.author = "bob", .email = "b", .commits = 3},
                                              {.author = "cy", .email = "c", .commits = 1}};
    BusFactorReport r = bus_factor_from_rows(rows, "/r", 180, 50);
    ASSERT_EQ(r.contributors.size(), 3u);
    // Compared as JSON text to pin the exact single-precision digits: 6 of 10 comes out as
    // 60.000004, not 60, because 0.6 has no exact float.
    EXPECT_EQ(records::to_json(r.contributors[0].share_pct), "60.000004");
    EXPECT_EQ(records::to_json(r.contributors[1].share_pct), "30.000002");
    EXPECT_EQ(records::to_json(r.contributors[2].share_pct), "10.0");
    // With the counts in rising order 1, 3, 6: 2 * (1*1 + 2*3 + 3*6) / (3 * 10) - 4/3 = 50/30 -
    // 4/3, which is one third.
    EXPECT_EQ(records::to_json(r.gini), "0.33333334");
    EXPECT_EQ(records::to_json(r.top1_share_pct), "60.000004");
    // The sum of the three shares keeps their rounding excess, so it ends slightly above 100.
    EXPECT_EQ(records::to_json(r.top3_share_pct), "100.00001");
    EXPECT_EQ(r.total_commits, 10u);
    struct Case {
        float cutoff;
        std::uint32_t factor;
    };
    // The factor is the number of top authors whose shares together reach the cutoff. The running
    // sums are about 60, 90 and 100, so 60 is still met by ann alone, 61 needs bob too, and 91
    // needs all three.
    for (Case c : {Case{50, 1}, Case{60, 1}, Case{61, 2}, Case{90, 2}, Case{91, 3}, Case{99, 3}})
        EXPECT_EQ(bus_factor_from_rows(rows, "/r", 180, c.cutoff).bus_factor, c.factor) << c.cutoff;
}

TEST(BusFactor, EqualCountsKeepTheStoreOrderAndNoRowsGiveZeros) {
    // The addresses are deliberately out of alphabetical order, so a tie broken by address would
    // put "a" first and fail the checks below.
    std::vector<analytics::AuthorRow> rows = {{.email = "z", .commits = 1}, {.email = "a", .commits = 1},
                                              {.email = "m", .commits = 1}};
    BusFactorReport r = bus_factor_from_rows(rows, "/r", 0, 50);
    EXPECT_EQ(r.contributors[0].email, "z");
    EXPECT_EQ(r.contributors[2].email, "m");
    EXPECT_EQ(records::to_json(r.contributors[0].share_pct), "33.333336");
    // One share of about 33 misses the cutoff of 50; two make about 67.
    EXPECT_EQ(r.bus_factor, 2u);
    EXPECT_EQ(r.gini, 0.0f);
    EXPECT_EQ(r.window_days, 0u);

    // With fewer than three contributors the top-three share is simply the sum of those there are.
    BusFactorReport one = bus_factor_from_rows({{.email = "x", .commits = 4}}, "/r", 9, 99);
    EXPECT_EQ(one.bus_factor, 1u);
    EXPECT_EQ(one.top1_share_pct, 100.0f);
    EXPECT_EQ(one.top3_share_pct, 100.0f);

    // No commits means no total to divide by, so the figures are zero rather than NaN, while the
    // requested cutoff is still reported back.
    BusFactorReport none = bus_factor_from_rows({}, "/r", 9, 70);
    EXPECT_EQ(none.bus_factor, 0u);
    EXPECT_EQ(none.total_commits, 0u);
    EXPECT_EQ(none.top1_share_pct, 0.0f);
    EXPECT_EQ(none.bus_factor_cutoff_pct, 70.0f);
}

TEST(BusFactor, RowsOfARealHistoryAreGitsShortlog) {
    InsightsEnv env;
    test::GitRepo repo = three_authors(env.env.root() / "repo");
    BusFactorReport r = bus_factor_report(repo.path().string(), 180, 50);

    // "   6\tann <ann@example.com>" per line, most commits first.
    std::istringstream shortlog(repo.git({"shortlog", "-sne", "--no-merges", "HEAD"}));
    std::vector<std::pair<std::uint32_t, std::string>> expected;
    for (std::string line; std::getline(shortlog, line);) {
        auto tab = line.find('\t');
        auto lt = line.find('<');
        // stoul skips the padding before the count, and the second substr takes the text between
        // the angle brackets.
        expected.emplace_back(std::stoul(line.substr(0, tab)), line.substr(lt + 1, line.find('>') - lt - 1));
    }
    ASSERT_EQ(r.contributors.size(), expected.size());
    // Compared position by position, so the order has to agree with Git's too, including the two
    // authors tied at one commit.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.contributors[i].commits, expected[i].first) << i;
        EXPECT_EQ(r.contributors[i].email, expected[i].second) << i;
    }
    // 6 + 3 + 1 from the named authors and 1 from the fixture's identity; the merge is not
    // counted.
    EXPECT_EQ(r.total_commits, 11u);
    EXPECT_EQ(r.bus_factor, 1u);  // ann alone has 6 of 11
    // ann's 6 of 11 is about 54.5%, short of 60; bob's 3 bring it to 9 of 11, about 82%.
    EXPECT_EQ(bus_factor_report(repo.path().string(), 180, 60).bus_factor, 2u);
}

TEST(BusFactor, ANotRepositoryFailsWithTheIndexersError) {
    InsightsEnv env;
    // The folder exists, so the failure comes from its not being a repository and not from a
    // missing path.
    std::filesystem::create_directories(env.env.root() / "plain");
    EXPECT_THROW(bus_factor_report((env.env.root() / "plain").string(), 180, 50), AppError);
}

// ---- the cache ----

TEST(CachedInsight, ARepeatIsTheStoredReportUntilHeadMovesOrTheDayTurns) {
    InsightsEnv env;
    test::GitRepo repo = three_authors(env.env.root() / "repo");
    const std::string path = repo.path().string();
    const std::string key = bus_factor_key(180, 50);
    const std::int64_t t0 = time_text::unix_now();
    int runs = 0;
    // The clock is passed in, so the test can move time without waiting; runs counts how often the
    // report is really computed.
    auto run = [&](std::int64_t now) {
        return cached_insight<BusFactorReport>(key, {path}, [&] {
            ++runs;
            return bus_factor_report(path, 180, 50);
        }, now);
    };

    BusFactorReport first = run(t0);
    // Taken before the second call, so the later comparison shows whether a hit touched the file.
    const std::string file = test::read_file(env.cache_file());
    BusFactorReport second = run(t0 + 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(records::to_json(second), records::to_json(first));
    EXPECT_EQ(test::read_file(env.cache_file()), file) << "a hit writes nothing; computed_at is kept";
    EXPECT_NE(file.find(fmt::format("\"computed_at\":{}", t0)), std::string::npos) << file;

    // Another process reads the same file.
    reset_insights_cache_for_tests();
    (void)run(t0 + 2);
    // The in-memory state was just dropped, so this hit had to come from cache.json.
    EXPECT_EQ(runs, 1);

    // An empty commit is enough: it gives HEAD a new hash, and that alone makes the stored entry
    // stale.
    author_commits(repo, "dee", 1);
    BusFactorReport third = run(t0 + 3);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(third.total_commits, first.total_commits + 1);

    (void)run(t0 + 86'400);
    // HEAD has not moved since the third report; 86,400 seconds later is the next UTC day whatever
    // the time of t0.
    EXPECT_EQ(runs, 3) << "a report of a window ending now lasts one UTC day";
}

TEST(CachedInsight, AnUnbornHeadOrNoRepositoryIsComputedEveryTimeAndNeverStored) {
    InsightsEnv env;
    test::GitRepo unborn(env.env.root() / "unborn");
    int runs = 0;
    auto body = [&] {
        ++runs;
        return BusFactorReport{.repo_path = "x"};
    };
    // Each key is asked for twice, so an entry stored in the first round would be a hit in the
    // second, and runs would stop at 2 instead of 4.
    for (int i = 0; i < 2; ++i) {
        (void)cached_insight<BusFactorReport>("bus_factor:1:50.00", {unborn.path().string()}, body);
        (void)cached_insight<BusFactorReport>("global_analytics:30:", {}, body);
    }
    EXPECT_EQ(runs, 4);
    EXPECT_FALSE(std::filesystem::exists(env.cache_file()));
    // The repeated path is folded into one entry, and paths without a known head still get theirs:
    // three paths, two entries.
    EXPECT_EQ(repo_head_shas({unborn.path().string(), "/nowhere", "/nowhere"}).size(), 2u);
}

TEST(CachedInsight, MatchNeedsTheSameKnownHeadsOnTheSameDay) {
    // A whole multiple of 86,400 is midnight UTC, so day + 86'399 is the last second of the same
    // day and day + 86'400 the first of the next.
    const std::int64_t day = 20'000 * 86'400LL;
    CachedEntry e{.head_shas = {{"/a", "1"}, {"/b", "2"}}, .computed_at = day + 5};
    EXPECT_TRUE(cache_head_shas_match(e, {{"/a", "1"}, {"/b", "2"}}, day + 86'399));
    EXPECT_FALSE(cache_head_shas_match(e, {{"/a", "1"}, {"/b", "2"}}, day + 86'400));
    // Within the same day, a changed hash, a missing repository and an extra one each break the
    // match.
    EXPECT_FALSE(cache_head_shas_match(e, {{"/a", "1"}, {"/b", "3"}}, day + 6));
    EXPECT_FALSE(cache_head_shas_match(e, {{"/a", "1"}}, day + 6));
    EXPECT_FALSE(cache_head_shas_match(e, {{"/a", "1"}, {"/b", "2"}, {"/c", "4"}}, day + 6));
    // An empty hash means the head is unknown, and two unknown heads are not taken as equal.
    CachedEntry unknown{.head_shas = {{"/a", ""}}, .computed_at = day};
    EXPECT_FALSE(cache_head_shas_match(unknown, {{"/a", ""}}, day));
    // No repositories on either side does match here; that such a report is never stored is the
    // doing of cached_insight.
    EXPECT_TRUE(cache_head_shas_match(CachedEntry{.computed_at = day}, {}, day));
}

TEST(CachedInsight, AStoredTextThatNoLongerReadsIsComputedAgain) {
    InsightsEnv env;
    test::GitRepo repo(env.env.root() / "repo");
    repo.commit_file("a", "a\n", "a");
    const std::string path = repo.path().string();
    const std::int64_t now = time_text::unix_now();
    // Key, heads and time all fit, so only the text stands in the way: repo_path is a number where
    // the report needs a string.
    store_insight_text("bus_factor:5:50.00", repo_head_shas({path}), "{\"repo_path\":1}", now);
    int runs = 0;
    auto r = cached_insight<BusFactorReport>("bus_factor:5:50.00", {path}, [&] {
        ++runs;
        return BusFactorReport{.repo_path = path};
    }, now);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.repo_path, path);
    // The report is kept as a JSON string inside the JSON file, hence the escaped quotes. The
    // pattern asks for a quote after the colon, so the old text with its number 1 cannot satisfy
    // it.
    EXPECT_NE(test::read_file(env.cache_file()).find("\\\"repo_path\\\":\\\""), std::string::npos);
}

}  // namespace
}  // namespace qm::insights
