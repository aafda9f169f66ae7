#pragma once
// Repository discovery: the repositories under the folders the user named.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::discovery::commands {

// `roots`, `extras`, `maxDepth`: the repositories found (DiscoveredRepo array).
call::Answer discover_repos(call::Call& call);

}  // namespace qm::discovery::commands
