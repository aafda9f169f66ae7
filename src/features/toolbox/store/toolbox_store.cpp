#include "features/toolbox/store/toolbox_store.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/config/app_config.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;

fs::path toolbox_store_path(std::string_view file_name) {
    const fs::path dir = state::app_config_dir_ensure();
    fs::path current = dir / ("toolbox-" + std::string(file_name));
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0) return current;
    const fs::path legacy = dir / ("z9i_" + std::string(file_name));
    if (::stat(legacy.c_str(), &st) != 0) return current;
    // Never over a current file another process made meanwhile, and a legacy file another
    // process has just moved is no failure.
    if (::renameat2(AT_FDCWD, legacy.c_str(), AT_FDCWD, current.c_str(), RENAME_NOREPLACE) != 0 && errno != EEXIST &&
        errno != ENOENT) {
        if (errno != EINVAL && errno != ENOSYS) throw AppError::io_errno(errno);
        // A file system without that rename: a hard link refuses a taken name just as well.
        if (::link(legacy.c_str(), current.c_str()) == 0) {
            ::unlink(legacy.c_str());
        } else if (errno != EEXIST) {
            throw AppError::io_errno(errno);
        }
    }
    return current;
}

}  // namespace qm::toolbox
