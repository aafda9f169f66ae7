#pragma once
// Who git names where the program writes in git's stead.
//
// Reflog entries: the library writes them signed with user.name and user.email alone, and with
// "unknown <unknown>" where either is missing; git signs its own with the committer it would name (GIT_COMMITTER_NAME and _EMAIL, committer.* and user.* settings,
// EMAIL, else the account's name and its user@host), so a switch or a branch made here would
// read in `git reflog` as made by someone else.
#include <git2.h>

#include <map>
#include <string>

namespace qm::git {

// Makes the reflog entries `repo`'s library calls write from now on name the committer git
// would name there (git's own reading of its settings is asked first).
void log_refs_as_git_would(git_repository* repo);

// What a stash's commits are signed with where nothing names their author or committer: git's
// stash signs them "git stash <git@stash>", field by field, where neither the environment
// (GIT_AUTHOR_NAME and the like), an author.* or committer.* setting nor user.name or user.email
// names one (EMAIL is not read then), so that a stash never fails for want of an identity. The
// variables to set for the `git commit-tree` runs that make a stash's commits for git's stash.
std::map<std::string, std::string> stash_identity_fallback(git_repository* repo);

}  // namespace qm::git
