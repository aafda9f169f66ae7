#pragma once
// The index formats git writes today that the library (libgit2 1.5) does not read: an index
// without its trailing hash (`index.skipHash`, which `feature.manyFiles` sets in git 2.40 and
// later), and a split index (`core.splitIndex`, `git update-index --split-index`: the index holds
// only the entries changed since the shared index "sharedindex.<id>" beside it, and a "link"
// extension naming that one), and a sparse index (`sparse-checkout --sparse-index`: a folder
// outside the sparse patterns is one entry naming its tree, marked by an "sdir" extension). Each
// is turned into the plain index git reads it as: the shared index's entries merged with the
// changes, or each folder entry given way to its tree's files (skip-worktree, as git expands it),
// the extensions kept (but those that name entry positions or file offsets, which git writes
// again, and a sparse index's cache tree), the hash computed. Index versions 2 to 4 keep their
// version (2 becomes 3 where the entries need extended flags).
//
// The library is handed that plain index wherever it reads one: a repository opened with
// open_repo reads it (adopt_index_form), and the held index of a writer (git/index_lock.hpp)
// starts as it (a sparse index once the library reads it: a `git` child handed the lock before
// then finds it folded, as git's own command finds it). What a writer puts in place is then a plain index, which git reads (and splits
// again or writes without the hash, as its settings say, the next time it writes).
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "git/libgit2.hpp"

namespace qm::git {

// The bytes of the plain index that the index file at `index_path` stands for (a cache tree
// that does not read left out: git reads such an index as one without, the library refuses it);
// null when the file already is one the library reads (or there is none). Kept per index file
// while the file is unchanged. Throws AppError Git when a split index's shared index is missing or either file
// is damaged.
std::shared_ptr<const std::string> library_index_bytes(const std::string& index_path);

// Records that the index file at `index_path` is the plain index the library itself wrote, whose
// file `written` described before it was moved there: library_index_bytes takes it for one that
// reads, as it is, without passing over it (a form git writes still shows in its last bytes and a
// shared index beside it, which are looked at as ever). Nothing where another file stands there.
void note_library_written(const std::string& index_path, const struct stat& written);

// The bytes of the plain index file at `index_path` with no cache of trees, as git writes an
// index whose cache tree it dropped (the extensions that name entry positions left out too: git
// writes them again); nothing where the file is not a plain index that reads.
std::optional<std::string> index_without_cache_tree(const std::string& index_path);

// The library's index of the index file at `index_path`, whatever its form. Throws AppError Git.
Index open_library_index(const std::string& index_path);

// Makes a skip-hash or split index of the repository its index as the library reads it (no
// change for a plain index, a bare repository, or one without an index). The library's handle of
// that index has no file of its own: a write through it fails, where writes go through the held
// index anyway. Throws AppError Git as library_index_bytes does.
void adopt_index_form(git_repository* repo);

}  // namespace qm::git
