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

#include "core/platform/files.hpp"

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

// True when a component of the "/"-joined text is ".git" in any letter case: Git's folder of
// this repository or of one nested in it (a case-insensitive file system takes ".GIT" for it).
bool names_git_folder(std::string_view normalised);

// What stands at a target, its own entry (a link is not followed).
enum class TargetKind { Missing, File, Directory, Link, Other };

// Where a target under a root lands. Every folder on the way is opened by this walk one name at a
// time without letting the system follow a link: a link met is read and its text walked the same
// way, so each folder the path really passes through is seen and judged, also those a link leads
// to. A link at the target itself is judged by where it leads too (its kind stays Link).
struct Landing {
    std::filesystem::path root;  // the root's real path
    // The folder holding the target's name, opened (O_PATH) as the walk reached it: writes made
    // relative to it land where the walk judged. Not valid when that folder does not exist yet.
    files::UniqueFd parent;
    // The real path of that folder; when folders on the way are missing, the deepest existing one
    // joined with the missing names.
    std::filesystem::path parent_path;
    bool parent_exists = false;
    std::string leaf;  // the target's own name ("" for the root itself)
    TargetKind kind = TargetKind::Missing;
    // Where the target lands, relative to the root and "/"-joined: the real folder path, the
    // name, and for a link at the target the place it leads to. "" is the root.
    std::string resolved;
    bool escapes = false;  // a link on the way, or at the target, leads out of the root
    // The target is, or lies in, Git's folder or its common folder (a linked work tree's shared
    // one), reached by name or through a link; any folder named ".git" counts, as does a root
    // that itself lies in one.
    bool git_folder = false;
};

// Walks a normalised relative path (normalize_relative's result; "" is the root) under `root`.
// Folders that are missing, or that a file stands in place of, end the walk: the rest is judged
// by its names. The errno when the root cannot be opened, a link chain is too long (ELOOP) or a
// folder cannot be opened for another reason than its absence or its permissions.
std::expected<Landing, int> land_beneath(const std::filesystem::path& root, std::string_view normalised);

}  // namespace qm::confine
