#include "app/first_screen.hpp"

#include "core/config/app_config.hpp"
#include "features/indexer/indexer.hpp"

namespace qm::app {

std::optional<assets::FirstScreen> saved_first_screen() {
    const state::AppConfig config = state::read_config_file();
    if (!config.first_run_dismissed) return std::nullopt;
    if (config.roots.empty() && config.extra_paths.empty()) return std::nullopt;
    // The page is laid out at the web view's own size until the application applies another.
    if (config.themes && config.themes->font_scale != 100) return std::nullopt;
    const indexer::MetadataCache saved = indexer::indexer_metadata_snapshot();
    if (saved.repos.empty()) return std::nullopt;
    assets::FirstScreen screen;
    screen.light_theme = config.theme == "light";
    screen.repos.reserve(saved.repos.size());
    for (const auto& [_, repo] : saved.repos) screen.repos.push_back({repo.path, repo.name});
    return screen;
}

}  // namespace qm::app
