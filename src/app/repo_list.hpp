#pragma once
// The user's repositories as the settings name them, for the background tasks and the tray.
#include <string>
#include <vector>

#include "features/discovery/find_repos.hpp"

namespace qm::app {

// Reads the settings and discovers the repositories under their roots and extra paths, in
// discovery order. Throws the AppError of reading the settings.
std::vector<discovery::DiscoveredRepo> discover_configured_repos();

// Reads the settings and discovers the repositories under their roots and extra paths; the
// paths in discovery order. Throws the AppError of reading the settings.
std::vector<std::string> list_configured_repos();

}  // namespace qm::app
