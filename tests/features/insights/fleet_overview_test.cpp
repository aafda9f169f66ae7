// The fleet overview: its roll-up rules, and cards of real repositories and of a plain folder.
#include <gtest/gtest.h>

#include "features/insights/fleet_overview.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::insights {
namespace {

RepoCard card(const std::string& path, std::optional<std::uint32_t> health, std::uint32_t commits = 0) {
    return RepoCard{.repo_path = path, .name = path, .health_score = health, .commits_window = commits};
}

TEST(FleetOverview, RollUpOfBestWorstAndMean) {
    GlobalAnalytics none = fleet_roll_up({});
    EXPECT_EQ(none.repos, 0u);
    EXPECT_EQ(none.mean_health_score, 0.0f);
    EXPECT_EQ(none.best_health_repo, std::nullopt);
    EXPECT_EQ(none.worst_health_repo, std::nullopt);

    GlobalAnalytics three = fleet_roll_up({card("/a", 70, 2), card("/b", 70, 3), card("/c", 50, 4294967295u)});
    EXPECT_EQ(three.best_health_repo, "/a");
    EXPECT_EQ(three.worst_health_repo, "/c");
    EXPECT_EQ(three.worst_health_score, 50u);
    EXPECT_EQ(three.mean_health_score, 190.0f / 3.0f);
    EXPECT_EQ(three.total_commits_window, 4294967295u) << "saturates";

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

    GlobalAnalytics g = fleet_overview({repo.path().string() + "/", (env.root() / "plain").string()}, 3);
    ASSERT_EQ(g.per_repo.size(), 2u);
    const RepoCard& app = g.per_repo[0];
    EXPECT_EQ(app.name, "app");
    EXPECT_EQ(app.commits_window, 2u);
    EXPECT_EQ(app.hot_top_file, "src/main.c");
    ASSERT_TRUE(app.health_score.has_value());
    EXPECT_EQ(app.change_failure_rate, 0.5f);
    EXPECT_EQ(app.large_files_over_threshold, std::nullopt);

    const RepoCard& plain = g.per_repo[1];
    EXPECT_EQ(plain.name, "plain");
    EXPECT_EQ(plain.health_score, std::nullopt);
    EXPECT_EQ(plain.hot_top_file, std::nullopt);
    EXPECT_EQ(plain.deployment_frequency_per_day, std::nullopt);
    EXPECT_EQ(plain.commits_window, 0u);
    EXPECT_EQ(g.mean_health_score, static_cast<float>(*app.health_score));
    EXPECT_EQ(g.best_health_repo, app.repo_path);
}

}  // namespace
}  // namespace qm::insights
