#pragma once
// How the maintenance and repository settings reach a repository: only a folder with ".git"
// directly in it counts (nothing is looked for above it, so a subfolder never acts on the
// repository that holds it), Git runs through the engine's one runner, and single keys of the
// repository's own configuration are read, written and removed with `git config --local`.
#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"

namespace qm::advanced {

// Throws AppError RepoNotFound "repo not found at {repo}" unless ".git" (a folder, or the file of
// a linked work tree or submodule) stands directly in `repo`.
void require_git_folder(const std::string& repo);

// git::run_git in `repo`, a Git that cannot be started failing with AppError Other
// "git spawn failed: {}" (the system's reason). Blocks until Git has ended.
git::GitOutput run_repo_git(const std::string& repo, const std::vector<std::string>& args);

// The value of `key` in the repository's own configuration, white space trimmed: nothing when it
// is not set, is blank, or Git fails. Never throws.
std::optional<std::string> git_config_local_get(const std::string& repo, const std::string& key);

// The value of `key` as Git itself takes it for the repository (its work-tree configuration,
// which `git sparse-checkout` writes to, over its own, over the user's), trimmed as above.
std::optional<std::string> git_config_effective_get(const std::string& repo, const std::string& key);

// Sets `key` to `value` in the repository's own configuration. Throws AppError Other
// "git config write failed: {}" with Git's error output, or the reason Git could not start.
void git_config_local_set(const std::string& repo, const std::string& key, const std::string& value);

// Removes `key` from the repository's own configuration; every outcome is ignored (a key that is
// not set is no error).
void git_config_local_unset(const std::string& repo, const std::string& key) noexcept;

}  // namespace qm::advanced
