#pragma once
// The multi-forge accounts file and its start-up step.
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

// The configuration in "multiforge.toml" beside config.toml (the empty configuration when the
// file is missing or cannot be looked at), also kept in a process-wide cache. A file that does not read is left as it
// is for the user and the cache keeps what it had. Throws AppError: the configuration path's, Io
// when the file cannot be read, Other "multiforge.toml parse: {}" when it does not read as the
// configuration.
MultiForgeConfig multiforge_config_load();

// The cached configuration of the last successful load; the empty one before one.
MultiForgeConfig multiforge_config_cached();

// Replaces the cached configuration (after a successful save).
void multiforge_config_remember(const MultiForgeConfig& config);

// Start-up step: loads the file, discarding any failure; never fails.
void init_multiforge() noexcept;

}  // namespace qm::forge
