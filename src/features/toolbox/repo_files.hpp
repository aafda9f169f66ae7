#pragma once
// What the toolbox's repository tools share when they read a repository as a plain folder: the
// walk of its files (links never followed, unreadable entries passed over, the ".git/" rules with
// whole folders left out rather than walked through), whole-file reads as UTF-8 text, existence
// tests, and the line and preview rules of their answers.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/walk.hpp"

namespace qm::toolbox {

// A file of a repository walk.
struct RepoFile {
    std::string_view rel;      // its path below the repository folder, as bytes
    const walk::Entry& entry;  // for reading it (walk::open_for_reading) during the visit
};

struct RepoWalk {
    int max_depth = -1;        // the deepest file (the repository folder is depth 0); negative: none
    std::size_t max_files = 0;  // regular files reached before the walk ends; 0: no budget
    // The relative paths a tool never looks at: a file whose path it names is skipped (after
    // using up its unit of the budget), and a folder whose path followed by "/" it names is left
    // out with all it holds, its files not counted.
    std::function<bool(std::string_view rel)> skips;
};

// Walks the regular files below `repo` depth first, each folder's entries in listing order,
// and hands each one the rule keeps to `on_file` (false ends the walk).
void walk_repo_files(const std::string& repo, const RepoWalk& walk, const std::function<bool(const RepoFile&)>& on_file);

// The ".git/" rules: the path holds ".git/" or ".git\" anywhere; ... holds ".git/" anywhere or
// begins with ".git\"; ... holds ".git/".
bool holds_git_folder_any(std::string_view rel);
bool holds_git_folder_or_starts_windows(std::string_view rel);
bool holds_git_folder(std::string_view rel);

// The whole file when it can be read and is UTF-8; nothing otherwise.
std::optional<std::string> read_utf8_entry(const walk::Entry& entry);
// The file at `rel` below `repo` when it can be read and is UTF-8, read where the path gate's walk
// from the repository judged it (confine::read_judged_beneath): a link is followed only while it
// stays in the repository; nothing otherwise.
std::optional<std::string> read_utf8_beneath(const std::filesystem::path& repo, std::string_view rel);

// The path's metadata can be read, links followed (any kind of entry).
bool path_exists(const std::filesystem::path& path);

// Calls `on_line` with each line of `text`, split at "\n" with one "\r" before it dropped; a last
// line without a line end counts, an empty text has none. `on_line` answers false to stop.
void for_each_line(std::string_view text, const std::function<bool(std::string_view line)>& on_line);
// The first `count` lines (as for_each_line) joined with "\n".
std::string first_lines(std::string_view text, std::size_t count);

// The line trimmed of white space and cut to its first `chars` characters.
std::string preview_of(std::string_view line, std::size_t chars);

// The path as text, invalid UTF-8 replaced.
std::string lossy_path(const std::filesystem::path& path);

}  // namespace qm::toolbox
