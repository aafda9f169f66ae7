#pragma once
// Whole-file reads and writes on plain descriptors: interrupted calls are retried, short reads and
// writes continued, and a failure is answered as its errno for the caller to word.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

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

// All of `bytes`.
std::expected<void, int> write_all(int fd, std::string_view bytes);

// The whole file, opened read-only with `extra_open_flags` added (O_NOFOLLOW, ...).
std::expected<std::string, int> read_file(const std::filesystem::path& path, int extra_open_flags = 0);

// Makes `bytes` the file's whole content, in place: created with `mode` (less the process's
// file-creation mask) when missing, truncated otherwise; `extra_open_flags` are added to the open.
// The close is checked too.
std::expected<void, int> write_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                                    int extra_open_flags = 0);

}  // namespace qm::files
