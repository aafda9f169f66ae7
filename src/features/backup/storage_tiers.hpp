#pragma once
// Storage tiers: per repository, which destinations are hot, warm and cold storage and after how
// many days a snapshot should move down, and a plan of those moves over the newest manifest
// entries. The plan copies and deletes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirroring_records.hpp"
#include "features/sync/manifest_records.hpp"

namespace qm::backup {

enum class StorageTier { hot, warm, cold };

constexpr auto keyword_spellings(const StorageTier*) {
    return records::keyword<StorageTier>("StorageTier", {
                                                            {StorageTier::hot, "hot"},
                                                            {StorageTier::warm, "warm"},
                                                            {StorageTier::cold, "cold"},
                                                        })
        .settings_rules();
}

struct TierMove {
    sync::ManifestEntry entry;
    std::string from_destination;
    StorageTier to_tier = StorageTier::warm;  // never hot
    std::uint32_t age_days = 0;

    bool operator==(const TierMove&) const = default;
};

constexpr auto record_fields(const TierMove*) {
    using namespace records;
    using R = TierMove;
    return record<R>("TierMove", req("entry", &R::entry), req("from_destination", &R::from_destination),
                     req("to_tier", &R::to_tier), req("age_days", &R::age_days));
}

struct TierPlan {
    std::string repo_path;
    std::vector<TierMove> moves;  // in manifest order

    bool operator==(const TierPlan&) const = default;
};

constexpr auto record_fields(const TierPlan*) {
    using namespace records;
    using R = TierPlan;
    return record<R>("TierPlan", req("repo_path", &R::repo_path), req("moves", &R::moves));
}

// The tier a destination is in: cold before warm; a destination no list names is hot.
StorageTier destination_tier(const TierPolicy& policy, const std::string& destination_id);

// The moves of the successful entries of `repo_path` (byte for byte): cold once the cold age is
// reached (when set), else warm once the warm age is (when set), for each entry not already in
// that tier.
TierPlan plan_tiers(const TierPolicy& policy, const std::string& repo_path,
                    const std::vector<sync::ManifestEntry>& entries, std::int64_t now_ms);

// Store operations; set refuses a blank repo_path ("repo_path required", Invalid) before the
// store is read and answers the whole list as saved.
std::vector<TierPolicy> list_tier_policies();
std::vector<TierPolicy> set_tier_policy(const TierPolicy& policy);
// The plan with the stored policy over the newest 1,024 manifest entries; no policy, no moves
// (and the manifest is not read).
TierPlan tier_plan_now(const std::string& repo_path);

}  // namespace qm::backup
