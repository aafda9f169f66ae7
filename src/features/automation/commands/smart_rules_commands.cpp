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

namespace qm::commands_smart {

ipc::Answer cron_push_list(ipc::Call&) { return ipc::record_answer(automation::smart::cron_push_list()); }

ipc::Answer cron_push_upsert(ipc::Call& call) {
    ipc::Args args(call);
    auto job = args.req<automation::smart::CronPushJob>("job");
    job.repo = args.repo_in("job", job.repo);
    return ipc::record_answer(automation::smart::cron_push_upsert(std::move(job)));
}

ipc::Answer cron_push_delete(ipc::Call& call) {
    return ipc::record_answer(automation::smart::cron_push_delete(ipc::Args(call).req<std::string>("id")));
}

ipc::Answer cron_push_validate(ipc::Call& call) {
    return ipc::record_answer(
        automation::smart::cron_push_validate(ipc::Args(call).req<std::string>("cron"), automation::automation_now_ms()));
}

ipc::Answer cron_push_fire_now(ipc::Call& call) {
    return ipc::record_answer(automation::smart::fire_cron_push_job(ipc::Args(call).req<std::string>("id")));
}

ipc::Answer count_push_get(ipc::Call& call) { return ipc::record_answer(automation::smart::count_push_get(ipc::Args(call).repo("repo"))); }

ipc::Answer count_push_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto enabled = args.req<bool>("enabled");
    auto threshold = args.req<std::uint32_t>("threshold");
    return ipc::record_answer(automation::smart::count_push_set(repo, enabled, threshold));
}

ipc::Answer count_push_check(ipc::Call& call) {
    return ipc::record_answer(automation::smart::count_push_run(ipc::Args(call).repo("repo")));
}

ipc::Answer milestone_tag_get(ipc::Call& call) {
    return ipc::record_answer(automation::smart::milestone_status(ipc::Args(call).repo("repo")));
}

ipc::Answer milestone_tag_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto every = args.req<std::uint32_t>("commitsEvery");
    auto nth = args.req<std::uint32_t>("fridayEveryNth");
    return ipc::record_answer(automation::smart::milestone_tag_set(repo, every, nth));
}

ipc::Answer milestone_tag_apply(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto tag = args.req<std::string>("tag");
    auto message = args.opt<std::string>("message");
    return ipc::record_answer(automation::smart::apply_milestone_tag(repo, tag, message));
}

ipc::Answer branch_prune_scan(ipc::Call& call) {
    return ipc::record_answer(automation::smart::branch_prune_candidates(ipc::Args(call).repo("repo")));
}

ipc::Answer branch_prune_apply(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto branches = args.req<std::vector<std::string>>("branches");
    return ipc::record_answer(automation::smart::branch_prune_apply(repo, branches));
}

ipc::Answer branch_prune_get(ipc::Call& call) {
    return ipc::record_answer(automation::smart::branch_prune_get(ipc::Args(call).repo("repo")));
}

ipc::Answer branch_prune_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::branch_prune_set(repo, args.req<bool>("enabled")));
}

ipc::Answer focus_pull_get(ipc::Call& call) { return ipc::record_answer(automation::smart::focus_pull_get(ipc::Args(call).repo("repo"))); }

ipc::Answer focus_pull_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::focus_pull_set(repo, args.req<bool>("enabled")));
}

ipc::Answer focus_pull_run(ipc::Call& call) { return ipc::record_answer(automation::smart::focus_pull_repo(ipc::Args(call).repo("repo"))); }

ipc::Answer stale_archive_get(ipc::Call& call) {
    return ipc::record_answer(automation::smart::stale_archive_status(ipc::Args(call).repo("repo")));
}

ipc::Answer stale_archive_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto days = args.req<std::uint32_t>("staleDays");
    auto archived = args.req<bool>("archived");
    return ipc::record_answer(automation::smart::stale_archive_set(repo, days, archived));
}

ipc::Answer stale_archive_scan(ipc::Call& call) {
    return ipc::record_answer(automation::smart::stale_archive_scan(ipc::Args(call).repos("repos")));
}

ipc::Answer workflow_triggers_list(ipc::Call& call) {
    return ipc::record_answer(automation::smart::workflow_triggers_list(ipc::Args(call).repo("repo")));
}

ipc::Answer workflow_triggers_upsert(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto rule = args.req<automation::smart::TriggerRule>("rule");
    return ipc::record_answer(automation::smart::workflow_triggers_upsert(repo, std::move(rule)));
}

ipc::Answer workflow_triggers_delete(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::workflow_triggers_delete(repo, args.req<std::string>("id")));
}

ipc::Answer workflow_triggers_fire(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto id = args.req<std::string>("id");
    auto payload = args.req<std::map<std::string, std::string>>("payload");
    return ipc::record_answer(automation::smart::workflow_triggers_fire(call.app, repo, id, payload));
}

}  // namespace qm::commands_smart
