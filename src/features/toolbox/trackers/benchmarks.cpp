/*
 * Keeps two bounded histories, benchmark timings and test outcomes, and derives reports from them.
 * The recording functions append and trim inside toolbox_store_update and build their report from
 * the record it returns, so the answer includes what other processes saved before. Baselines,
 * percentages and rates are worked out anew for each report and are not part of the stored
 * records.
 */
#include "features/toolbox/trackers/benchmarks.hpp"

#include <algorithm>
#include <cmath>

#include "core/platform/time_text.hpp"
#include "features/toolbox/store/toolbox_store.hpp"

namespace qm::toolbox {

namespace {

// Keeps the newest `keep` elements.
template <class List>
void keep_newest(List& list, std::size_t keep) {
    // Lists run oldest first, so the surplus comes off the front: 101 points with 100 to keep lose
    // one. The size test also stops the unsigned subtraction from wrapping on a shorter list.
    if (list.size() > keep) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - keep));
}

// A value the report can carry: hand-edited or extreme timings may overflow to infinity, which
// JSON cannot hold.
std::optional<double> finite(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

BenchPerfReport bench_report_of(const BenchPerfStore& store, const std::string& bench_id) {
    BenchPerfReport report;
    report.bench_id = bench_id;
    // An unknown benchmark is no error: its report has no points, baseline or latest timing, yet
    // still shows a budget set before the first recording.
    if (auto it = store.series.find(bench_id); it != store.series.end()) report.points = it->second;
    if (auto it = store.budgets.find(bench_id); it != store.budgets.end()) report.budget_ms = it->second;
    const auto& points = report.points;
    const std::size_t n = points.size();
    if (n > 0) {
        // The division rounds down: 12 points average the oldest 2, and 100 points the oldest 20.
        // Below 5 points it would give 0 and the mean would divide by zero, hence the fixed 1.
        const std::size_t k = n <= 5 ? 1 : n / 5;
        long double sum = 0;
        for (std::size_t i = 0; i < k; ++i) sum += points[i].duration_ms;
        report.baseline_ms = finite(static_cast<double>(sum / static_cast<long double>(k)));
        report.latest_ms = points.back().duration_ms;
    }
    // A baseline of 100 ms and a latest timing of 125 ms give 25; a faster 80 ms gives -20.
    if (report.baseline_ms && report.latest_ms && *report.baseline_ms > 0)
        report.regression_pct = finite((*report.latest_ms - *report.baseline_ms) / *report.baseline_ms * 100.0);
    report.budget_breached = report.budget_ms && report.latest_ms && *report.latest_ms > *report.budget_ms;
    return report;
}

BenchPerfReport bench_perf_build_report(const std::string& bench_id) {
    return bench_report_of(toolbox_store_load<BenchPerfStore>(toolbox_store_path(kBenchPerfFile)), bench_id);
}

BenchPerfReport bench_perf_record(const std::string& bench_id, double duration_ms, std::optional<std::string> label) {
    const BenchPerfPoint point{time_text::unix_now_ms(), duration_ms, std::move(label)};
    const auto saved = toolbox_store_update<BenchPerfStore>(kBenchPerfFile, [&](BenchPerfStore& s) {
        auto& series = s.series[bench_id];
        series.push_back(point);
        keep_newest(series, kBenchPointsKept);
    });
    return bench_report_of(saved, bench_id);
}

void bench_perf_set_budget(const std::string& bench_id, double budget_ms) {
    toolbox_store_update<BenchPerfStore>(kBenchPerfFile, [&](BenchPerfStore& s) { s.budgets[bench_id] = budget_ms; });
}

FlakyTestReport flaky_report_of(const std::string& test_id, const std::vector<bool>& outcomes) {
    FlakyTestReport report{test_id, static_cast<std::uint32_t>(outcomes.size()), 0, 0};
    report.fails = static_cast<std::uint32_t>(std::count(outcomes.begin(), outcomes.end(), false));
    // 3 failures in 20 runs give 0.15; the test avoids dividing 0 by 0 when there are no outcomes.
    if (report.runs > 0) report.flake_rate = static_cast<double>(report.fails) / static_cast<double>(report.runs);
    return report;
}

FlakyTestReport flaky_test_record(const std::string& test_id, bool passed) {
    const auto saved = toolbox_store_update<FlakyStore>(kFlakyFile, [&](FlakyStore& s) {
        auto& outcomes = s.runs[test_id];
        outcomes.push_back(passed);
        keep_newest(outcomes, kFlakyOutcomesKept);
    });
    // at() finds the key because the change above has just created it or added to it.
    return flaky_report_of(test_id, saved.runs.at(test_id));
}

std::vector<FlakyTestReport> flaky_test_top(std::uint32_t limit) {
    const auto store = toolbox_store_load<FlakyStore>(toolbox_store_path(kFlakyFile));
    std::vector<FlakyTestReport> kept;
    for (const auto& [id, outcomes] : store.runs) {
        auto report = flaky_report_of(id, outcomes);
        // A rate of 0 (no failure, or no runs) or 1 (no pass) is a steady result, so it is left
        // out.
        if (report.flake_rate > 0 && report.flake_rate < 1) kept.push_back(std::move(report));
    }
    // The map yields identifiers in ascending order, and the stable sort keeps that order among
    // equal rates.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const FlakyTestReport& a, const FlakyTestReport& b) { return a.flake_rate > b.flake_rate; });
    // Cut after sorting, so the limit drops the lowest rates.
    if (kept.size() > limit) kept.resize(limit);
    return kept;
}

}  // namespace qm::toolbox
