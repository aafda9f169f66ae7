#pragma once
// The checks every editor Git command starts with (the repository folder must be a Git working
// tree, the file a clean path inside it), the normalisation of the diff target, and the file's
// Git status as the editor shows it.
#include <filesystem>
#include <optional>
#include <string>

#include "features/repo/editor/editor_records.hpp"

namespace qm::repo {

// The repository folder, made absolute with every symbolic link resolved.
// Throws AppError: Io when it cannot be resolved (it does not exist), Invalid "{} is not a
// directory" or "{} is not a git repo" (no ".git" entry, file or folder, inside), the slot
// holding `repo_path` as given.
std::filesystem::path ensure_git_worktree(const std::string& repo_path);

// The file's path relative to `repo` (a canonical folder): trimmed, backslashes made slashes,
// "." parts and repeated slashes dropped, joined by "/". A path that exists must resolve, links
// followed, to a regular file inside the repository; one that does not exist (deleted, or not
// yet created) is accepted as it is.
// Throws AppError Invalid: "rel_path is required" (blank, or only "." parts), "absolute rel_path
// is not allowed", "invalid rel_path: {}" (a ".." part; the text as sent), "invalid file path:
// {}" (outside the repository or not a file; the normalised path); Io when an existing path
// cannot be resolved.
std::string validate_rel_path(const std::filesystem::path& repo, const std::string& rel_path);

// The target a diff compares with. No target, "head" and unknown kinds give {"head", "HEAD",
// "HEAD"}; "index" gives {"index", "Index", none}; "worktree" {"worktree", "Worktree", none};
// "branch", "commit" and "tag" keep the trimmed name, and the trimmed revspec or else the name
// as revspec. The kind is compared trimmed and ASCII lower-cased; blank texts count as none.
IdeGitDiffTarget normalize_diff_target(const std::optional<IdeGitDiffTarget>& target);

// The file's status from one libgit2 status walk limited to the file (untracked files included,
// also inside untracked folders; renames detected): `status` "clean", "added" (also untracked), "deleted", "renamed",
// "conflicted" or "modified"; `index_status` and `worktree_status` by the first bit that
// applies; `raw` the status bits' names, e.g. "Status(INDEX_MODIFIED | WT_MODIFIED)", or
// "Status(0x0)".
// Throws AppError Git when the repository cannot be opened or the walk fails.
IdeGitFileStatus editor_file_status(const std::filesystem::path& repo, const std::string& rel_path);
// The same record for status bits the caller has (git::written_path_status_flags, say).
IdeGitFileStatus editor_file_status(const std::filesystem::path& repo, const std::string& rel_path, unsigned bits);

// The path as text, invalid UTF-8 replaced by U+FFFD.
std::string repo_path_text(const std::filesystem::path& path);

}  // namespace qm::repo
