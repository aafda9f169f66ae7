#pragma once
// The tech-debt report of one repository and window: fixed rules over its health score, commit
// trend and DORA metrics. Reads nothing and keeps no state.
#include <string>

#include "features/insights/report_records.hpp"

namespace qm::insights {

// Signals in rule order: per dimension "health_zero" (score 0) or "health_low" (score below half
// the maximum), then "no_recent_activity", "high_change_failure" (rate above 0.15) and
// "slow_lead_time" (median above 7 days). Overall "high" when a signal is high, else "medium"
// with any signal, else "low".
TechDebtReport health_alerts(const std::string& repo_path, const HealthScore& health, const TrendSeries& trend,
                             const DoraMetrics& dora);

}  // namespace qm::insights
