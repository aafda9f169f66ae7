#pragma once
// What decides what an add-on may do before it ever runs: importing a development manifest
// (disabled, every capability denied, only under developer mode), the user's capability
// approvals (every change revokes the add-on's scoped handles; an enabled add-on that loses a
// required capability is blocked), and the check every host service runs before acting for an
// add-on, which verifies an installed package again on every call.
#include <span>
#include <string_view>

#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

// Registers the development manifest (JSON, at most 1 MiB) at the path; its new entry.
AddonRegistryEntry import_addon_manifest(RegistryCore& core, std::string_view manifest_path);

// Replaces the approvals with the requested capabilities the manifest declares (in manifest
// order); each must be declared and not repeated.
AddonRegistryEntry set_approved_capabilities(RegistryCore& core, std::string_view addon_id,
                                             std::span<const CapabilityId> requested);

// A copy of the entry of an add-on that may run now; an installed package that no longer
// verifies is marked failed (or paused, when its catalog listing has expired) and its error
// thrown; any other add-on not enabled gives "add-on is not enabled".
AddonRegistryEntry require_runnable_addon(RegistryCore& core, std::string_view addon_id);

}  // namespace qm::addons
