/*
 * Reads the settings anew on each call and keeps nothing, so changed roots or depth count from the
 * next call.
 */
#include "app/repo_list.hpp"

#include "features/discovery/find_repos.hpp"
#include "core/config/app_config.hpp"

namespace qm::app {

std::vector<discovery::DiscoveredRepo> discover_configured_repos() {
    state::AppConfig config = state::read_config_file();
    return discovery::find_repos(config.roots, config.extra_paths, config.max_depth);
}

std::vector<std::string> list_configured_repos() {
    std::vector<std::string> paths;
    // The list is a temporary, so its paths can be moved out.
    for (auto& repo : discover_configured_repos()) paths.push_back(std::move(repo.path));
    return paths;
}

}  // namespace qm::app
