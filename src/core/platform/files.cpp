/*
 * Reads, writes, flushes, stamps and locks files through POSIX calls, passing failures back as
 * errno values. Named files are opened for reading through one function that checks the type on
 * the open descriptor, so the path cannot change between check and use; the readers then work on
 * that descriptor. Reads, writes, fsync and flock start again when a signal interrupts them.
 * UniqueFd owns the descriptors opened here, so an early return closes them, and a FileLock holds
 * its lock by keeping one open.
 */
#include "core/platform/files.hpp"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qm::files {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int UniqueFd::close() {
    int rc = ::close(fd_);
    // Forgotten whatever close() answered: the number may soon belong to another file, which the
    // destructor would otherwise close.
    fd_ = -1;
    return rc;
}

std::expected<void, int> read_to_end_into(int fd, std::string& out, std::size_t expected_size) {
    // Straight into the string, with one byte more than expected: a regular file comes in one
    // read, and the next one sees its end. The room is not cleared first (the read fills what is
    // kept), which for a search reading thousands of small files is a good part of its work.
    std::size_t room = std::max<std::size_t>(expected_size + 1, 4096);
    // For an expected size of 10000 the room is 10001: one read brings 10000 bytes, the next has
    // one byte of space left, answers 0 and ends the loop without growing the string. used lives
    // outside the callback so that a further pass goes on where the last one stopped.
    std::size_t used = 0;
    int failed = 0;
    bool ended = false;
    while (!ended && failed == 0) {
        // The callback's return value becomes the string's length, and growing keeps the bytes
        // already read.
        out.resize_and_overwrite(room, [&](char* data, std::size_t size) {
            while (used < size) {
                ssize_t n = ::read(fd, data + used, size - used);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    failed = errno;
                    return used;
                }
                if (n == 0) {
                    ended = true;
                    return used;
                }
                used += static_cast<std::size_t>(n);
            }
            return used;
        });
        room *= 2;
    }
    if (failed != 0) {
        // A failure partway leaves no partial text for the caller to take for the whole file.
        out.clear();
        return std::unexpected(failed);
    }
    return {};
}

std::expected<std::string, int> read_to_end(int fd) {
    struct stat st {};
    std::size_t expected = 65535;
    // Pipes have no useful size and some virtual files report 0, so those start from the default,
    // which gives a first room of 65536 bytes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) expected = static_cast<std::size_t>(st.st_size);
    std::string out;
    if (auto read = read_to_end_into(fd, out, expected); !read) return std::unexpected(read.error());
    return out;
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<UniqueFd, int> open_regular_file(const std::filesystem::path& path, int extra_open_flags) {
    return open_regular_file_at(AT_FDCWD, path.c_str(), extra_open_flags);
}

std::expected<UniqueFd, int> open_regular_file_at(int dir, const char* name, int extra_open_flags) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked on the open file.
    UniqueFd fd(::openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extra_open_flags));
    if (!fd.valid()) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    // kNotRegularFile is negative and errno values are positive, so the two cannot be confused.
    if (!S_ISREG(st.st_mode)) return std::unexpected(kNotRegularFile);
    return fd;
}

std::expected<std::string, int> read_open_file(int fd, std::uint64_t limit) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    // The largest limit is kept as it is, since adding 1 would wrap to 0 and nothing would be
    // read.
    const std::uint64_t want = limit == UINT64_MAX ? limit : limit + 1;
    std::string out;
    // With limit 100 and a file of 5000 bytes, want and the buffer are 101, and a result of 101
    // bytes tells the caller the limit was passed. A 10-byte file gets 11, the spare byte letting
    // the next read see the end.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, static_cast<std::uint64_t>(st.st_size) + 1)));
    std::size_t have = 0;
    while (have < want) {
        // Reached when the file yields more than its reported size: from size 0 the buffer goes
        // from 1 byte to 4098, still capped by want.
        if (have == out.size()) out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, have * 2 + 4096)));
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
}

std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::uint64_t limit,
                                                  int extra_open_flags) {
    auto opened = open_regular_file(path, extra_open_flags);
    // Folders are folded into the same answer as devices and FIFOs here, while read_file() passes
    // EISDIR on.
    if (!opened) return std::unexpected(opened.error() == EISDIR ? kNotRegularFile : opened.error());
    return read_open_file(opened->get(), limit);
}

std::expected<std::string, int> read_file(const std::filesystem::path& path, int extra_open_flags) {
    auto fd = open_regular_file(path, extra_open_flags);
    if (!fd) return std::unexpected(fd.error());
    return read_to_end(fd->get());
}

std::expected<void, int> write_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                                    int extra_open_flags) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | extra_open_flags, mode));
    if (!fd.valid()) return std::unexpected(errno);
    // The file was truncated at the open, so a failure from here on leaves it with partial
    // content.
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    // Closed by hand because the destructor would discard the error.
    if (fd.close() != 0) return std::unexpected(errno);
    return {};
}

std::expected<void, int> write_file_durably(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                                            int extra_open_flags) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | extra_open_flags, mode));
    if (!fd.valid()) return std::unexpected(errno);
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    // The flush has to come after the last write and while the descriptor is still open.
    while (::fsync(fd.get()) != 0)
        if (errno != EINTR) return std::unexpected(errno);
    if (fd.close() != 0) return std::unexpected(errno);
    return {};
}

std::expected<void, int> sync_directory(const std::filesystem::path& folder) {
    // O_DIRECTORY makes the open fail with ENOTDIR when the path names something other than a
    // folder.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(errno);
    while (::fsync(fd.get()) != 0)
        if (errno != EINTR) return std::unexpected(errno);
    return {};
}

std::expected<FileStamp, int> file_stamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Stamps of a missing file all compare equal, so a file that stays absent reads as
        // unchanged.
        if (errno == ENOENT || errno == ENOTDIR) return FileStamp{};
        return std::unexpected(errno);
    }
    // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns become 2000000005.
    auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{.exists = true,
                     .device = static_cast<std::uint64_t>(st.st_dev),
                     .inode = static_cast<std::uint64_t>(st.st_ino),
                     .size = static_cast<std::int64_t>(st.st_size),
                     .modified_ns = ns(st.st_mtim),
                     .changed_ns = ns(st.st_ctim)};
}

std::expected<FileLock, int> FileLock::acquire(const std::filesystem::path& lock_file) {
    // O_CLOEXEC matters for the lock too: a program started meanwhile would otherwise inherit the
    // open file and could keep the lock held after this object is gone. O_NOFOLLOW refuses a
    // symbolic link as the lock file.
    UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return std::unexpected(errno);
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return FileLock(std::move(fd));
}

std::expected<FileLock, int> FileLock::try_acquire(const std::filesystem::path& lock_file) {
    UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return std::unexpected(errno);
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK, so only an interrupted
    // call goes round again.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return FileLock(std::move(fd));
}

}  // namespace qm::files
