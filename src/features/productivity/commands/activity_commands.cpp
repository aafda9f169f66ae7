/*
 * Turns calls into jobs over the productivity functions. A body names its arguments in the
 * lambda's init-captures, which are evaluated while the lambda is being built, and hands the
 * lambda to answer_job, which makes the answer from what it returns. The jobs therefore own their
 * inputs by value and do not touch the call, and the commands here share no state with one
 * another.
 */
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

namespace qm::productivity::commands {
namespace pr = qm::productivity;
using call::answer_job;
namespace {

// The repositories the caller names, exactly as sent (absolute): they are opened as given.
std::vector<std::string> repo_paths(call::Call& call) { return call::Args(call).abs_paths("repoPaths"); }

}  // namespace

call::Answer activity_feed(call::Call& call) {
    // The request goes down unchanged: the window rules, such as 0 hours meaning 24, are not
    // applied here.
    return answer_job([r = call::Args(call).req<pr::ActivityFeedReq>("req")] {
        return pr::build_activity_feed(r.hours, r.limit);
    });
}

call::Answer standup_view(call::Call& call) {
    return answer_job([r = call::Args(call).req<pr::StandupReq>("req")] {
        return pr::build_standup_view(r.hours, r.author);
    });
}

call::Answer eod_report(call::Call& call) {
    // Takes the same request record as standup_view but passes it on whole, since build_eod_report
    // picks out the fields itself.
    return answer_job([r = call::Args(call).req<pr::StandupReq>("req")] { return pr::build_eod_report(r); });
}

call::Answer streak_get(call::Call&) {
    return answer_job([] { return pr::process_streak(); });
}

call::Answer tray_badge_snapshot(call::Call&) { return answer_job([] { return pr::tray_badge_snapshot(); }); }

call::Answer run_scripts_detect(call::Call& call) {
    return answer_job([repo = call::Args(call).abs_path("repo")] { return pr::detect_run_scripts(repo); });
}

call::Answer year_in_git_compute(call::Call& call) {
    const call::Args args(call);
    // args is needed only while the captures are evaluated; the job keeps year and paths as its
    // own values and does not depend on this frame.
    return answer_job([year = args.req<std::int32_t>("year"), paths = repo_paths(call)] {
        return pr::year_in_git_compute(year, paths);
    });
}

call::Answer year_in_git_get(call::Call& call) {
    // No repositories are read from the call, unlike in year_in_git_compute: the year alone
    // selects what is answered.
    return answer_job([year = call::Args(call).req<std::int32_t>("year")] { return pr::year_in_git_get(year); });
}

call::Answer cross_repo_achievements_evaluate(call::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::cross_repo_achievements_evaluate(paths); });
}

call::Answer cross_repo_achievements_list(call::Call&) {
    return answer_job([] { return pr::cross_repo_achievements_list(); });
}

call::Answer cross_repo_streak_recompute(call::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::cross_repo_streak_recompute(paths); });
}

call::Answer cross_repo_streak_get(call::Call&) { return answer_job([] { return pr::cross_repo_streak_get(); }); }

call::Answer weekly_summary(call::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::weekly_summary(paths); });
}

call::Answer daily_digest(call::Call& call) {
    return answer_job([paths = repo_paths(call)] { return pr::daily_digest(paths); });
}

call::Answer time_tracker_snapshot(call::Call&) { return answer_job([] { return pr::time_tracker_snapshot(); }); }

}  // namespace qm::productivity::commands
