#pragma once
// The add-on commands of the maker's signed extension catalog: the listing (refreshed from the
// account's private catalog or the public one, falling back to the cached one with the failure's
// text) and installing or updating an add-on from it with a package downloaded through the
// connected account.
#include "core/call/wrapper.hpp"

namespace qm::addons::commands {

// `refresh` (optional boolean): the catalog view, with `accountPending` and any `refreshError`.
call::Answer addon_trusted_catalog_list(call::Call& call);
// `addonId`, `version`: the registry entry of the installed or updated add-on.
call::Answer addon_trusted_catalog_install(call::Call& call);
call::Answer addon_trusted_catalog_update(call::Call& call);

}  // namespace qm::addons::commands
