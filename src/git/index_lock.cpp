#include "git/index_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/termination.hpp"
#include "git/index_file.hpp"
#include "git/index_forms.hpp"
#include "git/libgit2.hpp"
#include "git/shared_repository.hpp"

namespace qm::git {
namespace {

using Clock = std::chrono::steady_clock;

// An index of version 2 without entries: what a repository without an index file stands for.
constexpr unsigned char kEmptyIndex[] = {
    'D',  'I',  'R',  'C',  0,    0,    0,    2,    0,    0,    0,    0,    0x39, 0xd8, 0x90, 0x13,
    0x9e, 0xe5, 0x35, 0x6c, 0x7e, 0xf5, 0x72, 0x21, 0x6c, 0xeb, 0xcd, 0x27, 0xaa, 0x41, 0xf9, 0xdf};

// The in-process queue of the writers of one index, by the index's real path. A queue lives while
// a writer holds or waits for it.
std::shared_ptr<std::timed_mutex> queue_for(const std::string& index_path) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<std::timed_mutex>> queues;
    std::lock_guard lock(guard);
    std::weak_ptr<std::timed_mutex>& slot = queues[index_path];
    if (auto queue = slot.lock()) return queue;
    if (queues.size() > 64) std::erase_if(queues, [](const auto& entry) { return entry.second.expired(); });
    auto queue = std::make_shared<std::timed_mutex>();
    queues[index_path] = queue;
    return queue;
}

[[noreturn]] void throw_busy(std::chrono::milliseconds wait) {
    const std::string waited = wait.count() % 1000 == 0 ? fmt::format("{} seconds", wait.count() / 1000)
                                                        : fmt::format("{} ms", wait.count());
    throw AppError::git(fmt::format(
        "the index is locked: another git process has held index.lock in the Git folder for {}; if no git is "
        "running in this repository, remove that file and try again",
        waited));
}

std::string real_folder(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) throw AppError::io(fmt::format("the Git folder cannot be resolved: {}", os_error_text(errno)));
    return real.get();
}

// The names beside the lock file that only its holder makes (or a git child it is handed to): the
// lock file's own lock, the child's index of child_index_file() and that index's lock. An ending
// on a signal takes them away with the lock file.
std::vector<std::string> lock_companions(const std::string& lock_path) {
    return {lock_path + ".lock", lock_path + ".first", lock_path + ".first.lock"};
}

// Makes the lock file, exclusively, listed in `listed` for an ending on a signal; waits while
// another writer has it, with pauses that grow from one millisecond to fifty.
files::UniqueFd make_lock_file(const std::string& lock_path, termination::HeldLockFile& listed,
                               Clock::time_point deadline, std::chrono::milliseconds wait) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        auto made = termination::HeldLockFile::make(listed, AT_FDCWD, lock_path, O_WRONLY | O_CLOEXEC, 0666,
                                                    lock_companions(lock_path));
        if (made) return std::move(*made);
        if (made.error() != EEXIST)
            throw AppError::io(fmt::format("the index cannot be locked: {}", os_error_text(made.error())));
        const auto now = Clock::now();
        if (now >= deadline) throw_busy(wait);
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// The index as it stood when the lock was taken, where it is in a form the library does not read
// (split, or without its hash): its bytes and times.
struct OwnForm {
    std::string bytes;
    struct timespec times[2] {};
};

// Whether `bytes` are a sparse index (its folders outside the patterns folded) that reads as it
// is once unfolded: not also split or without its hash, its cache of trees sound.
bool folded_sparse_index(const std::string& bytes) {
    IndexListing listing;
    listing.owned = std::make_shared<const std::string>(bytes);
    IndexLayout layout;
    return parse_index_layout(listing, &layout) && layout.sparse && !layout.split && !layout.skip_hash &&
           !listing.cache_tree_damaged;
}

// Fills the new lock file with the index as it is now, and the index's times, keeping in `own` the
// index's own bytes where the lock file holds (or is to hold) the plain index it stands for. A
// sparse index stays folded there (its plain form kept in `unfolded`) until the library reads it
// (IndexLock::unfold_for_library): a `git` child handed the lock before then finds the index as
// git's own command finds it, its folders and cache of trees as they stand, and writes it (and
// runs the post-index-change hook) as often. The index's bytes as read are kept in `read`.
// Answers false where there is no index yet (the lock file then holds an index without entries).
bool copy_index(const std::string& index_path, int lock_fd, OwnForm& own,
                std::shared_ptr<const std::string>& unfolded, std::shared_ptr<const std::string>& read) {
    // Without waiting: a named pipe standing as the index would hold the open until something
    // wrote to it (as it holds git's), and is refused as anything but a file is.
    auto opened = files::open_regular_file(index_path, O_NOFOLLOW);
    if (!opened) {
        if (opened.error() != ENOENT)
            throw AppError::io(fmt::format("the index cannot be read: {}", os_error_text(opened.error())));
        auto written = files::write_all(lock_fd, std::string_view(reinterpret_cast<const char*>(kEmptyIndex), sizeof kEmptyIndex));
        if (!written) throw AppError::io_errno(written.error());
        return false;
    }
    const files::UniqueFd index = std::move(*opened);
    struct stat st {};
    if (::fstat(index.get(), &st) != 0) throw AppError::io_errno(errno);
    auto got = files::read_to_end(index.get());
    if (!got) throw AppError::io(fmt::format("the index cannot be read: {}", os_error_text(got.error())));
    auto bytes = std::make_shared<const std::string>(std::move(*got));
    // A skip-hash or split index starts the held one as the plain index it stands for, which the
    // library and git both read; what is put in place is then a plain index.
    std::shared_ptr<const std::string> plain = library_index_bytes(index_path);
    if (plain && folded_sparse_index(*bytes)) unfolded = std::move(plain);
    if (auto written = files::write_all(lock_fd, plain ? *plain : *bytes); !written) throw AppError::io_errno(written.error());
    // Git takes an entry recorded in the same instant as the index was written for one that may
    // have changed since; the copy must keep that instant.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(lock_fd, times) != 0) throw AppError::io_errno(errno);
    if (plain || unfolded) own = {*bytes, {st.st_atim, st.st_mtim}};
    read = std::move(bytes);
    return true;
}

// The sharing `core.sharedRepository` asks of the index of the Git folder `git_dir`, whose
// repository `repo` has open, as git reads it (shared_repository.hpp): 0 where it is not set or
// git's reading of it cannot be told. Where git dies of it, refused in git's words before anything
// is written. The handle's snapshot reads its configuration files again where they changed since
// it was opened, so it tells what an open of the folder made now would.
int sharing_of_open_repository(git_repository* repo, const std::string& git_dir) {
    Config config;
    const bool read = git_repository_config_snapshot(out(config), repo) == 0;
    git_config_entry* entry = nullptr;
    const bool set = read && git_config_get_entry(&entry, config.get(), "core.sharedrepository") == 0 && entry;
    git_config_entry_free(entry);
    git_error_clear();
    if (!set) return 0;
    return repository_sharing(git_dir).value_or(0);
}

// The same for a Git folder no handle has open.
int sharing_of_git_dir(const std::string& git_dir) {
    git_repository* raw = nullptr;
    // For its configuration alone: no reference is read.
    if (git_repository_open_ext(&raw, git_dir.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        git_error_clear();
        return 0;
    }
    Repository repo(raw);
    return sharing_of_open_repository(repo.get(), git_dir);
}

}  // namespace

struct IndexLock::Held {
    std::shared_ptr<std::timed_mutex> queue;
    std::unique_lock<std::timed_mutex> turn;
    std::string index_path;
    std::string lock_path;
    // The copy, kept open so that its inode stays taken: a file of another inode at the lock's
    // place means a writer wrote a new index (once the copy was gone, the next file made there
    // could get its inode number again).
    files::UniqueFd copy;
    dev_t device = 0;
    ino_t inode = 0;
    bool no_index = false;  // the repository had none when the lock was taken
    int sharing = 0;        // what core.sharedRepository asks of the index (sharing_of_git_dir)
    OwnForm own_form;       // the index's own bytes, where the lock file holds its plain form
    std::shared_ptr<const std::string> bytes;  // the index's bytes as read when the lock was taken
    // The plain form of a sparse index whose copy the lock file holds folded, as it stood.
    std::shared_ptr<const std::string> unfolded;
    // The name given to a git child to find the index at as it stands unlocked (child_index_file),
    // while it may stand, and the inode of the index's own bytes written there (none for a first
    // index, which the child makes).
    std::string child_path;
    ino_t child_inode = 0;
    // The lock file as listed for an ending on a signal.
    termination::HeldLockFile listed;

    // Whether the lock file is still the copy made when the lock was taken.
    bool untouched() const {
        struct stat st {};
        return ::lstat(lock_path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
    }
    // Takes away the child's index and its own lock, which only the holder of the index's lock
    // makes: any found there was left by a writer that died.
    void drop_child_files() noexcept {
        if (child_path.empty()) return;
        ::unlink(child_path.c_str());
        ::unlink((child_path + ".lock").c_str());
    }
    // Lets the lock go; the index stays as it is.
    void give_up() noexcept {
        if (!turn.owns_lock()) return;
        listed.release([&] {
            drop_child_files();
            ::unlink(lock_path.c_str());
        });
        release();
    }
    void release() noexcept {
        (void)copy.close();
        turn.unlock();
    }
};

IndexLock::IndexLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
IndexLock::IndexLock(IndexLock&&) noexcept = default;
IndexLock& IndexLock::operator=(IndexLock&& other) noexcept {
    if (this != &other) {
        if (held_) held_->give_up();
        held_ = std::move(other.held_);
    }
    return *this;
}
IndexLock::~IndexLock() {
    if (held_) held_->give_up();
}

IndexLock IndexLock::of_git_dir(const std::string& git_dir, std::chrono::milliseconds wait) {
    return take(git_dir, [&] { return sharing_of_git_dir(git_dir); }, wait);
}

IndexLock IndexLock::of_open_repository(git_repository* repo, std::chrono::milliseconds wait) {
    const std::string git_dir = git_repository_path(repo);
    return take(git_dir, [&] { return sharing_of_open_repository(repo, git_dir); }, wait);
}

IndexLock IndexLock::take(const std::string& git_dir, const std::function<int()>& sharing,
                          std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    auto held = std::make_unique<Held>();
    held->index_path = real_folder(git_dir) + "/index";
    held->lock_path = held->index_path + ".lock";
    held->sharing = sharing();
    held->queue = queue_for(held->index_path);
    held->turn = std::unique_lock(*held->queue, std::defer_lock);
    if (!held->turn.try_lock_until(deadline)) throw_busy(wait);

    files::UniqueFd fd = make_lock_file(held->lock_path, held->listed, deadline, wait);
    try {
        // Only the holder of the lock writes "index.lock.lock": one still there was left by a
        // writer that died, and would refuse every write of the index from now on.
        ::unlink((held->lock_path + ".lock").c_str());
        held->no_index = !copy_index(held->index_path, fd.get(), held->own_form, held->unfolded, held->bytes);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) throw AppError::io_errno(errno);
        held->device = st.st_dev;
        held->inode = st.st_ino;
        held->copy = std::move(fd);
    } catch (...) {
        held->give_up();
        throw;
    }
    return IndexLock(std::move(held));
}

IndexLock IndexLock::of_repository(const std::string& repo_path, std::chrono::milliseconds wait) {
    Repository repo = open_repo(repo_path);
    return of_open_repository(repo.get(), wait);
}

const std::string& IndexLock::index_file() const { return held_->lock_path; }

void IndexLock::write_by_name(const std::function<void()>& write) const { termination::HeldLockFile::by_name(write); }

std::shared_ptr<const std::string> IndexLock::index_bytes() const { return held_->bytes; }

int IndexLock::sharing() const { return held_->sharing; }

void IndexLock::unfold_for_library() {
    const std::shared_ptr<const std::string> plain = std::move(held_->unfolded);
    held_->unfolded = nullptr;
    // A git child wrote an index there since: the library reads what it wrote as it reads any.
    if (!plain || !held_->untouched()) return;
    // Rewritten in place, the copy's inode kept: nothing counts as written to the index yet.
    int err = 0;
    if (::ftruncate(held_->copy.get(), 0) != 0 || ::lseek(held_->copy.get(), 0, SEEK_SET) != 0) err = errno;
    else if (auto written = files::write_all(held_->copy.get(), *plain); !written) err = written.error();
    else if (::futimens(held_->copy.get(), held_->own_form.times) != 0) err = errno;
    if (err != 0) throw AppError::io(fmt::format("the index cannot be read: {}", os_error_text(err)));
}

std::string IndexLock::child_index_file() {
    if ((!held_->no_index && held_->own_form.bytes.empty()) || !held_->untouched()) return held_->lock_path;
    held_->child_path = held_->lock_path + ".first";
    held_->child_inode = 0;
    held_->listed.change([&] { held_->drop_child_files(); });
    if (held_->no_index) return held_->child_path;
    // The index in its own form, with its times (which git's test for entries racily clean reads).
    // Made as one step against an ending, which takes it away with the lock.
    int err = 0;
    files::UniqueFd fd = held_->listed.change([&] {
        files::UniqueFd made(::open(held_->child_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!made.valid()) err = errno;
        return made;
    });
    struct stat st {};
    if (err == 0) {
        if (auto written = files::write_all(fd.get(), held_->own_form.bytes); !written) err = written.error();
        else if (::futimens(fd.get(), held_->own_form.times) != 0 || ::fstat(fd.get(), &st) != 0) err = errno;
    }
    if (err != 0) {
        held_->drop_child_files();
        held_->child_path.clear();
        throw AppError::io(fmt::format("the index cannot be copied: {}", os_error_text(err)));
    }
    held_->child_inode = st.st_ino;
    return held_->child_path;
}

void IndexLock::settle_child_index() {
    if (held_->child_path.empty()) return;
    struct stat st {};
    // The index's own bytes still there (of the inode written) are no index the child wrote. Put
    // in place as one step against an ending, which must not find the lock file back after it
    // took it away.
    const int err = held_->listed.change([&] {
        const bool moved = ::lstat(held_->child_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                           st.st_ino != held_->child_inode;
        return moved && ::rename(held_->child_path.c_str(), held_->lock_path.c_str()) != 0 ? errno : 0;
    });
    if (err != 0) {
        held_->drop_child_files();
        held_->child_path.clear();
        throw AppError::io(fmt::format("the new index cannot be put in place: {}", os_error_text(err)));
    }
    held_->drop_child_files();
    held_->child_path.clear();
}

void IndexLock::commit() {
    struct stat st {};
    const bool written = ::lstat(held_->lock_path.c_str(), &st) == 0 &&
                         (st.st_dev != held_->device || st.st_ino != held_->inode);
    if (!written) {
        held_->give_up();
        return;
    }
    // The new index gets the mode git's write gives it under core.sharedRepository: the library
    // makes it as any file, under the umask alone (a git child's own write already shared it, which
    // sharing again leaves as it is).
    if (held_->sharing != 0) {
        files::UniqueFd fd(::open(held_->lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.valid() || !share_as_git_does(fd.get(), held_->sharing)) {
            const int err = errno;
            held_->give_up();
            throw AppError::io(fmt::format("the new index cannot be given its shared mode: {}", os_error_text(err)));
        }
    }
    int err = 0;
    held_->listed.release([&] {
        if (::rename(held_->lock_path.c_str(), held_->index_path.c_str()) == 0) return;
        err = errno;
        held_->drop_child_files();
        ::unlink(held_->lock_path.c_str());
    });
    held_->release();
    if (err != 0) throw AppError::io(fmt::format("the new index cannot be put in place: {}", os_error_text(err)));
}

std::optional<IndexLock> IndexLock::of_repository_if_any(const std::string& repo_path, std::chrono::milliseconds wait) {
    try {
        return of_repository(repo_path, wait);
    } catch (const AppError& e) {
        if (e.kind() != ErrorKind::RepoNotFound) throw;
        return std::nullopt;
    }
}

GitOutput run_git_on_index(const std::string& repo_path, const std::vector<std::string>& args, RunOptions options) {
    std::optional<IndexLock> lock = IndexLock::of_repository_if_any(repo_path);
    if (lock) options.index_file = lock->index_file();
    GitOutput run = run_git(repo_path, args, options);
    if (lock) lock->commit();
    return run;
}

}  // namespace qm::git
