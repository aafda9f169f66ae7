#include "core/config/folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/error/app_error.hpp"

namespace qm::state {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

// The parents first, then the folder itself.
void create_private(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw AppError::io_errno(ENOTDIR);
        return;
    }
    if (errno != ENOENT) throw AppError::io_errno(errno);
    fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path) create_private(parent);
    if (::mkdir(path.c_str(), kPrivateFolderMode) == 0) return;
    int err = errno;
    // Made by someone else meanwhile: fine when it is a folder.
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    throw AppError::io_errno(err == EEXIST ? ENOTDIR : err);
}

}  // namespace

void create_folder_all(const fs::path& path) {
    // "a/b/" and "a/./b" name the folder "a/b".
    fs::path folder = path.lexically_normal();
    while (!folder.empty() && !folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    if (folder.empty()) return;
    create_private(folder);
}

void create_folder_if_absent(const fs::path& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) create_folder_all(path);
}

}  // namespace qm::state
