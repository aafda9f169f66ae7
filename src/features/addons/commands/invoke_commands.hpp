#pragma once
// Running one command of an installed add-on from the window, and opening a file one of its
// results points at.
#include "core/call/wrapper.hpp"

namespace qm::addons::commands {

call::Answer addon_registry_invoke_command(call::Call& call);
call::Answer addon_registry_resolve_navigation(call::Call& call);

}  // namespace qm::addons::commands
