#pragma once
// The read-outs of recent work across repositories: the activity feed, standup, end-of-day report
// and recorded streak over the configured repositories; Year in Git, achievements, the
// cross-repository streak, the weekly summary and daily digest over the repositories the caller
// names; the time tracker's totals; the tray badge's numbers; and the task commands a project
// folder defines. Each body reads its arguments first and runs its work as one blocking-pool job.
#include "core/call/wrapper.hpp"

namespace qm::productivity::commands {

call::Answer activity_feed(call::Call& call);
call::Answer standup_view(call::Call& call);
call::Answer eod_report(call::Call& call);
call::Answer streak_get(call::Call& call);
call::Answer tray_badge_snapshot(call::Call& call);
call::Answer run_scripts_detect(call::Call& call);

call::Answer year_in_git_compute(call::Call& call);
call::Answer year_in_git_get(call::Call& call);
call::Answer cross_repo_achievements_evaluate(call::Call& call);
call::Answer cross_repo_achievements_list(call::Call& call);
call::Answer cross_repo_streak_recompute(call::Call& call);
call::Answer cross_repo_streak_get(call::Call& call);
call::Answer weekly_summary(call::Call& call);
call::Answer daily_digest(call::Call& call);
call::Answer time_tracker_snapshot(call::Call& call);

}  // namespace qm::productivity::commands
