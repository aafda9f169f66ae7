#pragma once
// Changing a repository's index as git does, so that no writer loses another's change.
//
// Git guards the index with one lock: the file "index.lock" beside it, made exclusively by the one
// writer and renamed over the index once the new index is complete. Every index writer of this
// program takes that same lock before it reads the index and holds it until the new index is in
// place, so two writers (threads of this process, a second process of ours, the user's own git)
// never both start from the same old index. Inside the process the writers of one index also
// queue on a lock of their own, so they wait their turn in order instead of polling the file.
//
// The lock file is where the change is made. It starts as a copy of the index (with the index's
// time, which git's test for files changed in the same instant as the index relies on; a sparse
// index folded as it stands until the library reads it); the library opens it as the repository's
// index (git/locked_index.hpp), and a `git` child is given it as GIT_INDEX_FILE. Both write an index by making "index.lock.lock" and renaming it over the
// lock file, so the lock never disappears while it is held. commit() renames it over the index.
//
//   git::IndexLock lock = git::IndexLock::of_repository(path);
//   GitOutput run = git::run_git(path, args, {.index_file = lock.index_file()});
//   lock.commit();
//
// A lock that is not committed is given up when the object goes: its file removed, the index as
// it was. While held, the lock file (with the names beside it that only its holder makes) is
// listed, so that the program told to end by a signal takes it away once its children have ended
// (core/platform/termination.hpp). Blocking: call it from a runtime task or the blocking pool.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"

typedef struct git_repository git_repository;

namespace qm::git {

// How long a writer waits for the index that another writer holds before it gives up.
inline constexpr std::chrono::milliseconds kIndexLockWait = std::chrono::seconds(10);

class IndexLock {
public:
    // Takes the lock of the index in the Git folder `git_dir` (a linked work tree's own folder:
    // each work tree has an index of its own), waiting up to `wait` for another writer of this
    // process or any other to finish. Throws AppError Git "the index is locked: ..." when it is
    // still held then (a lock left behind by a git that died stays where it is: it is not ours to
    // remove), Io when the lock file cannot be made or the index cannot be read.
    static IndexLock of_git_dir(const std::string& git_dir, std::chrono::milliseconds wait = kIndexLockWait);
    // The same for the repository `repo` has open, its configuration read from that handle.
    static IndexLock of_open_repository(git_repository* repo, std::chrono::milliseconds wait = kIndexLockWait);
    // The same for the repository at exactly `repo_path` (git::open_repo), whose errors it throws.
    static IndexLock of_repository(const std::string& repo_path, std::chrono::milliseconds wait = kIndexLockWait);
    // of_repository, or nothing where no repository is found at `repo_path`: there is no index to
    // keep, and the caller's `git` refuses the folder in its own words.
    static std::optional<IndexLock> of_repository_if_any(const std::string& repo_path,
                                                         std::chrono::milliseconds wait = kIndexLockWait);

    IndexLock(IndexLock&&) noexcept;
    IndexLock& operator=(IndexLock&&) noexcept;
    ~IndexLock();

    // The index being changed: the lock file's absolute path.
    const std::string& index_file() const;

    // Runs `write`, which writes index_file() by its name in this process (opens it to write, or
    // renames a file made beside it over it, as the library's write of an index does), in one step
    // against an ending on a signal (core/platform/termination.hpp): once the ending has taken the
    // lock file away this waits for the end instead, so that the repository is not left locked by
    // a write that came after. `write` must not start a child or wait on another thread.
    void write_by_name(const std::function<void()>& write) const;

    // The bytes of the index file beside the lock, as read when the lock was taken (nothing
    // writes that file while the lock is held), or nothing where the repository had no index.
    std::shared_ptr<const std::string> index_bytes() const;

    // The sharing `core.sharedRepository` asks of the files git makes in the repository, as read
    // when the lock was taken (shared_repository.hpp): 0 where it is not set or git's reading of it
    // cannot be told.
    int sharing() const;

    // Makes the lock file hold the plain index the library reads, where it still holds the copy of
    // a sparse index as it stood (folded, as a `git` child handed index_file() finds it): called
    // before the library opens index_file(). The copy stays the one made when the lock was taken,
    // so nothing counts as written. Throws AppError Io where it cannot be rewritten.
    void unfold_for_library();

    // The index file for a `git` child that is to find the index as it would find it unlocked:
    // index_file(), but where nothing has been written to the lock file since the lock was taken,
    // a name beside it at which nothing stands where the repository had no index yet, so that git
    // makes its index as it makes a first one (in the version its configuration asks, where the
    // lock file's copy of no index is one of version 2), or that holds the index as it stands
    // (with its times) where the lock file holds the plain index a split index stands for (or one
    // without its hash), so that git writes it as it writes that index, going on with its shared
    // index or making another as its settings say. Call settle_child_index() once the child is
    // done. Throws AppError Io where the index cannot be copied there.
    std::string child_index_file();
    // Makes what the child wrote at child_index_file()'s other name the lock file's index (the
    // lock file replaced by it, so the lock never disappears); where it wrote nothing there, the
    // lock file stays as it is.
    void settle_child_index();

    // Puts the index written to index_file() in place and lets the lock go; when nothing was
    // written there, the index stays as it is. Throws AppError Io when the rename fails (the lock
    // is let go all the same, the index unchanged).
    void commit();

private:
    struct Held;
    explicit IndexLock(std::unique_ptr<Held> held);
    // Takes the lock of the index in `git_dir`, the sharing its configuration asks told by `sharing`.
    static IndexLock take(const std::string& git_dir, const std::function<int()>& sharing,
                          std::chrono::milliseconds wait);
    std::unique_ptr<Held> held_;
};

// `git` run on the held index of the repository at `repo_path`: the lock taken, Git given the lock
// file as its index, and whatever Git wrote there put in place, whatever its exit status (a Git
// that failed before its own write left the index as it was). Where no repository is found, Git
// runs as run_git runs it and refuses in its own words. Throws IndexLock's and run_git's errors.
GitOutput run_git_on_index(const std::string& repo_path, const std::vector<std::string>& args,
                           RunOptions options = {});

}  // namespace qm::git
