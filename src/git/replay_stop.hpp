#pragma once
// One replayed step merged as git's sequencer merges it, conflicts included, so that a step that
// stops lands through the work tree's one writer (land_merge_result, git/merge_landing.hpp) with
// what git's cherry-pick or revert would have written: the result with git's markers, the stages
// of each conflicted path, and git's messages. The merge runs on scratch commits
// (git/replay.hpp), whose ids git writes where the sides' names belong; they are put back as the
// sequencer names the sides: "HEAD" for the tree the step lands on, "<short> (<subject>)" for the
// commit and "parent of <short> (<subject>)" for its parent.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <optional>
#include <string>
#include <vector>

#include "git/conflict_labels.hpp"
#include "git/merge_landing.hpp"
#include "git/replay.hpp"

namespace qm::git {

// How the sequencer names a commit: its abbreviated id as git abbreviates it, and its subject
// (the message's first line).
struct StepName {
    std::string short_id, subject;
    std::string label() const { return short_id + " (" + subject + ")"; }
    std::string parent_label() const { return "parent of " + label(); }
};
StepName step_name(const std::string& workdir, const CommitFacts& commit);

// The change of `commit` (against its parent number `mainline`) put onto `onto_tree` as
// replay_commit puts it, with git's messages ("Auto-merging f\n", "CONFLICT (...): ...\n") and,
// where it conflicts, the stages of each conflicted path, the markers and messages naming the
// sides as git's command names them: conflicts in a file's or a link's content (a link keeps
// HEAD's target and is landed as a link), add/add, modify/delete, a rename against a deletion and
// a path set aside under a side's name (a file against a folder) and a submodule in conflict
// among them; a path set aside under a name already taken takes the name git makes unique for it
// ("<path>~<side>_0", "_1", ...). None, for git's own command to do it, where a conflict names a
// side where no relabelling reaches, or where git's merge fails.
// `attributes`, when given, holds the .gitattributes the merge reads in place of the work tree's.
std::optional<MergedTrees> replay_merge(git_repository* repo, const CommitFacts& commit, const std::string& onto_tree,
                                        ReplayKind kind, unsigned mainline, const AttributeFolder* attributes = nullptr);

// A path git's merge set aside under a side's name ("<path>~<side>", a file against a folder)
// renamed from the name it was given (`written`, a scratch commit's full id) to the name git's
// command gives that side (`label`, its slashes flattened as git flattens them): in the result's
// tree, in the stages and in the messages. Where that name is a path of the result, of one of the
// trees merged (`trees`) or of a path set aside before it, git numbers it: the first free of
// "<name>_0", "<name>_1", ... False, with `merged` partly renamed (drop it), where git's own name
// would have come out otherwise: a scratch name the merge itself had to number.
bool rename_set_aside(git_repository* repo, MergedTrees& merged, const std::vector<MarkerLabel>& sides,
                      const std::vector<std::string>& trees);

// The lines git's sequencer adds to the message of a step that stopped: "\n# Conflicts:\n" and
// "#\t<path>\n" for each conflicted path in the index's order.
std::string conflicts_hint(const MergedTrees& merged);

}  // namespace qm::git
