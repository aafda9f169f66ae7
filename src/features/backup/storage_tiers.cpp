/*
 * Works out which backups have grown old enough for a colder storage tier, and keeps the
 * per-repository policies that say so. tier_plan_now gathers the policy, the manifest entries and
 * the clock, and plan_tiers decides from those arguments alone. The result is a list of proposed
 * moves; no backup is moved here.
 */
#include "features/backup/storage_tiers.hpp"

#include <algorithm>
#include <limits>

#include "core/platform/time_text.hpp"
#include "features/backup/policy_lists.hpp"

namespace qm::backup {
namespace {

constexpr std::size_t kPlanLimit = 1024;

bool listed(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

StorageTier destination_tier(const TierPolicy& policy, const std::string& destination_id) {
    // Cold is looked up first, so a destination listed as both cold and warm counts as cold; one
    // in neither list is hot.
    if (listed(policy.cold, destination_id)) return StorageTier::cold;
    if (listed(policy.warm, destination_id)) return StorageTier::warm;
    return StorageTier::hot;
}

TierPlan plan_tiers(const TierPolicy& policy, const std::string& repo_path,
                    const std::vector<sync::ManifestEntry>& entries, std::int64_t now_ms) {
    TierPlan out{repo_path, {}};
    for (const sync::ManifestEntry& e : entries) {
        // Failed backups and those of other repositories take no part in the plan.
        if (e.repo_path != repo_path || !e.ok) continue;
        // An age past 32 bits is held at the largest count rather than wrapping to a young one.
        const auto age = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(age_in_days(now_ms, e.ts), std::numeric_limits<std::uint32_t>::max()));
        StorageTier target;
        // The cold limit goes first because an age past it usually passes the warm one too. With
        // warm at 30 days and cold at 90, an age of 100 gives cold, 45 gives warm and 10 gives no
        // move. A limit of 0 turns that step off.
        if (policy.demote_to_cold_days != 0 && age >= policy.demote_to_cold_days) target = StorageTier::cold;
        else if (policy.demote_to_warm_days != 0 && age >= policy.demote_to_warm_days) target = StorageTier::warm;
        else continue;
        if (destination_tier(policy, e.destination_id) == target) continue;
        out.moves.push_back({e, e.destination_id, target, age});
    }
    return out;
}

std::vector<TierPolicy> list_tier_policies() { return load_backup_mirroring_store().tier_policies; }

std::vector<TierPolicy> set_tier_policy(const TierPolicy& policy) {
    // Checked before the store is changed, since repo_path is the key that the policy is replaced
    // or added by.
    require_key(policy.repo_path, "repo_path required");
    return change_backup_mirroring_store([&](BackupMirroringStore& s) {
               upsert_by_key(s.tier_policies, policy, &TierPolicy::repo_path);
           })
        .tier_policies;
}

TierPlan tier_plan_now(const std::string& repo_path) {
    const auto store = load_backup_mirroring_store();
    auto policy = std::find_if(store.tier_policies.begin(), store.tier_policies.end(),
                               [&](const TierPolicy& p) { return p.repo_path == repo_path; });
    // A repository with no policy gets an empty plan, and the manifest is not read.
    if (policy == store.tier_policies.end()) return {repo_path, {}};
    const std::int64_t now = time_text::unix_now_ms();
    return plan_tiers(*policy, repo_path, sync::read_manifest_entries(kPlanLimit), now);
}

}  // namespace qm::backup
