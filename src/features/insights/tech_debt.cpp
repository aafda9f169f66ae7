#include "features/insights/tech_debt.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qm::insights {

TechDebtReport health_alerts(const std::string& repo_path, const HealthScore& health, const TrendSeries& trend,
                             const DoraMetrics& dora) {
    std::vector<TechDebtSignal> signals;
    for (const HealthDimension& d : health.dimensions) {
        if (d.score == 0)
            signals.push_back({"health_zero", "high", fmt::format("{} bottomed out", d.label), d.note});
        else if (2ULL * d.score < d.max)
            signals.push_back({"health_low", "medium", fmt::format("{} below half", d.label), d.note});
    }
    if (trend.total_commits == 0)
        signals.push_back({"no_recent_activity", "medium", "No recent commits",
                           fmt::format("0 commits in the last {} bucket window", trend.points.size())});
    if (dora.change_failure_rate > 0.15f)
        signals.push_back({"high_change_failure", "high", "Change failure rate is elevated",
                           fmt::format("{} reverts/hotfixes over {} commits ({:.1f}%)", dora.change_failure_count,
                                       dora.total_commits, dora.change_failure_rate * 100.0f)});
    if (dora.lead_time_median_secs > 604800)
        signals.push_back({"slow_lead_time", "medium", "Lead time is over a week",
                           fmt::format("median {} days", dora.lead_time_median_secs / 86400)});

    std::string overall = "low";
    if (std::ranges::any_of(signals, [](const TechDebtSignal& s) { return s.severity == "high"; }))
        overall = "high";
    else if (!signals.empty())
        overall = "medium";
    return {repo_path, std::move(overall), std::move(signals), "heuristic"};
}

}  // namespace qm::insights
