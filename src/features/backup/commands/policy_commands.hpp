#pragma once
// The backup policies: throttle rules and their evaluation, the network and battery rules and
// the power evaluation, cloud bucket presets, branch, retention and storage-tier policies with
// their previews and plans.
#include "core/call/wrapper.hpp"

namespace qm::backup::commands {

// No arguments: array of ThrottleRule, in priority order.
call::Answer sync_throttle_rule_list(call::Call& call);
// `rule`: ThrottleRule; the whole list after the change.
call::Answer sync_throttle_rule_upsert(call::Call& call);
// `id`: text; the whole list after the change.
call::Answer sync_throttle_rule_remove(call::Call& call);
// `jobId`: text; ThrottleEvaluation at the current local minute.
call::Answer sync_throttle_eval(call::Call& call);

// `policy`: NetworkPolicy / BatteryPolicy; the policy as stored.
call::Answer sync_network_policy_set(call::Call& call);
call::Answer sync_battery_policy_set(call::Call& call);
// No arguments: [NetworkPolicy, BatteryPolicy].
call::Answer sync_power_policy_get(call::Call& call);
// `hints`: PowerHints; PowerEvaluation.
call::Answer sync_power_eval(call::Call& call);

// No arguments: array of CloudBucketPreset.
call::Answer cloud_bucket_presets(call::Call& call);

// No arguments: array of BranchPolicy.
call::Answer sync_branch_policy_list(call::Call& call);
// `policy`: BranchPolicy; the whole list after the change.
call::Answer sync_branch_policy_set(call::Call& call);
// `repoPath`: text; BranchPolicyPreview.
call::Answer sync_branch_policy_preview(call::Call& call);

// No arguments: array of RetentionPolicy.
call::Answer snapshot_retention_list(call::Call& call);
// `policy`: RetentionPolicy; the whole list after the change.
call::Answer snapshot_retention_set(call::Call& call);
// `repoPath`: text; RetentionPreview.
call::Answer snapshot_retention_preview(call::Call& call);

// No arguments: array of TierPolicy.
call::Answer storage_tier_list(call::Call& call);
// `policy`: TierPolicy; the whole list after the change.
call::Answer storage_tier_set(call::Call& call);
// `repoPath`: text; TierPlan.
call::Answer storage_tier_plan(call::Call& call);

}  // namespace qm::backup::commands
