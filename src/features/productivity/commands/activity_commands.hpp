#pragma once
// The read-outs of recent work across repositories: the activity feed, standup, end-of-day report
// and recorded streak over the configured repositories; Year in Git, achievements, the
// cross-repository streak, the weekly summary and daily digest over the repositories the caller
// names; the time tracker's totals; the tray badge's numbers; and the task commands a project
// folder defines. Each body reads its arguments first and runs its work as one blocking-pool job.
#include "core/call/wrapper.hpp"

namespace qm::commands_activity {

ipc::Answer activity_feed(ipc::Call& call);
ipc::Answer standup_view(ipc::Call& call);
ipc::Answer eod_report(ipc::Call& call);
ipc::Answer streak_get(ipc::Call& call);
ipc::Answer tray_badge_snapshot(ipc::Call& call);
ipc::Answer run_scripts_detect(ipc::Call& call);

ipc::Answer year_in_git_compute(ipc::Call& call);
ipc::Answer year_in_git_get(ipc::Call& call);
ipc::Answer cross_repo_achievements_evaluate(ipc::Call& call);
ipc::Answer cross_repo_achievements_list(ipc::Call& call);
ipc::Answer cross_repo_streak_recompute(ipc::Call& call);
ipc::Answer cross_repo_streak_get(ipc::Call& call);
ipc::Answer weekly_summary(ipc::Call& call);
ipc::Answer daily_digest(ipc::Call& call);
ipc::Answer time_tracker_snapshot(ipc::Call& call);

}  // namespace qm::commands_activity
