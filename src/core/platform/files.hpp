#pragma once
// Whole-file reads and writes on plain descriptors: interrupted calls are retried, short reads and
// writes continued, and a failure is answered as its errno for the caller to word. Also what
// lets several processes share one file: a stamp that tells one version of a file from the next,
// and an advisory lock they take in turn.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::files {

// A file descriptor that is closed when the object goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and answers close()'s result: a close error can be the first sign of a lost write.
    int close();

private:
    int fd_;
};

// Everything from the descriptor's position to its end.
std::expected<std::string, int> read_to_end(int fd);

// The same into `out` (its old text replaced, its storage reused), for a caller that reads many
// files into one buffer; `expected_size` (a regular file's size, say) sizes the first read.
std::expected<void, int> read_to_end_into(int fd, std::string& out, std::size_t expected_size);

// The opened file's bytes from its position, at most `limit` + 1 of them (so that a caller can
// tell a file over its limit; UINT64_MAX reads it all), the first read sized by the file's size.
std::expected<std::string, int> read_open_file(int fd, std::uint64_t limit);

// All of `bytes`.
std::expected<void, int> write_all(int fd, std::string_view bytes);

// What the readers below answer for something that is neither a regular file nor a folder (a
// FIFO, a device, a socket); os_error_text words it "not a regular file".
inline constexpr int kNotRegularFile = -1;

// How every reader of a named file opens it: read-only with `extra_open_flags` added
// (O_NOFOLLOW, ...), without waiting (a FIFO without a writer would hold the open for ever), and
// only a regular file: a folder answers EISDIR, anything else kNotRegularFile. The descriptor is
// left non-blocking, which changes nothing for a regular file.
std::expected<UniqueFd, int> open_regular_file(const std::filesystem::path& path, int extra_open_flags = 0);

// The same for `name` in the folder `dir` (openat), for a caller that holds the folder.
std::expected<UniqueFd, int> open_regular_file_at(int dir, const char* name, int extra_open_flags = 0);

// The whole regular file (open_regular_file, with its refusals), opened read-only with
// `extra_open_flags` added (O_NOFOLLOW, ...).
std::expected<std::string, int> read_file(const std::filesystem::path& path, int extra_open_flags = 0);

// At most `limit` + 1 bytes of a regular file (all of it when `limit` is the largest value), so a
// file longer than `limit` shows as longer; `extra_open_flags` are added to the open (O_NOFOLLOW,
// ...). Opened by open_regular_file, so it never waits, as it would for a FIFO without a writer,
// and anything but a regular file (a FIFO, a device, a folder too) is refused with
// kNotRegularFile: a file named by outside input can neither hang the reader nor feed it without
// end. Other failures are their errno.
std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::uint64_t limit,
                                                  int extra_open_flags = 0);

// Makes `bytes` the file's whole content, in place: created with `mode` (less the process's
// file-creation mask) when missing, truncated otherwise; `extra_open_flags` are added to the open.
// The close is checked too.
std::expected<void, int> write_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                                    int extra_open_flags = 0);

// write_file(), and the content flushed to disk (fsync) before the close: a file that is renamed
// into place afterwards is then whole after a crash too.
std::expected<void, int> write_file_durably(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                                            int extra_open_flags = 0);

// Flushes a folder to disk (fsync), so that the names created, renamed or removed in it last
// through a crash.
std::expected<void, int> sync_directory(const std::filesystem::path& folder);

// What tells one version of a file from the next: which file it is (device and inode: a file
// replaced by a rename is another inode) and its size, modification and change times (a file
// rewritten in place). Two stamps are equal only when nothing was seen to change.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed); one with `exists` false when nothing stands
// there (or a part of the path is not a folder). Other failures are their errno.
std::expected<FileStamp, int> file_stamp(const std::filesystem::path& path);

// An exclusive advisory lock (flock) on a lock file, held until the object goes. Every process
// that takes the lock of the same file waits for the others; two separate acquisitions in one
// process wait for each other too (the lock belongs to the open file, not to the process), so
// taking it again while holding it never returns.
class FileLock {
public:
    FileLock() = default;
    // Opens the lock file (created 0600 when missing; its folder must exist) and waits until the
    // lock is this object's. Its errno when the file cannot be opened or locked.
    static std::expected<FileLock, int> acquire(const std::filesystem::path& lock_file);
    // The same without waiting: EWOULDBLOCK when another holder has the lock.
    static std::expected<FileLock, int> try_acquire(const std::filesystem::path& lock_file);
    bool held() const { return fd_.valid(); }

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;  // closing it lets the lock go
};

}  // namespace qm::files
