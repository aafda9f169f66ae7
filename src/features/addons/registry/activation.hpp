#pragma once
// Turning add-ons on and off, and developer mode. An add-on runs only while its entry is
// enabled, and it is enabled only when it is not failed, is compatible with this host, has every
// required capability approved, its active installed package verifies, and (for development
// add-ons: imported manifests and unsigned packages) developer mode is on. Developer mode lives
// in memory only, for 1 to 60 minutes; when it ends every enabled development add-on is turned
// off and its access removed.
#include <cstdint>
#include <string_view>
#include <vector>

#include "features/addons/host_result_records.hpp"
#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

// Turns the add-on on or off and returns its entry as stored. Refusing to turn it on for
// compatibility or unapproved capabilities is no error: the entry comes back blocked, with the
// reason in the audit log. A package that does not verify blocks it and throws the verification
// error.
AddonRegistryEntry set_addon_enabled(RegistryCore& core, std::string_view addon_id, bool enabled);

DeveloperModeStatus enable_developer_mode(RegistryCore& core, std::uint16_t duration_minutes, bool acknowledged_risk);
// Turns every development add-on off, then developer mode.
DeveloperModeStatus disable_developer_mode(RegistryCore& core);
DeveloperModeStatus package_policy_status(RegistryCore& core);

// When developer mode is over: turns the development add-ons still enabled off, saves and
// audits.
void expire_developer_mode(RegistryCore& core);

// The manifest's required capabilities that are not approved, in manifest order.
std::vector<CapabilityId> missing_required_capabilities(const AddonRegistryEntry& entry);

// An enabled imported manifest or an enabled unsigned package.
bool is_development_addon(const StoredAddon& stored);

// The active package of an installed add-on, verified against its cached package, its files and
// the catalog: "add-on {} is not installed", "installed package version {} does not match
// registry version {}", or the verification's error.
InstalledPackageRecord verify_active_package(RegistryCore& core, std::string_view addon_id,
                                             std::string_view registry_version);

// verify_active_package(), and an unsigned package only under developer mode ("unsigned
// add-ons require active Developer Mode").
InstalledPackageRecord require_verified_active_package(RegistryCore& core, std::string_view addon_id,
                                                       std::string_view registry_version);

// For a signed installed package: no current verified catalog governs it.
bool catalog_listing_expired(const RegistryCore& core, const AddonRegistryEntry& entry);

}  // namespace qm::addons
