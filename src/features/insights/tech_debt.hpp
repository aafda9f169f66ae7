#pragma once
// The tech-debt report of one repository and window: fixed rules over its health score, commit
// trend and DORA metrics. Reads nothing and keeps no state.
#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/time_text.hpp"

#include "features/insights/report_records.hpp"

namespace qm::insights {

// Signals in rule order: per dimension "health_zero" (score 0) or "health_low" (score below half
// the maximum), then "no_recent_activity" (no commit in the trend, whose window was the last
// `window_days` days, 0 read as 1: its evidence names them), "high_change_failure" (rate above
// 0.15) and "slow_lead_time" (median above 7 days). Overall "high" when a signal is high, else
// "medium" with any signal, else "low".
TechDebtReport health_alerts(const std::string& repo_path, const HealthScore& health, const TrendSeries& trend,
                             const DoraMetrics& dora, std::uint32_t window_days);

// The report from the repository itself: its health score (documentation freshness read from the
// history, nothing else supplied), its weekly trend of the last `window_days` (at least one) and
// its delivery measures from history. Throws the AppError of the first input that fails.
// Blocking.
TechDebtReport tech_debt_report(const std::string& repo_path, std::uint32_t window_days,
                                std::int64_t now = time_text::unix_now());

// The health score with the inputs given (none: none), the documentation freshness read from the
// history where they do not give it. Throws the AppError of the score. Blocking.
HealthScore health_report(const std::string& repo_path, const std::optional<analytics::HealthInputs2>& inputs,
                          std::int64_t now = time_text::unix_now());

}  // namespace qm::insights
