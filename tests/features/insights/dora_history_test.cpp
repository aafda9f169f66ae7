// Delivery measures estimated from a real history: deployments dated by their taggers as git
// shows them, lead and restore times, failure markers, and deployments named by messages.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "core/error/app_error.hpp"
#include "fast_history.hpp"
#include "features/insights/dora_history.hpp"
#include "features/insights/tech_debt.hpp"
#include "temp_env.hpp"

namespace qm::insights {
namespace {

constexpr std::int64_t kDay = 86'400;

// An annotated tag on `target` whose tagger time is `when`.
void annotated_tag(const test::GitRepo& repo, const std::string& name, const std::string& target, std::int64_t when) {
    const std::string oid = repo.git({"rev-parse", target});
    const std::string body = fmt::format("object {}\ntype commit\ntag {}\ntagger Rel <rel@example.com> {} +0000\n\nrelease\n",
                                         oid.substr(0, 40), name, when);
    auto made = test::run_command({"git", "mktag"}, repo.path(), body);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    repo.git({"update-ref", "refs/tags/" + name, made.out.substr(0, 40)});
}

TEST(DoraFromGit, TaggerTimesLeadAndRestoreTimesAndFailures) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "repo");
    const std::int64_t now = 1'800'000'000;
    test::fast_history(repo, {{now - 20 * kDay, "Ann", {"M a 1"}, "start"},
                              {now - 10 * kDay, "Ann", {"M a 2"}, "feature a"},
                              {now - 10 * kDay + 100, "Bob", {"M a 1"}, "Revert \"feature a\""},
                              {now - 5 * kDay, "Bob", {"M b 1"}, "fix: x and rollback: y"},
                              {now - 4 * kDay, "Ann", {"M c 1"}, "docs: mention hotfix"}});
    repo.git({"tag", "v0", "HEAD~4"});  // lightweight: its commit's time, before the window
    annotated_tag(repo, "v1", "HEAD~3", now - 9 * kDay);
    annotated_tag(repo, "v2", "HEAD", now - 3 * kDay);

    // The tag times git itself gives: the tagger's for annotated tags, else the commit's.
    std::istringstream refs(repo.git({"for-each-ref", "--format=%(creatordate:unix)", "refs/tags"}));
    std::uint32_t in_window = 0;
    for (std::string line; std::getline(refs, line);) in_window += std::stoll(line) >= now - 15 * kDay;

    analytics::DoraMetrics m = dora_metrics_from_git(repo.path().string(), 15, now);
    EXPECT_EQ(m.deployment_count, in_window);
    EXPECT_EQ(m.deployment_count, 2u);
    EXPECT_EQ(m.tier_deployment_frequency, "Medium");  // 2 in 15 days is below one a week
    EXPECT_EQ(m.total_commits, 4u);
    EXPECT_EQ(m.change_failure_count, 2u);
    EXPECT_EQ(m.change_failure_rate, 0.5f);
    EXPECT_EQ(m.tier_change_failure, "Low");
    // Lead samples 86300, 86400, 86400 and 172800.
    EXPECT_EQ(m.lead_time_median_secs, 86'400u);
    EXPECT_EQ(m.tier_lead_time, "Elite");
    // Restore samples 100 and 431900: their mean.
    EXPECT_EQ(m.mttr_median_secs, 216'000u);
    EXPECT_EQ(m.tier_mttr, "Medium");
    EXPECT_EQ(m.window_days, 15u);
}

// Newest commit time first, as the library's walk sorted by time: a revert of the window behind
// an older commit is in the window, and the walk ends only where every commit left is older.
TEST(DoraFromGit, TheWindowHoldsItsCommitsWhereverTheyLieAlongTheHistory) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "repo");
    const std::int64_t now = 1'800'000'000;
    test::fast_history(repo, {{now - 200 * kDay, "Ann", {"M a 1"}, "start"},
                              {now - 2 * kDay, "Bob", {"M a 2"}, "Revert \"start\""},
                              {now - 100 * kDay, "Ann", {"M b 1"}, "chore: dated long before its parent"},
                              {now - kDay, "Ann", {"M c 1"}, "release: 2.0"}});
    analytics::DoraMetrics m = dora_metrics_from_git(repo.path().string(), 30, now);
    EXPECT_EQ(m.total_commits, 2u);
    EXPECT_EQ(m.change_failure_count, 1u);
    EXPECT_EQ(m.change_failure_rate, 0.5f);
    EXPECT_EQ(m.mttr_median_secs, static_cast<std::uint64_t>(198 * kDay));
    EXPECT_EQ(m.deployment_count, 1u) << "from the messages of the window";
}

TEST(DoraFromGit, WithoutTagsMessagesNameTheDeploymentsAndAnEmptyRepositoryHasNothing) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "repo");
    const std::int64_t now = 1'800'000'000;
    test::fast_history(repo, {{now - 3600, "Ann", {"M a 1"}, "release: 1.0"}, {now - 60, "Ann", {"M a 2"}, "chore"}});
    analytics::DoraMetrics m = dora_metrics_from_git(repo.path().string(), 0, now);
    EXPECT_EQ(m.window_days, 1u);
    EXPECT_EQ(m.deployment_count, 1u);
    EXPECT_EQ(m.tier_deployment_frequency, "Elite");
    EXPECT_EQ(m.lead_time_median_secs, 0u);
    EXPECT_EQ(m.tier_lead_time, "Unknown");

    test::GitRepo empty(env.root() / "empty");
    analytics::DoraMetrics e = dora_metrics_from_git(empty.path().string(), 30, now);
    EXPECT_EQ(e.total_commits, 0u);
    EXPECT_EQ(e.tier_change_failure, "Elite");
    EXPECT_EQ(e.tier_mttr, "Unknown");
    EXPECT_EQ(e.tier_deployment_frequency, "Low");

    EXPECT_THROW(dora_metrics_from_git((env.root() / "nothing").string(), 30, now), AppError);
}

TEST(DoraFromGit, MarkersAndMedians) {
    struct Case {
        const char* lower;
        bool failure, deployment;
    };
    for (Case c : {Case{"revert \"x\"", true, false}, Case{"fix: a, rollback: b", true, false},
                   Case{"docs: mention hotfix", false, false}, Case{"hotfix", true, false},
                   Case{"ship it", false, true}, Case{"we deploy now", false, true}, Case{"deploy: web", false, true},
                   Case{"prepare release 2", false, true}, Case{"released", false, false}}) {
        EXPECT_EQ(marks_failure(c.lower), c.failure) << c.lower;
        EXPECT_EQ(marks_deployment(c.lower), c.deployment) << c.lower;
    }
    EXPECT_EQ(median_secs({}), 0u);
    EXPECT_EQ(median_secs({301, 100}), 200u);
    EXPECT_EQ(median_secs({5, 1, 9}), 5u);
}

}  // namespace
}  // namespace qm::insights

namespace qm::insights {
namespace {

const TechDebtSignal* signal_of(const TechDebtReport& r, const std::string& kind, const std::string& label = {}) {
    auto it = std::find_if(r.signals.begin(), r.signals.end(),
                           [&](const TechDebtSignal& s) { return s.kind == kind && (label.empty() || s.label == label); });
    return it == r.signals.end() ? nullptr : &*it;
}

TEST(TechDebtFromGit, RevertsAndASlowReleaseOfARealHistory) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "repo");
    const std::int64_t now = time_text::unix_now();
    std::vector<test::FakeCommit> commits;
    for (int i = 0; i < 10; ++i)
        commits.push_back({now - 9 * kDay + i, "Ann", {fmt::format("M a {}", i)}, i < 2 ? "Revert \"x\"" : "work"});
    test::fast_history(repo, commits);
    annotated_tag(repo, "v1", "HEAD", now - kDay + 5);

    TechDebtReport r = tech_debt_report(repo.path().string(), 30, now);
    const TechDebtSignal* failing = signal_of(r, "high_change_failure");
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->evidence, "2 reverts/hotfixes over 10 commits (20.0%)");
    const TechDebtSignal* slow = signal_of(r, "slow_lead_time");
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->evidence, "median 8 days");
    const TechDebtSignal* pr = signal_of(r, "health_low", "Open PR age below half");
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(pr->evidence, "no PR data");
    EXPECT_EQ(signal_of(r, "no_recent_activity"), nullptr);
    EXPECT_EQ(r.overall_severity, "high");
    EXPECT_EQ(r.generated_by, "heuristic");
}

TEST(TechDebtFromGit, AnEmptyRepositoryHasNoCommitsYetAndAMissingOneFails) {
    test::TempEnv env;
    test::GitRepo empty(env.root() / "empty");
    TechDebtReport r = tech_debt_report(empty.path().string(), 30);
    const TechDebtSignal* age = signal_of(r, "health_zero", "Last commit age bottomed out");
    ASSERT_NE(age, nullptr);
    EXPECT_EQ(age->evidence, "no commits yet");
    const TechDebtSignal* idle = signal_of(r, "no_recent_activity");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->evidence, "0 commits in the last 30 days");
    EXPECT_THROW(tech_debt_report((env.root() / "missing").string(), 30), AppError);
}

}  // namespace
}  // namespace qm::insights
