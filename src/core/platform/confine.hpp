#pragma once
// The one way a path named from outside (a front-end argument, a bridge request) is kept inside
// a folder: its text normalised to plain components, then the deepest part of it that exists
// resolved with every symbolic link and compared with the folder's real path part by part. A
// link inside the folder that leads out makes every path through it leave; a path that does not
// exist yet is judged by its deepest existing ancestor. Callers word the refusals themselves.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::confine {

enum class RelRefusal {
    Empty,    // nothing but blanks, "." or "/" separators
    Escapes,  // begins at "/" or holds a ".." part (wherever it stands, also in a/../b)
};

struct NormalizeRules {
    // Blanks (Unicode white space) at both ends are not part of the path.
    bool trim = true;
    // An empty path (or "."), the folder itself, is accepted as "".
    bool allow_empty = false;
};

// The relative text as plain components joined by "/": every "\" read as "/", repeated "/" and
// "." parts dropped. No file system access.
std::expected<std::string, RelRefusal> normalize_relative(std::string_view rel, NormalizeRules rules = {});

// True when `inner` is `outer` or lies below it, compared part by part, so "/repo-x" is not
// inside "/repo". Both are taken as written (no resolution).
bool is_within(const std::filesystem::path& outer, const std::filesystem::path& inner);

struct Placement {
    std::filesystem::path root;    // the folder's real path
    std::filesystem::path joined;  // root joined with the normalised path, links not resolved
    // The real path of `joined` when it exists (links followed), else of its deepest existing
    // ancestor (the root when none below it exists).
    std::filesystem::path resolved;
    bool exists = false;   // `joined` itself could be reached (its metadata read through links)
    int missing_code = 0;  // why not (the errno of that read) when it could not
    bool inside = false;   // `resolved` is the root or lies below it
};

// Places a normalised relative path (normalize_relative's result) under `root`, which is resolved
// again first. The errno when the root, or the deepest existing part of the path, cannot be
// resolved.
std::expected<Placement, int> place_under_root(const std::filesystem::path& root, std::string_view normalised);

// The real path (every link, "." and ".." resolved) of an existing path; the errno otherwise.
std::expected<std::filesystem::path, int> real_path(const std::filesystem::path& path);

}  // namespace qm::confine
