#pragma once
// The stashes the library cannot make, made by `git stash push` on the held index: a repository
// whose index holds a submodule (the library reads a submodule added and not committed yet as a
// file, and fails on its folder). For the engine's stash and switch operations only.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <string>

#include "git/libgit2.hpp"

namespace qm::git {

// Whether the repository's index holds a submodule (a gitlink entry).
bool index_holds_submodules(git_repository* repo);

// `git stash push -m message` (with --include-untracked when asked) on the held index. Throws
// AppError Git with git's error, or "cannot stash changes - there is nothing to stash." as the
// library says it.
void stash_through_git(const std::string& path, const std::string& message, bool include_untracked);

}  // namespace qm::git
