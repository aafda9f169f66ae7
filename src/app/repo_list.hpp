#pragma once
// The user's repositories as the settings name them, for the analytics pass at start-up.
#include <string>
#include <vector>

namespace qm::app {

// Reads the settings and discovers the repositories under their roots and extra paths; the
// paths in discovery order. Throws the AppError of reading the settings.
std::vector<std::string> list_configured_repos();

}  // namespace qm::app
