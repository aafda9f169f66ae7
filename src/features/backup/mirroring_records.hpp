#pragma once
// "sync_policies.toml", the one settings file of backup mirroring: bandwidth throttle rules, the
// metered-network and battery deferral policies, and the per-repository branch, retention and
// storage-tier policies, push mirrors and removable-drive profiles. The file is not kept in
// memory: every use loads it whole and every change saves it whole, under the file's lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::backup {

// A bandwidth window. Minutes are local minutes after midnight; a window whose end is before its
// start runs past midnight, equal ends make it empty.
struct ThrottleRule {
    std::string id;
    std::string job_id;               // empty: every sync job
    std::vector<std::uint8_t> days;   // 0 Sunday .. 6 Saturday; empty: every day
    std::uint16_t start_min = 0;
    std::uint16_t end_min = 0;        // not included in the window
    std::uint32_t max_kbps = 0;       // 0 reports the transfer as paused
    bool enabled = true;

    bool operator==(const ThrottleRule&) const = default;
};

constexpr auto record_fields(const ThrottleRule*) {
    using namespace records;
    return record<ThrottleRule>("ThrottleRule",
                                req("id", &ThrottleRule::id),
                                def("job_id", &ThrottleRule::job_id),
                                def("days", &ThrottleRule::days),
                                req("start_min", &ThrottleRule::start_min),
                                req("end_min", &ThrottleRule::end_min),
                                req("max_kbps", &ThrottleRule::max_kbps),
                                def("enabled", &ThrottleRule::enabled))
        .settings_rules();
}

// A default-constructed policy is the empty one a file without the table stands for (nothing
// deferred); a table that is present but leaves `defer_on_metered` out defers, hence the explicit
// default in the field table.
struct NetworkPolicy {
    bool defer_on_metered = false;
    std::vector<std::string> metered_ssids;  // compared ignoring ASCII letter case
    bool override_active = false;
    std::optional<std::int64_t> override_until_ms;  // none: an override without end

    bool operator==(const NetworkPolicy&) const = default;
};

constexpr auto record_fields(const NetworkPolicy*) {
    using namespace records;
    return record<NetworkPolicy>("NetworkPolicy",
                                 def("defer_on_metered", &NetworkPolicy::defer_on_metered, true),
                                 def("metered_ssids", &NetworkPolicy::metered_ssids),
                                 def("override_active", &NetworkPolicy::override_active, false),
                                 opt("override_until_ms", &NetworkPolicy::override_until_ms))
        .settings_rules();
}

// As NetworkPolicy: default-constructed is the empty policy, a present table defers by default.
struct BatteryPolicy {
    bool defer_on_battery = false;
    std::uint8_t min_battery_pct = 0;
    bool override_active = false;
    std::optional<std::int64_t> override_until_ms;

    bool operator==(const BatteryPolicy&) const = default;
};

constexpr auto record_fields(const BatteryPolicy*) {
    using namespace records;
    return record<BatteryPolicy>("BatteryPolicy",
                                 def("defer_on_battery", &BatteryPolicy::defer_on_battery, true),
                                 def("min_battery_pct", &BatteryPolicy::min_battery_pct, std::uint8_t{0}),
                                 def("override_active", &BatteryPolicy::override_active, false),
                                 opt("override_until_ms", &BatteryPolicy::override_until_ms))
        .settings_rules();
}

enum class BranchScope { all, default_only, active_only, tagged_only };

constexpr auto keyword_spellings(const BranchScope*) {
    return records::keyword<BranchScope>("BranchScope", {
                                                            {BranchScope::all, "all"},
                                                            {BranchScope::default_only, "default_only"},
                                                            {BranchScope::active_only, "active_only"},
                                                            {BranchScope::tagged_only, "tagged_only"},
                                                        })
        .settings_rules();
}

struct BranchPolicy {
    std::string repo_path;
    BranchScope scope = BranchScope::all;
    std::uint32_t active_days = 30;
    std::vector<std::string> include_globs;
    std::vector<std::string> exclude_globs;

    bool operator==(const BranchPolicy&) const = default;
};

constexpr auto record_fields(const BranchPolicy*) {
    using namespace records;
    return record<BranchPolicy>("BranchPolicy",
                                req("repo_path", &BranchPolicy::repo_path),
                                req("scope", &BranchPolicy::scope),
                                def("active_days", &BranchPolicy::active_days),
                                def("include_globs", &BranchPolicy::include_globs),
                                def("exclude_globs", &BranchPolicy::exclude_globs))
        .settings_rules();
}

// A count of 0 closes its bucket.
struct RetentionPolicy {
    std::string repo_path;
    std::uint32_t keep_last_n = 0;
    std::uint32_t keep_days = 0;
    std::uint32_t keep_daily = 0;
    std::uint32_t keep_weekly = 0;
    std::uint32_t keep_monthly = 0;
    std::uint32_t keep_yearly = 0;

    bool operator==(const RetentionPolicy&) const = default;
};

constexpr auto record_fields(const RetentionPolicy*) {
    using namespace records;
    return record<RetentionPolicy>("RetentionPolicy",
                                   req("repo_path", &RetentionPolicy::repo_path),
                                   def("keep_last_n", &RetentionPolicy::keep_last_n),
                                   def("keep_days", &RetentionPolicy::keep_days),
                                   def("keep_daily", &RetentionPolicy::keep_daily),
                                   def("keep_weekly", &RetentionPolicy::keep_weekly),
                                   def("keep_monthly", &RetentionPolicy::keep_monthly),
                                   def("keep_yearly", &RetentionPolicy::keep_yearly))
        .settings_rules();
}

// Destination ids per tier; a demotion age of 0 turns that step off.
struct TierPolicy {
    std::string repo_path;
    std::vector<std::string> hot;
    std::vector<std::string> warm;
    std::vector<std::string> cold;
    std::uint32_t demote_to_warm_days = 0;
    std::uint32_t demote_to_cold_days = 0;

    bool operator==(const TierPolicy&) const = default;
};

constexpr auto record_fields(const TierPolicy*) {
    using namespace records;
    return record<TierPolicy>("TierPolicy",
                              req("repo_path", &TierPolicy::repo_path),
                              def("hot", &TierPolicy::hot),
                              def("warm", &TierPolicy::warm),
                              def("cold", &TierPolicy::cold),
                              def("demote_to_warm_days", &TierPolicy::demote_to_warm_days),
                              def("demote_to_cold_days", &TierPolicy::demote_to_cold_days))
        .settings_rules();
}

struct UsbProfile {
    std::string id;
    std::string mount_label;
    std::string mount_path;
    bool encrypt = false;
    std::int64_t last_used_ms = 0;

    bool operator==(const UsbProfile&) const = default;
};

constexpr auto record_fields(const UsbProfile*) {
    using namespace records;
    return record<UsbProfile>("UsbProfile",
                              req("id", &UsbProfile::id),
                              req("mount_label", &UsbProfile::mount_label),
                              req("mount_path", &UsbProfile::mount_path),
                              def("encrypt", &UsbProfile::encrypt),
                              def("last_used_ms", &UsbProfile::last_used_ms))
        .settings_rules();
}

enum class MirrorDirection { one_way, two_way };

constexpr auto keyword_spellings(const MirrorDirection*) {
    return records::keyword<MirrorDirection>("MirrorDirection", {
                                                                    {MirrorDirection::one_way, "one_way"},
                                                                    {MirrorDirection::two_way, "two_way"},
                                                                });
}

enum class MirrorRole { standard, public_read_only, disaster_recovery, cross_account };

constexpr auto keyword_spellings(const MirrorRole*) {
    return records::keyword<MirrorRole>("MirrorRole", {
                                                          {MirrorRole::standard, "standard"},
                                                          {MirrorRole::public_read_only, "public_read_only"},
                                                          {MirrorRole::disaster_recovery, "disaster_recovery"},
                                                          {MirrorRole::cross_account, "cross_account"},
                                                      })
        .settings_rules();
}

// A push mirror of a local repository to another remote.
struct MirrorFlavor {
    std::string id;
    std::string repo_path;
    std::string target_url;
    MirrorDirection direction = MirrorDirection::one_way;
    MirrorRole role = MirrorRole::standard;
    bool include_lfs = true;
    bool include_hooks = true;
    bool include_tags = true;
    std::vector<std::string> branch_globs;  // empty: every branch
    bool tags_only = false;
    bool exclude_pr_refs = true;
    std::string cross_account_label;
    std::int64_t last_change_ms = 0;

    bool operator==(const MirrorFlavor&) const = default;
};

constexpr auto record_fields(const MirrorFlavor*) {
    using namespace records;
    return record<MirrorFlavor>("MirrorFlavor",
                                req("id", &MirrorFlavor::id),
                                req("repo_path", &MirrorFlavor::repo_path),
                                req("target_url", &MirrorFlavor::target_url),
                                req("direction", &MirrorFlavor::direction),
                                req("role", &MirrorFlavor::role),
                                def("include_lfs", &MirrorFlavor::include_lfs),
                                def("include_hooks", &MirrorFlavor::include_hooks),
                                def("include_tags", &MirrorFlavor::include_tags),
                                def("branch_globs", &MirrorFlavor::branch_globs),
                                def("tags_only", &MirrorFlavor::tags_only),
                                def("exclude_pr_refs", &MirrorFlavor::exclude_pr_refs),
                                def("cross_account_label", &MirrorFlavor::cross_account_label),
                                def("last_change_ms", &MirrorFlavor::last_change_ms))
        .settings_rules();
}

// The whole of "sync_policies.toml". Policies are keyed by repo_path, mirrors and drives by id;
// the reader does not check that keys are unique.
struct BackupMirroringStore {
    std::vector<ThrottleRule> throttle_rules;  // the first matching rule applies
    NetworkPolicy network_policy;
    BatteryPolicy battery_policy;
    std::vector<BranchPolicy> branch_policies;
    std::vector<RetentionPolicy> retention_policies;
    std::vector<MirrorFlavor> mirrors;
    std::vector<TierPolicy> tier_policies;
    std::vector<UsbProfile> usb_profiles;

    bool operator==(const BackupMirroringStore&) const = default;
};

constexpr auto record_fields(const BackupMirroringStore*) {
    using namespace records;
    return record<BackupMirroringStore>("BackupMirroringStore",
                                        def("throttle_rules", &BackupMirroringStore::throttle_rules),
                                        def("network_policy", &BackupMirroringStore::network_policy,
                                            [] { return NetworkPolicy{}; }),
                                        def("battery_policy", &BackupMirroringStore::battery_policy,
                                            [] { return BatteryPolicy{}; }),
                                        def("branch_policies", &BackupMirroringStore::branch_policies),
                                        def("retention_policies", &BackupMirroringStore::retention_policies),
                                        def("mirrors", &BackupMirroringStore::mirrors),
                                        def("tier_policies", &BackupMirroringStore::tier_policies),
                                        def("usb_profiles", &BackupMirroringStore::usb_profiles))
        .settings_rules();
}

// "sync_policies.toml" in the sync state folder (created when missing). When that file is absent
// and the older "sync_w9d.toml" stands beside it, the older file is first renamed to the new
// name; with both present the older one is left alone. Throws AppError: the folder's, Io when the
// rename fails.
std::filesystem::path backup_mirroring_store_path();

// The file's store; the empty store when there is no file (nothing is created). Throws AppError:
// the path's, Io when the file exists but cannot be read, TomlDe ("toml parse error: {}" around
// the reader's text) when it does not read as a store. Such a file is first set aside once
// ("sync_policies.toml.invalid") and the warning logged, so that the user's settings are kept for
// repair and the next save cannot overwrite them.
BackupMirroringStore load_backup_mirroring_store();

// Replaces the file with `store` in one step, under the file's lock. A file standing there that
// cannot be read fails the save (Io); one that does not read as a store is set aside first.
// Throws AppError: TomlSer when the store cannot be written as TOML, Io.
void save_backup_mirroring_store(const BackupMirroringStore& store);

// Loads, changes with `apply` and saves as one step under the file's lock, so no other save, from
// this process or another, comes in between. Returns the saved store. Throws what the load,
// `apply` or the save throw; nothing is saved then.
BackupMirroringStore change_backup_mirroring_store(const std::function<void(BackupMirroringStore&)>& apply);

}  // namespace qm::backup
