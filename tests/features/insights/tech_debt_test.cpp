// The tech-debt rules over a health score, a commit trend and DORA metrics.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/insights/tech_debt.hpp"

namespace qm::insights {
namespace {

// Feeds hand-built scores, trends and DORA figures to health_alerts and checks the signals it
// returns. Three small builders make the inputs, so a test can put a value exactly on a threshold.
// One test fixes the order and texts of the signals through the report's JSON; the other checks
// the limits themselves and how signal severities set the overall one.
HealthDimension dimension(std::string label, std::uint32_t score, std::uint32_t max) {
    return {label + "-id", label, score, max, label + " detail"};
}

TrendSeries trend(std::uint32_t commits, std::size_t buckets) {
    TrendSeries t;
    t.total_commits = commits;
    t.points.resize(buckets);
    return t;
}

// The rate is passed in, not worked out from the counts, so it can sit on the limit: 0.15 goes
// with 1 of 7 here.
DoraMetrics dora(float rate, std::uint32_t failures, std::uint32_t total, std::uint64_t lead_secs) {
    DoraMetrics d;
    d.change_failure_rate = rate;
    d.change_failure_count = failures;
    d.total_commits = total;
    d.lead_time_median_secs = lead_secs;
    return d;
}

TEST(TechDebt, EveryRuleInOrderWithItsTexts) {
    HealthScore health;
    health.dimensions = {dimension("Tests", 0, 0), dimension("Docs", 4, 10), dimension("CI", 5, 10),
                         dimension("Deps", 0, 20)};
    // CI at 5 of 10 is exactly half and gives no signal, while Docs at 4 does (8 < 10). Tests has
    // a maximum of 0 and still counts as bottomed out. 691200 s are 8 days.
    TechDebtReport report = health_alerts("/r", health, trend(0, 12), dora(0.2f, 3, 15, 691200), 90);
    EXPECT_EQ(records::to_json(report),
              R"({"repo_path":"/r","overall_severity":"high","signals":[)"
              R"({"kind":"health_zero","severity":"high","label":"Tests bottomed out","evidence":"Tests detail"},)"
              R"({"kind":"health_low","severity":"medium","label":"Docs below half","evidence":"Docs detail"},)"
              R"({"kind":"health_zero","severity":"high","label":"Deps bottomed out","evidence":"Deps detail"},)"
              R"({"kind":"no_recent_activity","severity":"medium","label":"No recent commits",)"
              R"("evidence":"0 commits in the last 90 days"},)"
              R"({"kind":"high_change_failure","severity":"high","label":"Change failure rate is elevated",)"
              R"x("evidence":"3 reverts/hotfixes over 15 commits (20.0%)"},)x"
              R"({"kind":"slow_lead_time","severity":"medium","label":"Lead time is over a week","evidence":"median 8 days"}],)"
              R"("generated_by":"heuristic"})");
}

TEST(TechDebt, ThresholdsAreStrictAndSeverityRollsUp) {
    HealthScore half;
    half.dimensions = {dimension("CI", 5, 10), dimension("Big", 2147483648u, 4294967295u)};
    // One commit, a rate of exactly 0.15 and 604800 s (7 days) all stay quiet.
    TechDebtReport quiet = health_alerts("/r", half, trend(1, 4), dora(0.15f, 1, 7, 604800), 30);
    EXPECT_TRUE(quiet.signals.empty());
    EXPECT_EQ(quiet.overall_severity, "low");

    HealthScore low;
    low.dimensions = {dimension("Docs", 1, 3)};
    // 777599 s is one second short of 9 days, and the evidence rounds down to 8.
    TechDebtReport medium = health_alerts("/r", low, trend(0, 0), dora(0.0f, 0, 0, 777599), 0);
    ASSERT_EQ(medium.signals.size(), 3u);
    EXPECT_EQ(medium.signals[1].evidence, "0 commits in the last day");  // a window of 0 days is one day
    EXPECT_EQ(medium.signals[2].evidence, "median 8 days");
    EXPECT_EQ(medium.overall_severity, "medium");

    // The largest scores: twice the score must not wrap around.
    HealthScore huge;
    // Wrapped to 32 bits, the doubled score would be 4294967294, below the maximum, and add a
    // false health_low. The one signal expected is the 0.151 failure rate.
    huge.dimensions = {dimension("Huge", 4294967295u, 4294967295u)};
    EXPECT_TRUE(health_alerts("/r", huge, trend(3, 1), dora(0.151f, 1, 6, 0), 30).signals.size() == 1);
}

}  // namespace
}  // namespace qm::insights
