#pragma once
// Where git finds its hooks, read in this process rather than asked of a `git rev-parse
// --git-path hooks` child: every stage, unstage and discard asks before it writes, and a process
// started each time costs more than the rest of staging one file.
//
// Include it only from files of the Git engine.
#include <optional>
#include <string>

namespace qm::git {

// The folder `git rev-parse --git-path hooks`, run at `at` (the top of a work tree, as the runner
// runs git there), names, read as git reads it: the last core.hooksPath of the configuration
// files git reads (the system's, the user's, the repository's and a work tree's own where
// extensions.worktreeConfig is on, as GIT_CONFIG_NOSYSTEM, GIT_CONFIG_SYSTEM, GIT_CONFIG_GLOBAL,
// XDG_CONFIG_HOME and HOME choose them), a leading "~/" read as HOME; else `hooks` in the common
// Git folder, which a linked work tree's `commondir` names. A relative answer is joined to `at`
// ("{at}/{answer}"), as the caller of git joins it; an absolute one is git's words as they are.
// None where only git can tell, or where git fails to say (it dies of the configuration, or finds
// no repository there): a `.git` that is neither a folder nor a file naming one, a HEAD that is
// not a plain file of git's forms, a repository of another owner (or run under sudo), a setting
// git reads otherwise than the files here (an include, core.worktree, core.bare, an extension of
// the repository's format git may refuse, a core.hooksPath given no value, an empty one or one
// naming another user's home or git's own prefix), any setting git reads as it starts that is not
// one of the common ones with a value it reads (a core.ignoreCase of no boolean, which git dies
// of, say), a file that is not a regular one (but /dev/null) or does not parse, or a variable
// that points git elsewhere (GIT_DIR, GIT_COMMON_DIR, GIT_WORK_TREE, GIT_CONFIG_PARAMETERS,
// GIT_CONFIG_COUNT, ...). Nothing is ever run, and nothing is opened that could wait (a FIFO is
// refused without blocking).
std::optional<std::string> hooks_folder_read(const std::string& at);

}  // namespace qm::git
