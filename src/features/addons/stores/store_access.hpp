#pragma once
// What the workbench stores share: the gates asked for one of an add-on's commands with the
// registry lock held (the store and the vault are then used without it).
#include <string_view>

#include "features/addons/host/host.hpp"
#include "features/addons/registry/approvals.hpp"

namespace qm::addons {

// The runnable entry after `check(core, entry)` passed, both under the registry lock.
template <class Check>
AddonRegistryEntry gated(ExtensionHost& host, std::string_view addon_id, Check&& check) {
    return host.with_registry([&](RegistryCore& core) {
        AddonRegistryEntry entry = require_runnable_addon(core, addon_id);
        check(core, entry);
        return entry;
    });
}

}  // namespace qm::addons
