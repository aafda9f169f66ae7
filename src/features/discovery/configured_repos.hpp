#pragma once
// The user's repositories as the settings name them, for the background tasks, the tray and the
// features that work across every repository.
#include <string>
#include <vector>

#include "features/discovery/find_repos.hpp"

namespace qm::discovery {

// Reads the settings and discovers the repositories under their roots and extra paths, in
// discovery order. Throws the AppError of reading the settings.
std::vector<DiscoveredRepo> discover_configured_repos();

// The same repositories' paths, in discovery order.
std::vector<std::string> list_configured_repos();

}  // namespace qm::discovery
