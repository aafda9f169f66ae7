#include "app/first_screen.hpp"

#include <algorithm>

#include "core/config/app_config.hpp"
#include "features/discovery/find_repos.hpp"
#include "features/indexer/indexer.hpp"

namespace qm::app {

std::optional<assets::FirstScreen> saved_first_screen() {
    const state::AppConfig config = state::read_config_file();
    if (!config.first_run_dismissed) return std::nullopt;
    if (config.roots.empty() && config.extra_paths.empty()) return std::nullopt;
    // The page is laid out at the web view's own size until the application applies another.
    if (config.themes && config.themes->font_scale != 100) return std::nullopt;
    assets::FirstScreen screen;
    screen.light_theme = config.theme == "light";
    const indexer::MetadataCache saved = indexer::indexer_metadata_snapshot();
    if (!saved.repos.empty()) {
        screen.repos.reserve(saved.repos.size());
        for (const auto& [_, repo] : saved.repos) screen.repos.push_back({repo.path, repo.name, std::nullopt});
        return screen;
    }
    // Nothing saved yet (a first start): the application lists what the search of the folders
    // finds, which it asks for with exactly these folders; the search takes a hundredth of a
    // second, long before the page asks for itself. Folders the search would refuse are left
    // to the application, which says why.
    const auto absolute = [](const std::string& p) { return p.starts_with('/'); };
    if (!std::ranges::all_of(config.roots, absolute) || !std::ranges::all_of(config.extra_paths, absolute))
        return std::nullopt;
    for (auto& repo : discovery::find_repos(config.roots, config.extra_paths, config.max_depth))
        screen.repos.push_back({std::move(repo.path), std::move(repo.name), std::move(repo.parent)});
    if (screen.repos.empty()) return std::nullopt;
    return screen;
}

}  // namespace qm::app
