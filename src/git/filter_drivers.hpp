#pragma once
// Files Git runs through a filter driver, and the steps the engine hands to `git` for them.
//
// A `filter=<name>` attribute (Git's large-file storage writes `filter=lfs`) makes Git run the
// driver's clean step when it stores a file and its smudge step when it writes one out. libgit2
// runs no filter drivers: left to it, staging would store the working file as it is (a large
// file's content instead of its pointer), writing files out would leave the stored form (the
// pointer text) on disk, and a file touched but unchanged would read as modified, because its
// stored form never equals what is on disk. For these files the engine asks `git` (the one
// runner, git/runner.hpp) instead.
//
// A `working-tree-encoding` is handled the same way: git stores such a file in UTF-8 and writes
// it out in the named character set (a byte-order mark or none by the name, the line endings
// turned in the UTF-8 form first), refuses to store what does not convert or round-trip, and
// dies of an encoding named without a value. libgit2 knows none of it, and only git's own
// conversion gives git's bytes and git's refusals.
//
// Finding them must cost next to nothing where neither is used, the status above all (it is
// benchmarked against git): the attribute files are read once per FilterFiles, and a path's
// attributes are looked up only when one of those files mentions "filter=" or
// "working-tree-encoding".
//
// For the Git engine's own files: the declarations name libgit2 types.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "git/index_lock.hpp"

#include "git/libgit2.hpp"

namespace qm::git {

class FilterFiles {
public:
    // `repo` must outlive this object. A repository without a working tree has no filtered files.
    explicit FilterFiles(git_repository* repo);

    // True when the repository-relative `path` has a `filter` attribute that names a driver or
    // has a `working-tree-encoding` attribute at all (the working tree's attribute files first,
    // then the index's). Whether that driver has commands
    // is left to Git, which skips one that has none: handing such a file to Git costs a little
    // time, never a wrong result.
    bool applies(const std::string& path);

    // True when an attribute file of the repository mentions "filter=" or
    // "working-tree-encoding": the top-level one, those
    // of tracked folders, info/attributes, the user's (core.attributesFile or the XDG default)
    // and the system's. For work on the whole tree (switching branches) before any path is known.
    bool used_in_repository();

private:
    // Whether the .gitattributes of a working-tree folder ("" for the top, else "a/b/") mentions
    // a filter; each folder's file is read once.
    bool folder_mentions(const std::string& folder);

    git_repository* repo_;
    std::string workdir_;      // "" without a working tree
    bool outside_ = false;     // info/attributes, the user's or the system's file mentions one
    std::map<std::string, bool> folders_;
};

// Whether the top-level .gitattributes of `tree` (a branch's, before it is checked out) mentions
// "filter=" or "working-tree-encoding".
bool tree_attributes_mention_filter(git_repository* repo, git_tree* tree);

// The blob id Git stores for each working-tree file of `paths` (repository-relative, in that
// order), its clean step applied: `git hash-object` in the working tree `workdir`, which writes
// nothing. None when Git cannot give every id (a driver that failed, Git not found): the caller
// keeps what it knew.
std::optional<std::vector<git_oid>> stored_ids_through_git(const std::string& workdir,
                                                           const std::vector<std::string>& paths);

// Confirms libgit2's working-tree changes of files under a filter by their content: a file
// libgit2 calls modified only because its time or size no longer matches the index (or its
// stored form never equals the working file) loses WT_MODIFIED when Git's clean step gives back
// the index's blob, and an entry left with no status bit is removed. A change of mode stays a
// change. Starts no `git` unless such an entry names a file under a filter.
void confirm_filtered_changes(git_repository* repo, std::vector<git_status_entry>& entries);

// `git update-index -q --refresh` in the working tree `workdir` on the index held by `index`: the
// index records again the time and size of every file whose content Git (through its filters)
// finds unchanged, so that libgit2 does not take those files for edits. Only a cache is brought up
// to date, so a failure is left without effect: every reader still confirms by content. The held
// index stays the plain index the library reads (git/index_forms.hpp), never made a sparse or a
// split one, and no hook runs on that write, a step of the caller's.
void refresh_index_through_git(const std::string& workdir, const IndexLock& index);

}  // namespace qm::git
