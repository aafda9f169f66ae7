#pragma once
// The stash list of a repository: listing with each stash's branch, size and age, showing one
// stash, saving, applying, popping and dropping stashes, and turning a stash into a branch.
//
// Every call is blocking (run it on the blocking pool) and opens the repository itself with
// open_repo; nothing is kept between calls. Failures are AppError: opening as open_repo reports
// it, library failures Git, refusals Invalid, a `git` child that cannot start Io, a `git` run
// that fails Other. What a failed library call or `git` run leaves behind stays.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/model/refs.hpp"
#include "git/model/status.hpp"
#include "core/records/fields.hpp"

struct git_repository;

namespace qm::git {

// One stash with what it changed: the tracked changes first, then its untracked files as added.
struct StashShow {
    StashEntry entry;
    std::vector<FileEntry> files;
    std::string diff;  // the patch's content lines only: no file or hunk headers

    bool operator==(const StashShow&) const = default;
};

constexpr auto record_fields(const StashShow*) {
    using namespace records;
    return record<StashShow>("StashShow",
                             req("entry", &StashShow::entry),
                             req("files", &StashShow::files),
                             req("diff", &StashShow::diff));
}

// The message that "Quillmoor auto-stash" stands for when no message is given.
inline constexpr std::string_view kAutoStashMessage = "Quillmoor auto-stash";

// What a stash push answers (Git) when the work tree holds nothing to stash.
inline constexpr std::string_view kNothingToStashMessage = "cannot stash changes - there is nothing to stash.";

// A stash is stale when it is older than this many seconds (30 days).
inline constexpr std::int64_t kStashStaleSeconds = 30 * 86400;

// The branch a stash message names: the text before its first ":" after a leading "WIP on " and
// then a leading "On " are removed, trimmed; none without a colon or when that text is blank.
std::optional<std::string> stash_message_branch(std::string_view message);

// The stashes, newest (index 0) first, each with its branch, whether that local branch still
// exists, its time, its size (files, added and deleted lines, untracked files included), its
// parent commit and whether it is stale at `now` (Unix seconds; the current time when absent).
// A stash whose commit or diffs cannot be read is listed with zero values.
std::vector<StashEntry> stash_list(const std::string& path, std::optional<std::int64_t> now = std::nullopt);

// How many stashes `git stash list` lists in the open repository `repo` (the count stash_list's
// entries have), read without their commits.
std::uint32_t stash_count(git_repository* repo);

// One stash's entry, changed files and patch text. Invalid "stash {index} not found" when there
// is no stash at the index.
StashShow stash_show(const std::string& path, std::uint32_t index);

// Saves the working tree's changes as a new stash with the committer git names as stasher and
// the message (kAutoStashMessage when none; an empty message is a message), untracked files
// included when asked. Git when there is nothing to stash or git names no committer.
void auto_stash(const std::string& path, const std::optional<std::string>& message, bool include_untracked);

// Applies the stash at the index and keeps it, re-staging its staged changes when asked. The
// result is git's `git stash apply`: git's merge of the stash on its base gives the tree, and the
// work tree's one writer writes it. Local edits or untracked files in the way refuse it with Git
// in git's words, nothing changed. A saved untracked file whose place is taken (by a file of the
// work tree or of the applied tree, a folder) is left where it stands, as git leaves it: the rest
// is applied, then Git "<path> already exists, no checkout\nerror: could not restore untracked
// files from stash"; one with a link or a file where its folder belongs stops the restore there,
// as git's does ("fatal: cannot create directory at '<folder>': File exists" before that last
// line), and beside conflicts the apply answers as a conflicted one. In a sparse checkout a clean
// apply is written as git's apply writes it there: every path it changes, inside the patterns or
// not, its bit cleared; one that conflicts applies the patterns to what merged cleanly and
// writes out the conflicted paths without their bit, as git's merge lands it; saved untracked
// files come back inside the patterns and outside. A re-staging that needs a merge of the index,
// an unmerged index, skip-worktree bits set by hand, and in a sparse checkout a conflict git
// writes otherwise (another kind than contents, a file standing at a path left out, a sparse
// index), a re-staging beside changes outside the patterns that HEAD changed since or, in a
// sparse index, beside changes staged there or other than edits not staged, local changes in
// the way, and where git finds its hooks a `reference-transaction` hook beside a re-staging and
// a `post-index-change` hook beside saved untracked files that a re-staging, changes not staged or
// something where the merge brings a path the index lacks could refuse (or a Git folder that is
// not the work tree's `.git`), a re-staging where HEAD names no commit or whose staged changes
// do not fit an index whose tree is not HEAD's, a stash whose work tree is its base, a sparse
// checkout or skip-worktree bits (git's apply runs the user's hook) are left to `git stash apply
// -q` itself. Beside that hook a re-staging that fits an index whose tree is not HEAD's is
// refused (Git naming the paths staged since) before anything is written: git's apply there
// resets the index to HEAD, unstaging them, and then fails. Elsewhere a `post-index-change` hook runs where
// git's apply writes the index: as it is refreshed, where its tree is worked out anew, as the
// merge lands and, but after conflicts, as the changes are unstaged; a re-staging runs it too as
// the staged changes go in, as their tree is worked out and as the index is reset to HEAD, then as
// the restored index is put in place; saved untracked files are read into an index named
// `.git/index.stash.<number>`, which `git read-tree` there hands the hook, before they are written. A re-staging moves ORIG_HEAD and HEAD as git's reset of the index
// moves them ("reset: moving to HEAD"); AUTO_MERGE is recorded as git's merge records it, but for
// a stash whose work tree is its base, which merges nothing.
void stash_apply(const std::string& path, std::uint32_t index, bool restore_index);

// `git stash apply <id>` of a stash commit that is not in the list (what a merge or a rebase set
// aside with `git stash create`), written as stash_apply writes it: true when it applied cleanly;
// false when it left conflicts or local changes refused it (nothing written then), where git's
// caller keeps the stash. Invalid for an id that is no full hexadecimal id.
// With `restore_index` the staged changes are staged again, as `--index` does.
bool apply_set_aside(const std::string& path, const std::string& id, bool restore_index = false);

// Applies the stash at the index without re-staging and drops it only when that worked without
// conflicts. An apply that left conflicts keeps the stash and fails with Other
// kPopConflictMessage (the conflicts stay in the working tree, as git's own pop leaves them).
void stash_pop(const std::string& path, std::uint32_t index);

inline constexpr std::string_view kPopConflictMessage =
    "The stash was applied with conflicts, so it was kept in the stash list. Resolve the conflicts, then drop it.";

// Removes the stash at the index.
void stash_drop(const std::string& path, std::uint32_t index);

// `git stash branch <branch> stash@{<index>}`: a new branch at the stash's parent with the stash
// applied with its index, the stash then dropped. The switch and the apply are written by the work
// tree's one writer (in a sparse checkout the switch applies its patterns, and the apply, which
// restores the index, is git's); git's own command runs (and words the refusal) where that way
// does not reach: no such stash, a name git refuses or one already taken, a sparse checkout
// switched on without its patterns file, a `post-index-change` or `reference-transaction` hook
// where git finds its hooks (which git's command runs). A `post-checkout` hook there runs as git's
// checkout of the new branch runs it; one that fails fails the command, the branch checked out and
// the stash neither applied nor dropped, as git leaves them. An apply that conflicts keeps the
// stash, the new branch checked out, as git leaves it. A blank name is refused
// with Invalid "branch name is empty" and one that git would read as an option (a "-" after any
// leading white space) with Invalid "branch names starting with - are not allowed", before
// anything runs. A failed run is Other
// "stash branch failed: " and git's standard error.
void stash_to_branch(const std::string& path, std::uint32_t index, const std::string& branch);

}  // namespace qm::git
