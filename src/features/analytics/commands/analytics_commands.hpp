#pragma once
// The team analytics commands: weekly goals and custom KPIs, the report file, cycle times, churn,
// velocity, the roll-up across repositories, merge risk and the branch estimate. Each reads its
// arguments first; the ones that read history run as one blocking-pool job.
#include "core/call/wrapper.hpp"

namespace qm::analytics::commands {

call::Answer analytics_goals_get(call::Call& call);
call::Answer analytics_goals_set(call::Call& call);
call::Answer analytics_kpi_list(call::Call& call);
call::Answer analytics_kpi_upsert(call::Call& call);
call::Answer analytics_kpi_remove(call::Call& call);

call::Answer analytics_report_export(call::Call& call);
call::Answer analytics_issue_cycle_time(call::Call& call);
call::Answer analytics_pr_cycle_time(call::Call& call);
call::Answer analytics_code_churn(call::Call& call);
call::Answer analytics_velocity_burndown(call::Call& call);
call::Answer analytics_team_rollup(call::Call& call);
call::Answer analytics_risk_summary(call::Call& call);
call::Answer analytics_branch_estimate(call::Call& call);

}  // namespace qm::analytics::commands
