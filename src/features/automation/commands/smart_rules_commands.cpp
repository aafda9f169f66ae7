/*
 * Exposes the per-repository automation rules, the scheduled pushes and the workflow triggers as
 * calls. Each handler converts its arguments, makes one call into the smart steps and records the
 * result, so no rule state is held here. Handlers with several settings read them into named
 * values first, which keeps arguments of the same type in the order the step expects.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/commands/smart_commands.hpp"
#include "features/automation/smart/pushes.hpp"
#include "features/automation/smart/repo_rules.hpp"
#include "features/automation/smart/triggers.hpp"
#include "features/automation/store.hpp"

namespace qm::automation::commands {

call::Answer cron_push_list(call::Call&) { return call::record_answer(automation::smart::cron_push_list()); }

call::Answer cron_push_upsert(call::Call& call) {
    call::Args args(call);
    auto job = args.req<automation::smart::CronPushJob>("job");
    // The path sits inside the job rather than in an argument of its own, so it is normalised
    // here; passing it on as sent would let one repository appear under two spellings.
    job.repo = args.repo_in("job", job.repo);
    return call::record_answer(automation::smart::cron_push_upsert(std::move(job)));
}

call::Answer cron_push_delete(call::Call& call) {
    return call::record_answer(automation::smart::cron_push_delete(call::Args(call).req<std::string>("id")));
}

call::Answer cron_push_validate(call::Call& call) {
    // The expression is checked against the time of this call and needs no existing job.
    return call::record_answer(
        automation::smart::cron_push_validate(call::Args(call).req<std::string>("cron"), automation::automation_now_ms()));
}

call::Answer cron_push_fire_now(call::Call& call) {
    return call::record_answer(automation::smart::fire_cron_push_job(call::Args(call).req<std::string>("id")));
}

call::Answer count_push_get(call::Call& call) { return call::record_answer(automation::smart::count_push_get(call::Args(call).repo("repo"))); }

call::Answer count_push_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto enabled = args.req<bool>("enabled");
    // The threshold is required even when `enabled` is false, so switching the rule off still
    // sends a number.
    auto threshold = args.req<std::uint32_t>("threshold");
    return call::record_answer(automation::smart::count_push_set(repo, enabled, threshold));
}

call::Answer count_push_check(call::Call& call) {
    return call::record_answer(automation::smart::count_push_run(call::Args(call).repo("repo")));
}

call::Answer milestone_tag_get(call::Call& call) {
    return call::record_answer(automation::smart::milestone_status(call::Args(call).repo("repo")));
}

call::Answer milestone_tag_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    // Both numbers are unsigned 32-bit and adjacent in the call, so swapping them would compile;
    // with commitsEvery 50 and fridayEveryNth 2, 50 has to arrive as `every` and 2 as `nth`.
    auto every = args.req<std::uint32_t>("commitsEvery");
    auto nth = args.req<std::uint32_t>("fridayEveryNth");
    return call::record_answer(automation::smart::milestone_tag_set(repo, every, nth));
}

call::Answer milestone_tag_apply(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto tag = args.ref_name("tag");
    // A message not sent arrives as an empty optional, leaving that case to the step.
    auto message = args.opt<std::string>("message");
    return call::record_answer(automation::smart::apply_milestone_tag(repo, tag, message));
}

call::Answer branch_prune_scan(call::Call& call) {
    return call::record_answer(automation::smart::branch_prune_candidates(call::Args(call).repo("repo")));
}

call::Answer branch_prune_apply(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    // The list comes from the caller, not from a fresh scan, so branches may have changed since
    // branch_prune_scan offered them.
    auto branches = args.ref_names("branches");
    return call::record_answer(automation::smart::branch_prune_apply(repo, branches));
}

call::Answer branch_prune_get(call::Call& call) {
    return call::record_answer(automation::smart::branch_prune_get(call::Args(call).repo("repo")));
}

call::Answer branch_prune_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::branch_prune_set(repo, args.req<bool>("enabled")));
}

call::Answer focus_pull_get(call::Call& call) { return call::record_answer(automation::smart::focus_pull_get(call::Args(call).repo("repo"))); }

call::Answer focus_pull_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::focus_pull_set(repo, args.req<bool>("enabled")));
}

call::Answer focus_pull_run(call::Call& call) { return call::record_answer(automation::smart::focus_pull_repo(call::Args(call).repo("repo"))); }

call::Answer stale_archive_get(call::Call& call) {
    return call::record_answer(automation::smart::stale_archive_status(call::Args(call).repo("repo")));
}

call::Answer stale_archive_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto days = args.req<std::uint32_t>("staleDays");
    // Both settings are required: changing only the day limit still means sending the `archived`
    // flag that should hold afterwards.
    auto archived = args.req<bool>("archived");
    return call::record_answer(automation::smart::stale_archive_set(repo, days, archived));
}

call::Answer stale_archive_scan(call::Call& call) {
    // Reads a list under `repos`, unlike the neighbouring calls that take one `repo`.
    return call::record_answer(automation::smart::stale_archive_scan(call::Args(call).repos("repos")));
}

call::Answer workflow_triggers_list(call::Call& call) {
    return call::record_answer(automation::smart::workflow_triggers_list(call::Args(call).repo("repo")));
}

call::Answer workflow_triggers_upsert(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto rule = args.req<automation::smart::TriggerRule>("rule");
    return call::record_answer(automation::smart::workflow_triggers_upsert(repo, std::move(rule)));
}

call::Answer workflow_triggers_delete(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::workflow_triggers_delete(repo, args.req<std::string>("id")));
}

call::Answer workflow_triggers_fire(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto id = args.req<std::string>("id");
    // A std::map keeps one value per key and sorts by key, so the order in which the entries were
    // sent is lost.
    auto payload = args.req<std::map<std::string, std::string>>("payload");
    // Of the calls here, only this one hands the application handle on to its step.
    return call::record_answer(automation::smart::workflow_triggers_fire(call.app, repo, id, payload));
}

}  // namespace qm::automation::commands
