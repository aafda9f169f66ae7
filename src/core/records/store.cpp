/*
 * Replaces, appends to, reads, locks and sets aside the files the program owns. A replacement is
 * built in a temporary sibling whose name carries the writer's process id, then renamed over the
 * target; the sweep later parses that same name to decide whether a leftover may be deleted, so
 * the writing and the parsing of names must change together. Damaged files are moved to a name
 * nobody holds, and a neighbouring lock file orders load-change-save between processes.
 * StoreWriteAccess ends such a change by noting the file's stamp in its store while the locks are
 * still held. System failures mostly surface as AppError Io, while the sweep skips them.
 */
#include "core/records/store.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/records/store_access.hpp"

namespace qm::records {
namespace fs = std::filesystem;
namespace {

using files::UniqueFd;

void write_all(int fd, std::string_view data) {
    if (auto written = files::write_all(fd, data); !written) throw AppError::io_errno(written.error());
}

// A name no other writer uses at the same time: process id, a process-wide counter and the clock.
std::string temporary_name(const fs::path& target) {
    // Two threads replacing the same file at the same clock reading still get different names,
    // because fetch_add hands each its own count.
    static std::atomic<unsigned long> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // For a.json the result looks like .a.json.tmp-4321-0-1f. The clock value is cast to unsigned
    // so that no minus sign can add another dash, which interrupted_save_writer() would refuse.
    return fmt::format(".{}.tmp-{}-{}-{:x}", target.filename().string(), ::getpid(), counter.fetch_add(1),
                       static_cast<unsigned long long>(now));
}

}  // namespace

void atomic_replace(const fs::path& path, std::string_view content, mode_t mode, Flush flush) {
    atomic_replace_with(path, [&](int fd) { write_all(fd, content); }, mode, flush);
}

void atomic_replace_with(const fs::path& path, const std::function<void(int fd)>& write, mode_t mode, Flush flush) {
    fs::path dir = path.parent_path();
    // A bare name such as a.json has an empty parent, and the folder needs a real name for the
    // flush at the end.
    if (dir.empty()) dir = ".";
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The sibling sits in the target's own folder because rename() cannot move a file between
        // file systems.
        tmp = dir / temporary_name(path);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a taken name is worth another try, since the counter gives a new one; a missing
        // folder or a refused permission would fail the same way each time.
        if (fd < 0 && errno != EEXIST) throw AppError::io_errno(errno);
    }
    if (fd < 0) throw AppError::io_errno(EEXIST);
    UniqueFd file(fd);
    try {
        // The mode asked for, whatever the process's file-creation mask.
        if (::fchmod(file.get(), mode) != 0) throw AppError::io_errno(errno);
        write(file.get());
        // The content is flushed before the rename: in the other order a power cut could leave the
        // new name on a file whose data never reached the disk.
        if (flush == Flush::to_disk && ::fsync(file.get()) != 0) throw AppError::io_errno(errno);
        // Closed by hand so that an error the system reports only at close still stops the rename
        // and leaves the old file in place.
        if (file.close() != 0) throw AppError::io_errno(errno);
        if (::rename(tmp.c_str(), path.c_str()) != 0) throw AppError::io_errno(errno);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    if (flush == Flush::rename_only) return;
    // The rename itself reaches the disk with the folder.
    if (auto synced = files::sync_directory(dir); !synced) throw AppError::io_errno(synced.error());
}

std::optional<std::string> read_store_file(const fs::path& path) {
    auto text = files::read_file(path);
    if (text) return std::move(*text);
    // Only ENOENT counts as missing. Callers answer nullopt with default values, so treating a
    // refused permission that way would let a later save replace a file that still holds data.
    if (text.error() == ENOENT) return std::nullopt;
    throw AppError::io_errno(text.error());
}

void append_line(const fs::path& path, std::string_view line, mode_t mode) {
    std::string data;
    // Line and line feed go into one buffer because two writes would let another process's line
    // land between them.
    data.reserve(line.size() + 1);
    data.append(line);
    data += '\n';
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
    if (file.get() < 0) throw AppError::io_errno(errno);
    ssize_t n;
    do {
        // Repeated only when a signal interrupted the call before any byte was written. A short
        // write is reported instead of continued, as the rest could end up behind somebody else's
        // line.
        n = ::write(file.get(), data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw AppError::io_errno(errno);
    if (static_cast<std::size_t>(n) != data.size())
        throw AppError::io(fmt::format("only {} of {} bytes appended to {}", n, data.size(), path.string()));
    if (file.close() != 0) throw AppError::io_errno(errno);
}

namespace {

// Renames `from` to `to` only when nothing stands at `to`: true when renamed, false when the name
// is taken. Throws AppError Io for any other failure.
bool rename_unless_taken(const fs::path& from, const fs::path& to) {
    // The kernel checks the name and renames in one step, so two processes cannot both find the
    // name free.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call;
    // only these two lead on to the fallbacks.
    if (errno != EINVAL && errno != ENOSYS) throw AppError::io_errno(errno);
    // A file system without that rename: a hard link refuses a taken name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // No hard links either: look first. Only another setting aside of the same file at the very
    // same moment could slip in between.
    struct stat st {};
    // lstat() also sees a symbolic link whose target is gone, so such a link counts as a taken
    // name.
    if (::lstat(to.c_str(), &st) == 0) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) throw AppError::io_errno(errno);
    return true;
}

std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, n);
}

constexpr std::string_view kAsideSuffix = ".invalid";
// temporary_name() spells the same mark inside its format string; the two must stay equal or
// leftovers are no longer recognised.
constexpr std::string_view kTemporaryMark = ".tmp-";

bool all_of(std::string_view s, bool (*pred)(char)) {
    // An empty part is refused, so a name with nothing between two dashes is not taken for a
    // save's leftover.
    if (s.empty()) return false;
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// Whether a save's leftover may go: its writer is gone, or the file is so old that the process
// id it names has surely been reused.
bool writer_gone(pid_t writer, const fs::path& file) {
    struct stat st {};
    // Anything but a regular file is kept, and so is a file that vanished since the folder was
    // listed.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    constexpr std::time_t kDay = 24 * 60 * 60;
    if (std::time(nullptr) - st.st_mtime > kDay) return true;
    if (writer == ::getpid()) return false;  // this process may be writing it right now
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means it runs
    // under another user, so only ESRCH counts as gone.
    return ::kill(writer, 0) != 0 && errno == ESRCH;
}

void sweep_folder(const fs::path& folder, int depth, std::vector<fs::path>& removed) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        // Checked first because is_directory() follows links, and a link to a folder would lead
        // the sweep outside the tree or round in a loop.
        if (entry.is_symlink(type_ec)) continue;
        if (entry.is_directory(type_ec)) {
            // With depth 2 the folder itself, its subfolders and their subfolders are swept; at
            // depth 0 only the files of that folder are looked at.
            if (depth > 0) sweep_folder(entry.path(), depth - 1, removed);
            continue;
        }
        auto writer = interrupted_save_writer(entry.path().filename().string());
        if (!writer || !writer_gone(*writer, entry.path())) continue;
        if (::unlink(entry.path().c_str()) == 0) removed.push_back(entry.path());
    }
}

}  // namespace

fs::path move_aside_invalid(const fs::path& path) {
    fs::path first = path;
    first += kAsideSuffix;
    // A taken name answers false and the next form is tried, whereas any other failure, such as
    // `path` itself being gone, throws out of here at once.
    if (rename_unless_taken(path, first)) return first;
    // An earlier copy keeps its name: this one is told apart by the time, then by a count.
    fs::path stamped = path;
    stamped += fmt::format("{}-{}", kAsideSuffix, utc_stamp());
    if (rename_unless_taken(path, stamped)) return stamped;
    // The stamp counts whole seconds, so copies set aside within the same second share it and are
    // told apart by -2, -3 and so on up to -9999.
    for (int n = 2; n < 10000; ++n) {
        fs::path counted = stamped;
        counted += fmt::format("-{}", n);
        if (rename_unless_taken(path, counted)) return counted;
    }
    throw AppError::io(fmt::format("{} could not be set aside: every name for a copy is taken", path.string()));
}

bool has_set_aside_copy(const fs::path& path) {
    fs::path first = path;
    first += kAsideSuffix;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(first, ec))) return true;
    // The closing dash keeps a neighbour such as a.json.invalidated from passing for a copy of
    // a.json.
    const std::string prefix = path.filename().string() + std::string(kAsideSuffix) + "-";
    fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) return true;
    return false;
}

fs::path store_lock_path(const fs::path& path) {
    // The lock lives in a file of its own because each save renames a new file over the store: a
    // lock on the store itself would stay with the replaced file, and the next process would lock
    // a different one.
    fs::path lock = path;
    lock += ".lock";
    return lock;
}

files::FileLock lock_store_file(const fs::path& path) {
    auto lock = files::FileLock::acquire(store_lock_path(path));
    if (!lock) throw AppError::io_errno(lock.error());
    return std::move(*lock);
}

std::optional<pid_t> interrupted_save_writer(std::string_view name) {
    // ".<name>.tmp-<pid>-<count>-<hex>", as temporary_name() writes it.
    std::size_t mark = name.rfind(kTemporaryMark);
    // The last mark is used since the store's own name may contain one too. In
    // .a.json.tmp-123-0-ff it stands at 7 and the rest is 123-0-ff; a mark below 2 would leave no
    // name after the leading dot.
    if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2) return std::nullopt;
    std::string_view rest = name.substr(mark + kTemporaryMark.size());
    std::size_t first = rest.find('-');
    std::size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view pid_text = rest.substr(0, first);
    if (!all_of(pid_text, is_digit) || !all_of(rest.substr(first + 1, second - first - 1), is_digit) ||
        !all_of(rest.substr(second + 1), is_hex))
        return std::nullopt;
    pid_t pid = 0;
    auto [end, err] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    // A number too large for pid_t is refused here, and so is 0, which kill() would take as the
    // caller's whole process group.
    if (err != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) return std::nullopt;
    return pid;
}

std::vector<fs::path> sweep_interrupted_saves(const fs::path& folder, int depth) {
    std::vector<fs::path> removed;
    sweep_folder(folder, depth, removed);
    return removed;
}

void set_aside_invalid(const fs::path& path, const ReadError& why) {
    // Moved before logging, so the warning can name the new place and is not written when the move
    // throws.
    fs::path aside = move_aside_invalid(path);
    log::logger("quillmoor_lib::records")
        .warn("{} could not be read ({}{}); moved to {} and starting from defaults", path.string(), why.message(),
              why.line() ? fmt::format(" at line {} column {}", why.line(), why.column()) : std::string(),
              aside.string());
}

// `seen` points into the store that handed out this object, so the store must outlive it.
StoreWriteAccess::StoreWriteAccess(std::unique_lock<std::mutex> turn, files::FileLock file,
                                   std::unique_lock<std::shared_mutex> write, std::optional<files::FileStamp>* seen,
                                   fs::path path)
    : turn_(std::move(turn)), file_(std::move(file)), write_(std::move(write)), seen_(seen), path_(std::move(path)) {}

// The moved-from object is left with a null `seen_`, which makes its destructor leave the store's
// stamp alone.
StoreWriteAccess::StoreWriteAccess(StoreWriteAccess&& other) noexcept
    : turn_(std::move(other.turn_)),
      file_(std::move(other.file_)),
      write_(std::move(other.write_)),
      seen_(std::exchange(other.seen_, nullptr)),
      path_(std::move(other.path_)) {}

StoreWriteAccess::~StoreWriteAccess() {
    // The body runs before the members are destroyed, so the stamp is written while the store's
    // write lock is still held. Without it the next current() would take this save for another
    // process's and load the file again.
    if (!seen_ || !write_.owns_lock()) return;
    auto stamp = files::file_stamp(path_);
    *seen_ = stamp ? std::optional(*stamp) : std::nullopt;
}

}  // namespace qm::records
