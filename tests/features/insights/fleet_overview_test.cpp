// The fleet overview: its roll-up rules, and cards of real repositories and of a plain folder.
#include <gtest/gtest.h>

#include "fast_history.hpp"
#include "features/analytics/repo_reports.hpp"
#include "features/insights/dora_history.hpp"
#include "features/insights/fleet_overview.hpp"
#include "features/insights/hot_cold_history.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::insights {
namespace {

// Fills in just the fields the roll-up tests vary; those not named keep their defaults. The path
// doubles as the name, and `std::nullopt` stands for a repository without a score, which the
// roll-up tells apart from a score of 0.
RepoCard card(const std::string& path, std::optional<std::uint32_t> health, std::uint32_t commits = 0) {
    return RepoCard{.repo_path = path, .name = path, .health_score = health, .commits_window = commits};
}

TEST(FleetOverview, RollUpOfBestWorstAndMean) {
    // With no cards there is nothing to divide by: the mean has to come out as 0, not NaN, and
    // neither repository is named.
    GlobalAnalytics none = fleet_roll_up({});
    EXPECT_EQ(none.repos, 0u);
    EXPECT_EQ(none.mean_health_score, 0.0f);
    EXPECT_EQ(none.best_health_repo, std::nullopt);
    EXPECT_EQ(none.worst_health_repo, std::nullopt);

    // "/a" and "/b" tie at 70 and the earlier card is the best. The commits add up to 4294967300,
    // which would wrap to 4 in 32 bits, so the total stops at the largest value instead.
    GlobalAnalytics three = fleet_roll_up({card("/a", 70, 2), card("/b", 70, 3), card("/c", 50, 4294967295u)});
    EXPECT_EQ(three.best_health_repo, "/a");
    EXPECT_EQ(three.worst_health_repo, "/c");
    EXPECT_EQ(three.worst_health_score, 50u);
    EXPECT_EQ(three.mean_health_score, 190.0f / 3.0f);
    EXPECT_EQ(three.total_commits_window, 4294967295u) << "saturates";

    // A score of 0 can be the worst but is not taken as the best, so "/z" is named on one side
    // only. The card without a score still counts as a repository.
    GlobalAnalytics zeros = fleet_roll_up({card("/z", 0), card("/n", std::nullopt)});
    EXPECT_EQ(zeros.best_health_repo, std::nullopt);
    EXPECT_EQ(zeros.best_health_score, 0u);
    EXPECT_EQ(zeros.worst_health_repo, "/z");
    EXPECT_EQ(zeros.mean_health_score, 0.0f);
    EXPECT_EQ(zeros.repos, 2u);
}

TEST(FleetOverview, CardsOfARepositoryAndOfAPlainFolder) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "projects" / "app");
    repo.commit_file("src/main.c", "int main;\n", "start");
    repo.commit_file("src/main.c", "int main(void);\n", "Revert \"start\"");
    std::filesystem::create_directories(env.root() / "plain");

    // The trailing slash must not leave the name empty: the card is still called "app". Cards come
    // back in the order of the paths given.
    GlobalAnalytics g = fleet_overview({repo.path().string() + "/", (env.root() / "plain").string()}, 3);
    ASSERT_EQ(g.per_repo.size(), 2u);
    const RepoCard& app = g.per_repo[0];
    EXPECT_EQ(app.name, "app");
    EXPECT_EQ(app.commits_window, 2u);
    EXPECT_EQ(app.hot_top_file, "src/main.c");
    ASSERT_TRUE(app.health_score.has_value());
    // One of the two commits has a subject starting with "Revert", so 1 / 2 = 0.5.
    EXPECT_EQ(app.change_failure_rate, 0.5f);
    EXPECT_EQ(app.large_files_over_threshold, std::nullopt);

    const RepoCard& plain = g.per_repo[1];
    EXPECT_EQ(plain.name, "plain");
    EXPECT_EQ(plain.health_score, std::nullopt);
    EXPECT_EQ(plain.hot_top_file, std::nullopt);
    EXPECT_EQ(plain.deployment_frequency_per_day, std::nullopt);
    EXPECT_EQ(plain.commits_window, 0u);
    // The plain folder has no score and is left out of the divisor; counted in, it would halve the
    // mean.
    EXPECT_EQ(g.mean_health_score, static_cast<float>(*app.health_score));
    EXPECT_EQ(g.best_health_repo, app.repo_path);
}

// A card holds what its reports from history answer, on a history whose dates go against it: the
// window's commits behind an older one count, in the trend, the hottest file and the failure rate.
TEST(FleetOverview, ACardIsWhatItsReportsFromHistoryAnswer) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "app");
    const std::int64_t day = 86'400, now = 1'800'000'000;
    // Listed from the root to the tip. The commit dated 100 days back sits between the two of the
    // last 3 days, so a walk that stopped at the first old date would miss Bob's revert and give 1
    // commit and a failure rate of 0.
    test::fast_history(repo, {{now - 200 * day, "Ann", {"M a 1"}, "start"},
                              {now - 4 * day, "Ann", {"M z 1"}, "z"},
                              {now - 2 * day, "Bob", {"M z 2"}, "Revert \"z\""},
                              {now - 100 * day, "Ann", {"M y 1"}, "chore: dated long before its parent"},
                              {now - day, "Ann", {"M x 1"}, "feature"}});
    const std::string path = repo.path().string();
    const RepoCard c = fleet_card(path, 3, now);
    EXPECT_EQ(c.commits_window, 2u);
    // The hottest file looks back 7 days whatever the card's window is: "z" has two touches there,
    // 4 and 2 days ago, against one for "x".
    EXPECT_EQ(c.hot_top_file, "z") << "over 7 days";
    EXPECT_EQ(c.change_failure_rate, 0.5f);

    const analytics::TrendSeries trend = analytics::trend_series(path, analytics::Granularity::week, 3 * day, std::nullopt, now);
    EXPECT_EQ(std::tuple(c.commits_window, c.additions_window, c.deletions_window),
              std::tuple(trend.total_commits, trend.total_additions, trend.total_deletions));
    EXPECT_EQ(c.hot_top_file, hot_cold_from_git(path, 7, 1, now).hot.at(0).path);
    const analytics::DoraMetrics dora = dora_metrics_from_git(path, 3, now);
    // The report holds plain numbers and the card optional ones, so the report's are wrapped
    // before comparing.
    EXPECT_EQ(std::pair(c.deployment_frequency_per_day, c.change_failure_rate),
              std::pair(std::optional(dora.deployment_frequency_per_day), std::optional(dora.change_failure_rate)));
    analytics::HealthInputs2 inputs;
    // The one health input that the card takes from history; the others stay unset, and setting
    // any of them here could move the expected total.
    inputs.doc_freshness_days = analytics::health_git_signals(path, now);
    EXPECT_EQ(c.health_score, analytics::health_score(path, inputs, now).total);
}

}  // namespace
}  // namespace qm::insights
