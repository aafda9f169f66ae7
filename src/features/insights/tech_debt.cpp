/*
 * Turns a repository's health score, commit trend and delivery metrics into a list of findings
 * with one overall severity. tech_debt_report gathers the three inputs from the repository in turn
 * and hands them to health_alerts, which only applies fixed thresholds. health_report is shared
 * between that path and callers that want the score alone.
 */
#include "features/insights/tech_debt.hpp"

#include <algorithm>

#include "features/analytics/repo_reports.hpp"
#include "features/insights/dora_history.hpp"

#include <fmt/format.h>

namespace qm::insights {

TechDebtReport health_alerts(const std::string& repo_path, const HealthScore& health, const TrendSeries& trend,
                             const DoraMetrics& dora, std::uint32_t window_days) {
    std::vector<TechDebtSignal> signals;
    for (const HealthDimension& d : health.dimensions) {
        // Zero is tested first, so a dimension gives at most one signal. Doubling the score avoids
        // the rounding of max / 2: 7 of 15 is below half (14 < 15), whereas 15 / 2 would be cut to
        // 7 and miss it.
        if (d.score == 0)
            signals.push_back({"health_zero", "high", fmt::format("{} bottomed out", d.label), d.note});
        else if (2ULL * d.score < d.max)
            signals.push_back({"health_low", "medium", fmt::format("{} below half", d.label), d.note});
    }
    if (trend.total_commits == 0) {
        const std::uint32_t days = std::max<std::uint32_t>(window_days, 1);
        signals.push_back({"no_recent_activity", "medium", "No recent commits",
                           days == 1 ? std::string("0 commits in the last day")
                                     : fmt::format("0 commits in the last {} days", days)});
    }
    // The rate is a fraction, scaled to a percentage only for the text: 0.2 is shown as 20.0%.
    if (dora.change_failure_rate > 0.15f)
        signals.push_back({"high_change_failure", "high", "Change failure rate is elevated",
                           fmt::format("{} reverts/hotfixes over {} commits ({:.1f}%)", dora.change_failure_count,
                                       dora.total_commits, dora.change_failure_rate * 100.0f)});
    // Exactly 604800 seconds, seven days, raises nothing. The text shows whole days, so 700000
    // seconds read as 8.
    if (dora.lead_time_median_secs > 604800)
        signals.push_back({"slow_lead_time", "medium", "Lead time is over a week",
                           fmt::format("median {} days", dora.lead_time_median_secs / 86400)});

    std::string overall = "low";
    // The severity must be settled before the signals are moved into the result below.
    if (std::ranges::any_of(signals, [](const TechDebtSignal& s) { return s.severity == "high"; }))
        overall = "high";
    else if (!signals.empty())
        overall = "medium";
    return {repo_path, std::move(overall), std::move(signals), "heuristic"};
}

HealthScore health_report(const std::string& repo_path, const std::optional<analytics::HealthInputs2>& inputs,
                          std::int64_t now) {
    analytics::HealthInputs2 filled = inputs.value_or(analytics::HealthInputs2{});
    // The history is read only when the caller gave no freshness; a supplied value is kept.
    if (!filled.doc_freshness_days) filled.doc_freshness_days = analytics::health_git_signals(repo_path, now);
    return analytics::health_score(repo_path, filled, now);
}

TechDebtReport tech_debt_report(const std::string& repo_path, std::uint32_t window_days, std::int64_t now) {
    const HealthScore health = health_report(repo_path, std::nullopt, now);
    // The trend takes its window in seconds, with 0 days raised to 1 so that it matches the
    // evidence text in health_alerts.
    const std::int64_t window_secs = std::int64_t{std::max<std::uint32_t>(window_days, 1)} * 86'400;
    const TrendSeries trend =
        analytics::trend_series(repo_path, analytics::Granularity::week, window_secs, std::nullopt, now);
    const DoraMetrics dora = dora_metrics_from_git(repo_path, window_days, now);
    return health_alerts(repo_path, health, trend, dora, window_days);
}

}  // namespace qm::insights
