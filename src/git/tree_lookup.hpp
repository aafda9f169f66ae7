#pragma once
// Finding one path's entry in many trees of a history, each folder read once.
//
// A walk over the history asks for the same path under one root tree after another. Most commits
// leave the path's folders alone, so the folder trees on the way keep their ids from one commit to
// the next: remembering the answer per folder tree id means a commit costs the read of its root
// tree and little more, and a root tree met again (a parent is mostly the next commit of the walk)
// costs nothing.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <git2/sys/odb_backend.h>

#include "git/libgit2.hpp"
#include "git/pack_reader.hpp"

namespace qm::git {

class Replacements;

using Odb = Handle<git_odb, &git_odb_free>;
using OdbObject = Handle<git_odb_object, &git_odb_object_free>;

// One object as stored (a commit's or a tree's text), owned until it goes.
class StoredObject {
public:
    StoredObject() = default;
    StoredObject(const StoredObject&) = delete;
    StoredObject& operator=(const StoredObject&) = delete;
    ~StoredObject() { release(); }

    git_object_t type() const { return type_; }
    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    friend class StoredObjects;
    void release();

    git_object_t type_ = GIT_OBJECT_INVALID;
    void* data_ = nullptr;
    size_t size_ = 0;
    git_odb_backend* backend_ = nullptr;  // that allocated data_, else data_ belongs to odb_object_
    OdbObject odb_object_;
    std::shared_ptr<const std::string> read_;  // or to this, from our own read of a pack
};

// Reads a repository's objects straight from its pack files with our own reader (git/
// pack_reader.hpp), else from the stores of its object database (loose objects, alternates), past
// the library's object cache and its check of every object's hash on reading: together they cost
// a walk over a long history most of its time, and Git itself does not check on reading either.
// Our own pack reader takes no lock shared with other readers, so readers on several threads
// do not wait for each other. An object no store gives (a pack written since) is read the
// ordinary way. Not thread-safe; the repository must outlive it.
class StoredObjects {
public:
    // `cache_budget` as PackReader's (the places for trees asked for by id as the default
    // budget's); 0 keeps only the last object read, for a reader of objects that are each read
    // once (the commits of a walk).
    // `id_budget` as PackReader's (the default budget's places when 0).
    explicit StoredObjects(git_repository* repo, std::size_t cache_budget = PackReader::kDefaultCacheBudget,
                           std::size_t id_budget = 0);
    // The objects of a Git folder read from its files alone (packs, then loose objects), without
    // loading the library; only an object neither gives is asked of the repository that
    // `library` opens then (once; it throws as open_repo does, or gives none, and the object is
    // not found). `cache_budget` as PackReader's.
    StoredObjects(const std::string& git_dir, std::function<git_repository*()> library,
                  std::size_t cache_budget = PackReader::kDefaultCacheBudget);
    ~StoredObjects();

    // Reads the object into `object`; false when the repository does not have it or it cannot be
    // read.
    bool read(const git_oid& id, StoredObject& object) { return fetch(id, object) == 0; }

    // The same read giving 0, or the library's failure code with its error set (for check()).
    int fetch(const git_oid& id, StoredObject& object);

    // The object's type and size without its bytes: from the headers of its pack entries
    // (PackReader::read_header), else as the library reads an object's header. False when the
    // repository does not have it or its header cannot be read.
    bool read_header(const git_oid& id, std::size_t& size, git_object_t& type);

    // Why the last read that failed did not read, when a pack held the object's entry damaged
    // (PackReader::damage); empty otherwise.
    const std::string& damage() const { return damage_; }

private:
    void use_library(git_repository* repo);

    Odb odb_;
    std::vector<git_odb_backend*> backends_;  // owned by odb_
    std::unique_ptr<PackReader> packs_;
    std::string loose_;  // the object folder whose loose objects are read without the library
    std::shared_ptr<const Replacements> replaced_;  // what its loose objects are read as
    std::function<git_repository*()> library_;  // until the library is used
    std::string damage_;
};

// The mode a tree entry's stored mode is read as, as git and the library read it: a folder, a
// submodule, a link, or a regular file, executable when any x bit is set (100755) and otherwise
// 100644. Old trees store regular files as 100664 (early git), 100600 or 100640: blobs all the
// same. Every reader of stored trees goes through this before it looks at a mode.
constexpr git_filemode_t canonical_mode(std::uint32_t stored) {
    const std::uint32_t kind = stored & 0170000;
    if (kind == GIT_FILEMODE_TREE) return GIT_FILEMODE_TREE;
    if (stored & 0111) return GIT_FILEMODE_BLOB_EXECUTABLE;
    if (kind == GIT_FILEMODE_COMMIT) return GIT_FILEMODE_COMMIT;
    if (kind == GIT_FILEMODE_LINK) return GIT_FILEMODE_LINK;
    return GIT_FILEMODE_BLOB;
}

// What a path names in a tree: nothing (also when a folder on the way is no folder), or an entry
// with its id and mode (a file, a link, a folder or a submodule; canonical_mode).
struct TreePathEntry {
    bool found = false;
    git_oid id{};
    git_filemode_t mode = GIT_FILEMODE_UNREADABLE;

    // A file or a link: something with text to read.
    bool is_blob() const {
        return found && (mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE || mode == GIT_FILEMODE_LINK);
    }
};

struct OidHash {
    size_t operator()(const git_oid& id) const noexcept {
        size_t h;
        std::memcpy(&h, id.id, sizeof h);
        return h;
    }
};
struct OidEqual {
    bool operator()(const git_oid& a, const git_oid& b) const noexcept { return std::memcmp(a.id, b.id, sizeof a.id) == 0; }
};

// The entries of one path ("a/b/c", "/" as separator, no empty parts), remembered per tree id at
// every depth. Trees are read as stored and searched for the one name, not parsed whole. Not
// thread-safe; `objects` must outlive it.
class TreePathLookup {
public:
    TreePathLookup(StoredObjects& objects, std::string_view path);

    // The entry under the root tree `root`. A tree that cannot be read holds nothing.
    TreePathEntry at(const git_oid& root);

    const std::string& path() const { return path_; }

private:
    TreePathEntry below(const git_oid& id, size_t depth);

    StoredObjects& objects_;
    std::string path_;
    std::vector<std::string> parts_;
    std::vector<std::unordered_map<git_oid, TreePathEntry, OidHash, OidEqual>> seen_;
};

// The entries of a tree as stored, one after the other.
struct StoredEntries {
    std::string_view rest;  // what is left to read; not empty after a stop where the bytes do not
                            // read as a tree

    // The next entry: its name, mode as git reads it (canonical_mode: 0100644, 0100755, 040000,
    // 0160000, 0120000) and the 20 bytes of its id; false at the end, or where the bytes do not
    // read as an entry.
    bool next(std::string_view& name, std::uint32_t& mode, const char*& id);
};

// One side of a path that two trees are compared at: nothing, or an entry with its id and mode
// (canonical_mode: 0100644, 0100755, 040000, 0160000, 0120000).
struct TreeSide {
    bool found = false;
    git_oid id{};
    std::uint32_t mode = 0;

    bool is_folder() const { return found && (mode & 0170000) == 0040000; }
};

// Compares two trees as stored, descending only into folders whose ids differ, and calls
// `each(path, old_side, new_side)` for every path that differs, in Git's order (a folder sorts as
// if its name ended in "/"): a file (link, submodule) on either side, changed in id or mode, added
// or deleted. A folder on one side against a file on the other is two changes: the file's, and one
// for each file in the folder. A missing tree (null id) or one that cannot be read is an empty
// one; `every_tree_read`, when given, tells whether none was missing. `each` returns false to stop
// the comparison; then this returns false.
bool compare_stored_trees(StoredObjects& objects, const git_oid* old_tree, const git_oid* new_tree,
                          const std::function<bool(std::string_view path, const TreeSide& old_side,
                                                   const TreeSide& new_side)>& each,
                          bool* every_tree_read = nullptr);

// One TreePathLookup per path asked for, made on first use.
class TreeLookups {
public:
    explicit TreeLookups(StoredObjects& objects) : objects_(objects) {}
    TreePathLookup& of(const std::string& path);

private:
    StoredObjects& objects_;
    std::unordered_map<std::string, std::unique_ptr<TreePathLookup>> paths_;
};

// A file that the comparison of two trees finds gone from the newer one: its path, blob id and
// mode in the older one.
struct RemovedFile {
    std::string path;
    git_oid id{};
    git_filemode_t mode = GIT_FILEMODE_UNREADABLE;
};

// The files (blobs and links) of `old_tree` that `new_tree` holds nowhere under the same path, or
// holds as another kind of entry: what a search for the source of a renamed file starts from.
// Folders whose ids are equal on both sides are passed over unread. Submodules are no files.
// Sorted by path as Git orders a diff. Throws AppError Git when a tree cannot be read.
std::vector<RemovedFile> removed_files(git_repository* repo, const git_oid& old_tree, const git_oid& new_tree);

// The kind of file a mode names for a rename: 1 a file (executable or not), 2 a link, 3 a
// submodule, 0 anything else.
int file_kind(git_filemode_t mode);

// The other end of a rename of the file `path` between two trees, where `path` holds `self` on
// one side and nothing (or a folder) on the other. With RenameEnd::source, `path` is in
// `new_tree` and the answer is the file of `old_tree` it came from: among the files the newer tree
// no longer holds, the one with the same content (one with the same base name first), else the
// closest one as the library's rename detection pairs them, only those files and `path` taking
// part (so no other new file competes for a source, and the search is never given up for the
// size of the commit). With RenameEnd::target the same the other way round: `path` is in
// `old_tree` and the answer is the file of `new_tree` it went to. Copies are never looked for.
// Nothing when there is no such file. Throws AppError Git when a tree cannot be read.
enum class RenameEnd { source, target };
std::optional<RemovedFile> rename_partner(git_repository* repo, const git_oid& old_tree, const git_oid& new_tree,
                                          const std::string& path, const TreePathEntry& self, RenameEnd wanted);

}  // namespace qm::git
