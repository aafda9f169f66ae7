// The insights of a long history made by the history helper's process: the same reports as
// made here, and a failure of the helper reported as one.
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/insights/charts/history_charts.hpp"
#include "features/insights/fleet_overview.hpp"
#include "features/insights/helper_jobs.hpp"
#include "features/insights/jobs/insight_jobs.hpp"
#include "features/insights/tech_debt.hpp"
#include "long_history.hpp"

namespace qm::insights {
namespace {
using test::HelperScope;
using test::LongHistory;
using test::calls_of;
using test::noting_helper;

// Records as the window answers them: equal texts, equal answers.
template <class T>
std::string answered(const T& value) {
    return records::to_json(value);
}

// A day after the history's last commit: every window holds some of it.
constexpr std::int64_t kNow = 1700000000 + 1500 * 60 + 86'400;

// Each report as the helper makes it and as it is made here, by the arguments the window gives.
TEST(InsightJobs, TheHelperMakesTheReportsOfALongHistoryAsTheyAreMadeHere) {
    LongHistory h(1500);
    auto& [env, repo, path, calls] = h;
    analytics::HealthInputs2 given;
    given.coverage_percent = 71.5f;
    const nlohmann::json given_json = nlohmann::json::parse(records::to_json(given));

    const auto debt = [&] { return tech_debt_report(path, 30, kNow); };
    const auto health_given = [&] { return health_report(path, given, kNow); };
    const auto health_none = [&] { return health_report(path, std::nullopt, kNow); };
    const auto fresh = [&] { return charts::freshness_map(path, kNow); };
    const auto fleet = [&] { return fleet_overview({path}, 30, kNow); };
    const TechDebtReport debt_here = debt();
    const HealthScore given_here = health_given(), none_here = health_none();
    const charts::FreshnessMap fresh_here = fresh();
    const GlobalAnalytics fleet_here = fleet();
    ASSERT_FALSE(fresh_here.files.empty());
    ASSERT_GT(fleet_here.total_commits_window, 0u);

    HelperScope helper(noting_helper(env, calls));
    EXPECT_EQ(answered(from_history_helper<TechDebtReport>(path, kTechDebtJob, {{"window_days", 30}, {"now", kNow}}, debt)),
              answered(debt_here));
    EXPECT_EQ(answered(from_history_helper<HealthScore>(path, kHealthJob, {{"inputs", given_json}, {"now", kNow}}, health_given)),
              answered(given_here));
    EXPECT_EQ(answered(from_history_helper<HealthScore>(path, kHealthJob, {{"inputs", nullptr}, {"now", kNow}}, health_none)),
              answered(none_here));
    EXPECT_EQ(answered(from_history_helper<charts::FreshnessMap>(path, kFreshnessJob, {{"now", kNow}}, fresh)),
              answered(fresh_here));
    EXPECT_EQ(answered(fleet()), answered(fleet_here));
    EXPECT_EQ(calls_of(calls), "--insight\n--insight\n--insight\n--insight\n--insight\n");
}

TEST(InsightJobs, AShortHistoryIsReadHere) {
    LongHistory h(300);
    auto& [env, repo, path, calls] = h;
    test::GitRepo small(env.root() / "small");
    test::make_history(small, 300, 0);
    const GlobalAnalytics here = fleet_overview({small.path().string(), path}, 30, kNow);
    HelperScope helper(noting_helper(env, calls));
    EXPECT_EQ(answered(fleet_overview({small.path().string(), path}, 30, kNow)), answered(here));
    // Only the long one went to the helper.
    EXPECT_EQ(calls_of(calls), "--insight\n");
}

TEST(InsightJobs, TheHelpersFailureIsTheReportsFailure) {
    LongHistory h(300);
    auto& [env, repo, path, calls] = h;
    const auto debt = [&] { return tech_debt_report(path, 30, kNow); };
    env.set("QVX_TEST_HELPER_STALL_MS", "400");
    const struct {
        std::string body;
        ErrorKind kind;
        std::string text;
    } cases[] = {
        {R"(echo 'failed {"kind":"sqlite","text":"disk I/O error","kept":[]}'; exit 1)" "\n", ErrorKind::Sqlite,
         "sqlite error: disk I/O error"},
        {"exec sleep 3600\n", ErrorKind::Other, "the insights helper stopped answering: it said nothing for 400 ms and was ended"},
        {"export QVX_TEST_HELPER_JOB=stuck\n", ErrorKind::Other,
         "the insights helper stopped answering: it said nothing for 400 ms and was ended"},
        {"kill -9 $$\n", ErrorKind::Other, "the insights helper stopped before it was done (it was ended by signal 9)"},
        {"echo 'done {}'; exit 0\n", ErrorKind::Other, ""},
    };
    for (const auto& c : cases) {
        HelperScope helper(noting_helper(env, calls, c.body));
        const AppError e = test::app_error_of(
            [&] { from_history_helper<TechDebtReport>(path, kTechDebtJob, {{"window_days", 30}, {"now", kNow}}, debt); });
        EXPECT_EQ(e.kind(), c.kind) << c.body << e.text();
        if (c.text.empty()) EXPECT_TRUE(e.text().starts_with("the insights helper answered what could not be read")) << e.text();
        else EXPECT_EQ(e.text(), c.text) << c.body;
        // The fleet reports it too, instead of a card left empty.
        EXPECT_EQ(test::app_error_of([&] { fleet_overview({path}, 30, kNow); }).kind(), c.kind) << c.body;
    }
    // What the helper itself is asked and cannot do.
    EXPECT_EQ(test::app_error_of([&] { insight_job(path, "no-such", "{}"); }).kind(), ErrorKind::Invalid);
    EXPECT_EQ(test::app_error_of([&] { insight_job(path, std::string(kTechDebtJob), "{\"now\":1}"); }).kind(), ErrorKind::Invalid);
}

}  // namespace
}  // namespace qm::insights
