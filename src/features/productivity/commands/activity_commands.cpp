#include "features/productivity/commands/activity_commands.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/productivity/achievements.hpp"
#include "features/productivity/activity_feed.hpp"
#include "features/productivity/run_scripts.hpp"
#include "features/productivity/streak_records.hpp"
#include "features/productivity/tray_badge.hpp"
#include "features/productivity/weekly_digest.hpp"
#include "features/productivity/year_in_git.hpp"

namespace qm::commands_activity {
namespace pr = qm::productivity;
using commands::answer_job;
namespace {

// The repositories the caller names, exactly as sent (absolute): they are opened as given.
std::vector<std::string> repo_paths(ipc::Call& call) { return ipc::Args(call).abs_paths("repoPaths"); }

}  // namespace

ipc::Answer activity_feed(ipc::Call& call) {
    return answer_job([r = ipc::Args(call).req<pr::ActivityFeedReq>("req")] {
        return pr::build_activity_feed(r.hours, r.limit);
    });
}

ipc::Answer standup_view(ipc::Call& call) {
    return answer_job([r = ipc::Args(call).req<pr::StandupReq>("req")] {
        return pr::build_standup_view(r.hours, r.author);
    });
}

ipc::Answer eod_report(ipc::Call& call) {
    return answer_job([r = ipc::Args(call).req<pr::StandupReq>("req")] { return pr::build_eod_report(r); });
}

ipc::Answer streak_get(ipc::Call&) {
    return answer_job([] { return pr::process_streak(); });
}

ipc::Answer tray_badge_snapshot(ipc::Call&) { return answer_job([] { return pr::tray_badge_snapshot(); }); }

ipc::Answer run_scripts_detect(ipc::Call& call) {
    return answer_job([repo = ipc::Args(call).abs_path("repo")] { return pr::detect_run_scripts(repo); });
}

ipc::Answer year_in_git_compute(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([year = args.req<std::int32_t>("year"), paths = repo_paths(call)] {
        return pr::year_in_git_compute(year, paths);
    });
}

ipc::Answer year_in_git_get(ipc::Call& call) {
    return answer_job([year = ipc::Args(call).req<std::int32_t>("year")] { return pr::year_in_git_get(year); });
}

ipc::Answer cross_repo_achievements_evaluate(ipc::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::cross_repo_achievements_evaluate(paths); });
}

ipc::Answer cross_repo_achievements_list(ipc::Call&) {
    return answer_job([] { return pr::cross_repo_achievements_list(); });
}

ipc::Answer cross_repo_streak_recompute(ipc::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::cross_repo_streak_recompute(paths); });
}

ipc::Answer cross_repo_streak_get(ipc::Call&) { return answer_job([] { return pr::cross_repo_streak_get(); }); }

ipc::Answer weekly_summary(ipc::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::weekly_summary(paths); });
}

ipc::Answer daily_digest(ipc::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::daily_digest(paths); });
}

ipc::Answer time_tracker_snapshot(ipc::Call&) { return answer_job([] { return pr::time_tracker_snapshot(); }); }

}  // namespace qm::commands_activity
