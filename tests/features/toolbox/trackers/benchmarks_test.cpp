// The benchmark and flaky-test trackers: the report against baseline and budget, the caps on what
// is kept, the flakiest tests in order, the store files as written and read, and samples
// recorded by two processes at once.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_processes.hpp"
#include "core/records/record.hpp"
#include "features/toolbox/trackers/benchmarks.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

class Trackers : public ::testing::Test {
protected:
    fs::path file(const std::string& logical) const { return env_.program_config_dir() / ("toolbox-" + logical); }
    test::TempEnv env_;
};

BenchPerfStore series_of(const std::vector<double>& durations, std::optional<double> budget = std::nullopt) {
    BenchPerfStore store;
    std::int64_t ts = 1;
    for (double d : durations) store.series["b"].push_back({ts++, d, std::nullopt});
    if (budget) store.budgets["b"] = *budget;
    return store;
}

TEST_F(Trackers, TheReportComparesTheLatestTimingWithItsBaselineAndBudget) {
    using Opt = std::optional<double>;
    struct Case {
        const char* what;
        std::vector<double> durations;
        Opt budget;
        Opt baseline, latest, regression;
        bool breached;
    } cases[] = {
        {"no points", {}, {}, {}, {}, {}, false},
        {"three points: the oldest", {8, 12, 9}, {}, 8, 9, 12.5, false},
        {"five points: the oldest", {10, 20, 30, 40, 50}, {}, 10, 50, 400, false},
        {"six points: the oldest fifth is one", {10, 10, 10, 10, 10, 20}, {}, 10, 20, 100, false},
        {"ten points: the mean of two", {4, 8, 9, 9, 9, 9, 9, 9, 9, 3}, {}, 6, 3, -50, false},
        {"a baseline of 0", {0, 5}, {}, 0, 5, {}, false},
        {"a negative baseline", {-2, 5}, {}, -2, 5, {}, false},
        {"latest equal to the budget", {10, 15}, 15, 10, 15, 50, false},
        {"latest over the budget", {10, 15.1}, 15, 10, 15.1, 51, true},
        {"a budget without points", {}, 15, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BenchPerfReport r = bench_report_of(series_of(c.durations, c.budget), "b");
        EXPECT_EQ(r.points.size(), c.durations.size());
        EXPECT_EQ(r.baseline_ms, c.baseline);
        EXPECT_EQ(r.latest_ms, c.latest);
        ASSERT_EQ(r.regression_pct.has_value(), c.regression.has_value());
        if (c.regression) {
            EXPECT_NEAR(*r.regression_pct, *c.regression, 1e-9);
        }
        EXPECT_EQ(r.budget_ms, c.budget);
        EXPECT_EQ(r.budget_breached, c.breached);
    }
    // Timings too large to subtract give no regression rather than an unwritable infinity.
    const auto huge = bench_report_of(series_of({1e-300, 1e308}), "b");
    EXPECT_EQ(huge.regression_pct, std::nullopt);
    EXPECT_NO_THROW(records::to_json(huge));
}

TEST_F(Trackers, SamplesAreKeptNewestHundredAndTheFileReadsBack) {
    EXPECT_EQ(records::to_json(bench_perf_build_report("none")),
              R"({"bench_id":"none","points":[],"baseline_ms":null,"latest_ms":null,"regression_pct":null,"budget_ms":null,"budget_breached":false})");
    EXPECT_FALSE(fs::exists(file("perf.json")));
    for (int i = 1; i <= 101; ++i) bench_perf_record("b", i, i == 101 ? std::optional<std::string>("last") : std::nullopt);
    const BenchPerfReport r = bench_perf_build_report("b");
    ASSERT_EQ(r.points.size(), 100u);
    EXPECT_EQ(r.points.front().duration_ms, 2) << "the oldest is gone";
    EXPECT_EQ(r.points.back().label, std::optional<std::string>("last"));
    for (std::size_t i = 1; i < r.points.size(); ++i) EXPECT_LE(r.points[i - 1].ts, r.points[i].ts);
    EXPECT_EQ(r.baseline_ms, 11.5) << "the mean of the oldest twenty";

    bench_perf_set_budget("", -1);
    EXPECT_EQ(bench_perf_build_report("").budget_ms, -1) << "any id, any value";
    // A point stored without a label is written back with null; other members are dropped.
    test::write_file(file("perf.json"),
                     R"({"series":{"B":[{"ts":5,"duration_ms":7,"x":1}],"a":[]},"budgets":{},"extra":true})");
    bench_perf_set_budget("B", 3);
    EXPECT_EQ(test::read_file(file("perf.json")), R"({
  "series": {
    "B": [
      {
        "ts": 5,
        "duration_ms": 7.0,
        "label": null
      }
    ],
    "a": []
  },
  "budgets": {
    "B": 3.0
  }
})");
    test::write_file(file("perf.json"), R"({"series":{}})");
    EXPECT_EQ(bench_perf_build_report("B").budget_ms, std::nullopt) << "without budgets the file reads empty";
}

TEST_F(Trackers, FlakyTestsAreTheOnesThatBothPassedAndFailed) {
    const FlakyTestReport first = flaky_test_record("only-fails", false);
    EXPECT_EQ(first, (FlakyTestReport{"only-fails", 1, 1, 1.0}));
    flaky_test_record("passes", true);
    for (bool p : {true, false, true}) flaky_test_record("c", p);  // 1/3
    for (bool p : {false, true}) flaky_test_record("b", p);        // 1/2
    for (bool p : {true, false}) flaky_test_record("a", p);        // 1/2
    const auto top = flaky_test_top(10);
    std::vector<std::string> ids;
    for (const auto& t : top) ids.push_back(t.test_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"})) << "equal rates in identifier order";
    EXPECT_NEAR(top[2].flake_rate, 1.0 / 3, 1e-12);
    EXPECT_EQ(flaky_test_top(1).size(), 1u);
    EXPECT_TRUE(flaky_test_top(0).empty());

    for (int i = 0; i < 20; ++i) flaky_test_record("cap", true);
    const FlakyTestReport capped = flaky_test_record("cap", false);
    EXPECT_EQ(capped.runs, 20u) << "the 21st outcome drops the oldest";
    EXPECT_EQ(capped.fails, 1u);
    EXPECT_EQ(flaky_report_of("none", {}).flake_rate, 0);
}

TEST_F(Trackers, TwoProcessesRecordingAtOnceKeepEverySample) {
    EXPECT_EQ(test::run_in_children(2,
                                    [](int i) {
                                        for (int n = 0; n < 40; ++n) {
                                            bench_perf_record("shared", i * 100 + n, std::nullopt);
                                            flaky_test_record("t", n % 2 == 0);
                                        }
                                    }),
              2);
    EXPECT_EQ(bench_perf_build_report("shared").points.size(), 80u);
    EXPECT_EQ(flaky_test_top(5).at(0).runs, 20u);
}

}  // namespace
}  // namespace qm::toolbox
