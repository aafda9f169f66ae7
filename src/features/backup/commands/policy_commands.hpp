#pragma once
// The backup policies: throttle rules and their evaluation, the network and battery rules and
// the power evaluation, cloud bucket presets, branch, retention and storage-tier policies with
// their previews and plans.
#include "core/call/wrapper.hpp"

namespace qm::commands_backup {

// No arguments: array of ThrottleRule, in priority order.
ipc::Answer sync_throttle_rule_list(ipc::Call& call);
// `rule`: ThrottleRule; the whole list after the change.
ipc::Answer sync_throttle_rule_upsert(ipc::Call& call);
// `id`: text; the whole list after the change.
ipc::Answer sync_throttle_rule_remove(ipc::Call& call);
// `jobId`: text; ThrottleEvaluation at the current local minute.
ipc::Answer sync_throttle_eval(ipc::Call& call);

// `policy`: NetworkPolicy / BatteryPolicy; the policy as stored.
ipc::Answer sync_network_policy_set(ipc::Call& call);
ipc::Answer sync_battery_policy_set(ipc::Call& call);
// No arguments: [NetworkPolicy, BatteryPolicy].
ipc::Answer sync_power_policy_get(ipc::Call& call);
// `hints`: PowerHints; PowerEvaluation.
ipc::Answer sync_power_eval(ipc::Call& call);

// No arguments: array of CloudBucketPreset.
ipc::Answer cloud_bucket_presets(ipc::Call& call);

// No arguments: array of BranchPolicy.
ipc::Answer sync_branch_policy_list(ipc::Call& call);
// `policy`: BranchPolicy; the whole list after the change.
ipc::Answer sync_branch_policy_set(ipc::Call& call);
// `repoPath`: text; BranchPolicyPreview.
ipc::Answer sync_branch_policy_preview(ipc::Call& call);

// No arguments: array of RetentionPolicy.
ipc::Answer snapshot_retention_list(ipc::Call& call);
// `policy`: RetentionPolicy; the whole list after the change.
ipc::Answer snapshot_retention_set(ipc::Call& call);
// `repoPath`: text; RetentionPreview.
ipc::Answer snapshot_retention_preview(ipc::Call& call);

// No arguments: array of TierPolicy.
ipc::Answer storage_tier_list(ipc::Call& call);
// `policy`: TierPolicy; the whole list after the change.
ipc::Answer storage_tier_set(ipc::Call& call);
// `repoPath`: text; TierPlan.
ipc::Answer storage_tier_plan(ipc::Call& call);

}  // namespace qm::commands_backup
