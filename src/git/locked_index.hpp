#pragma once
// The library's side of a held index (git/index_lock.hpp): the lock file opened as an index and
// made the repository handle's own, so that everything the library does through that handle
// (adding files, a checkout, a stash) reads the index there and writes its new index there.
// Take it before anything reads the index through the handle, and write() it when done; a
// LockedIndex that goes unwritten leaves the repository's index as it was.
//
//   Repository repo = open_repo(path);
//   LockedIndex index(repo.get());
//   check(git_index_add_bypath(index.get(), "file"));
//   index.write();
//
// Include it only from files of the Git engine: it includes <git2.h>.
#include <sys/stat.h>

#include <chrono>

#include "git/index_lock.hpp"
#include "git/libgit2.hpp"

namespace qm::git {

class LockedIndex {
public:
    // Throws IndexLock's errors, and AppError Git when the library cannot read the index.
    explicit LockedIndex(git_repository* repo, std::chrono::milliseconds wait = kIndexLockWait);
    // The handle reads the repository's own index again from then on.
    ~LockedIndex();
    LockedIndex(const LockedIndex&) = delete;
    LockedIndex& operator=(const LockedIndex&) = delete;

    git_index* get() const { return index_.get(); }
    // The held lock, for a `git` child that works on the same index (RunOptions::index_file).
    const IndexLock& lock() const { return lock_; }
    IndexLock& lock() { return lock_; }

    // Writes the index the library holds, then puts it in place. Throws AppError Git / Io.
    void write() {
        save();
        commit();
    }
    // Writes the index the library holds to the lock file only, for a `git` child to go on from.
    // An entry racily clean whose file differs is written with its size 0, as git writes it.
    void save();
    // Puts in place what was written to the lock file, by the library or a `git` child.
    void commit();

private:
    git_repository* repo_;
    bool had_index_ = false;  // the repository had an index file when the lock was taken
    bool saved_ = false;      // the lock file holds an index written through this object
    bool committed_ = false;  // commit() put an index in place, the file as committed_file_ records
    struct stat committed_file_ {};
    bool saved_file_ok_ = false;  // saved_file_ records the lock file as the library last wrote it
    struct stat saved_file_ {};
    IndexLock lock_;
    Index index_;
};

// git, as it writes an index, looks into the file of each entry recorded as modified in the second
// the index it read was written or later (racily clean: a change in that second can keep the
// record's time and size) and writes the entry with its size 0 where the file differs, so that
// every later read looks into the file again. The library's own write does so only for entries
// newer to the nanosecond: one modified earlier within the index's second kept its size, and git's
// status and commit took the edit for none. This does what git does, on `index` (the library's,
// read from the file `index_file` where `read_from_file`, else made anew), reading the work tree
// as the writer walks it. Throws WorktreeWriter's errors.
void smudge_racily_clean(git_repository* repo, git_index* index, const std::string& index_file, bool read_from_file);

}  // namespace qm::git
