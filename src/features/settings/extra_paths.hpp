#pragma once
// The folders config.toml lists beside its roots (`extra_paths`): added and removed under the
// file's lock from its read to its write, by the window's settings and the bridge alike.
#include <string>
#include <string_view>

#include "core/config/app_config.hpp"

namespace qm::settings {

// Two paths are equal when their bytes are, or when their components are: repeated and trailing
// separators and inner "." components do not count; ".." and links are not resolved.
bool same_path(std::string_view a, std::string_view b);

// Appends the existing path `extra` unless an equal path is there, and answers the settings as
// they now stand. Throws AppError Invalid "path does not exist: {}" when `extra` cannot be
// examined, and the configuration's errors.
state::AppConfig add_extra_path(const std::string& extra);

// Removes every path equal to `extra` and writes the settings; answers them.
state::AppConfig remove_extra_path(const std::string& extra);

}  // namespace qm::settings
