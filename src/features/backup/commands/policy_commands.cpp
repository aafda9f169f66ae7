/*
 * Answers the calls on throttle rules, power policies, bucket presets and the branch, retention
 * and storage-tier policies of a repository. The handlers hold no state: they read the arguments,
 * run a feature function and answer its result, with store and repository work placed inside
 * blocking_job. Setters of policies kept per repository share policy_of, while their previews and
 * plans take just a path. sync_power_policy_get is the exception in form, as it puts its JSON
 * array together by hand.
 */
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

namespace qm::backup::commands {
namespace {

// A policy of one repository, named by its absolute path as sent.
template <class Policy>
Policy policy_of(call::Call& call) {
    // Policy has to be a record with a repo_path member, sent under the key "policy". Throttle
    // rules arrive under "rule" and are therefore read directly by their own handler.
    const call::Args args(call);
    auto policy = args.req<Policy>("policy");
    // Runs before the policy is handed back, so a setter builds its job only after the path has
    // been through here.
    args.abs_path_in("policy", policy.repo_path);
    return policy;
}

}  // namespace

call::Answer sync_throttle_rule_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return backup::list_throttle_rules(); }));
}

call::Answer sync_throttle_rule_upsert(call::Call& call) {
    // The job gets its own copy of the rule through the lambda's capture and does not refer back
    // to the call.
    auto rule = call::Args(call).req<backup::ThrottleRule>("rule");
    return call::record_answer(call::blocking_job([rule] { return backup::upsert_throttle_rule(rule); }));
}

call::Answer sync_throttle_rule_remove(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    return call::record_answer(call::blocking_job([id] { return backup::remove_throttle_rule(id); }));
}

call::Answer sync_throttle_eval(call::Call& call) {
    // Top-level argument keys such as "jobId" and "repoPath" are camel case, while fields inside a
    // record, like repo_path, are snake case. Callers depend on both spellings.
    auto job_id = call::Args(call).req<std::string>("jobId");
    return call::record_answer(call::blocking_job([job_id] { return backup::throttle_eval_now(job_id); }));
}

// The store holds a single network policy rather than one per repository, so there is no path to
// pass on and policy_of does not apply. The battery policy works the same way.
call::Answer sync_network_policy_set(call::Call& call) {
    auto policy = call::Args(call).req<backup::NetworkPolicy>("policy");
    return call::record_answer(call::blocking_job([policy] { return backup::set_network_policy(policy); }));
}

call::Answer sync_battery_policy_set(call::Call& call) {
    auto policy = call::Args(call).req<backup::BatteryPolicy>("policy");
    return call::record_answer(call::blocking_job([policy] { return backup::set_battery_policy(policy); }));
}

call::Answer sync_power_policy_get(call::Call&) {
    // One load serves both policies, so the pair comes from the same saved state; two loads could
    // straddle a change.
    auto store = call::blocking_job([] { return backup::load_backup_mirroring_store(); });
    // Two records of different kinds side by side: the network policy, then the battery one.
    return call::Answer::raw("[" + records::to_json(store.network_policy) + "," +
                            records::to_json(store.battery_policy) + "]");
}

call::Answer sync_power_eval(call::Call& call) {
    auto hints = call::Args(call).req<backup::PowerHints>("hints");
    return call::record_answer(call::blocking_job([hints] { return backup::power_eval_now(hints); }));
}

// Needs no blocking_job, since the presets are built from a constant table. The backup:: prefix is
// required: without it the name would find this handler instead of the feature function.
call::Answer cloud_bucket_presets(call::Call&) { return call::record_answer(backup::cloud_bucket_presets()); }

call::Answer sync_branch_policy_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return backup::list_branch_policies(); }));
}

call::Answer sync_branch_policy_set(call::Call& call) {
    auto policy = policy_of<backup::BranchPolicy>(call);
    return call::record_answer(call::blocking_job([policy] { return backup::set_branch_policy(policy); }));
}

call::Answer sync_branch_policy_preview(call::Call& call) {
    // No policy is sent along, so the preview follows the one stored for this path, or the
    // default. An edited policy has to be set before it shows up here.
    auto repo_path = call::Args(call).abs_path("repoPath");
    return call::record_answer(
        call::blocking_job([repo_path] { return backup::branch_policy_preview_now(repo_path); }));
}

call::Answer snapshot_retention_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return backup::list_retention_policies(); }));
}

call::Answer snapshot_retention_set(call::Call& call) {
    auto policy = policy_of<backup::RetentionPolicy>(call);
    return call::record_answer(call::blocking_job([policy] { return backup::set_retention_policy(policy); }));
}

call::Answer snapshot_retention_preview(call::Call& call) {
    // abs_path both reads the argument and returns it, whereas abs_path_in, used by policy_of,
    // works on a field of a record already read.
    auto repo_path = call::Args(call).abs_path("repoPath");
    return call::record_answer(
        call::blocking_job([repo_path] { return backup::retention_preview_now(repo_path); }));
}

call::Answer storage_tier_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return backup::list_tier_policies(); }));
}

call::Answer storage_tier_set(call::Call& call) {
    // A TierPolicy names its repository in repo_path like the branch and retention policies, which
    // is what lets it share policy_of.
    auto policy = policy_of<backup::TierPolicy>(call);
    return call::record_answer(call::blocking_job([policy] { return backup::set_tier_policy(policy); }));
}

call::Answer storage_tier_plan(call::Call& call) {
    auto repo_path = call::Args(call).abs_path("repoPath");
    return call::record_answer(call::blocking_job([repo_path] { return backup::tier_plan_now(repo_path); }));
}

}  // namespace qm::backup::commands
