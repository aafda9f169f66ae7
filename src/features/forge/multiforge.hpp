#pragma once
// The multi-forge accounts file and its start-up step.
#include <nlohmann/json.hpp>

namespace qm::multiforge {

// The document of "multiforge.toml" beside config.toml as JSON (an empty object when the file is
// missing), also kept in a process-wide cache. Throws AppError: the configuration path's, Io when
// the file cannot be read, Other "multiforge.toml parse: {}" when it is not TOML.
nlohmann::json multiforge_config_load();

// The cached document of the last successful load; an empty object before one.
nlohmann::json multiforge_config_cached();

// Start-up step: loads the file, discarding any failure; never fails.
void init_multiforge() noexcept;

}  // namespace qm::multiforge
