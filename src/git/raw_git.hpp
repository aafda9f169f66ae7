#pragma once
// The rules for `git` command lines typed by the user: which subcommands may run from the
// program, and which options are refused because they run other programs or write files where
// the user did not look.
#include <string>
#include <string_view>
#include <vector>

#include "git/runner.hpp"

namespace qm::git {

// The subcommands the raw command runs: diff, push, clean, merge, reset, branch, rebase, revert,
// archive, checkout, worktree, cherry-pick (exact, case-sensitive).
bool is_raw_git_subcommand(std::string_view subcommand);

// True when `arg` is refused for `subcommand`. An option is judged by what Git takes it to be:
// --exec, --upload-pack, --receive-pack, --remote, --output, --ext-diff and --strategy are
// refused in every spelling Git accepts (alone, with "=value", or abbreviated, as "--exe=" or
// "--strat"); so are their short forms: "-s" (strategy) for merge and rebase, "-x" (exec) for
// rebase, "-o" (output) for archive, also inside a cluster of short options ("-s" only where Git
// reads it as an option, not inside the value of "-X" and the like: "-Xours" stays allowed).
bool check_raw_git_args(std::string_view subcommand, std::string_view arg);

// Both rules over a whole command line (the subcommand first; options end at "--"). Throws
// AppError Invalid "no git command was given", "git {} cannot be run from here" or "the git
// option {} is not allowed here".
void check_raw_git_command(const std::vector<std::string>& args);

// Runs a checked command line other than a push in the repository at `path` as the user's typed
// command runs: a merge, a cherry-pick, a revert and a rebase through the work tree's one writer
// where its way reaches (git's answer and output as git's own), the rest by git itself.
GitOutput run_typed_git(const std::string& path, const std::vector<std::string>& args);

}  // namespace qm::git
