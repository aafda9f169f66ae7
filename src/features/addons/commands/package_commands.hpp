#pragma once
// The add-on commands of packages: checking and installing a package file, updating and rolling
// back an installed add-on, cleaning the package cache, and developer mode.
#include "core/call/wrapper.hpp"

namespace qm::commands_addons {

ipc::Answer addon_package_validate(ipc::Call& call);
ipc::Answer addon_package_install(ipc::Call& call);
ipc::Answer addon_package_update(ipc::Call& call);
ipc::Answer addon_package_rollback(ipc::Call& call);
ipc::Answer addon_trusted_catalog_rollback(ipc::Call& call);
ipc::Answer addon_package_cleanup_cache(ipc::Call& call);
ipc::Answer addon_package_enable_developer_mode(ipc::Call& call);
ipc::Answer addon_package_disable_developer_mode(ipc::Call& call);
ipc::Answer addon_package_policy(ipc::Call& call);

}  // namespace qm::commands_addons
