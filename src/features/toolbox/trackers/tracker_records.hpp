#pragma once
// The toolbox's trackers: benchmark timings with their budgets ("toolbox-perf.json") and test
// outcomes ("toolbox-flaky.json"), and the reports made from them. Map keys are the identifiers
// exactly as given, in ascending byte order.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct BenchPerfPoint {
    std::int64_t ts = 0;  // milliseconds since the Unix epoch, when recorded
    double duration_ms = 0;
    std::optional<std::string> label;  // written as null when absent

    bool operator==(const BenchPerfPoint&) const = default;
};

constexpr auto record_fields(const BenchPerfPoint*) {
    using namespace records;
    return record<BenchPerfPoint>("BenchPerfPoint", req("ts", &BenchPerfPoint::ts),
                                  req("duration_ms", &BenchPerfPoint::duration_ms),
                                  opt("label", &BenchPerfPoint::label));
}

struct BenchPerfStore {
    std::map<std::string, std::vector<BenchPerfPoint>> series;  // oldest first, at most kBenchPointsKept
    std::map<std::string, double> budgets;                     // milliseconds

    bool operator==(const BenchPerfStore&) const = default;
};

constexpr auto record_fields(const BenchPerfStore*) {
    using namespace records;
    return record<BenchPerfStore>("BenchPerfStore", req("series", &BenchPerfStore::series),
                                  req("budgets", &BenchPerfStore::budgets));
}

struct BenchPerfReport {
    std::string bench_id;
    std::vector<BenchPerfPoint> points;
    std::optional<double> baseline_ms;
    std::optional<double> latest_ms;
    std::optional<double> regression_pct;
    std::optional<double> budget_ms;
    bool budget_breached = false;
};

constexpr auto record_fields(const BenchPerfReport*) {
    using namespace records;
    return record<BenchPerfReport>(
        "BenchPerfReport", req("bench_id", &BenchPerfReport::bench_id), req("points", &BenchPerfReport::points),
        opt("baseline_ms", &BenchPerfReport::baseline_ms), opt("latest_ms", &BenchPerfReport::latest_ms),
        opt("regression_pct", &BenchPerfReport::regression_pct), opt("budget_ms", &BenchPerfReport::budget_ms),
        req("budget_breached", &BenchPerfReport::budget_breached));
}

struct FlakyStore {
    std::map<std::string, std::vector<bool>> runs;  // true: passed; oldest first, at most kFlakyOutcomesKept

    bool operator==(const FlakyStore&) const = default;
};

constexpr auto record_fields(const FlakyStore*) {
    using namespace records;
    return record<FlakyStore>("FlakyStore", req("runs", &FlakyStore::runs));
}

struct FlakyTestReport {
    std::string test_id;
    std::uint32_t runs = 0;
    std::uint32_t fails = 0;
    double flake_rate = 0;  // fails / runs, 0 without runs

    bool operator==(const FlakyTestReport&) const = default;
};

constexpr auto record_fields(const FlakyTestReport*) {
    using namespace records;
    return record<FlakyTestReport>("FlakyTestReport", req("test_id", &FlakyTestReport::test_id),
                                   req("runs", &FlakyTestReport::runs), req("fails", &FlakyTestReport::fails),
                                   req("flake_rate", &FlakyTestReport::flake_rate));
}

}  // namespace qm::toolbox
