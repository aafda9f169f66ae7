/*
 * Feeds the roots, extra paths and depth limit from the settings into the repository walk; nothing
 * is kept here, so each call walks again.
 */
#include "features/discovery/configured_repos.hpp"

#include "core/config/app_config.hpp"

namespace qm::discovery {

std::vector<DiscoveredRepo> discover_configured_repos() {
    const state::AppConfig config = state::read_config_file();
    return find_repos(config.roots, config.extra_paths, config.max_depth);
}

std::vector<std::string> list_configured_repos() {
    std::vector<std::string> paths;
    for (auto& repo : discover_configured_repos()) paths.push_back(std::move(repo.path));
    return paths;
}

}  // namespace qm::discovery
