/*
 * Wraps the file-system calls and turns their failures into AppError, except in entry_kind and
 * remove_quietly. Both renames share one flush step and differ only in whether a failed flush is
 * thrown or logged.
 */
#include "features/addons/host_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

void sync_touched_folders(const fs::path& from, const fs::path& to, bool strict) {
    auto sync = [strict](fs::path dir) {
        // A bare file name has an empty parent, which stands for the current folder.
        if (dir.empty()) dir = ".";
        if (auto synced = files::sync_directory(dir); !synced) {
            if (strict) throw AppError::io_errno(synced.error());
            lg().warn("could not flush {} after a rename: {}", dir.string(), os_error_text(synced.error()));
        }
    };
    sync(to.parent_path());
    if (from.parent_path() != to.parent_path()) sync(from.parent_path());
}

}  // namespace

std::optional<fs::file_type> entry_kind(const fs::path& path, bool follow) {
    struct stat st {};
    // A link whose target is gone gives nothing when followed and symlink when not.
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) return fs::file_type::regular;
    if (S_ISDIR(st.st_mode)) return fs::file_type::directory;
    if (S_ISLNK(st.st_mode)) return fs::file_type::symlink;
    if (S_ISFIFO(st.st_mode)) return fs::file_type::fifo;
    if (S_ISSOCK(st.st_mode)) return fs::file_type::socket;
    if (S_ISCHR(st.st_mode)) return fs::file_type::character;
    if (S_ISBLK(st.st_mode)) return fs::file_type::block;
    return fs::file_type::unknown;
}

void write_host_file(const fs::path& path, std::string_view bytes, bool exclusive) {
    // O_NOFOLLOW makes the open fail on a final symbolic link, so the bytes never go to a link's
    // target.
    if (auto written = files::write_file_durably(path, bytes, 0600, exclusive ? O_EXCL | O_NOFOLLOW : O_NOFOLLOW);
        !written)
        throw AppError::io_errno(written.error());
}

void commit_rename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) throw AppError::io_errno(errno);
    sync_touched_folders(from, to, false);
}

void commit_rename_strictly(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) throw AppError::io_errno(errno);
    // An exception from here leaves the rename in place, so a caller cannot take it to mean that
    // nothing moved.
    sync_touched_folders(from, to, true);
}

void sync_folder(const fs::path& folder) {
    if (auto synced = files::sync_directory(folder); !synced) throw AppError::io_errno(synced.error());
}

void make_folder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) throw AppError::io_errno(errno);
}

void make_folders(const fs::path& path) { state::create_folder_all(path); }

void remove_file(const fs::path& path) {
    // The call removes the name itself and fails on a missing path.
    if (::unlink(path.c_str()) != 0) throw AppError::io_errno(errno);
}

void remove_tree(const fs::path& path) {
    std::error_code ec;
    // Reports no error when nothing stands at the path, so removing a missing tree succeeds,
    // whereas remove_file throws on a missing file.
    fs::remove_all(path, ec);
    if (ec) throw AppError::io_errno(ec.value());
}

void remove_quietly(const fs::path& path) noexcept {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace qm::addons
