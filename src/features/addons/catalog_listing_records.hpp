#pragma once
// The trusted catalog as the catalog commands show it (`addon_trusted_catalog_list` and the
// other catalog commands): how fresh the signed list is, then one entry per add-on with the
// newest listed version, its capability requests, how they differ from the installed version's,
// a revocation if one concerns it, and the local install state. Written only; camelCase keys in
// declaration order, absent values as null.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/addons/capability_records.hpp"
#include "features/addons/manifest_records.hpp"

namespace qm::addons {

struct CatalogListingPublisher {
    std::string id;
    std::string display_name;
};

constexpr auto record_fields(const CatalogListingPublisher*) {
    using namespace records;
    using R = CatalogListingPublisher;
    return record<R>("CatalogListingPublisher", req("id", &R::id), req("displayName", &R::display_name));
}

struct CatalogListingVersion {
    std::string version;
    std::string host_api_minimum;
    std::string host_api_maximum;
    std::string package_digest;
    std::string package_request_target;
    std::string published_at;
};

constexpr auto record_fields(const CatalogListingVersion*) {
    using namespace records;
    using R = CatalogListingVersion;
    return record<R>("CatalogListingVersion", req("version", &R::version),
                     req("hostApiMinimum", &R::host_api_minimum), req("hostApiMaximum", &R::host_api_maximum),
                     req("packageDigest", &R::package_digest), req("packageRequestTarget", &R::package_request_target),
                     req("publishedAt", &R::published_at));
}

struct CatalogListingRevocation {
    std::string effective_at;
    std::string reason;
    std::string reason_code;
};

constexpr auto record_fields(const CatalogListingRevocation*) {
    using namespace records;
    using R = CatalogListingRevocation;
    return record<R>("CatalogListingRevocation", req("effectiveAt", &R::effective_at), req("reason", &R::reason),
                     req("reasonCode", &R::reason_code));
}

// One capability whose request differs between the installed and the offered version. An added
// capability has no previous values; a removed one has no new ones.
struct CapabilityPermissionChange {
    CapabilityId capability_id = CapabilityId::WorkspaceRead;
    std::string change;  // "added", "changed" or "removed"
    std::optional<bool> previous_required;
    std::optional<bool> required;
    std::vector<std::string> previous_scopes;
    std::vector<std::string> scopes;
};

constexpr auto record_fields(const CapabilityPermissionChange*) {
    using namespace records;
    using R = CapabilityPermissionChange;
    return record<R>("CapabilityPermissionChange", req("capabilityId", &R::capability_id), req("change", &R::change),
                     opt("previousRequired", &R::previous_required), opt("required", &R::required),
                     req("previousScopes", &R::previous_scopes), req("scopes", &R::scopes));
}

struct CatalogListingEntry {
    std::string addon_id;
    std::string name;
    std::string description;
    CatalogListingPublisher publisher;
    CatalogListingVersion latest_version;
    bool compatible = false;
    std::optional<std::string> compatibility_reason;
    std::vector<CapabilityRequest> capabilities;  // of the newest version
    std::vector<CapabilityPermissionChange> permission_changes;  // empty unless an update is available
    std::string source_repository_url;
    std::string source_repository_path;
    std::string source_commit;
    std::string updated_at;
    std::optional<CatalogListingRevocation> revocation;
    std::optional<std::string> installed_version;  // none when not installed here
    bool update_available = false;
    std::optional<std::string> local_state;  // "enabled", "disabled", "blocked", "failed" or "quarantined"
};

constexpr auto record_fields(const CatalogListingEntry*) {
    using namespace records;
    using R = CatalogListingEntry;
    return record<R>("CatalogListingEntry", req("addonId", &R::addon_id), req("name", &R::name),
                     req("description", &R::description), req("publisher", &R::publisher),
                     req("latestVersion", &R::latest_version), req("compatible", &R::compatible),
                     opt("compatibilityReason", &R::compatibility_reason), req("capabilities", &R::capabilities),
                     req("permissionChanges", &R::permission_changes),
                     req("sourceRepositoryUrl", &R::source_repository_url),
                     req("sourceRepositoryPath", &R::source_repository_path),
                     req("sourceCommit", &R::source_commit), req("updatedAt", &R::updated_at),
                     opt("revocation", &R::revocation), opt("installedVersion", &R::installed_version),
                     req("updateAvailable", &R::update_available), opt("localState", &R::local_state));
}

// The catalog runtime names the same two records after the trusted catalog.
using TrustedCatalogListingEntry = CatalogListingEntry;
using CatalogPermissionChange = CapabilityPermissionChange;

struct TrustedCatalogListing {
    std::string generated_at;  // the catalog's own text, as received
    std::string expires_at;
    bool expired = false;  // at or after the expiry: packages are refused, the list still shown
    bool account_pending = false;
    std::optional<std::string> refresh_error;
    std::string signer_key_id;
    std::string source;  // "online" or "signedCache"
    std::vector<CatalogListingEntry> entries;  // catalog order
};

constexpr auto record_fields(const TrustedCatalogListing*) {
    using namespace records;
    using R = TrustedCatalogListing;
    return record<R>("TrustedCatalogListing", req("generatedAt", &R::generated_at), req("expiresAt", &R::expires_at),
                     req("expired", &R::expired), req("accountPending", &R::account_pending),
                     opt("refreshError", &R::refresh_error), req("signerKeyId", &R::signer_key_id),
                     req("source", &R::source), req("entries", &R::entries));
}

}  // namespace qm::addons
