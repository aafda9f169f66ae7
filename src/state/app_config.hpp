#pragma once
// The settings in config.toml that repository discovery and the background tasks read.
#include <cstdint>
#include <string>
#include <vector>

namespace qm::state {

struct AppConfig {
    std::vector<std::string> roots;
    std::vector<std::string> extra_paths;
    std::uint32_t max_depth = 6;
    std::uint32_t auto_fetch_interval_secs = 0;
};

// Reads config.toml; the defaults when the file or a key is missing. Throws AppError: Other
// when the configuration folder cannot be resolved, Io when the file cannot be read, TomlDe
// when it is not TOML or a key has the wrong type.
AppConfig read_config_file();

}  // namespace qm::state
