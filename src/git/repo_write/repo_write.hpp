#pragma once
// Files the program writes into a repository (hook scripts, files it settles) stay inside it:
// no part of the way below the repository folder may be a symbolic link, so a link planted in a
// cloned tree cannot carry a write elsewhere. A file is replaced in one step through a uniquely
// named sibling, so a failed write never leaves it cut short.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::git {

// `rel` (relative, "/"-separated) below the repository folder. Throws AppError: RepoNotFound when
// the repository is no folder; Invalid when `rel` is empty, absolute, holds "..", or a part of
// the way that exists is a symbolic link.
std::filesystem::path inside_repo_path(const std::string& repo, std::string_view rel);

// The file's text; none when nothing stands there. Throws AppError Io when it cannot be read or
// is not UTF-8, and inside_repo_path's refusals.
std::optional<std::string> read_inside_repo(const std::string& repo, std::string_view rel);

// Replaces (or creates) the file with `content`: the missing folders on the way are made (0755),
// an existing file keeps its permission bits unless `mode` is given. Throws AppError Io and
// inside_repo_path's refusals.
void write_inside_repo(const std::string& repo, std::string_view rel, std::string_view content,
                       std::optional<mode_t> mode = std::nullopt);

// The regular file `rel` below the repository folder when no part of the way to it, the file
// included, is a symbolic link; nothing when one is, when it is no regular file (or missing), or
// when the way cannot be read.
std::optional<std::filesystem::path> regular_file_inside_repo(const std::string& repo, std::string_view rel);

// Replaces the user's file `file` (found by regular_file_inside_repo) with what `write` puts into
// the descriptor it is given, through a uniquely named sibling renamed over it, keeping its
// permission bits; as an editor saves, the rename is not waited for on the disk. A file this
// process may not write (read-only) is refused as writing it in place would be. Throws AppError
// Io (`write` throws it when a write fails); the file is unchanged after a failure.
void replace_user_file(const std::filesystem::path& file, const std::function<void(int fd)>& write);

// Removes the file; nothing there is fine. Throws AppError Io and inside_repo_path's refusals.
void remove_inside_repo(const std::string& repo, std::string_view rel);

// Refuses a hook name that is not bare: AppError Invalid "hook name must be bare (e.g. pre-commit)"
// for a name holding "/", "\" or "..".
void refuse_unbare_hook_name(std::string_view name);

// Where Git looks for the hook `name` (a bare file name, checked by the caller) of the repository
// at `repo`: a folder and the hook's path below it, for the functions above, which follow no link
// below the folder. A linked work tree or a submodule, whose ".git" is a file naming its own Git
// folder, runs the hooks of its common Git folder ("hooks/{name}" there); any other folder keeps
// them in ".git/hooks/{name}" below itself (made by the first write when there is no ".git" yet).
// Throws AppError RepoNotFound / Git when a ".git" file names no repository that can be opened.
struct HookPlace {
    std::string base;
    std::string rel;

    std::filesystem::path path() const { return std::filesystem::path(base) / rel; }
};
HookPlace hook_place(const std::string& repo, std::string_view name);

}  // namespace qm::git
