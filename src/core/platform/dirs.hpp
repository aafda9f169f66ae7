#pragma once
// The user's folders by the XDG Base Directory rule.
#include <filesystem>
#include <optional>

namespace qm::dirs {

// HOME when set and non-empty, else the home folder of the user's account entry.
std::optional<std::filesystem::path> home_dir();
// XDG_CONFIG_HOME when absolute, else ".config" in the home folder.
std::optional<std::filesystem::path> config_dir();
// XDG_DATA_HOME when absolute, else ".local/share" in the home folder.
std::optional<std::filesystem::path> data_dir();
// XDG_CACHE_HOME when absolute, else ".cache" in the home folder.
std::optional<std::filesystem::path> cache_dir();

}  // namespace qm::dirs
