#pragma once
// Two tests the IDE workspace applies to every file of a list: which sources Node's syntax check
// can read, and which files runnable tasks are derived from. Pure: they read no file.
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::ide {

// True for a file with the language id exactly "javascript" whose extension, lower-cased in
// ASCII, is "js", "mjs" or "cjs".
bool is_node_checkable_file(std::string_view rel_path, std::string_view language_id);

// `path` itself when its file name (the whole path when it has none) is one of the project files
// tasks come from (package.json, Cargo.toml, ..., go.mod) or ends in ".sln" or ".csproj";
// nothing otherwise.
std::optional<std::filesystem::path> keep_task_project_file(std::filesystem::path path);

}  // namespace qm::ide
