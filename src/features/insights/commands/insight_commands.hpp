#pragma once
// The insight commands of the Insights tab: each reads its arguments, fills in its defaults and
// answers the report through the insights cache, computing it on the blocking pool on a miss.
#include "core/call/wrapper.hpp"

namespace qm::insights::commands {

// `path`, `windowDays` (optional, 180), `cutoffPct` (optional, 50; clamped to 1..99):
// BusFactorReport.
call::Answer repo_insights_bus_factor(call::Call& call);
// `repos` (paths), `windowDays` (optional, 30): GlobalAnalytics, one card per repository.
call::Answer repo_insights_global(call::Call& call);
// `path`, `windowDays` (optional, 90): TechDebtReport from the repository's own history.
call::Answer repo_insights_tech_debt(call::Call& call);
// `path`, `windowDays` (optional, 90): DoraMetrics from the history index.
call::Answer repo_insights_dora_metrics(call::Call& call);
// `path`: CompareLastWeek from the history index.
call::Answer repo_insights_compare_last_week(call::Call& call);
// `path`, `bucket` (optional, "week"; exactly "day" or "month" pick those), `windowDays`
// (optional, 90; at least 1), `authorEmail` (optional): TrendSeries from the history index.
call::Answer repo_insights_trends(call::Call& call);
// `path`, `windowDays` (optional, 30), `topN` (optional, 30): HotColdReport from the history index.
call::Answer repo_insights_hot_cold(call::Call& call);
// `path`, `thresholdBytes` (optional; 50 MiB), `topN` (optional, 50; 1..1000): LargeFilesReport.
call::Answer repo_insights_large_files(call::Call& call);
// `path`, `inputs` (optional HealthInputs2; `doc_freshness_days` read from the history when
// null): HealthScore.
call::Answer repo_insights_health_score(call::Call& call);

}  // namespace qm::insights::commands
