#pragma once
// The PHP panel's view of a repository: its Composer project, PSR-4 map, Laravel application
// (from the Laravel index, or the regular-expression scanners when the index cannot be built),
// toolchain, trust and notes. Reads files and PATH only: no program is started, nothing written.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/php/records.hpp"

namespace qm::php {

// The whole state of the repository named by `repo_path` (as the front end sent it). Throws
// ide_resolve_repo_root's errors and the fallback scanners' Io errors.
PhpLaravelState php_laravel_state(std::string_view repo_path);

// The Laravel view of a repository root with its Composer project; `psr4_count` namespaces were
// found. Sets `truncated` when a list reached its cap.
LaravelProject scan_laravel_project(const std::filesystem::path& root, const ComposerProject& composer,
                                    std::size_t psr4_count, bool& truncated);

// The value of `key` in a .env file below `root` (read where the path gate judged it, never through
// a link leading out of `root`); nothing when the file cannot be read as UTF-8 or holds no such
// line.
std::optional<std::string> read_env_value(const std::filesystem::path& root, const std::filesystem::path& env_file,
                                          std::string_view key);

}  // namespace qm::php
