#pragma once
// Files the program writes into a repository (hook scripts, files it settles) stay inside it:
// no part of the way below the repository folder may be a symbolic link, so a link planted in a
// cloned tree cannot carry a write elsewhere. Every write passes the path gate
// (core/platform/confine.hpp) and is made through the folder it held: a work-tree file never
// lands in the Git folder, and the hooks the program manages go there through their own entry.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::confine {
struct Landing;
}

namespace qm::git {

// Every function here takes `rel` (relative, "/"-separated) below the repository folder, judged
// by the path gate's one walk and used through the folder it held, and refuses (AppError)
// alike: RepoNotFound when the repository is no folder; Invalid when `rel` is empty, absolute,
// holds "..", or a part of the way that exists is a symbolic link ("the path refusals").

// The file's text; none when nothing stands there. Throws AppError Io when it cannot be read or
// is not UTF-8, and the path refusals.
std::optional<std::string> read_inside_repo(const std::string& repo, std::string_view rel);

// Rewrites (or creates) the work-tree file with `content`, in place (created if missing,
// truncated, then written): the missing folders on the way are made (0755), an existing file
// keeps its permission bits and its hard links. A path in the Git folder or the common folder
// (by name, or a file that is also one of theirs through a hard link) is refused, as is anything
// but a regular file, without waiting. Throws AppError Io; Invalid "{} is inside the Git folder,
// so nothing is written there", "{} is not a regular file", and the path refusals.
void write_inside_repo(const std::string& repo, std::string_view rel, std::string_view content);

// The entry for the files the program keeps in Git's folder (the hooks it manages): replaces (or
// creates) the file `rel` below `base` (a repository folder, or the common Git folder itself)
// through a uniquely named sibling renamed over it, the missing folders made (0755), with `mode`
// or else the bits of the file it replaces. Throws AppError Io and the path refusals.
void write_in_git_folder(const std::string& base, std::string_view rel, std::string_view content,
                         std::optional<mode_t> mode = std::nullopt);

// A user's file as the path gate reached it: its folder held and its name, and its path for
// messages only.
struct UserFile {
    std::filesystem::path path;
    std::shared_ptr<confine::Landing> landing;
};

// The regular file `rel` below the repository folder when no part of the way to it, the file
// included, is a symbolic link and it is no file of the Git folder; nothing when one is, when it
// is no regular file (or missing), or when the way cannot be read.
std::optional<UserFile> regular_file_inside_repo(const std::string& repo, std::string_view rel);

// The file's whole text read through its held folder; none when it is no longer a regular file
// there or is not UTF-8.
std::optional<std::string> read_user_file(const UserFile& file);

// Replaces the user's file (found by regular_file_inside_repo) with what `write` puts into the
// descriptor it is given, through a uniquely named sibling in its held folder renamed over it,
// keeping its permission bits; as an editor saves, the rename is not waited for on the disk. A
// file this process may not write (read-only) is refused as writing it in place would be. Throws
// AppError Io (`write` throws it when a write fails); the file is unchanged after a failure and
// no sibling is left.
void replace_user_file(const UserFile& file, const std::function<void(int fd)>& write);

// Removes the file of Git's folder (write_in_git_folder's entry); nothing there is fine. Throws
// AppError Io and the path refusals.
void remove_in_git_folder(const std::string& base, std::string_view rel);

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
