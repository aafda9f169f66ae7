#pragma once
// Cherry-pick, revert and rebase landed through the work tree's one writer: every commit is
// replayed in objects (git/replay.hpp), the commits are made as git's sequencer makes them
// (messages, authors, committer now), HEAD and the branch move with git's reflog entries, and the
// work tree and the index then move once, under git's index lock, from the old tree to the final
// one (git/tree_move.hpp). Local changes in the way refuse in git's words before anything is
// written.
//
// A cherry-pick or revert step that conflicts stops as git's stops (git/replay_stop.hpp): the
// commits before it made, then the step's result landed by the writer with git's markers and
// labels, the stages of each conflicted path, CHERRY_PICK_HEAD or REVERT_HEAD, MERGE_MSG with its
// "# Conflicts:" lines, AUTO_MERGE, and for several commits the sequencer's folder, so that git's
// own `--continue`, `--skip`, `--abort` and `commit` carry on from there as from its own stop;
// the answer carries git's messages, its "could not apply" error and hints, and its exit status.
// The program's own `--continue`, `--skip` and `--abort` read the same files, whoever wrote them,
// and carry on through the writer: the resolved index committed, the remaining steps picked.
// Where git's rerere is on, a stop (a pick's, a revert's, or a rebase step's: pick, reword, edit,
// squash or fixup) records each conflict's preimage (or replays a resolution recorded for exactly
// that conflict into the file, staged with rerere.autoUpdate), the commit of the resolved step
// records its resolution, and a rebase's skip or abort drops the records of conflicts never
// resolved, as git's do (git/rerere.hpp).
//
// A step that merges cleanly but brings nothing (its change already there, or a commit that
// starts empty) is committed empty where --keep-redundant-commits (or, for a commit that starts
// empty, --allow-empty) asks for it; else it stops where git's commit refuses it: the commits
// before it made, MERGE_MSG and AUTO_MERGE, a pick's CHERRY_PICK_HEAD (a revert writes none), and
// for several commits the sequencer's folder with the empty step first; the answer is git's
// (exit status 1, the long status on its output, and for a pick "The previous cherry-pick is now
// empty, ..." with its advice). Without a commit (-n) such a step simply changes nothing.
//
// A step whose clean merge makes a tree naming a path twice (a link and a folder of one name),
// which no index can hold, is refused before anything of it is written, where git's index would
// keep one of the two and its commit drop the other: a single commit's with nothing written (exit
// status 128), a sequence's with the steps before it made and the sequencer's folder holding the
// to-do from that step on, as git leaves a step it refuses before writing; a rebase's (a pick,
// squash, fixup, reword or merge line) before the rebase starts, or in a continue or skip with the
// stop left as it stands (exit status 1). So is a step onto a tree naming a path twice itself (a
// rebase's onto) whose merge writes that folder anew, keeping one of the two: its commit would
// drop the other, where git's rebase stops at that step. Where each such path lies in a folder the
// sparse index holds whole, git's index keeps it so and the step is git's.
//
// A rebase (plain, a plan, or a pull's) whose pick, reword, squash or fixup conflicts in the
// content of its files (an edit against an edit, two additions, an edit against a deletion)
// stops as git's own stops: the steps before it committed, HEAD detached on the last with git's
// reflog entries, the conflicted step landed with git's markers ("HEAD", "<abbrev> (<subject>)")
// and its stages, and the state folder (rebase-merge/: the to-do lists, done, msgnum, end,
// message, author-script, patch, rewritten-list, rewritten-pending, stopped-sha, and for a squash
// or fixup amend, current-fixups, message-squash and message-fixup, ...) with REBASE_HEAD,
// MERGE_MSG and AUTO_MERGE written byte for byte as git 2.39 writes them, so that git's own
// `rebase --continue`, `--skip` and `--abort` carry on from it; the answer is git's (exit status
// 1, "error: could not apply <abbrev>... <subject>" and its hints). One difference is made on
// purpose: a reword whose plan carries a message leaves that message in the message file, where
// git's editor would offer it on the continue (git leaves the commit's own there). The program's
// own `--continue`, `--skip` and `--abort` carry on from such a stop too, whether git or the
// program made it (the files are the same), and its continue or skip stops again on a later
// conflict the same way. An edit whose pick applies stops as git's does once its commit is made:
// exit status 0, "Stopped at <abbrev>...  <subject>" and git's advice to amend, the state folder
// with amend and stopped-sha, REBASE_HEAD and AUTO_MERGE, no MERGE_MSG. An edit, a pick or a
// reword of a commit whose parent HEAD is makes nothing: HEAD moves on to it as git fast-forwards
// it ("rebase: fast-forward" in the reflog, whatever name the rebase's other entries go by, a
// pull's too), an edit stops there the same way, without AUTO_MERGE, and a reword is amended in
// place as git's commit amends it (its message cleaned, the committer now; where that is the very
// commit, nothing moves and the reflog gains nothing); a reword of a commit that starts empty is
// moved on to so too, and stops there as git's amend refuses a commit that would be empty (exit
// status 1, the long status git's commit prints for an amend, its "You asked to amend ..." and the
// advice to amend, the state folder as an edit's stop leaves it); where the plan gives such a
// reword another message, which git would lose (its amend refuses the commit before its editor
// opens, and its continue takes the commit as it is), the rebase is refused before anything is
// written (exit status 1, "error: cannot reword <abbrev> (<subject>): it starts empty ...").
// A plan's pick, reword or edit made empty stops as git's commit refuses it (exit status 1, "The previous cherry-pick is now empty ..."
// and the long status, CHERRY_PICK_HEAD and MERGE_MSG the commit's message, no amend); a squash
// or fixup made empty still amends the commit it folds into, as git's does.
//
// Each call answers none, with nothing written, for what it leaves to git's own command: in a
// rebase a conflict of two renames or a rename against a deletion, a file against a folder, a link or a
// submodule; break or exec in a plan, a commit that starts empty, a reword git would amend in
// place of a tree naming a path twice, or moved on to a commit that starts empty under the status
// setting, verbose commit or forced colours that change the status git's commit prints there, a chain of folds that undoes everything; a conflict git would name where no relabelling reaches (a
// path the merge itself set aside under a numbered scratch name, a submodule), rerere's records where they are not
// matched byte for byte (a variant of an id, a resolution to merge in, attributes on the path), and in a rebase
// records an earlier stop left in MERGE_RR, a root commit or a merge without -m, a form
// it does not take (ranges, other options, a commit named twice, several commits with
// --no-commit), commit hooks or rebase hooks that git would run, configuration that changes what
// git does (any rebase.* key but rebase.autoStash, signing, a comment
// character, a commit clean-up mode, another commit encoding, a hooks path, a sparse checkout
// whose conflicts sparse_conflicts_landable does not land, whose steps git would warn about (a
// file left out that is there with edits, and for a rebase one whose entry the new base changes,
// or changes set aside), one switched on without its patterns file beside skip-worktree bits,
// submodule recursion), a repository in the middle of another operation, an unmerged index, a
// branch git finds already on its new base, local changes a later step of several would meet,
// untracked files in a rebase's way. The caller then runs git as before.
//
// Part of the Git engine. Blocking: call from a blocking-pool job or a runtime task.
#include <optional>
#include <string>
#include <vector>

#include "git/replay.hpp"
#include "git/runner.hpp"

namespace qm::git {

struct PickRequest {
    ReplayKind kind = ReplayKind::pick;
    std::vector<std::string> commits;  // revisions, each naming one commit, in the order given
    bool no_commit = false;            // -n: the index and the work tree changed, no commit made
    bool record_origin = false;        // -x: "(cherry picked from commit <id>)" added
    bool no_edit = false;              // --no-edit: kept in the sequencer's options of a stop
    unsigned mainline = 0;             // -m: the parent a merge's change is taken against; 0 none
    // A pick's --allow-empty: a commit that starts empty is made empty; --keep-redundant-commits
    // (`keep_redundant`, which implies it): every step that brings nothing is made empty too.
    bool allow_empty = false;
    bool keep_redundant = false;
};

// `git cherry-pick` / `git revert` of the request; `label` becomes the answer's command.
std::optional<GitOutput> pick_through_writer(const std::string& path, const PickRequest& request, const std::string& label);

// `git cherry-pick --abort` / `git revert --abort` of a stop of that kind, the work tree written by
// the one writer: git's `reset --merge` back to where the stop began (the sequencer's head for
// several commits, HEAD for one; an edit in the way refuses in git's words, nothing written),
// ORIG_HEAD and the reflog as git's reset leaves them, and the stop's state and sequencer folder
// removed. In a sparse checkout the entries left out stay so and the conflicted paths written
// out are reset in their files, as git's reset --merge does there. With submodule.recurse on, each
// submodule in reach is reset in its own repository as a hard reset resets it (submodule_resets,
// git/branch_switch.hpp): read again at the commit recorded, its HEAD detached there. None, with
// nothing written, for git's own command: no stop of that kind, HEAD moved since the stop (git
// only drops the state then), a sparse checkout switched on without its patterns file, submodule
// recursion where the abort changes a submodule's record (but from one HEAD and the index share,
// where the submodule's HEAD stands) or the writer cannot reset it as git's reset does, or skip-worktree bits set by hand.
std::optional<GitOutput> pick_abort_through_writer(const std::string& path, ReplayKind kind);

// `git cherry-pick --continue` / `git revert --continue` of a stop of that kind, git's own or the
// writer's: unmerged paths refuse in git's commit's words (exit status 128); else the index is
// committed as git's commit commits it (MERGE_MSG without its comment lines, never an editor, a
// pick's author from the picked commit, reflog "commit (cherry-pick): <subject>" or "commit:
// <subject>"), and a sequence's remaining steps are picked as pick_through_writer picks them,
// stopping again on the next conflict or empty step, the sequencer's folder removed once the last
// is made. A stopped step whose index holds nothing to commit (a step that brought nothing, or a
// resolution that took HEAD's side) refuses as git's commit refuses it, exit status 1 and nothing
// changed; a step with no state of its own left (committed by hand, a revert that brought nothing)
// is passed over. The to-do is read as git reads it (the "p" form, any blanks between the words),
// its names when git reads them: before the stopped step is committed (HEAD, its branch and their
// reflogs as they were; the commit lands only once the picks after it leave nothing to git), and
// for a skip after its reset, git's warnings of a refname that is ambiguous or a reflog date
// before its log begins and its candidates for an abbreviated id several objects share said as
// git says them, an entry past a reflog's end given up on as git gives up (exit status 128);
// a blank line, a comment, a step of the other kind or any other command git's to-do holds (exec,
// edit, reword, squash, fixup, drop, break, label, reset, update-ref, noop, in their one-letter
// forms too) refuses as git's does ("cannot cherry-pick during a revert.", exit status 128)
// before anything is written. None, with nothing written, for
// git's own command: hooks, rerere's records where they are not matched (a file added with its
// markers in where more steps follow, a path resolved by its removal), a to-do line git cannot read (or a merge, a
// fixup -C), names git says anything else of, options not built here, another operation in progress.
std::optional<GitOutput> pick_continue_through_writer(const std::string& path, ReplayKind kind);

// `git cherry-pick --skip` / `git revert --skip`: a single commit's stop dropped as its abort; a
// step of several dropped with git's `reset --merge` through the writer (with submodule.recurse on,
// each submodule in reach reset as the abort resets it) and the remaining steps picked as the
// continue picks them, or where the to-do holds a line the continue refuses, that
// refusal once the step is dropped (the to-do left as it is). None, with nothing written, for
// git's own command.
std::optional<GitOutput> pick_skip_through_writer(const std::string& path, ReplayKind kind);

struct RebaseStepPlan {
    std::string action;  // pick, reword, squash, fixup, drop (anything else is left to git)
    std::string commit;  // a revision naming the commit
    std::string message; // for reword: the message to take; empty keeps the commit's own
    std::string summary; // the text after the id on the to-do line git would be given
};

struct RebaseRequest {
    std::string upstream;             // as typed: "rebase (start): checkout <onto>" names it
    std::optional<std::string> onto;  // --onto
    // An interactive plan in place of the commits of upstream..HEAD; without one the commits
    // already upstream (by patch id) are skipped as git skips them.
    std::optional<std::vector<RebaseStepPlan>> plan;
    // What the reflog entries start with: "rebase (start): ...", or "pull --rebase (pick): ..."
    // when a pull rebases.
    std::string reflog_action = "rebase";
    // --autostash (rebase.autoStash is read too): local changes set aside as git's autostash sets
    // them aside before the work tree moves, applied back when the rebase finishes, their id left
    // in rebase-merge/autostash when it stops.
    bool autostash = false;
    // --rebase-merges: the to-do git writes for it ("label onto", each branch merged in picked
    // from where it grew and labelled, "reset" to a label or onto, the merges made anew with
    // `merge -C <commit> <label>`) carried out in objects as git's sequencer carries it out, the
    // reflog entries "(reset): '<label>'" where HEAD moves and, for a merge, "(pick): <subject>"
    // or, after a reset with no pick since, "(reset): '<label>': <subject>",
    // and git's progress, which counts the blank lines between the groups in its total. A pick
    // that conflicts in its content stops as git's stops: the state folder as git leaves it (the
    // to-do's lines with the blank line before each group, the list it started from with "# Branch
    // <label>" over each branch merged in, the commands counted without the blank lines, end with
    // them), the labels placed so far as refs under refs/rewritten/ listed in refs-to-delete; the
    // continue, skip and abort carry on from there. Labels are named as git names them (the
    // branch's name, each run of other characters one dash, "rev-<short id>" where the subject
    // leaves no name, a taken one or one that reads as a whole object id numbered "-2", ...,
    // told apart by case). A commit already upstream is left out as git leaves it out (its
    // warning and hints first, a label placed where it stood), at a branch's tip or the head too;
    // a commit empty from the start is picked as an empty commit ("# empty" on its line); a
    // branch that grew from a commit older than the fork starts with a reset to that commit's
    // short id; a pick whose parent HEAD is moves HEAD on to it, and so does a merge whose
    // parents HEAD and its label's commit are (a branch that grew from the new base); a merge of
    // a commit HEAD holds already (a branch of commits already upstream) is passed over, its
    // message left in MERGE_MSG as git leaves it until a pick commits; with every commit already
    // upstream the labels and resets are carried out all the same; and a merge made anew that
    // conflicts as a pick's stop lands it (in a file's or a link's content, a file added on both
    // sides, deleted against an edit, a rename against an edit, a deletion or another rename, a
    // path against a folder or an entry of another type; from one merge base or several, in any
    // conflict style git knows) stops as git's sequencer stops there (MERGE_HEAD, MERGE_MSG,
    // MERGE_MODE, a path set aside under "<path>~HEAD" or "<path>~refs_rewritten_<label>"; git's
    // own continue, skip and abort carry on). Left to git: a merge that conflicts otherwise made
    // anew (a submodule, a binary file, a folder renamed), one on several merge bases that sets a
    // path aside under a name a base holds the last part of, an octopus, a merge of a commit
    // outside the range, anything but a pick that commits its change after a merge passed over,
    // a merge message git's commit would clean.
    bool keep_merges = false;
    // With keep_merges, --rebase-merges=rebase-cousins: a branch that grew from a commit older
    // than the fork is rebased onto `onto` ("reset onto" in the to-do) in place of keeping its
    // base.
    bool rebase_cousins = false;
    // -q: no progress, no warning of each commit passed over as already upstream (its hints
    // stay), no closing words. A rebase that stops so is git's, whose state remembers it.
    bool quiet = false;
    // --stat: what changed upstream since the branch grew from it (the one merge base of HEAD
    // and the new base, else everything) as a diffstat with its summary, before the steps' words.
    bool stat = false;
    // -v: the diffstat of `stat` headed "Changes from <base> to <onto>:" ("Changes to <onto>:"
    // where there is no one base), a progress line each step, and at the end the
    // diffstat of what the rebase changed from where the branch was, drawn as git's sequencer
    // draws it (its files at the top alone, no rename found). Kept merges, a stop and a file
    // turned into a folder at the top (or back) are git's.
    bool verbose = false;
    // --signoff: every commit rebased, none kept where it sits, each picked anew with the
    // committer's Signed-off-by added at its message's end; a branch already on its new base is
    // rebased all the same ("..., rebase forced."). Kept merges, a plan, a commit empty from the
    // start and a stop are git's.
    bool signoff = false;
    // A pull's rebase with submodule.recurse on whose commits the pull has found to change no
    // submodule, and whose update of the submodules after finds nothing to do: rebased as
    // without the setting, which git's rebase does not read.
    bool pull_submodules_settled = false;
};

// `git rebase [--onto <onto>] <upstream>`, or `git rebase -i <upstream>` carrying out `plan`.
std::optional<GitOutput> rebase_through_writer(const std::string& path, const RebaseRequest& request,
                                               const std::string& label);

// `git rebase --abort` of a stopped rebase: the index and the work tree reset hard to the commit
// the rebase started from (conflicted files and local edits included), the branch and HEAD (or a
// detached HEAD) back as they were with git's reflog entry ("rebase (abort): returning to
// <branch or id>"), the labels' refs a rebase keeping merges placed under refs/rewritten/
// deleted, the changes set aside at the start (rebase-merge/autostash) applied back by the writer
// once the reset is done ("Applied autostash.", or where they no longer apply, kept in refs/stash
// with git's three lines), the records of conflicts never resolved dropped from rerere's cache as
// git drops them, the rebase's state removed. Submodules are left as git's reset, which reads no
// submodule.recurse, leaves them: one the reset takes away loses its folder where that is empty.
// None, with nothing written, where git's own abort
// must run: no rebase of this kind in progress, a MERGE_RR git's rerere would read otherwise,
// hooks, an untracked file where the original commit has one, a submodule taken away whose folder
// holds anything or where a file or link stands in its place (git warns that it cannot remove
// it), changes set aside at the start with a submodule in reach and submodule.recurse on (git's
// stash applies them), and in a sparse checkout a file
// outside the patterns tracked without its bit or an entry left out that the patterns now take
// in (git's reset there keeps what is left out so, brings a path new to the index in left out,
// and writes a conflicted path outside the patterns out with the original's content).
std::optional<GitOutput> rebase_abort_through_writer(const std::string& path);

// `git rebase --continue`, or with `skip` `git rebase --skip`, of a rebase stopped on a step
// whose content conflicted, or of an edit's or a break's stop: while unmerged paths or edits not added remain,
// git's refusal ("<path>: needs merge", "You must edit all merge conflicts ...", exit status 1);
// else the resolved index committed as git's sequencer commits the stopped step, its message
// cleaned as git's editor leaves it and "rebase (continue): <subject>" in the reflog (a pick,
// reword or conflicting edit: the message file, which holds a reword's plan message, and the
// author-script's author; a squash or fixup: the commit it folds into amended with the chain's
// messages, its author and parents kept; an edit's stop, or a reword's whose amend git refused as
// empty: its commit amended so where the index
// differs from it, else nothing committed, a commit made by hand meanwhile kept), or for a skip
// of a pick or reword the step dropped by git's hard reset to HEAD through the writer, and of a
// squash or fixup the step taken out of its chain as git takes it out (its line gone from
// current-fixups, the commit folded so far amended with its message cleaned where the skipped
// step ended a chain of several, the chain going on from HEAD's raw text where a fold follows);
// a step resolved to nothing is passed over as git's continue passes over it (a chain's step as
// its skip takes it out), and a pick, reword or edit stopped as made empty goes on the same way while nothing is
// staged (with changes staged, it is committed as a resolved pick is, the author's date shown as
// git's commit shows one taken from CHERRY_PICK_HEAD); changes staged at a break, or on a commit
// made by hand at an edit's stop, are refused in git's words (exit status 1, nothing changed);
// then the rest of the to-do (picks, rewords with the commit's own message, edits, squash and fixup
// chains with drops inside them, a fixup -C or -c taking its own commit's message, ending its
// chain or followed by more of it, drops, breaks and execs, beside a chain too; and the lines of a
// rebase keeping merges or tracking refs: a label remembering HEAD, a reset moving HEAD to a label
// with "rebase (reset): '<label>'", a merge -C or -c made anew with the original's message and
// author, a merge without -C under its oneline (whatever blanks and "#" set it off) or "Merge
// branch '<label>'", its reflog entry under the action the last pick set, a merge whose files'
// contents conflict, a file added on both sides, deleted against an edit or against a folder,
// renamed against a deletion or another rename, or standing against an entry of another type (a
// link's too) stopped as git stops there, an update-ref marking where its ref goes)
// carried out by the same steps a rebase starts with, and either a later
// step that stops is stopped as the first stop is made (an interactive pick, reword or edit made empty as git's
// commit refuses it: exit status 1, "The previous cherry-pick is now empty ..." and the long
// status on the error output, CHERRY_PICK_HEAD and MERGE_MSG the commit's message; the steps before it committed, the state
// folder's changed files replaced, git's output and exit status; a break as git stops at one:
// "Stopped at <abbrev> (<subject>)", the stopped step's files gone; an exec line as git runs it:
// the steps before it written and its line moved to done, "Executing: <command>", the command run
// by the shell in the work tree's top with the environment git hands it, its output passed on,
// and on its failure or changes it leaves git's warning and exit status 1 with the state as git
// leaves it, a continue or skip from there carrying on as from a break) or the rebase finished as git
// finishes it ("rebase (finish): <branch> onto <onto>", "rebase (finish): returning to
// <branch>", the state removed, the labels' refs under refs/rewritten/ deleted, each tracked ref
// moved ("rewritten during rebase" in its reflog, "Updated the following refs with --update-refs:"
// and the refs after the closing words), "Successfully rebased and updated <branch>.", REBASE_HEAD left
// naming a chain's last step where git's commit command made it, and the changes
// set aside at the start (rebase-merge/autostash) applied back by the writer once the index lock
// is gone: "Applied autostash." before the closing words, or where they no longer apply, kept in
// refs/stash as git keeps them, with git's three lines; a stop keeps them aside). None for git's
// own command, with nothing written past a skip's reset (which git's skip repeats to the same
// end): no such stop, state files of another kind of stop (an edit's skip keeps its commit and
// goes on, as git's does), a linked work tree whose .git file does not name the Git folder the
// program found (git names the state file at a break's refusal by that folder), to-do lines
// other than those (a merge without -C whose "#" runs into its oneline or whose oneline starts
// with "#", a merge of several, a label placed twice, a reset to a label git has not placed, an
// update-ref of a ref the rebase does not track or whose line it drops, a tracked ref moved
// meanwhile, a merge git would fast-forward or that conflicts made anew in a submodule, a rename
// of another kind or, on several merge bases, other than in its files' contents, a fixup
// -C after another,
// ...), a message left empty where git's editor would refuse it,
// hooks, rerere's records where they are not matched (a file added with its markers in, a
// continue that commits nothing while the stop's records wait, a later stop on a conflict whose
// resolution the continue records, a MERGE_RR git's rerere would read otherwise; a later stop on
// a merge line records or replays as a pick's does, and the continue or skip of a merge line's
// stop, with or without -C, committed or given up by hand too, is the writer's), rebase.*
// configuration but rebase.autoStash, the configuration the other calls leave to git, local
// changes a later step meets. A fixup -C or -c may conflict (its stop as git's, message-fixup
// holding a -C's message) or be followed by more of its chain; a reword git fast-forwards is
// amended in place; a pick, reword or edit made empty stops, a squash or fixup made empty amends;
// a to-do left holding comment lines alone finishes as git does once it has taken REBASE_HEAD and
// AUTO_MERGE away. Past an exec line whose command ran and left the work tree clean, what the
// program would leave to git is carried on by git's own `rebase --continue`, its words in the
// answer after the exec's. Where git's rerere is on, the continue's commit records the
// resolutions of the stop's paths ("Recorded resolution for ..." first on the error output) and
// MERGE_RR stays, emptied; a skip drops the records of conflicts never resolved, MERGE_RR with
// them; a later stop records or replays as the first stop does.
std::optional<GitOutput> rebase_continue_through_writer(const std::string& path, bool skip);

// The simple forms of a typed `cherry-pick`, `revert` or `rebase` command line (as the raw
// command takes it, subcommand first) through the writer, `cherry-pick --abort` / `revert
// --abort`, the `--skip` of a single commit's stop, `--continue` and `--skip` of a cherry-pick or
// revert, and `rebase --continue` / `--skip` among them: none when the line is another form or
// the operation is left to git. A rebase may be given `--onto`, and `--empty=drop` or
// `--keep-empty`, which ask for what a rebase without a plan does anyway, and `-r` or
// `--rebase-merges` (or `=no-rebase-cousins`), which keeps merges as a pull's rebase keeps them
// (RebaseRequest::keep_merges), and `--rebase-merges=rebase-cousins` (RebaseRequest::rebase_cousins).
std::optional<GitOutput> raw_replay_through_writer(const std::string& path, const std::vector<std::string>& args);

}  // namespace qm::git
