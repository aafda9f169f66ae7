#pragma once
// Where a path of a working tree really leads once symbolic links are followed, for the commands
// that write files there: a link must not carry a write outside the tree or into the Git folder.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <git2.h>

namespace qm::git {

// ".git" in any letter case (the case-insensitive file systems Git guards against).
bool is_git_folder_name(std::string_view name);

struct WorktreePathError {
    enum class Kind {
        NoWorktree,    // a bare repository
        Unresolvable,  // the tree or the path could not be resolved
        Outside,       // it leads outside the tree, to the tree itself, or into the Git folder
    };
    Kind kind;
    std::string text;
};

// The real path `file` stands for in the working tree: symbolic links on the way resolved, parts
// that do not exist yet kept as written (`file` is read from the tree's top; an absolute path is
// taken as it is). An error when there is no working tree, or when the path leaves the tree or
// leads into the Git folder.
std::expected<std::filesystem::path, WorktreePathError> real_worktree_target(git_repository* repo,
                                                                             const std::string& file);

// Why `file` (relative to the working tree's top, "/" separated) must not be staged from the
// working tree, as Git refuses it: a folder on its way is a symbolic link (a link committed as
// "g -> .git" would otherwise put "g/config", the Git folder's own file, in the index), a part of
// it is ".git" in any letter case or "..", or it lies in the Git folder or the common folder. The folders are looked at without following any link; the file itself may be a link
// (it is staged as the link). None when it may be staged, or when there is no working tree.
std::optional<std::string> unstageable_reason(git_repository* repo, std::string_view file);

}  // namespace qm::git
