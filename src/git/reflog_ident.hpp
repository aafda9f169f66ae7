#pragma once
// Who the reflog entries the library writes name. libgit2 signs them with user.name and
// user.email alone, and with "unknown <unknown>" where either is missing; git signs its own with
// the committer it would name (GIT_COMMITTER_NAME and _EMAIL, committer.* and user.* settings,
// EMAIL, else the account's name and its user@host), so a switch or a branch made here would
// read in `git reflog` as made by someone else.
#include <git2.h>

namespace qm::git {

// Makes the reflog entries `repo`'s library calls write from now on name the committer git
// would name there (git's own reading of its settings is asked first).
void log_refs_as_git_would(git_repository* repo);

}  // namespace qm::git
