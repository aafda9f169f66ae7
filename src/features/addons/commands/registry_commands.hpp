#pragma once
// The add-on commands of the registry: the listing, the audit log, development manifests,
// approvals, turning an add-on on or off, recovering, quarantining and removing it.
#include "core/call/wrapper.hpp"

namespace qm::addons::commands {

call::Answer addon_registry_list(call::Call& call);
call::Answer addon_registry_audit(call::Call& call);
call::Answer addon_registry_import_manifest(call::Call& call);
call::Answer addon_registry_set_permissions(call::Call& call);
call::Answer addon_registry_set_enabled(call::Call& call);
call::Answer addon_registry_recover(call::Call& call);
call::Answer addon_registry_remove(call::Call& call);
call::Answer addon_package_uninstall(call::Call& call);
call::Answer addon_package_quarantine(call::Call& call);
call::Answer addon_trusted_catalog_quarantine(call::Call& call);

}  // namespace qm::addons::commands
