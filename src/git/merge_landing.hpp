#pragma once
// Merges and pulls with the work tree written by its one writer (git/worktree_writer.hpp).
//
// git works the merge out (`git merge-tree --write-tree`: the result tree, conflicted files
// holding git's markers, and the stages of each conflicted path), and makes the commit
// (`git commit-tree`, `git fmt-merge-msg`, `git update-ref` with the reflog text `git merge`
// writes); the index and the work tree move from HEAD's tree to the result under the index lock
// (git/tree_move.hpp), local edits that fit carried over and those in the way refusing the merge
// in git's words before anything is written. A conflicted merge leaves what `git merge` leaves:
// the markers in the files, stages 1/2/3 in the index, MERGE_HEAD, MERGE_MSG (with its
// "# Conflicts:" lines), MERGE_MODE and AUTO_MERGE, so git's own status, commit, `merge
// --continue` and `merge --abort` carry on from there.
//
// What this way does not reach is handed to `git merge` (or `git pull`) itself, as before: see
// merge_like_git and pull_like_git. Part of the Git engine: includes <git2.h>.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "git/locked_index.hpp"
#include "git/runner.hpp"
#include "git/tree_move.hpp"

namespace qm::git {

// One index entry of a conflicted path, as `git merge` leaves it: stage 1 the base's, 2 ours, 3
// theirs.
struct ConflictStage {
    std::uint32_t mode = 0;
    std::string id;  // the blob's hexadecimal id
    int stage = 0;
    std::string path;
};

// What `git merge-tree --write-tree` made of two commits.
struct MergedTrees {
    std::string tree;                      // the result; conflicted files hold the markers
    bool clean = true;
    std::vector<ConflictStage> conflicts;  // in git's order (by path, then stage)
    std::string messages;                  // "Auto-merging f\n", "CONFLICT (content): ...\n", as git merge prints them,
                                           // git's advice on submodules in conflict after them
};

// Merges the commits `ours` and `theirs` (revisions; their spelling labels the conflict markers,
// "<<<<<<< HEAD" / ">>>>>>> feature") with git's merge in the work tree at `workdir`. git's words
// when it cannot merge them (no common history, a revision that is no commit). Throws AppError
// Io when git cannot be started.
std::expected<MergedTrees, std::string> merge_trees(const std::string& workdir, const std::string& ours,
                                                    const std::string& theirs);

// Lands a merge result on the held index and the work tree: both move from `from_tree` (the
// tree of HEAD) to `merged.tree` through the one writer, local edits that fit carried over, then
// the conflicted paths get their stages in the index in place of the result's entry (their files
// keep the result's content: git's markers). The new index is saved to the lock file; the caller
// commits it. A refusal (local edits or untracked files in the way) has written nothing: let the
// lock go uncommitted. Throws AppError when a write fails.
std::optional<TreeMoveRefusal> land_merge_result(git_repository* repo, LockedIndex& index, const std::string& from_tree,
                                                 const MergedTrees& merged);

// git merge's words for a refused move: "Your local changes to the following files would be
// overwritten by merge:\n\t<path>\n..." or the untracked files' form, each ending in "Aborting".
std::string merge_refusal_words(const TreeMoveRefusal& refused);

enum class FastForward { Allow, Only, Never };

// One `git merge` of one commit into the current branch.
struct MergeRequest {
    std::string theirs;        // what is merged, as the user named it ("feature", "@{upstream}", a commit id)
    FastForward ff = FastForward::Allow;
    std::optional<std::string> message;  // -m: the message's first part in place of git's title
    std::string reflog_action;  // "merge feature", "pull --ff-only": the reflog's text before ": ..."
    // The lines `git fmt-merge-msg` reads ("<id>\t\tbranch 'x' of .\n"); made from `theirs` when
    // empty (a local or remote-tracking branch; anything else is left to git).
    std::string merge_names;
    std::vector<std::string> command;  // the caller's git arguments, for the answer's label
};

// The merge through the one writer, answered as `git merge` answers (its standard output and
// error, its exit status); none, with nothing written, where this way does not reach and `git
// merge` itself must run: a detached or unborn HEAD, a merge, cherry-pick, revert or rebase in
// progress, an unmerged index, skip-worktree entries or a sparse work tree, submodule.recurse,
// rerere, the hooks around the merge's commit (pre-merge-commit, prepare-commit-msg, commit-msg;
// a post-merge hook is run as git runs it),
// merge.autoStash, merge.verifySignatures, branch.<name>.mergeOptions, a comment character or
// cleanup mode of its own, a revision that is no commit or is a tag, or unrelated histories. A
// submodule in conflict keeps its stages and its folder, git's advice after the messages. Throws AppError when a write fails or git cannot be started.
std::optional<GitOutput> merge_through_writer(const std::string& path, const MergeRequest& request);

// `git merge <args>` (args[0] is "merge") in the repository at `path`: one commit with the
// options --no-edit, --ff, --no-ff, --ff-only, -m/--message and --abort goes through the one
// writer; anything else (strategies, several commits, --squash, --no-commit, --edit, --continue,
// ...), and what merge_through_writer leaves to git, runs `git merge` as run_git runs it. Throws
// run_git's errors and AppError when a write fails.
GitOutput merge_like_git(const std::string& path, const std::vector<std::string>& args);

// `git pull <args>` (args[0] is "pull") in the repository at `path`: git fetches (`git fetch
// --update-head-ok`, which writes no work tree) and the fetched commit is merged through the one
// writer as `git pull` merges it (fast-forward, or a merge with git's message "Merge branch 'x'
// of <remote>", the divergence refusal in git's words when neither pull.rebase nor pull.ff
// says how). With --rebase (-r, or pull.rebase / branch.<name>.rebase true) a branch with no
// commits of its own is fast-forwarded, and otherwise rebased through the writer
// (rebase_through_writer) onto the fetched commit from the upstream's fork point, taken from its
// reflog before the fetch as git's pull takes it, with the reflog entries "pull --rebase (start):
// checkout <id>", "(pick)", "(finish)" and git's words; a step that conflicts stops as git's
// rebase stops. An interactive or merge-keeping rebase, a rebasing pull with a fast-forward rule
// or with local changes, options other than --ff-only, --ff, --no-ff, --rebase, --no-rebase,
// --autostash and --no-autostash, --autostash with local changes, a branch without an upstream,
// several fetched heads, and what the rebase leaves to git are left to `git pull` itself. With
// `offline_gate` the offline gate may hold the pull back as run_git does (AppError Other);
// the offline queue's replay passes false. Throws run_git's errors.
GitOutput pull_like_git(const std::string& path, const std::vector<std::string>& args, bool offline_gate = true);

// A reset of the held index to `target` (`git read-tree --reset`) seen from both sides, for the
// resets the work tree's one writer then carries out (`reset --merge`, `reset --hard`).
struct IndexReset {
    struct Was {
        std::uint32_t mode = 0;
        git_oid id{};
    };
    struct Entry {
        std::string path;
        git_index_entry entry{};  // entry.path points into `path`
    };
    std::map<std::string, Was> before;  // the stage-0 entries before, by path
    std::set<std::string> unmerged;     // the paths that had stages
    std::set<std::string> stale;        // the paths whose file differed from its entry (`git diff-files`)
    std::vector<Entry> after;           // the target's entries, in the index's order

    // Whether the target's entry is the one the index had, unmerged paths never.
    bool unchanged(const Entry& e) const;
};

// Fills `reset` from the index `index` holds (refreshed first, as git's reset refreshes it) and
// puts the target's entries in the held index; false, with the held index as it was, where a
// skip-worktree entry leaves the reset to git. Throws AppError Git when git's diff-files or
// read-tree fails.
bool read_index_reset(git_repository* repo, LockedIndex& index, const std::string& target, IndexReset& reset);

// Removes `removals` and writes `writes` (each folder's .gitattributes first, so the files after
// it get their working form) through the one writer, each written file's stat data recorded in
// the held index, which is then saved, refreshed through git and committed; on a failed write what
// was written is still recorded and committed before the error goes on.
void write_index_reset(git_repository* repo, LockedIndex& index, const std::vector<std::string>& removals,
                       std::vector<const IndexReset::Entry*> writes);

// git's `reset --merge <target>` of the index and the work tree, with the work tree written by the
// one writer under the index lock: every path whose index entry differs from the target's (or is
// unmerged) gets the target's content, a local edit to a file left alone stays, and an edit or an
// untracked file in the way refuses it all in git's words ("error: Entry 'f' not uptodate. Cannot
// merge.\n...fatal: Could not reset index file to revision '<named>'.\n", put in `refusal`),
// nothing written. Refs and state files are the caller's. Skip-worktree entries leave it to git.
// Throws AppError when a write fails.
enum class ResetMerge { done, refused, left_to_git };
ResetMerge reset_merge_through_writer(git_repository* repo, const std::string& target, const std::string& named,
                                      std::string& refusal);

// `git merge --abort` with the work tree written by the one writer: git's `reset --merge` (the
// index and the files the merge changed go back to HEAD, local edits to files it left alone
// stay; an edit in the way refuses in git's words), then the merge's state (MERGE_HEAD,
// MERGE_MSG, MERGE_MODE, MERGE_RR, AUTO_MERGE) removed, ORIG_HEAD and the reflog as git's reset
// leaves them. Without a merge in progress, with an autostash, a sparse work tree or
// submodule.recurse, `git merge --abort` runs. Throws AppError when a write fails.
GitOutput merge_abort(const std::string& path);

}  // namespace qm::git
