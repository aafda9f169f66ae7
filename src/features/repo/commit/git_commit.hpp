#pragma once
// Committing through the `git` executable, so that hooks, signing and the user's configuration
// apply exactly as they do on the command line.
#include <string>
#include <string_view>

namespace qm::commit_amend {

// Commits what is staged in the repository at `repo_path` with `message` (passed to Git as it
// is, leading white space included); with `amend` the last commit is replaced instead, keeping
// its author. Returns the id of the new HEAD commit.
// Blocks until Git has ended: call it from a runtime task, never from the GTK main thread.
// Throws AppError: Invalid "commit message is empty" when Git would find the message empty
// (message_is_empty; Git's commit is not started); Other "Git did not make the commit: {}" with Git's standard error (or,
// when that is empty, its standard output) when Git refuses, for example a hook, nothing to
// amend or an index in conflict; the runner's errors (Io when `git` cannot be started).
std::string git_commit(const std::string& repo_path, const std::string& message, bool amend);

// Whether Git's commit of `message` (given with -m) in the repository at `repo_path` finds it
// empty and refuses it: a message of white space only, which Git's cleanup empties, but where
// commit.cleanup is "verbatim" (no cleanup, and then no check but for a message of no bytes) only
// the empty one. Asks Git's configuration only for a message of white space.
bool message_is_empty(const std::string& repo_path, const std::string& message);

// The first line of a commit message (all of it when it has no line feed), trimmed of white space.
std::string commit_summary(std::string_view message);

// The commit the window's Commit button makes: git_commit without amending, then, on success,
// the commit noted among the recent actions ("commit", the message's summary) without waiting
// for the workspace store. Returns the new commit's id; throws as git_commit.
std::string commit_staged(const std::string& repo_path, const std::string& message);

}  // namespace qm::commit_amend
