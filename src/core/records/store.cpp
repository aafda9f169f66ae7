#include "core/records/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"

namespace qm::records {
namespace fs = std::filesystem;
namespace {

using files::UniqueFd;

void write_all(int fd, std::string_view data) {
    if (auto written = files::write_all(fd, data); !written) throw AppError::io_errno(written.error());
}

// A name no other writer uses at the same time: process id, a process-wide counter and the clock.
std::string temporary_name(const fs::path& target) {
    static std::atomic<unsigned long> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return fmt::format(".{}.tmp-{}-{}-{:x}", target.filename().string(), ::getpid(), counter.fetch_add(1),
                       static_cast<unsigned long long>(now));
}

}  // namespace

void atomic_replace(const fs::path& path, std::string_view content, mode_t mode) {
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dir / temporary_name(path);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) throw AppError::io_errno(errno);
    }
    if (fd < 0) throw AppError::io_errno(EEXIST);
    UniqueFd file(fd);
    try {
        // The mode asked for, whatever the process's file-creation mask.
        if (::fchmod(file.get(), mode) != 0) throw AppError::io_errno(errno);
        write_all(file.get(), content);
        if (::fsync(file.get()) != 0) throw AppError::io_errno(errno);
        if (file.close() != 0) throw AppError::io_errno(errno);
        if (::rename(tmp.c_str(), path.c_str()) != 0) throw AppError::io_errno(errno);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    // The rename itself reaches the disk with the folder.
    UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0) throw AppError::io_errno(errno);
}

std::optional<std::string> read_store_file(const fs::path& path) {
    auto text = files::read_file(path);
    if (text) return std::move(*text);
    if (text.error() == ENOENT) return std::nullopt;
    throw AppError::io_errno(text.error());
}

void append_line(const fs::path& path, std::string_view line, mode_t mode) {
    std::string data;
    data.reserve(line.size() + 1);
    data.append(line);
    data += '\n';
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
    if (file.get() < 0) throw AppError::io_errno(errno);
    ssize_t n;
    do {
        n = ::write(file.get(), data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw AppError::io_errno(errno);
    if (static_cast<std::size_t>(n) != data.size())
        throw AppError::io(fmt::format("only {} of {} bytes appended to {}", n, data.size(), path.string()));
    if (file.close() != 0) throw AppError::io_errno(errno);
}

fs::path move_aside_invalid(const fs::path& path) {
    fs::path aside = path;
    aside += ".invalid";
    if (::rename(path.c_str(), aside.c_str()) != 0) throw AppError::io_errno(errno);
    return aside;
}

void set_aside_invalid(const fs::path& path, const ReadError& why) {
    fs::path aside = move_aside_invalid(path);
    log::logger("quillmoor_lib::records")
        .warn("{} could not be read ({}{}); moved to {} and starting from defaults", path.string(), why.message(),
              why.line() ? fmt::format(" at line {} column {}", why.line(), why.column()) : std::string(),
              aside.string());
}

}  // namespace qm::records
