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
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "git/locked_index.hpp"
#include "git/runner.hpp"
#include "git/tree_move.hpp"

namespace qm::git {

class SparsePatterns;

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
    std::vector<std::string> kinds, texts;  // each message's type ("Auto-merging", "CONFLICT (contents)") and text
    std::vector<std::vector<std::string>> message_paths;  // the paths each message names
    std::vector<std::string> staged;  // conflicted paths rerere resolved and staged (no longer in `conflicts`)
};

// Merges the commits `ours` and `theirs` (revisions; their spelling labels the conflict markers,
// "<<<<<<< HEAD" / ">>>>>>> feature") with git's merge in the work tree at `workdir`. git's words
// when it cannot merge them (no common history, a revision that is no commit). `config` holds
// settings given to that git alone ("merge.renames=false"), as a strategy option would set them;
// `allow_unrelated` merges commits with no common history from an empty base.
// `attributes_from`, when given, is a folder holding the .gitattributes git's merge reads in place
// of the work tree's (git/replay.hpp's AttributeFolder), `git_dir` the repository's Git folder.
// Throws AppError Io when git cannot be started.
struct AttributesFrom {
    std::string folder, git_dir;
};
std::expected<MergedTrees, std::string> merge_trees(const std::string& workdir, const std::string& ours,
                                                    const std::string& theirs,
                                                    const std::vector<std::string>& config = {},
                                                    bool allow_unrelated = false,
                                                    const AttributesFrom* attributes_from = nullptr);

// Lands a merge result on the held index and the work tree: both move from `from_tree` (the
// tree of HEAD) to `merged.tree` through the one writer, local edits that fit carried over, then
// the conflicted paths get their stages in the index in place of the result's entry (their files
// keep the result's content: git's markers). The new index is saved to the lock file; the caller
// commits it. A refusal (local edits or untracked files in the way) has written nothing: let the
// lock go uncommitted. Throws AppError when a write fails. `apply_patterns`, `warnings` and
// `expendable` as move_work_tree's (git/tree_move.hpp). In a sparse checkout a conflicted path
// outside the patterns gets its file (the result's content, markers and all) and loses its bit,
// as git's merge writes it out for the user to resolve; sparse_conflicts_landable says where that
// is git's way. `submodules_left` as move_work_tree's: the folders of submodules taken away kept
// as git's merge keeps them, with its warnings; `folders_stay` as move_work_tree's.
std::optional<TreeMoveRefusal> land_merge_result(git_repository* repo, LockedIndex& index, const std::string& from_tree,
                                                 const MergedTrees& merged, bool apply_patterns = true,
                                                 std::string* warnings = nullptr,
                                                 const std::set<std::string>* expendable = nullptr,
                                                 std::string* submodules_left = nullptr, bool folders_stay = false);

// What git's rerere keeps of each conflict it resolves and stages (`landed.staged`, `landed` as
// with_resolutions makes it from `merged`): its staging records the stages the path had in
// `merged`, as git's add of a conflicted path does. Written to the lock.
void resolve_undo_of_replayed(LockedIndex& locked, const MergedTrees& merged, const MergedTrees& landed);

// The folders of a sparse index as git's merge (or stash apply) reads them before it lands
// conflicts, which its write then keeps as they stand (git folds no index holding unmerged
// entries). Where a folder the file folds is there in the work tree, git unfolds the whole index
// to look for files left out that are back (`whole`); otherwise the folders stay as the file folds
// them, the merge's changes inside them folded too, and a folder the merge brings in where the
// index held nothing of its name is folded, where the rest it changes outside them stays unfolded.
struct SparseFoldsAsRead {
    bool whole = false;
    std::set<std::string> folded;  // the folders the file folds, each ending in "/"
    std::set<std::string> held;    // each path `index` holds and each folder on the way to one
    // The first folder on the way to `path` that the index held nothing of, or "".
    std::string new_folder_of(const std::string& path) const;
};

// What git reads of the sparse index file `index_file` (the index as the merge finds it, the
// library's `index` its full form), for a merge whose result is the tree `merged_tree`. None where
// the writer cannot tell how git folds it: something other than a folder at a folded folder's
// place or on the way to it, or a folder the merge brings in where something stands at its place
// or that holds anything inside the patterns.
std::optional<SparseFoldsAsRead> sparse_folds_as_read(git_repository* repo, git_index* index,
                                                      const SparsePatterns& patterns, const std::string& index_file,
                                                      const std::string& merged_tree);

// Whether land_merge_result, in a sparse checkout (`patterns`), leaves the conflicts of `merged`
// as git's merge leaves them: each conflict one of contents (a path on both sides, merged line by
// line), and each conflicted path outside the patterns left out as git left it (its skip-worktree
// bit set in `index`, nothing standing at its place in the work tree; git moves a file it finds
// there aside under a name of its own making), and in a sparse index (without `as_read`) every
// entry outside the patterns left out without its file (git unfolds the index to read a file that
// is there, and conflicts keep it unfolded). False where git's own merge must say.
// `taken_away` names files outside the patterns, without their bit, that the steps before the
// merge take away as they check out (a stop's file written out and resolved): they count as left
// out. A caller that lands conflicts in a sparse index folds it again as git leaves it
// (fold_sparse_index_around_conflicts). Given `as_read` (sparse_folds_as_read), entries outside
// the patterns without their bit, or whose file is there, are no hindrance: the fold then leaves
// the folders as git's read of the index left them.
bool sparse_conflicts_landable(git_repository* repo, git_index* index, const SparsePatterns& patterns,
                               const MergedTrees& merged, const std::set<std::string>* taken_away = nullptr,
                               const SparseFoldsAsRead* as_read = nullptr);

// The index in `held`'s lock file (a full one, as land_merge_result leaves it) made a sparse index
// again as git's merge, pick, revert or stash apply leaves one in a sparse checkout with
// `index.sparse`: where every unmerged path lies inside the patterns, git keeps each folder
// outside them whose entries are all left out folded into one entry (the folders the merge
// changed or brought in too), the unmerged entries at their stages beside them. A conflict
// outside the patterns had git unfold the whole index, which stays full as it is.
// With `as_read`, the folders are left as git's read left them instead: none folded where it
// unfolded the whole index, and otherwise only those it read folded and the folders the merge
// brought in where it held nothing (the entries outside the patterns anywhere else keep their
// folders unfolded). The stop keeps no record to undo a resolution that it did not have before,
// as git's keeps none.
void fold_sparse_index_around_conflicts(const std::string& workdir, const SparsePatterns& patterns,
                                        const IndexLock& held, const SparseFoldsAsRead* as_read = nullptr);

// git merge's words for a refused move: "Your local changes to the following files would be
// overwritten by merge:\n\t<path>\n..." or the untracked files' form, each ending in "Aborting".
std::string merge_refusal_words(const TreeMoveRefusal& refused);

// Local changes set aside as git's autostash sets them aside: the stash commit (`git stash create
// autostash`) whose id stands in `file` (MERGE_AUTOSTASH, a rebase's state) until it is applied
// back.
struct SetAside {
    std::string id;
    std::filesystem::path file;  // empty: not written yet
};

// Sets the local changes (staged or not; untracked files stay) aside on the held index, as git's
// autostash does: the stash commit made, its id written to `file` (unless empty), "Created
// autostash: <short>\n" added to `out`, and the index and the work tree reset to `head` by the one
// writer. The reset index is put in place and the lock taken again, as git's reset runs on its
// own. Nothing is set aside when nothing is changed. git's standard error when the stash cannot
// be made. Throws AppError when a write fails.
std::optional<std::string> set_aside(git_repository* repo, std::optional<LockedIndex>& locked, const std::string& head,
                                     const std::filesystem::path& file, std::optional<SetAside>& aside, std::string& out);

// Whether local changes in a sparse checkout are set aside by `set_aside` as git's hard reset
// leaves them: each entry left out has no file, or keeps its bit over the file that is there
// (sparse.expectFilesOutsideOfPatterns), and a removal staged lies outside the patterns with its
// file gone. Elsewhere git's read of the index or its reset makes its own of the files.
bool set_aside_in_sparse_landable(git_repository* repo, LockedIndex& locked, const std::string& head,
                                  const SparsePatterns& patterns);

// Applies the set-aside stash `id` back through the one writer (the index lock free), as git
// brings an autostash back, and gives git's words for it: "Applied autostash.\n", or where it
// does not apply cleanly the stash kept in refs/stash as "autostash" and "Applying autostash
// resulted in conflicts.\nYour changes are safe in the stash.\n...".
std::string bring_back_set_aside(const std::string& path, const std::string& id);

enum class FastForward { Allow, Only, Never };

// -X ours / -X theirs: the side whose hunks win where both changed a file's content.
enum class Favour { none, ours, theirs };

// One `git merge` of one commit into the current branch.
struct MergeRequest {
    std::string theirs;        // what is merged, as the user named it ("feature", "@{upstream}", a commit id)
    // Where several names came down to `theirs` alone (or to none, `theirs` the first): what git
    // said as it read them all, in place of its warnings as it reads `theirs` alone.
    std::optional<std::string> names_read;
    FastForward ff = FastForward::Allow;
    // -m and -F: the message's first part in place of git's title, joined as git joins them (a
    // blank line before each -m, a newline before each file's text).
    std::optional<std::string> message;
    // -q below zero (no "Updating", "Fast-forward", "Already up to date." or summary), -v above.
    int verbosity = 0;
    std::optional<bool> stat;  // --stat / -n, --no-stat; none leaves it to merge.stat
    // --log[=<n>] (0: none) / --no-log: the titles of the commits taken in, after the message;
    // none leaves it to merge.log.
    std::optional<int> log;
    bool signoff = false;            // --signoff: a Signed-off-by trailer of the committer's
    // --edit / -e: the message, with git's lines asking for one in comments, handed to the editor
    // every git child of the program has (the stand-in that keeps it as it is, git/editor_scripts.hpp)
    // before commit-msg, and cleaned up as an edited message is (comments dropped by default).
    bool edit = false;
    std::optional<std::string> into_name;  // --into-name: the branch the title says is merged into
    bool allow_unrelated = false;    // --allow-unrelated-histories
    bool no_verify = false;          // --no-verify: the pre-merge-commit and commit-msg hooks skipped
    std::optional<std::string> cleanup;  // --cleanup=<mode>; none leaves it to commit.cleanup
    std::optional<bool> rerere_autoupdate;  // --rerere-autoupdate / --no-rerere-autoupdate
    // Whether the options above already hold branch.<name>.mergeOptions (read before the line's
    // own, as git reads them); where not, a branch with such options is left to git.
    bool branch_options_read = false;
    // --verify-signatures / --no-verify-signatures; none leaves it to merge.verifySignatures. git
    // reads an OpenPGP or SSH signature (gpg.program or the allowed signers): a good one is said
    // and merged, a bad, untrusted or uncheckable one and a commit without any refused in git's
    // words.
    std::optional<bool> verify_signatures;
    // -S / --gpg-sign[=<key>] / --no-gpg-sign; none leaves it to commit.gpgSign. A merge that
    // makes none (a fast-forward, a squash, --no-commit) is signed by nothing.
    std::optional<bool> sign;
    // The key of -S<key> / --gpg-sign=<key> (the last one given); none signs with the key git
    // picks (user.signingKey, else the committer's identity).
    std::optional<std::string> sign_key;
    std::string reflog_action;  // "merge feature", "pull --ff-only": the reflog's text before ": ..."
    // A pull that updates the submodules itself once its merge succeeds, as git's pull with
    // submodule.recurse on does: its merge leaves each submodule as it stands, as git's merge does.
    bool submodules_updated_after = false;
    // --autostash / --no-autostash: local changes set aside before the merge and applied after it;
    // none leaves it to merge.autoStash.
    std::optional<bool> autostash;
    // --squash: the index and the work tree take the merge's result, HEAD stays, SQUASH_MSG lists
    // the commits taken in; --no-commit: a real merge stops before its commit (MERGE_HEAD,
    // MERGE_MSG and MERGE_MODE left for git's commit), a fast-forward is made all the same.
    bool squash = false;
    bool no_commit = false;
    // A post-index-change or reference-transaction hook stands where git finds its hooks: the
    // writer runs them where git's merge does (a merge already up to date or a fast-forward), and
    // leaves every other shape to git.
    bool index_or_ref_hooks = false;
    // -s ours: HEAD's tree kept as it is, the branch recorded as merged ("Merge made by the 'ours'
    // strategy."); never a fast-forward, as git's strategy never is.
    bool strategy_ours = false;
    // -s ort / -s recursive named on the line ("" when none is: git's pull.twohead, or ort). The
    // recursive strategy is taken where its result is certain to be ort's, said in its own words
    // and order (the last path first, "Removing f" of a file the branch deleted) and leaving no
    // AUTO_MERGE: regular files merged by lines (conflicts in their contents too, but for rerere's
    // stop), added, changed on one side or deleted, no rename, no file against a folder, one
    // merge base or two that merge without a path changed on both sides (no conflict under a
    // style that shows the base), no strategy option and no stop before the commit (but beside
    // -X subtree=<path>); the rest is git's. Several, space-separated in the order given (ours
    // among them too), are tried in turn as git tries them: the first clean result taken, else
    // the one leaving the fewest unmerged paths and stages, where the tree is clean beforehand
    // and each try is one written here.
    std::string strategy;
    // The conflicts git's merge finds in a file's lines are settled with the favoured side's
    // lines (a binary file, a file whose attributes say it does not merge by lines, or a link
    // both sides changed takes that side's whole), read from the markers git's own merge wrote;
    // its other conflicts (a deletion against an edit, additions of different types, ...) stay
    // as git leaves them; markers are read at a file's own size, and a file a driver of the
    // configuration's merged (merge.default's too) stays as it merged it, that driver taking no
    // side, and so does one the union driver merged; a driver's name the configuration says
    // nothing of merges by lines; a .gitattributes edited in the work tree is read as git's merge
    // reads it. A driver the configuration knows but gives no command, a .gitattributes deleted
    // there or edited where the local changes are set aside first, a submodule, or markers that
    // cannot be told from a side's text leave the merge to git.
    Favour favour = Favour::none;
    // How many of strategy_options were given before the side favoured: a strategy that reads
    // its options as words reads them in the order given.
    std::size_t favour_at = 0;
    // The side named first, and how many strategy options came before it, where -X ours or
    // -X theirs is given more than once: a strategy that hands its options on as words (resolve
    // to its read of the trees) meets that one first; ort and recursive take the last.
    Favour favour_first = Favour::none;
    std::size_t favour_first_at = 0;
    // The other strategy options (-X patience, -X no-renames, ...) in the order given. Those
    // that change how a file's lines are compared keep git's merge of each file they cannot
    // change (no two of its lines made alike, a minimal diff on short files) and re-merge the
    // others; those that change how git's merge pairs files or reads them are handed to git's own
    // merge of the trees, a rename threshold only where no file could be paired by it; any
    // other leaves the merge to git. A side favoured settles the conflicts they leave (after
    // renormalizing, only those whose markers read for sure). subtree=<path> alone shifts the branch's tree and the
    // merge base's by the path to match HEAD's, as git's merge shifts them (put at the path in
    // HEAD's tree where HEAD holds a folder there, taken from under it where they do), and merges
    // those; where both hold one, no path is named (git guesses it) or the merge has other than
    // one merge base it is git's.
    std::vector<std::string> strategy_options;
    // The lines `git fmt-merge-msg` reads ("<id>\t\tbranch 'x' of .\n"); made from `theirs` when
    // empty (a local or remote-tracking branch; anything else is left to git).
    std::string merge_names;
    std::vector<std::string> command;  // the caller's git arguments, for the answer's label
};

// The merge through the one writer, answered as `git merge` answers (its standard output and
// error, its exit status). With autostash (--autostash or merge.autoStash) local changes are set
// aside as git sets them aside: `git stash create autostash` on the held index, the id in
// MERGE_AUTOSTASH ("Created autostash: <short>"), the index and the work tree reset to HEAD by
// the one writer, and once the merge is done the stash applied back by the writer ("Applied
// autostash.") or, where it does not apply cleanly, kept in refs/stash as "autostash" with git's
// words; a merge stopped on conflicts or before its commit (--no-commit, a squash that is no
// fast-forward) leaves MERGE_AUTOSTASH for git's commit or abort, and says "When finished, apply
// stashed changes with `git stash pop`"; a squash or --no-commit that fast-forwards applies them
// back as the fast-forward does. None,
// with nothing written, where this way does not reach and `git
// merge` itself must run: a detached or unborn HEAD, a merge, cherry-pick, revert or rebase in
// progress, an unmerged index, skip-worktree bits set by hand on entries a real merge changes
// (or beside set-aside changes, a squash, --no-commit, another strategy or rerere's stop), in a
// sparse work tree set-aside changes, a squash, --no-commit, another strategy or its options and
// conflicts git writes otherwise (sparse_conflicts_landable), a sparse checkout switched on
// without its patterns file beside skip-worktree bits (without them it is a plain merge, as
// git's), submodule.recurse,
// rerere's records where they are not matched byte for byte (git/rerere.hpp: a stop records each
// conflict's preimage or replays a resolution recorded for exactly that conflict) and a squash's
// stop where rerere is on and a post-merge hook (which runs before rerere reads the files) (the
// hooks around the merge's commit, prepare-commit-msg, and pre-merge-commit and commit-msg unless
// `no_verify`, run as git runs them: their environment, arguments and order, MERGE_MSG handed to
// them by the name git gives it, ".git/MERGE_MSG" or its whole path where the Git folder lies
// elsewhere, and read back, a failing one stopping before the commit with the merge's state
// written; with the ours strategy too; a post-merge hook too),
// a commit to sign other than in OpenPGP or SSH (the resolve strategy's tried before another or
// beside --edit, X.509, a key given empty or starting with "-"), a signature to check other than
// OpenPGP's or SSH's, beside gpg.minTrustLevel, or found expired or revoked,
// branch.<name>.mergeOptions not read into the request, a comment
// character of more than one byte (other than "auto", which without an editor is '#'), a cleanup
// mode git refuses, a message git would refuse to commit (empty once cleaned up), a sign-off
// beside trailer settings git warns of (a value it does not know, a token's key or command given
// twice, a key without a value), a revision that is no commit or is a tag, or unrelated histories unless
// `allow_unrelated`. The message is made as git's merge makes it (the -m/-F text or git's title,
// the log of the commits taken in without the people `git fmt-merge-msg` credits, the sign-off,
// the cleanup of --cleanup or commit.cleanup, a scissors line before MERGE_MSG's conflicts), and
// -q says nothing of how the branch moved. A
// submodule in conflict keeps its stages and its folder, git's advice after the messages. Throws AppError when a write fails or git cannot be started.
std::optional<GitOutput> merge_through_writer(const std::string& path, const MergeRequest& request);

// `git merge <args>` (args[0] is "merge") in the repository at `path`: one commit with the
// options --no-edit, --ff, --no-ff, --ff-only, -m/--message (several), -F/--file, -q, -v,
// --stat, -n/--no-stat, --log[=<n>], --no-log, --signoff, --edit/-e, --into-name, --cleanup,
// --verify/--no-verify, --allow-unrelated-histories, --rerere-autoupdate and their negations,
// --squash, --no-commit, --autostash, --no-autostash, --verify-signatures, -S/--gpg-sign and
// their negations (see MergeRequest::sign), -s ours, -s ort, -s recursive, several of those and
// resolve (see MergeRequest::strategy), -X subtree=<path> (see MergeRequest::strategy_options), -X ours / -X theirs, the strategy options -X patience, histogram,
// diff-algorithm=myers|default|patience|histogram (git's merge pairs lines by histogram
// whichever is named) and minimal (where the files are too short for it to change anything),
// ignore-space-change, ignore-all-space, ignore-space-at-eol and ignore-cr-at-eol (where the
// line merge is certain to be git's), no-renames, find-renames, find-renames=<n> and
// rename-threshold=<n> (where they pair as git's own threshold does: no file a side deleted
// paired with one it added by similarity), renormalize and
// no-renormalize, and --abort goes through the one writer; so do several commits at once (with
// -m, --no-edit, --ff and -s octopus alone), merged as git's octopus strategy merges them where
// each merges cleanly and nothing is changed locally (heads HEAD or another head has dropped,
// the first ahead of HEAD fast-forwarded to, as git's strategy does); anything else
// (other strategies and strategy options, a merge of several commits that conflicts or is
// edited, --continue, ...), a squash with -m or --no-ff, and what merge_through_writer leaves to git, runs `git merge` as run_git
// runs it. Options are read as git's option parser reads them: a long option by any prefix only
// it has, short ones bundled ("-nq", "-qmtext"). The current branch's branch.<name>.mergeOptions,
// split into words as git splits them (quotes and backslashes), go before the line's options, as
// git reads them (words that are no options, and those after "--" or "--end-of-options", passed
// over as git passes over them). What git's parser refuses there or on the line (a quote left
// open, a prefix several options share, an option it does not know, a value missing at the end
// or given to an option that takes none) is refused in git's words and exit status, nothing
// written, an abort too; where git would read a message file or look for a strategy before such a
// refusal, git merges. FETCH_HEAD named alone merges the heads the last fetch marked there for
// merging, as git reads the file (through a link too; a file of another shape is git's), named
// by their ids and by the file's own lines in the message; a FIFO or a device at FETCH_HEAD,
// which git would wait on for ever, is refused wherever the line names it, nothing written.
// Throws run_git's errors and AppError when a write fails.
GitOutput merge_like_git(const std::string& path, const std::vector<std::string>& args);

// `git pull <args>` (args[0] is "pull") in the repository at `path`: git fetches (`git fetch
// --update-head-ok`, which writes no work tree) and the fetched commit is merged through the one
// writer as `git pull` merges it (fast-forward, or a merge with git's message "Merge branch 'x'
// of <remote>", the divergence refusal in git's words when neither pull.rebase nor pull.ff
// says how; the merge takes merge.ff where neither the line nor pull.ff names a rule). With
// --rebase (-r, or pull.rebase / branch.<name>.rebase true) a branch with no
// commits of its own is fast-forwarded, and otherwise rebased through the writer
// (rebase_through_writer) onto the fetched commit from the upstream's fork point, taken from its
// reflog before the fetch as git's pull takes it, with the reflog entries "pull --rebase (start):
// checkout <id>", "(pick)", "(finish)" and git's words; a step that conflicts stops as git's
// rebase stops. Local changes are set aside and brought back as git's pull has them set aside:
// with --autostash, or merge.autoStash for a merging pull and rebase.autoStash for a rebasing one
// (the id in MERGE_AUTOSTASH, or rebase-merge/autostash when the rebase stops). --squash and
// --no-commit go to the merge as git's pull hands them on (merge_through_writer), a rebasing
// pull's fast-forward too (with --ff-only, as git's pull hands it: squashed where --squash says). With
// --rebase=merges (or pull.rebase / branch.<name>.rebase merges) the rebase keeps merges through
// the writer where every step applies cleanly and every merge is made anew cleanly (see
// RebaseRequest::keep_merges), and where a pick, or a merge made anew in the ways a pick's stop
// lands (contents, links, renames, deletions, files added on both sides, folders and entries of
// other types in the way, on one merge base or several, in any conflict style git knows),
// conflicts it stops as git's rebase stops there; a merge that conflicts otherwise, and what else
// that leaves to git, are git's. A merge since the fetched commit has the branch rebased, as git's rebase
// does, where it would be up to date without one.
// An interactive rebase (its to-do is the user's to edit, which the program offers no editor
// for), a rebasing pull with a fast-forward rule, or
// with local changes and nothing to set them aside (git refuses them in its words), options other
// than --ff-only, --ff, --no-ff, --rebase, --rebase=merges, --no-rebase, --autostash,
// --no-autostash, --squash, --no-commit and those handed on to the merge alone (-q and -v, to
// the fetch too, --stat, -n, --log, --signoff, --edit, --cleanup=, --verify, --no-verify,
// --allow-unrelated-histories, --verify-signatures and -S/--gpg-sign[=<key>], with their
// negations; where the pull rebases, -q, -v, --stat and --signoff go to the writer's rebase,
// which is then quiet or verbose, prints the diffstat of what came upstream first or signs each
// commit off (see RebaseRequest), and the others change nothing, but -S/--gpg-sign and a last
// --summary or --no-summary leave it to git; and so is a rebasing pull's fast-forward that merge.verifySignatures asks to check), branch.<name>.mergeOptions holding other options than those and a fast-forward rule
// (its merge reads them before the pull's), a branch without an upstream,
// several fetched heads, and what the rebase leaves to git are left to `git pull` itself. A FIFO
// at FETCH_HEAD (or a link to one), which git's fetch would wait on for ever, refuses every pull
// that would fetch, one left to git too, before anything is fetched. With submodule.recurse on,
// a merging pull whose merge succeeds checks each submodule out at the commit the index records
// where it stands elsewhere, as git's pull runs `git submodule update --checkout` then; the
// shapes that update takes that the writer does not match are git's pull, whole. With
// `offline_gate` the offline gate may hold the pull back as run_git does (AppError Other);
// the offline queue's replay passes false. Throws run_git's errors.
GitOutput pull_like_git(const std::string& path, const std::vector<std::string>& args, bool offline_gate = true);

// A picked commit's message with the committer's Signed-off-by trailer, as git's rebase
// --signoff adds it: at the very end of the message (a line ended first), after a blank line
// unless the message ends in trailers already, and not at all where the last trailer is that one.
// None where git would warn of the trailer settings.
std::optional<std::string> signed_off_as_picked(const std::string& workdir, std::string message);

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
    std::set<std::string> skipped;      // the entries a sparse checkout left out (skip-worktree, no file)
    std::set<std::string> by_hand;      // the entries whose skip-worktree bit was set by hand (no sparse checkout)
    std::set<std::string> stale;        // the paths whose file differed from its entry (`git diff-files`)
    std::vector<Entry> after;           // the target's entries, in the index's order

    // Whether the target's entry is the one the index had, unmerged paths never.
    bool unchanged(const Entry& e) const;
};

// Fills `reset` from the index `index` holds (refreshed first, as git's reset refreshes it) and
// puts the target's entries in the held index; false, with the held index as it was, where a
// skip-worktree entry leaves the reset to git: any, unless `sparse_ok` and the entry is one a
// sparse checkout with its patterns left out (its file then not there; one that is there is
// tracked as any other), named in `reset.skipped`, or `by_hand_ok` and no sparse checkout is on
// (the bit set by hand, named in `reset.by_hand`; git's read keeps it on an entry the target
// leaves as it is). Throws AppError Git when git's diff-files or read-tree fails.
bool read_index_reset(git_repository* repo, LockedIndex& index, const std::string& target, IndexReset& reset,
                      bool sparse_ok = false, bool by_hand_ok = false);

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
// nothing written. Refs and state files are the caller's. Skip-worktree entries leave it to git,
// unless `sparse_ok` and they are a sparse checkout's: as git's reset keeps them, such an entry
// keeps its bit and gets no file whatever the target holds, while a path that was unmerged (its
// conflict written out, outside the patterns too) gets the target's content without the bit.
// With `by_hand_ok` bits set by hand (no sparse checkout) stay on entries the target leaves as
// the index has them, their files untouched, as git's reset keeps them; a reset that changes
// such an entry is left to git. Throws AppError when a write fails.
enum class ResetMerge { done, refused, left_to_git };
ResetMerge reset_merge_through_writer(git_repository* repo, const std::string& target, const std::string& named,
                                      std::string& refusal, bool sparse_ok = false, bool by_hand_ok = false);

// `git merge --abort` with the work tree written by the one writer: git's `reset --merge` (the
// index and the files the merge changed go back to HEAD, local edits to files it left alone
// stay; an edit in the way refuses in git's words), then the merge's state (MERGE_HEAD,
// MERGE_MSG, MERGE_MODE, MERGE_RR, AUTO_MERGE) removed, ORIG_HEAD and the reflog as git's reset
// leaves them. In a sparse checkout the entries left out keep their bit and get no file, and the
// conflicted paths git wrote out get HEAD's content without it, as git's abort leaves them.
// Skip-worktree bits set by hand stay on the entries the abort leaves alone, their files as they
// are. Without a merge in progress, with an autostash, a bit set by hand on an entry the merge
// changed, a sparse checkout switched on without its patterns file or submodule.recurse,
// `git merge --abort` runs.
// Throws AppError when a write fails.
GitOutput merge_abort(const std::string& path);

}  // namespace qm::git
