#include "app/first_screen.hpp"

#include <algorithm>

#include "core/config/app_config.hpp"
#include "features/discovery/find_repos.hpp"
#include "features/indexer/indexer.hpp"

namespace qm::app {

assets::FirstScreenRead read_first_screen() {
    const state::AppConfig config = state::read_config_file();
    if (!config.first_run_dismissed) return {};
    if (config.roots.empty() && config.extra_paths.empty()) return {};
    // The page is laid out at the web view's own size until the application applies another.
    if (config.themes && config.themes->font_scale != 100) return {};
    const bool light_theme = config.theme == "light";
    const indexer::MetadataCache saved = indexer::indexer_metadata_snapshot();
    if (!saved.repos.empty()) {
        assets::FirstScreen screen;
        screen.light_theme = light_theme;
        screen.repos.reserve(saved.repos.size());
        for (const auto& [_, repo] : saved.repos) screen.repos.push_back({repo.path, repo.name, std::nullopt});
        return {.saved = std::move(screen), .search = {}};
    }
    // Nothing saved yet (a first start): the application lists what the search of the folders
    // finds, which it asks for with exactly these folders. Folders the search would refuse are
    // left to the application, which says why.
    const auto absolute = [](const std::string& p) { return p.starts_with('/'); };
    if (!std::ranges::all_of(config.roots, absolute) || !std::ranges::all_of(config.extra_paths, absolute)) return {};
    return {.saved = std::nullopt,
            .search = [roots = config.roots, extra = config.extra_paths, depth = config.max_depth,
                       light_theme]() -> std::optional<assets::FirstScreen> {
                assets::FirstScreen screen;
                screen.light_theme = light_theme;
                for (auto& repo : discovery::find_repos(roots, extra, depth))
                    screen.repos.push_back({std::move(repo.path), std::move(repo.name), std::move(repo.parent)});
                if (screen.repos.empty()) return std::nullopt;
                return screen;
            }};
}

}  // namespace qm::app
