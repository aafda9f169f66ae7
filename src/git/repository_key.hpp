#pragma once
// The one name of a repository for the rules kept about it (security policies, team rules, push
// confirmations). Git lets a repository be reached through several folders: a linked work tree
// (`git worktree add`), its ".git" folder, a symbolic link. Every one of them pushes the same
// branches, so every one must be judged by the same rules.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct git_repository;

namespace qm::git {

// The canonical path (core/call/repo_path.hpp) of the main work tree of the repository at
// `path`: the repository opened at exactly that folder (as the program runs git there, without
// searching upwards), then its common folder (`git rev-parse --git-common-dir`), then the work
// tree that folder belongs to, or the common folder itself for a bare repository. A path that is
// no repository (or one libgit2 cannot open) keeps canonical_repo_path(path). Blocking; never
// fails.
std::string repository_key(const std::string& path);

// A file the program keeps about the repository in its cache folder (never in the repository):
// "<folder>/<name><extension>" there, the name made from the repository's common folder, so the
// work trees of one repository share it. Nothing when there is no cache folder or no common
// folder. Creates nothing.
std::optional<std::filesystem::path> repository_cache_file(git_repository* repo, std::string_view folder,
                                                           std::string_view extension);

}  // namespace qm::git
