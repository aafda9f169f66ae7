#pragma once
// Where a path of a working tree really leads, for the commands that write or stage files there:
// the path gate's walk (core/platform/confine.hpp) from the tree's top, so that a link cannot
// carry a write, or the bytes staged, outside the tree or into the Git folder. What it hands out
// is the held folder and the leaf: the writer and the stager use those, never the name again.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <git2.h>

#include "core/platform/confine.hpp"

namespace qm::git {

struct WorktreePathError {
    enum class Kind {
        NoWorktree,    // a bare repository
        Unresolvable,  // the tree or the path could not be resolved
        Outside,       // it leads outside the tree, to the tree itself, or into the Git folder
    };
    Kind kind;
    std::string text;
};

// Where `file` (relative to the working tree's top, "/" separated) lands in the working tree:
// links on the way (and one at the file) followed by the gate's walk and judged. An error when
// there is no working tree, or when the path leaves the tree, is the tree itself or leads into
// the Git folder or the common folder.
std::expected<confine::Landing, WorktreePathError> land_in_worktree(git_repository* repo, std::string_view file);

// land_in_worktree, and when a link stands at the file, the landing of the file it leads to
// (judged the same way), so that the held folder and the leaf are the real file's.
std::expected<confine::Landing, WorktreePathError> land_file_in_worktree(git_repository* repo, std::string_view file);

// Why `file` (relative to the working tree's top, "/" separated) must not be staged from the
// working tree, as Git refuses it: a folder on its way is a symbolic link (a link committed as
// "g -> .git" would otherwise put "g/config", the Git folder's own file, in the index), a part of
// it is ".git" in any letter case or "..", or it lies in the Git folder or the common folder. The
// folders are looked at without following any link; the file itself may be a link (it is staged
// as the link). None when it may be staged, or when there is no working tree.
std::optional<std::string> unstageable_reason(git_repository* repo, std::string_view file);

// The folder that holds `file` in the working tree, every folder from the top opened without
// following a link, and the file's name: what staging reads the bytes it stages through. The
// refusal's words (unstageable_reason's) otherwise. `parent_exists` is false when a folder on the
// way is missing (nothing to stage there).
std::expected<confine::Landing, std::string> land_to_stage(git_repository* repo, std::string_view file);

}  // namespace qm::git
