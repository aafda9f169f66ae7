#pragma once
// Interactive rebase without a terminal or an editor: the plan of commits a rebase onto a base
// would replay, and running an edited plan through `git rebase --interactive`, whose to-do list
// the sequence editor script replaces with the plan file.
#include <string>
#include <vector>

#include "git/model/merge.hpp"
#include "git/runner.hpp"

namespace qm::git {

// The commits reachable from HEAD and not from `base`, parents first (a topological walk,
// reversed), each a "pick" step; under rebase.autoSquash each "fixup! " and "squash! " commit
// moved after the commit it names and made a fixup or squash, as git's own list has them. A blocking call that opens the repository itself.
// Throws AppError Invalid ("base revspec is empty", "cannot resolve base '{}': {}", "base '{}' is
// not a commit: {}", "no commits between '{}' and HEAD; nothing to rebase"), Other ("cannot
// resolve HEAD: {}"), RepoNotFound or Git.
std::vector<RebaseStep> build_rebase_plan(const std::string& path, const std::string& base);

// The to-do list for a plan: one line per step, "<action> <oid> <summary>", a dropped step
// written as the comment "# drop <oid> <summary>" (as the line "drop <oid> <summary>" where
// `explicit_drops`: under a core.commentChar of its own git reads no "#" line as a comment). Every
// line break in a summary becomes a space, so a summary can never add a line of its own.
// Throws AppError Invalid: "invalid rebase action: '{}'" (only pick, reword, edit, squash, fixup
// and drop), "invalid commit id in the rebase plan: '{}'" (a step's oid must be a full
// hexadecimal id), "every step in the plan is set to 'drop'; refusing to run an empty rebase".
std::string rebase_todo_text(const std::vector<RebaseStep>& plan, bool explicit_drops = false);

// The name of the plan file in the Git folder.
inline constexpr const char* kRebasePlanFile = "qvx-rebase-todo.txt";

// Runs `git rebase --interactive <base>` in `path` with the plan as its to-do list: the plan file
// is written to the Git folder, the sequence editor copies it over Git's own list, each reword
// takes the message its step's body gives (through a file in the rebase's state, kept there for a
// later continue), and every other message Git offers for editing is kept as it is. Under
// rebase.updateRefs the list carries the "update-ref" lines git's own list would, so the branches
// pointing into the range move with it. Blocks until Git ends; a non-zero exit status
// (a conflict or an "edit" stop leaves the rebase in progress) is the result, not an error.
// Throws AppError Invalid ("base revspec is empty", "the base cannot start with -", "rebase
// plan is empty", and rebase_todo_text's) before anything is written, then RepoNotFound / Git
// (opening), Io (the plan file, or Git could not be started).
GitOutput run_interactive_rebase(const std::string& path, const std::string& base,
                                 const std::vector<RebaseStep>& plan);

// What git's continue or skip of a rebase in `path` runs with: where the rebase's state holds the
// reword messages a plan gave (run_interactive_rebase), git's editor gives each reword still to
// come the plan's message, as the plan's own run would have; otherwise (a repository that cannot
// be opened too) nothing of its own.
RunOptions rebase_carry_on_options(const std::string& path);

}  // namespace qm::git
