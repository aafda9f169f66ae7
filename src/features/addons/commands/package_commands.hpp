#pragma once
// The add-on commands of packages: checking and installing a package file, updating and rolling
// back an installed add-on, cleaning the package cache, and developer mode.
#include "core/call/wrapper.hpp"

namespace qm::addons::commands {

call::Answer addon_package_validate(call::Call& call);
call::Answer addon_package_install(call::Call& call);
call::Answer addon_package_update(call::Call& call);
call::Answer addon_package_rollback(call::Call& call);
call::Answer addon_trusted_catalog_rollback(call::Call& call);
call::Answer addon_package_cleanup_cache(call::Call& call);
call::Answer addon_package_enable_developer_mode(call::Call& call);
call::Answer addon_package_disable_developer_mode(call::Call& call);
call::Answer addon_package_policy(call::Call& call);

}  // namespace qm::addons::commands
