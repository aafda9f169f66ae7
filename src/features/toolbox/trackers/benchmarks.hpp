#pragma once
// The benchmark tracker (the newest timings of each benchmark, with an optional budget) and the
// flaky-test tracker (the newest outcomes of each test). Every change is one load-change-save
// under the store file's lock, so samples recorded at once, in one process or two, are all kept.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/toolbox/trackers/tracker_records.hpp"

namespace qm::toolbox {

inline constexpr const char* kBenchPerfFile = "perf.json";
inline constexpr const char* kFlakyFile = "flaky.json";
inline constexpr std::size_t kBenchPointsKept = 100;
inline constexpr std::size_t kFlakyOutcomesKept = 20;

// The report of one benchmark in `store`: the baseline is the oldest point for 1 to 5 points,
// else the mean of the oldest fifth; the regression is against a baseline above 0 only; the
// budget is breached only by a latest timing strictly above it.
BenchPerfReport bench_report_of(const BenchPerfStore& store, const std::string& bench_id);

// bench_report_of the store file as it is. Throws the store path's AppError only.
BenchPerfReport bench_perf_build_report(const std::string& bench_id);

// Appends a point stamped now (the oldest dropped beyond kBenchPointsKept) and answers the
// report of the store as saved.
BenchPerfReport bench_perf_record(const std::string& bench_id, double duration_ms, std::optional<std::string> label);
void bench_perf_set_budget(const std::string& bench_id, double budget_ms);

FlakyTestReport flaky_report_of(const std::string& test_id, const std::vector<bool>& outcomes);
// Appends the outcome (the oldest dropped beyond kFlakyOutcomesKept) and answers its report.
FlakyTestReport flaky_test_record(const std::string& test_id, bool passed);
// Tests that both passed and failed among their kept outcomes, highest rate first (equal rates in
// identifier order), at most `limit`.
std::vector<FlakyTestReport> flaky_test_top(std::uint32_t limit);

}  // namespace qm::toolbox
