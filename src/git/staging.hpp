#pragma once
// What Git will commit or ignore: putting working-tree files into the index, taking index entries
// back to HEAD, overwriting working-tree files with their index versions, and adding an anchored
// entry to the top-level ".gitignore".
//
// File paths are repository-relative with "/" separators, exactly as the index and the status
// list write them, and every path is taken literally: "*", "?", "[", a leading "!" or "-" are
// ordinary characters, and a folder's name never reaches the files inside it. The changes panel
// sends names it read from the status list, so a name that happened to read as a pattern must
// never sweep up other files the user did not pick.
//
// Each call opens the repository at exactly `repo_path` (git::open_repo) and releases every
// handle before it returns. Each changes the index under its lock (git/index_lock.hpp), held from
// its read of the index to its write, so that calls at once (threads, other processes, the user's
// git) each keep their change; one waits up to kIndexLockWait for another. Blocking calls: run
// them on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The library's repository handle, declared only: the features above include this header.
struct git_repository;

namespace qm::git {

class LockedIndex;

// Stages each file in the given order: a file present on disk (a symbolic link counts as itself,
// whether or not its target exists) is added from the working tree; a file gone from disk that
// the index tracks has its deletion staged; any other path refuses the whole call, and so does a
// path Git would never stage (git/worktree_path.hpp: beyond a symbolic link, in the Git folder)
// and one that is no file, link or folder (a FIFO is not read). The index is
// written only after every path succeeded. An empty list changes nothing. The bytes staged are
// read through the folders the staging walk opened from the tree's top without following a link
// (git/worktree_path.hpp), never by the name again: a folder swapped for a link meanwhile stages
// nothing of the Git folder. A file under a filter driver (git/filter_drivers.hpp) has those
// bytes cleaned by `git hash-object --path`, which runs the driver: a large file's pointer is
// stored, not its content. A `post-index-change` hook where git finds its hooks runs once the
// index is in place, as git's add runs it, where git's add surely writes a new index: a path
// named is new to the index, in conflict, only meant to be added, gone from disk, or changed in
// size or in the second of its modification since the index recorded it. Where none is, and
// each path is a file or a link (or a tracked one gone) that the sparse checkout does not leave
// out, `git add -A -f` of the paths (literally, on the held index) stages them instead, since
// only git's reading of the index tells whether its add writes one, and the hook runs once that
// index is in place where it did; its refusal is thrown as Git in its words. git reads those
// paths by their names, so what it staged is kept only where each blob is what the staging walk
// reads at the path named, before its add or after (stored as git stores it), and a deletion it
// staged only where the walk finds nothing there; elsewhere nothing of it is kept, no hook runs,
// and the call is refused naming the path. Where the repository
// ignores letter case, a path named in another case than its entry where nothing stands, or a new
// file spelled as another's named in its folder but for case, fails as git's add dies of it, hook
// or none: in its words, or handed to `git add` where only it tells them; and, hook or none, a
// file named in another case than its entry leaves that entry as it is, and a new file in a folder
// the index spells otherwise takes the index's spelling, as git's add takes them, the spellings
// only git's add tells handed to it.
// Throws AppError: RepoNotFound / Git from opening; Invalid "cannot stage '{}': file does not
// exist and is not tracked"; Invalid "cannot stage '{}': what git read there is not the file the
// working tree holds ..." for a path git's add read elsewhere; Invalid "cannot stage '{}': {why}"
// for the paths above; Invalid "file path must not contain a NUL character"; Git for any library
// failure (a folder, a path Git refuses) or Git's refusal, and "the index is locked: ..." when
// another writer keeps it; the runner's errors.
void stage_paths(const std::string& repo_path, const std::vector<std::string>& files);

// One path of stage_paths into the held index (not written): the file's bytes (a link's text)
// read through the staging walk and stored as Git stores them, its entry recorded with the status
// of what was read (conflict entries of the path give way); a path gone from disk leaves the index.
// Throws stage_paths's errors for that path. `entry_name`, where given, is the name a file's or a
// link's entry takes instead of `file`, whose bytes and status it records.
void stage_worktree_file(git_repository* repo, const LockedIndex& index, const std::string& repo_path,
                         const std::string& file, const std::string& entry_name = {});

// Where a value of core.trustCtime, core.ignoreStat or core.ignoreCase is no boolean git reads,
// git's add of `file` dies as it starts, writing nothing: throws Git in its words then, told by a
// dry run of git's add on the held index where only git tells them (nothing thrown where that
// run does not die). Where core.checkStat is given no value, which git's add crashes reading,
// throws Git "missing value for 'core.checkstat'". Nothing otherwise.
void refuse_where_add_dies_starting(git_repository* repo, LockedIndex& index, const std::string& file);

// The mode `git add` records for what stands at `file` (relative to the working tree's top) in the
// working tree, looked at through the staging walk: a link's 0120000; for a regular file its
// executable bit where core.fileMode believes it, else the mode the index holds for the path (a
// link's, where core.symlinks is off and the link is checked out as a plain file), 0100644 for a
// new one. None when nothing stands there, or what is no file or link, or the path is refused.
// Throws AppError: RepoNotFound / Git from opening, Git when the index cannot be read.
std::optional<std::uint32_t> mode_to_stage(const std::string& repo_path, const std::string& file);

// Gives each file's index entry back its state in HEAD's commit: a file in the commit gets the
// commit's blob and mode (and loses any conflict entries), a file absent from it leaves the
// index; the working tree is not touched. Without a commit to go back to (an unborn branch) the
// files are simply taken out of the index, each removal's outcome ignored. When a file is under a
// filter driver, `git update-index --refresh` then records the files' time and size again.
// A `post-index-change` hook where git finds its hooks then runs once the index is in place, as
// git's reset of paths runs it (given 0 and 1).
// Where core.trustCtime, core.ignoreStat or core.ignoreCase holds no boolean git reads, which
// git's reset dies of as it starts, nothing is written: the call fails in git's words, handing
// the paths to `git reset` where only it tells them; and so where core.checkStat is given no
// value, which git's reset crashes reading ("missing value for 'core.checkstat'").
// Throws AppError: RepoNotFound / Git from opening; Git "cannot unstage an empty list of paths"
// when HEAD names a commit and the list is empty; Invalid for a NUL character; Git for any
// library failure.
void unstage_paths(const std::string& repo_path, const std::vector<std::string>& files);

// Overwrites each file in the working tree with its index version (written again when missing) by
// the work tree's one writer (git/worktree_writer.hpp): converted as git converts it (a file under
// a filter driver through the driver's smudge step), never through a symbolic link (a link or a
// file standing where one of its folders belongs is replaced by the folder, as git replaces it),
// and recorded in the index. An entry only meant to be added (`git add -N`) gets its empty file
// and keeps its mark; a file the sparse checkout leaves out stays out; a path without an index
// entry (an untracked file, a folder) is left alone, and an empty list discards nothing. Once a file is written and
// the index is in place, the `post-index-change` and `post-checkout` hooks where git finds its
// hooks run as git's checkout of paths runs them (post-checkout given HEAD's commit twice, zeros
// on a branch yet to be born, and 0); a post-checkout that fails is thrown as Git in what it
// said, the files and the index left written as git leaves them.
// Throws AppError: RepoNotFound / Git from opening; Invalid for a NUL character or a path in the
// Git folder; refuse_where_add_dies_starting's Git for the first path, as git's checkout dies or
// crashes of the same settings as it starts (before anything is written or a hook runs); Git
// "path '{}' is unmerged" for a conflicted path (before anything is written), or for any library
// failure; Io when a file cannot be written.
void discard_paths(const std::string& repo_path, const std::vector<std::string>& files);

// The ".gitignore" line for a normalised repository-relative path: "/" and the path with a
// backslash before each space, "!", "#", "*", "?", "[", "\" and "]".
std::string gitignore_entry(const std::string& normalised_path);

// Appends the anchored entry for `file` (backslashes read as "/") to the working tree's
// ".gitignore", creating the file when missing, in the line ending the file already uses.
// Returns false, writing nothing, when an identical line is already there.
// Throws AppError: RepoNotFound / Git from opening; Invalid "bare repositories do not have a
// .gitignore"; Invalid "file must be a repository-relative path" (empty, absolute, drive letter,
// an empty, "." or ".." component); Io when the file cannot be read, is not UTF-8, or cannot be
// written.
bool add_to_gitignore(const std::string& repo_path, const std::string& file);

}  // namespace qm::git
