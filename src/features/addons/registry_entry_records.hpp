#pragma once
// One add-on as the registry keeps it and the add-on commands return it: its manifest, where the
// manifest came from, its state, the approved capabilities, the last compatibility check, the
// last failure, the verified package it runs from and the times of creation and change; beside
// it the lifecycle metadata (whose stored state is active, the migrations made) and, while the
// add-on waits for a refreshed signed extension list, a catalog hold.
//
// The entry and its compatibility and failure parts skip keys they do not know, so entries a
// later version wrote still read; the package, lifecycle, migration and hold records refuse them.
// Times are RFC 3339 texts in UTC with milliseconds and "Z", kept as written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/addons/capability_records.hpp"
#include "features/addons/keyword_records.hpp"
#include "features/addons/manifest_records.hpp"

namespace qm::addons {

enum class AddonState : std::uint8_t { Enabled, Disabled, Blocked, Failed, Quarantined };

constexpr auto keyword_spellings(const AddonState*) {
    return records::keyword<AddonState>("AddonState", {
                                                          {AddonState::Enabled, "enabled"},
                                                          {AddonState::Disabled, "disabled"},
                                                          {AddonState::Blocked, "blocked"},
                                                          {AddonState::Failed, "failed"},
                                                          {AddonState::Quarantined, "quarantined"},
                                                      });
}

// The signed extension list the add-on was verified against has expired.
enum class AddonBlockReason : std::uint8_t { CatalogExpired };

constexpr auto keyword_spellings(const AddonBlockReason*) {
    return records::keyword<AddonBlockReason>("AddonBlockReason", {{AddonBlockReason::CatalogExpired, "catalogExpired"}});
}

struct AddonCompatibilityResult {
    bool compatible = false;
    std::string host_api_version;
    SupportedPlatform current_platform = SupportedPlatform::Linux;
    std::optional<std::string> reason;  // why it may not run; none when compatible

    bool operator==(const AddonCompatibilityResult&) const = default;
};

constexpr auto record_fields(const AddonCompatibilityResult*) {
    using namespace records;
    using R = AddonCompatibilityResult;
    return record<R>("AddonCompatibilityResult",
                     req("compatible", &R::compatible),
                     req("hostApiVersion", &R::host_api_version),
                     req("currentPlatform", &R::current_platform),
                     opt("reason", &R::reason));
}

struct AddonFailure {
    std::string code;  // snake_case, e.g. "package_integrity_failed"
    std::string message;
    bool recoverable = false;
    std::string occurred_at;

    bool operator==(const AddonFailure&) const = default;
};

constexpr auto record_fields(const AddonFailure*) {
    using namespace records;
    using R = AddonFailure;
    return record<R>("AddonFailure",
                     req("code", &R::code),
                     req("message", &R::message),
                     req("recoverable", &R::recoverable),
                     req("occurredAt", &R::occurred_at));
}

struct AddonPackageMetadata {
    std::string package_digest;
    std::string content_digest;
    PackageTrust trust = PackageTrust::Signed;
    std::optional<std::string> signer_key_id;  // none for an unsigned package

    bool operator==(const AddonPackageMetadata&) const = default;
};

constexpr auto record_fields(const AddonPackageMetadata*) {
    using namespace records;
    using R = AddonPackageMetadata;
    return record<R>("AddonPackageMetadata",
                     req("packageDigest", &R::package_digest),
                     req("contentDigest", &R::content_digest),
                     req("trust", &R::trust),
                     opt("signerKeyId", &R::signer_key_id))
        .strict();
}

struct AddonRegistryEntry {
    std::string id;
    AddonManifest manifest;
    std::string manifest_path;  // a file path, or "builtin:diagnostics"
    AddonState state = AddonState::Disabled;
    bool enabled = false;
    std::vector<CapabilityId> approved_capabilities;
    AddonCompatibilityResult compatibility;
    std::optional<AddonFailure> failure;
    std::optional<AddonPackageMetadata> package;
    std::string installed_at;
    std::string updated_at;
    std::optional<AddonBlockReason> block_reason;
    bool rollback_available = false;

    bool operator==(const AddonRegistryEntry&) const = default;
};

// `package` must have its element in the array form (null or a record) but is left out when
// written without one; `blockReason` may also be left off the end of the array form, so it is
// declared with a default (none) rather than as a plain optional.
constexpr auto record_fields(const AddonRegistryEntry*) {
    using namespace records;
    using R = AddonRegistryEntry;
    return record<R>("AddonRegistryEntry",
                     req("id", &R::id),
                     req("manifest", &R::manifest),
                     req("manifestPath", &R::manifest_path),
                     req("state", &R::state),
                     req("enabled", &R::enabled),
                     req("approvedCapabilities", &R::approved_capabilities),
                     req("compatibility", &R::compatibility),
                     opt("failure", &R::failure),
                     opt("package", &R::package).omit_when_absent(),
                     req("installedAt", &R::installed_at),
                     req("updatedAt", &R::updated_at),
                     def("blockReason", &R::block_reason).omit_when_absent(),
                     def("rollbackAvailable", &R::rollback_available));
}

struct AddonMigrationRecord {
    std::string from_version;
    std::string to_version;
    std::string migrated_at;

    bool operator==(const AddonMigrationRecord&) const = default;
};

constexpr auto record_fields(const AddonMigrationRecord*) {
    using namespace records;
    using R = AddonMigrationRecord;
    return record<R>("AddonMigrationRecord",
                     req("fromVersion", &R::from_version),
                     req("toVersion", &R::to_version),
                     req("migratedAt", &R::migrated_at))
        .strict();
}

// A stored add-on without lifecycle metadata takes this record's defaults: schema 0, no active
// version, no migrations.
struct AddonLifecycleMetadata {
    std::uint32_t state_schema_version = 0;
    std::string active_extension_version;
    std::vector<AddonMigrationRecord> migrations;

    bool operator==(const AddonLifecycleMetadata&) const = default;
};

constexpr auto record_fields(const AddonLifecycleMetadata*) {
    using namespace records;
    using R = AddonLifecycleMetadata;
    return record<R>("AddonLifecycleMetadata",
                     req("stateSchemaVersion", &R::state_schema_version),
                     req("activeExtensionVersion", &R::active_extension_version),
                     req("migrations", &R::migrations))
        .strict();
}

// The most recent migrations a lifecycle keeps; older ones are dropped.
inline constexpr std::size_t kLifecycleMigrationLimit = 32;

// The lifecycle of a newly registered add-on: schema 1, `version` active, no migrations.
AddonLifecycleMetadata new_lifecycle_metadata(std::string version);

// Records that `version` became active (an update or a rollback), at `now` (RFC 3339, UTC, to
// the millisecond): the schema becomes 1 and the active version `version`; when that differs
// from the version active before, byte for byte, a migration from the old to the new one is
// appended, keeping the newest kLifecycleMigrationLimit. True when a migration was recorded
// (the caller then audits it).
bool record_lifecycle_version(AddonLifecycleMetadata& lifecycle, std::string_view version, std::string_view now);

// Present while the add-on is paused until the signed extension list is refreshed.
struct CatalogHold {
    bool resume_enabled = false;  // turn the add-on on again when the hold ends

    bool operator==(const CatalogHold&) const = default;
};

constexpr auto record_fields(const CatalogHold*) {
    using namespace records;
    return record<CatalogHold>("CatalogHold", req("resumeEnabled", &CatalogHold::resume_enabled)).strict();
}

// The answer of addon_registry_list.
struct AddonRegistryList {
    std::string host_api_version;
    SupportedPlatform current_platform = SupportedPlatform::Linux;
    std::vector<AddonRegistryEntry> addons;

    bool operator==(const AddonRegistryList&) const = default;
};

constexpr auto record_fields(const AddonRegistryList*) {
    using namespace records;
    using R = AddonRegistryList;
    return record<R>("AddonRegistryList",
                     req("hostApiVersion", &R::host_api_version),
                     req("currentPlatform", &R::current_platform),
                     req("addons", &R::addons));
}

}  // namespace qm::addons
