#pragma once
// The tests the IDE workspace applies to file names: their last component and extension, which
// sources Node's syntax check can read, and which files runnable tasks are derived from. Pure:
// they read no file.
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::ide {

// The last component of a "/"-separated path, "" and "." components skipped; nothing when no
// component remains or the last one is "..".
std::optional<std::string_view> file_name_of(std::string_view path);

// The text after the last "." of a file name; nothing for a name without one or whose only "."
// leads it.
std::optional<std::string_view> extension_of(std::string_view name);

// True for a file with the language id exactly "javascript" whose extension, lower-cased in
// ASCII, is "js", "mjs" or "cjs".
bool is_node_checkable_file(std::string_view rel_path, std::string_view language_id);

// `path` itself when its file name (the whole path when it has none) is one of the project files
// tasks come from (package.json, Cargo.toml, ..., go.mod, a Makefile) or ends in ".sln" or ".csproj";
// nothing otherwise.
std::optional<std::filesystem::path> keep_task_project_file(std::filesystem::path path);

}  // namespace qm::ide
