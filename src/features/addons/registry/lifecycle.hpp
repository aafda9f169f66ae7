#pragma once
// Taking installed add-ons out of service, putting them back and removing them: switching back
// to the retained rollback version (approvals withdrawn, left disabled), quarantine (the active
// package moved out of the installed tree), a crashed invocation's record, removal (the built-in
// add-on excepted), recovery of a blocked or failed add-on, and the clean-up of the package
// store's scratch folders. Package-store changes come first and are undone when the registry
// record cannot be stored; once it is stored, a failing audit append is reported but undoes
// nothing.
#include <string>
#include <string_view>

#include "features/addons/host_result_records.hpp"
#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

AddonRegistryEntry rollback_addon_package(RegistryCore& core, std::string_view addon_id);
AddonRegistryEntry quarantine_addon(RegistryCore& core, std::string_view addon_id);

// After a failed invocation: the add-on marked failed, or with `quarantine` quarantined (its
// active package moved to quarantine when it has one; a move that fails is only logged).
void record_addon_crash(RegistryCore& core, std::string_view addon_id, std::string code, std::string message,
                        bool quarantine);

// The removed add-on's id.
std::string remove_addon(RegistryCore& core, std::string_view addon_id);

AddonRegistryEntry recover_addon(RegistryCore& core, std::string_view addon_id);

PackageCacheCleanupResult clean_package_cache(RegistryCore& core);

// Moves the add-on's active version to quarantine/<addonId>/<version>-<uuid> and empties the
// active slot; the record that was active.
InstalledPackageRecord move_active_package_to_quarantine(RegistryCore& core, std::string_view addon_id);

}  // namespace qm::addons
