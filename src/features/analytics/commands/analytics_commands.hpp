#pragma once
// The team analytics commands: weekly goals and custom KPIs, the report file, cycle times, churn,
// velocity, the roll-up across repositories, merge risk and the branch estimate. Each reads its
// arguments first; the ones that read history run as one blocking-pool job.
#include "core/call/wrapper.hpp"

namespace qm::commands_analytics {

ipc::Answer analytics_goals_get(ipc::Call& call);
ipc::Answer analytics_goals_set(ipc::Call& call);
ipc::Answer analytics_kpi_list(ipc::Call& call);
ipc::Answer analytics_kpi_upsert(ipc::Call& call);
ipc::Answer analytics_kpi_remove(ipc::Call& call);

ipc::Answer analytics_report_export(ipc::Call& call);
ipc::Answer analytics_issue_cycle_time(ipc::Call& call);
ipc::Answer analytics_pr_cycle_time(ipc::Call& call);
ipc::Answer analytics_code_churn(ipc::Call& call);
ipc::Answer analytics_velocity_burndown(ipc::Call& call);
ipc::Answer analytics_team_rollup(ipc::Call& call);
ipc::Answer analytics_risk_summary(ipc::Call& call);
ipc::Answer analytics_branch_estimate(ipc::Call& call);

}  // namespace qm::commands_analytics
