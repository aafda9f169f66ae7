#include "features/backup/commands/policy_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/backup/branch_policy.hpp"
#include "features/backup/bucket_presets.hpp"
#include "features/backup/power_policy.hpp"
#include "features/backup/retention.hpp"
#include "features/backup/storage_tiers.hpp"
#include "features/backup/throttle.hpp"

namespace qm::commands_backup {
namespace {

// A policy of one repository, named by its absolute path as sent.
template <class Policy>
Policy policy_of(ipc::Call& call) {
    const ipc::Args args(call);
    auto policy = args.req<Policy>("policy");
    args.abs_path_in("policy", policy.repo_path);
    return policy;
}

}  // namespace

ipc::Answer sync_throttle_rule_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return backup::list_throttle_rules(); }));
}

ipc::Answer sync_throttle_rule_upsert(ipc::Call& call) {
    auto rule = ipc::Args(call).req<backup::ThrottleRule>("rule");
    return ipc::record_answer(commands::blocking_job([rule] { return backup::upsert_throttle_rule(rule); }));
}

ipc::Answer sync_throttle_rule_remove(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(commands::blocking_job([id] { return backup::remove_throttle_rule(id); }));
}

ipc::Answer sync_throttle_eval(ipc::Call& call) {
    auto job_id = ipc::Args(call).req<std::string>("jobId");
    return ipc::record_answer(commands::blocking_job([job_id] { return backup::throttle_eval_now(job_id); }));
}

ipc::Answer sync_network_policy_set(ipc::Call& call) {
    auto policy = ipc::Args(call).req<backup::NetworkPolicy>("policy");
    return ipc::record_answer(commands::blocking_job([policy] { return backup::set_network_policy(policy); }));
}

ipc::Answer sync_battery_policy_set(ipc::Call& call) {
    auto policy = ipc::Args(call).req<backup::BatteryPolicy>("policy");
    return ipc::record_answer(commands::blocking_job([policy] { return backup::set_battery_policy(policy); }));
}

ipc::Answer sync_power_policy_get(ipc::Call&) {
    auto store = commands::blocking_job([] { return backup::load_backup_mirroring_store(); });
    // Two records of different kinds side by side: the network policy, then the battery one.
    return ipc::Answer::raw("[" + records::to_json(store.network_policy) + "," +
                            records::to_json(store.battery_policy) + "]");
}

ipc::Answer sync_power_eval(ipc::Call& call) {
    auto hints = ipc::Args(call).req<backup::PowerHints>("hints");
    return ipc::record_answer(commands::blocking_job([hints] { return backup::power_eval_now(hints); }));
}

ipc::Answer cloud_bucket_presets(ipc::Call&) { return ipc::record_answer(backup::cloud_bucket_presets()); }

ipc::Answer sync_branch_policy_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return backup::list_branch_policies(); }));
}

ipc::Answer sync_branch_policy_set(ipc::Call& call) {
    auto policy = policy_of<backup::BranchPolicy>(call);
    return ipc::record_answer(commands::blocking_job([policy] { return backup::set_branch_policy(policy); }));
}

ipc::Answer sync_branch_policy_preview(ipc::Call& call) {
    auto repo_path = ipc::Args(call).abs_path("repoPath");
    return ipc::record_answer(
        commands::blocking_job([repo_path] { return backup::branch_policy_preview_now(repo_path); }));
}

ipc::Answer snapshot_retention_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return backup::list_retention_policies(); }));
}

ipc::Answer snapshot_retention_set(ipc::Call& call) {
    auto policy = policy_of<backup::RetentionPolicy>(call);
    return ipc::record_answer(commands::blocking_job([policy] { return backup::set_retention_policy(policy); }));
}

ipc::Answer snapshot_retention_preview(ipc::Call& call) {
    auto repo_path = ipc::Args(call).abs_path("repoPath");
    return ipc::record_answer(
        commands::blocking_job([repo_path] { return backup::retention_preview_now(repo_path); }));
}

ipc::Answer storage_tier_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return backup::list_tier_policies(); }));
}

ipc::Answer storage_tier_set(ipc::Call& call) {
    auto policy = policy_of<backup::TierPolicy>(call);
    return ipc::record_answer(commands::blocking_job([policy] { return backup::set_tier_policy(policy); }));
}

ipc::Answer storage_tier_plan(ipc::Call& call) {
    auto repo_path = ipc::Args(call).abs_path("repoPath");
    return ipc::record_answer(commands::blocking_job([repo_path] { return backup::tier_plan_now(repo_path); }));
}

}  // namespace qm::commands_backup
