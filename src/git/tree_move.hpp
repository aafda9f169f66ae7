#pragma once
// Moving the index and the work tree from one tree to another as `git read-tree -m -u` moves
// them, for the engine's switch, stash apply and hard reset: git works out the new index from the
// two trees on the held index (local edits that fit are carried over, those that do not refuse
// the move), the new paths are checked for untracked files in the way, and the work tree's one
// writer (git/worktree_writer.hpp) then removes what the new tree lacks and writes what it
// changes, before the index records it all. A refused move changes nothing. In a sparse checkout
// the move applies the patterns (git/sparse_checkout.hpp) as git's switch does: what lies outside
// them keeps the skip-worktree bit and no file. A skip-worktree bit set by hand stays on its
// entry: git's read finds the file up to date by its record (or refuses it as a local change),
// and the move then writes or removes it as any other.
//
// Part of the Git engine: includes <git2.h> through git/locked_index.hpp.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/locked_index.hpp"

namespace qm::git {

struct TreeMoveRefusal {
    bool blocked = false;  // local edits or untracked files are in the way
    std::string message;   // git's words, or the untracked files in the way
    std::vector<std::string> untracked;  // the untracked files in the way, when those refused it
    // A switch's refusal for local changes names every path in its way, as git's checkout does:
    // changes staged there, edits not staged, and (beside them) untracked files in the way.
    std::vector<std::string> staged;
    std::vector<std::string> edited;
    // Folders at the branch's new files that hold untracked files, and untracked files standing
    // where the index stages a removal the branch makes too: git's checkout names both, each in a
    // list of its own.
    std::vector<std::string> folders;
    std::vector<std::string> removed;
    bool hints = true;  // false where advice.commitBeforeMerge is off: git's checkout leaves an empty line
};

// Moves `index` (held, and refreshed first) and the work tree from the tree `from` to the tree
// `to` (anything `git read-tree` takes), `what` naming the operation in the refusal of untracked
// files in the way ("checkout", "merge"). Saves the new index to the lock file; the caller commits
// it. After a refusal the lock file holds git's half-made index: the caller lets the lock go
// uncommitted. Throws AppError when a write fails.
// A switch's move ("checkout", the patterns applied) is refused as git's checkout refuses it where
// a folder holding untracked files stands at a new file (the .gitignore files alone read there,
// as git's checkout reads them, so that a file .git/info/exclude ignores keeps the folder) or an
// untracked file or such a folder stands where the index stages a removal the branch makes too.
// In a sparse checkout, `warnings` (when given) gets git's warnings of the paths left as they are
// despite the patterns (a file with edits leaving them, a file standing where one comes in),
// each line as git writes it to its standard error.
// With `apply_patterns` false a sparse checkout's patterns are not applied: every entry the move
// changes is written, inside them or not, and the entries it leaves alone keep their bits, as a
// stash's apply leaves them.
// `expendable` (when given) names what the caller found git overwrites at a new path or where
// one of its folders belongs (ignored files, links and folders, by the rules git's step reads):
// each is replaced, as the merge strategies' reads of the trees replace it.
// With `dry_run` the move is only tried: its refusal is given as the move would give it, and
// otherwise nothing is written, the held index left as the refresh made it.
// With `submodules_left` (a merge's read of the trees) a submodule the move takes away keeps
// whatever stands at its path but an empty folder, as git's rmdir there leaves it: a folder
// holding anything, or a file, link or other thing; and git's warning of each, in the index's
// order ("warning: unable to rmdir '<path>': Directory not empty" or "...: Not a directory"), is
// added to it. Without it the same is kept, unsaid. With `folders_stay` (the recursive
// strategy's merge, which unlinks the path rather than removing a folder there) a folder at the
// path stays too, empty or not, and nothing is said of what stays.
std::optional<TreeMoveRefusal> move_work_tree(git_repository* repo, LockedIndex& index, const std::string& from,
                                              const std::string& to, const std::string& what,
                                              std::string* warnings = nullptr, bool apply_patterns = true,
                                              const std::set<std::string>* expendable = nullptr,
                                              bool dry_run = false, std::string* submodules_left = nullptr,
                                              bool folders_stay = false);

// git's words for a refused move, as its `what` ("merge", "checkout") prints them: "error: Your
// local changes to the following files would be overwritten by <what>:\n\t<path>\n...", or the
// untracked files' form, each ending in "Aborting\n"; git's own message where it names no path.
std::string refusal_words(const TreeMoveRefusal& refused, std::string_view what);

// `git reset --hard <target>` in the work tree at `path`, with the work tree written by its one
// writer: under the index lock the index is read from the target's tree (`git read-tree
// --reset`), the files that differ from it are written, those the target lacks removed, and then
// ORIG_HEAD and HEAD move as git's reset moves them, with its reflog message (an ORIG_HEAD git
// cannot write, such as a folder holding something, left as it stands and HEAD moved all the
// same; one read where HEAD names no commit taken away). In a sparse
// checkout the reset applies the patterns as git's does: an entry outside them gets the
// skip-worktree bit and loses its file, whatever it holds; one inside them gets its file, back if
// it was left out. A skip-worktree bit set by hand stays: the file of an entry the reset leaves
// alone is not looked at, a changed entry's file is written where it is missing or up to date by
// the entry's record (and taken away, so, where the target lacks the entry). An unmerged index is reset
// too: a path in conflict gets the target's content whatever stands there (a folder with all it
// holds, nothing; in a sparse checkout inside the patterns or not, its bit clear), or loses what
// stands there where the target lacks it as its first stage says (a submodule's folder only where
// it is empty, a file's or link's file or link, a folder staying), and a stopped merge, cherry-pick,
// revert or squash loses its state files (MERGE_HEAD, MERGE_MSG, MERGE_MODE, MERGE_RR, AUTO_MERGE,
// CHERRY_PICK_HEAD, REVERT_HEAD, SQUASH_MSG) as git's reset takes them away, rerere's records kept.
// A submodule (submodule.recurse off) takes the target's commit in the index and its folder, with
// the repository it holds, stays as it stands: one is made where none is (recorded with the
// folder's status), and one the target lacks, or leaves outside a sparse checkout's patterns, goes
// only where it is empty; a submodule in conflict is reset so too. With submodule.recurse on,
// each active submodule is reset inside its own repository as git's reset resets it (its index
// and work tree read from the target's commit, its HEAD detached there; one the target takes
// away emptied and its folder taken away, its repository kept; one it adds checked out from its
// repository in the Git folder, its record left without times) where submodule_resets
// (git/branch_switch.hpp) finds the writer can; the reset is git's otherwise. Whatever stands at the path of
// a new entry outside a sparse checkout's patterns (a file, link or folder, empty or not, a FIFO),
// or where one of its folders belongs, stays as it is, the entry recorded with the bit.
// Beside a sequence of picks or reverts stopped on a step its to-do stays, or goes where it holds
// nothing past its first line; one whose stopped step was committed by hand stays whole; beside a
// rebase its folder and REBASE_HEAD stay (a merge, pick, revert or squash stopped in it losing its
// state as above); changes a merge or squash set aside (MERGE_AUTOSTASH) are stored in the stash
// list as "autostash", as git's reset stores them; the state of several of these at once goes each
// part as it goes alone.
// Refused, nothing changed, where git's reset would wait for ever on reading that state (a FIFO,
// or a link to one, at the stopped pick or revert, the to-do, the set-aside changes, a sparse
// checkout's patterns or ORIG_HEAD).
// Left to git's own reset (which also clears that state, and words a refusal): a stopped step's
// file, or the set-aside changes' file, naming what the writer cannot read as git reads it (a ref
// reached through a link under refs/, a chain of refs through HEAD or longer than four, packed
// refs git's reader would not take as
// they stand, a name starting with a dash that git's store keeps as an object's, HEAD while it is
// detached, whose deletion would take the repository's HEAD away), a sparse checkout switched on without
// its patterns file, a bit set by hand on an entry the reset changes or removes while its file is
// there and not up to date by its record (git's own read, run dry, judges it), a read git
// refuses, and a `post-index-change` or `reference-transaction` hook where git finds its hooks
// beside a stopped step's file whose deletion git follows to a ref or with submodules to reset.
// Beside such a hook elsewhere the writer runs it as git's reset does: post-index-change once
// the index is in place, and each ref moved in the transaction git's moves it in, from the value
// git read; a reference-transaction hook refusing one ends the reset there, as git's dies.
// Gives git's standard error of a failed step (empty on
// success); throws AppError when a write fails.
std::optional<std::string> reset_hard(const std::string& path, const std::string& target);

}  // namespace qm::git
