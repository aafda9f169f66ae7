#include "features/security/scans/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/utf8.hpp"

namespace qm::security {
namespace fs = std::filesystem;

namespace {

bool skipped(std::string_view name, const WalkOptions& options) {
    if (options.skipped_names.empty()) return false;
    const std::string shown = utf8::lossy(name);
    return std::find(options.skipped_names.begin(), options.skipped_names.end(), shown) != options.skipped_names.end();
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using OpenDir = std::unique_ptr<DIR, DirCloser>;

// One open folder of the walk: the entries are read from it as the walk goes, and the files in
// it are opened relative to it.
struct Level {
    OpenDir dir;
    fs::path path;
    int depth = 0;  // of the folder itself: the start is 0
};

// The kind of an entry: from the listing where the file system tells it, else from a stat of it
// (relative to its folder, never following a link).
unsigned char kind_of(int folder, const dirent* d) {
    if (d->d_type != DT_UNKNOWN) return d->d_type;
    struct stat st {};
    if (::fstatat(folder, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
}

}  // namespace

bool walk_regular_files_at(const fs::path& start, const WalkOptions& options,
                           const std::function<WalkStep(const WalkedFile&)>& on_file) {
    if (skipped(start.filename().string(), options)) return false;
    struct stat st {};
    if (::stat(start.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) {
        on_file({start, AT_FDCWD, start.c_str()});
        return false;
    }
    if (!S_ISDIR(st.st_mode)) return false;
    if (options.max_depth && *options.max_depth < 1) return false;

    std::vector<Level> stack;
    if (DIR* top = ::opendir(start.c_str())) stack.push_back({OpenDir(top), start, 0});
    bool stopped = false;
    while (!stack.empty()) {
        Level& level = stack.back();
        const dirent* d = ::readdir(level.dir.get());
        if (!d) {
            stack.pop_back();
            continue;
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == ".." || skipped(name, options)) continue;
        // Once the walk is stopped, any entry left to visit says so.
        if (stopped) return true;
        const int folder = ::dirfd(level.dir.get());
        const unsigned char kind = kind_of(folder, d);
        const int depth = level.depth + 1;
        if (kind == DT_REG) {
            const fs::path path = level.path / d->d_name;
            if (on_file({path, folder, d->d_name}) == WalkStep::stop) stopped = true;
        } else if (kind == DT_DIR && (!options.max_depth || depth < *options.max_depth)) {
            // A folder that cannot be read ends only itself, not the walk.
            const int fd = ::openat(folder, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            DIR* sub = ::fdopendir(fd);
            if (!sub) {
                ::close(fd);
                continue;
            }
            fs::path path = level.path / d->d_name;
            stack.push_back({OpenDir(sub), std::move(path), depth});
        }
    }
    return false;
}

bool walk_regular_files(const fs::path& start, const WalkOptions& options,
                        const std::function<WalkStep(const fs::path&)>& on_file) {
    return walk_regular_files_at(start, options, [&](const WalkedFile& f) { return on_file(f.path); });
}

}  // namespace qm::security
