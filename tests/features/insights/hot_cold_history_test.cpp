// Hot and cold files read from a real history, against what `git log` and `git ls-tree` show.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "core/error/app_error.hpp"
#include "fast_history.hpp"
#include "features/insights/hot_cold_history.hpp"
#include "temp_env.hpp"

namespace qm::insights {
namespace {

constexpr std::int64_t kDay = 86'400;
// A fixed present, handed to every call that takes one, so ages and windows do not depend on the
// day the tests run.
constexpr std::int64_t kNow = 1'800'000'000;

// Counts the lines git prints that are not empty, so empty output gives 0 and a final newline adds
// nothing.
std::size_t lines_of(const std::string& text) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += !line.empty();
    return n;
}

// A straight line of commits from the root to the tip. Within 9 days "a" and "b" are changed three
// times each, while "edge" was last changed 10 days ago, just outside. "gone" is deleted again, so
// the tree ends with four files.
test::GitRepo history(const std::filesystem::path& at) {
    test::GitRepo repo(at);
    test::fast_history(repo, {{kNow - 40 * kDay, "Ann", {"M old.txt 1", "M a 1", "M gone 1", "M edge 1"}, "start"},
                              {kNow - 20 * kDay, "Ann", {"D gone"}, "drop"},
                              {kNow - 10 * kDay, "Ann", {"M edge 2"}, "edge"},
                              {kNow - 5 * kDay, "Ann", {"M a 2", "M b 1"}, "c3"},
                              {kNow - 4 * kDay, "Bob", {"M a 3", "M b 2"}, "c4"},
                              {kNow - 3 * kDay, "Cy", {"M b 3"}, "c5"},
                              {kNow - 2 * kDay, "Ann", {"M a 4"}, "c6"}});
    return repo;
}

TEST(HotColdFromGit, RanksAsGitLogAndLsTreeShow) {
    test::TempEnv env;
    test::GitRepo repo = history(env.root() / "repo");
    analytics::HotColdReport r = hot_cold_from_git(repo.path().string(), 9, 30, kNow);

    ASSERT_EQ(r.hot.size(), 2u);
    EXPECT_EQ(r.hot[0].path, "a") << "equal touches: the later change first";
    EXPECT_EQ(r.hot[1].path, "b");
    // Gives git the same cutoff as the report, as seconds since the epoch, so its log serves as an
    // independent count.
    const std::string since = fmt::format("--since={}", kNow - 9 * kDay);
    for (const analytics::HotFile& f : r.hot) {
        EXPECT_EQ(f.touches, lines_of(repo.git({"log", since, "--format=%H", "--", f.path}))) << f.path;
        // Authors are listed by email, and the commits made under three names share the default
        // address, so one entry is left.
        EXPECT_EQ(f.authors, std::vector<std::string>{"a@example.com"});
    }
    EXPECT_EQ(r.hot[0].last_touched_ts, kNow - 2 * kDay);
    // Three commits in the window each replace the single line of "a", which counts as one
    // addition and one deletion every time. The first version, 40 days old, is not counted.
    EXPECT_EQ(r.hot[0].additions, 3u);
    EXPECT_EQ(r.hot[0].deletions, 3u);
    EXPECT_EQ(r.scanned_commits, lines_of(repo.git({"log", since, "--format=%H"})));

    EXPECT_EQ(r.tracked_files, lines_of(repo.git({"ls-tree", "-r", "--name-only", "HEAD"})));
    // "edge" changed 10 whole days ago is cold in a 9-day window, "old.txt" longest; "gone" is no
    // longer in the tree.
    ASSERT_EQ(r.cold.size(), 2u);
    EXPECT_EQ(r.cold[0].path, "old.txt");
    EXPECT_EQ(r.cold[0].days_cold, 40);
    EXPECT_EQ(r.cold[1].path, "edge");
    EXPECT_EQ(r.cold[1].days_cold, 10);

    analytics::HotColdReport ten = hot_cold_from_git(repo.path().string(), 10, 0, kNow);
    ASSERT_EQ(ten.cold.size(), 1u) << "a file changed exactly the window ago is not cold";
    // Both "a" and "b" were changed within these 10 days, so a limit taken as 0 or as "no limit"
    // would give another count.
    EXPECT_EQ(ten.hot.size(), 1u) << "a limit of 0 lists one";
}

// The commits are read newest commit time first, as the library's walk sorted by time gives them:
// a file's authors come in that order, and the hottest file of the fleet's card is the report's.
TEST(HotColdFromGit, CommitsComeNewestFirstByTimeWhereDatesGoAgainstTheHistory) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "repo");
    // Quin's commit follows Pat's but is dated two days earlier. Walking from the tip by parents
    // would meet Quin first; by time Pat comes first. The 100-day-old commit above them must not
    // end the reading, or "z" would have no touches.
    test::fast_history(repo, {{kNow - 200 * kDay, "Ann", {"M a 1", "M z 1"}, "start"},
                              {kNow - 3 * kDay, "Pat", {"M z 2"}, "newer than the one after it", "+0000", "main", "", "pat@x"},
                              {kNow - 5 * kDay, "Quin", {"M z 3"}, "older", "+0000", "main", "", "quin@x"},
                              {kNow - 100 * kDay, "Ann", {"M y 1"}, "long before"},
                              {kNow - kDay, "Ann", {"M x 1"}, "newest"}});
    analytics::HotColdReport r = hot_cold_from_git(repo.path().string(), 7, 5, kNow);
    // The commits dated 1, 3 and 5 days ago; the other two lie outside the 7 days.
    EXPECT_EQ(r.scanned_commits, 3u);
    ASSERT_FALSE(r.hot.empty());
    EXPECT_EQ(r.hot[0].path, "z");
    EXPECT_EQ(r.hot[0].touches, 2u);
    EXPECT_EQ(r.hot[0].authors, (std::vector<std::string>{"pat@x", "quin@x"}));
    EXPECT_EQ(hottest_file_from_git(repo.path().string(), 7, kNow), "z");
}

TEST(HotColdFromGit, AFileNoReadCommitChangedIsColdWithoutATime) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "repo");
    std::vector<test::FakeCommit> commits = {{kNow - 3 * kDay, "Ann", {"M first 1"}, "first"}};
    // As many empty commits as the walk may read are stacked on the first one, which uses up the
    // cap before the commit that added "first" is reached.
    for (std::uint32_t i = 0; i < kHotColdWalkCap; ++i) commits.push_back({kNow - kDay, "Ann", {}, "empty"});
    test::fast_history(repo, commits);
    analytics::HotColdReport r = hot_cold_from_git(repo.path().string(), 0, 5, kNow);
    ASSERT_EQ(r.cold.size(), 1u);
    EXPECT_EQ(r.cold[0].last_touched_ts, std::nullopt);
    // The real age of 3 days is unknown to the report, which gives 2, one more than its window.
    // The window of 0 asked for was raised to 1.
    EXPECT_EQ(r.cold[0].days_cold, 2);
    EXPECT_EQ(r.window_days, 1u);

    // A repository without commits gives an empty report; a path with nothing there is an error.
    test::GitRepo empty(env.root() / "empty");
    analytics::HotColdReport e = hot_cold_from_git(empty.path().string(), 30, 5, kNow);
    EXPECT_TRUE(e.hot.empty());
    EXPECT_EQ(e.tracked_files, 0u);
    EXPECT_THROW(hot_cold_from_git((env.root() / "none").string(), 30, 5, kNow), AppError);
}

}  // namespace
}  // namespace qm::insights
