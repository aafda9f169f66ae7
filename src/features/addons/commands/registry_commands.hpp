#pragma once
// The add-on commands of the registry: the listing, the audit log, development manifests,
// approvals, turning an add-on on or off, recovering, quarantining and removing it.
#include "core/call/wrapper.hpp"

namespace qm::commands_addons {

ipc::Answer addon_registry_list(ipc::Call& call);
ipc::Answer addon_registry_audit(ipc::Call& call);
ipc::Answer addon_registry_import_manifest(ipc::Call& call);
ipc::Answer addon_registry_set_permissions(ipc::Call& call);
ipc::Answer addon_registry_set_enabled(ipc::Call& call);
ipc::Answer addon_registry_recover(ipc::Call& call);
ipc::Answer addon_registry_remove(ipc::Call& call);
ipc::Answer addon_package_uninstall(ipc::Call& call);
ipc::Answer addon_package_quarantine(ipc::Call& call);
ipc::Answer addon_trusted_catalog_quarantine(ipc::Call& call);

}  // namespace qm::commands_addons
