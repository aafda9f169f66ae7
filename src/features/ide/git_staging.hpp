#pragma once
// Staging, unstaging and discarding one file from the editor, each answered with the file's Git
// status right after, read with one `git status` limited to that file (its path taken literally).
#include <filesystem>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/ide/git_file_status.hpp"

namespace qm::ide {

struct IdeGitFileActionResult {
    std::string repo_path;
    std::string rel_path;
    std::string action;  // "stage", "unstage" or "discard"
    IdeGitFileStatus status;
};

constexpr auto record_fields(const IdeGitFileActionResult*) {
    using namespace records;
    using R = IdeGitFileActionResult;
    return record<R>("IdeGitFileActionResult", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("action", &R::action), req("status", &R::status));
}

// The name of a short-status column letter: "clean" for a space, "modified", "added", "deleted",
// "renamed", "copied", "unmerged", "untracked", "ignored", else "unknown".
std::string porcelain_status_name(char letter);

// The status of a porcelain line (without its line end; empty for a clean file).
IdeGitFileStatus classify_porcelain_line(std::string repo_path, std::string rel_path, std::string line);

// The file's status after `action`: `git --literal-pathspecs status --porcelain=v1
// --untracked-files=all --ignored=matching -- <rel_path>` in the root, with the `git` found
// outside the repository. Throws AppError Io when it cannot be started, Other "git status failed:
// {}" with its standard error when it fails.
IdeGitFileActionResult ide_git_file_status(const std::filesystem::path& root, const std::string& rel_path,
                                           std::string_view action);

enum class GitFileAction { Stage, Unstage, Discard };

// The whole body of the three commands for a canonical root: the path checked (reserved names,
// confinement, an existing folder refused with Invalid "path '{}' is a directory"), the Git
// engine's operation on the one path, then the status.
IdeGitFileActionResult ide_git_file_action(const std::filesystem::path& root, std::string_view rel_path,
                                           GitFileAction action);

}  // namespace qm::ide
