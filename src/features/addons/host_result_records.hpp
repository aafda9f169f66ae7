#pragma once
// What the add-on host's lifecycle operations answer the front end with, beside the registry
// entries themselves: a removal, the package policy (developer mode), a clean-up of the package
// cache and the report of a checked package file. Written only, compactly, camelCase keys in
// declaration order, absent values as null.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"
#include "features/addons/keyword_records.hpp"
#include "features/addons/manifest_records.hpp"

namespace qm::addons {

struct AddonRemovalResult {
    std::string removed_addon_id;
};

constexpr auto record_fields(const AddonRemovalResult*) {
    using namespace records;
    return record<AddonRemovalResult>("AddonRemovalResult",
                                      req("removedAddonId", &AddonRemovalResult::removed_addon_id));
}

// Developer mode: whether it is on and until when, whether an unsigned package is running, and
// three statements of policy that never change.
struct DeveloperModeStatus {
    bool enabled = false;
    std::optional<std::string> confirmation_expires_at;  // RFC 3339 with milliseconds while on
    bool unsigned_addon_active = false;
    bool requires_visible_confirmation = true;
    bool production_signatures_required = true;
    bool capability_enforcement_bypassed = false;

    bool operator==(const DeveloperModeStatus&) const = default;
};

constexpr auto record_fields(const DeveloperModeStatus*) {
    using namespace records;
    using R = DeveloperModeStatus;
    return record<R>("DeveloperModeStatus", req("enabled", &R::enabled),
                     opt("confirmationExpiresAt", &R::confirmation_expires_at),
                     req("unsignedAddonActive", &R::unsigned_addon_active),
                     req("requiresVisibleConfirmation", &R::requires_visible_confirmation),
                     req("productionSignaturesRequired", &R::production_signatures_required),
                     req("capabilityEnforcementBypassed", &R::capability_enforcement_bypassed));
}

struct PackageCacheCleanupResult {
    std::uint64_t removed_staging_directories = 0;
    std::uint64_t removed_cache_files = 0;

    bool operator==(const PackageCacheCleanupResult&) const = default;
};

constexpr auto record_fields(const PackageCacheCleanupResult*) {
    using namespace records;
    using R = PackageCacheCleanupResult;
    return record<R>("PackageCacheCleanupResult", req("removedStagingDirectories", &R::removed_staging_directories),
                     req("removedCacheFiles", &R::removed_cache_files));
}

// A package file checked without installing it.
struct PackageValidationReport {
    AddonManifest manifest;
    std::string package_digest;
    std::string content_digest;
    PackageTrust trust = PackageTrust::Signed;
    std::optional<std::string> signer_key_id;
    std::uint64_t file_count = 0;
    std::uint64_t total_uncompressed_bytes = 0;
};

constexpr auto record_fields(const PackageValidationReport*) {
    using namespace records;
    using R = PackageValidationReport;
    return record<R>("PackageValidationReport", req("manifest", &R::manifest), req("packageDigest", &R::package_digest),
                     req("contentDigest", &R::content_digest), req("trust", &R::trust),
                     opt("signerKeyId", &R::signer_key_id), req("fileCount", &R::file_count),
                     req("totalUncompressedBytes", &R::total_uncompressed_bytes));
}

}  // namespace qm::addons
