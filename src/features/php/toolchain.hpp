#pragma once
// What the three PHP commands share: the trust decision, where the PHP tools are looked for
// (the Composer root's vendor/bin, then the absolute PATH folders outside the repository), and
// the PhpToolchain record the state answers. Building the toolchain starts no program.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/php/records.hpp"

namespace qm::php {

// One of the six Composer-installed tools.
struct PhpToolSpec {
    std::string id;  // as the toolchain and the run command name it
    std::string label;
    std::string kind;
    std::string executable;            // its name in vendor/bin and on PATH
    std::vector<std::string> configs;  // configuration files, relative to the Composer root, in order
    std::string package;               // the Composer package that provides it
    // What every run adds after the script: the analysers' JSON output, the formatters' check
    // mode (so a run never rewrites a file).
    std::vector<std::string> run_args;
};

// The tool of that identifier (exactly as written), or nothing.
const PhpToolSpec* find_php_tool(std::string_view id);

// Whether the user trusts the repository (a canonical root) to run its tools: the workspace's
// own decision in the user's store. Anything else, a trust file that cannot be read included,
// is not trusted; nothing the repository holds is read.
bool php_project_trusted(const std::filesystem::path& root);

// Throws AppError Invalid "IDE project trust is required for {}" with `action` unless trusted.
void require_php_trust(const std::filesystem::path& root, std::string_view action);

// The program `name` as a run would start it: the first in an absolute PATH folder that lies
// outside the repository, as text; nothing when there is none.
std::optional<std::string> find_on_path(const std::string& name, const std::filesystem::path& root);

// `name`, `name`.bat or `name`.cmd in the Composer root's vendor/bin is a regular file.
bool vendor_bin_has_tool(const std::filesystem::path& composer_root, const std::string& name);

// The display path of the first candidate (relative to the Composer root) that exists.
std::optional<std::string> first_existing_rel_path(const std::filesystem::path& root,
                                                   const std::filesystem::path& composer_root,
                                                   const std::vector<std::string>& candidates);

// rel_display_path, with "." for the root itself.
std::string rel_display_path_or_dot(const std::filesystem::path& root, const std::filesystem::path& path);

// The command line of a Composer-installed tool: "php" with its vendor/bin script, or with the
// script found on PATH when the project has none of its own.
std::vector<std::string> php_tool_command(const std::filesystem::path& root,
                                          const std::filesystem::path& composer_root, const std::string& executable);

// The toolchain of a repository root, its Composer project and the Laravel view's artisan file.
PhpToolchain build_php_toolchain(const std::filesystem::path& root, const ComposerProject& project,
                                 const std::optional<std::string>& artisan_rel_path);

}  // namespace qm::php
