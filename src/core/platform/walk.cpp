#include "core/platform/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::walk {
namespace {

Kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::File;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISLNK(mode)) return Kind::Symlink;
    return Kind::Other;
}

struct Walker {
    const Options& options;
    const Visitor& on_entry;
    const FailureVisitor& on_failure;

    bool enters(int depth) const { return options.max_depth < 0 || depth < options.max_depth; }

    // Lists the open folder `fd` (taken over) whose path is `path`, at `depth`. False when stopped.
    bool list(int fd, std::string& path, int depth) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            int code = errno;
            ::close(fd);
            return on_failure({path, depth, code}) != Visit::Stop;
        }
        bool go_on = true;
        const std::size_t base = path.size();
        for (;;) {
            errno = 0;
            dirent* d = ::readdir(dir);
            if (!d) {
                if (errno != 0) go_on = on_failure({path, depth, errno}) != Visit::Stop;
                break;
            }
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            path.resize(base);
            if (path.empty() || path.back() != '/') path += '/';
            path += name;

            Kind kind = Kind::Other;
            if (d->d_type == DT_REG) kind = Kind::File;
            else if (d->d_type == DT_DIR) kind = Kind::Directory;
            else if (d->d_type == DT_LNK) kind = Kind::Symlink;
            else if (d->d_type == DT_UNKNOWN) {
                // A file system that does not give the type with the name.
                struct stat st {};
                if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (on_failure({path, depth + 1, errno}) != Visit::Stop) continue;
                    go_on = false;
                    break;
                }
                kind = kind_of_mode(st.st_mode);
            }
            const std::string_view own_name = std::string_view(path).substr(path.size() - name.size());
            Visit v = on_entry({path, own_name, kind, depth + 1, ::dirfd(dir)});
            if (v == Visit::Stop) {
                go_on = false;
                break;
            }
            if (kind != Kind::Directory || v == Visit::Prune || !enters(depth + 1)) continue;
            int child = ::openat(::dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                if (on_failure({path, depth + 1, errno}) == Visit::Stop) {
                    go_on = false;
                    break;
                }
                continue;
            }
            if (!list(child, path, depth + 1)) {
                go_on = false;
                break;
            }
        }
        path.resize(base);
        ::closedir(dir);
        return go_on;
    }
};

}  // namespace

bool walk_tree(const std::string& root, const Options& options, const Visitor& on_entry,
               const FailureVisitor& on_failure) {
    Walker walker{options, on_entry, on_failure};
    std::string path = root;
    struct stat st {};
    // The root is taken through a link; nothing below it is.
    if (::stat(root.c_str(), &st) != 0) return on_failure({path, 0, errno}) != Visit::Stop;
    const Kind kind = kind_of_mode(st.st_mode);
    Visit v = on_entry({path, root, kind, 0, -1});
    if (v == Visit::Stop) return false;
    if (kind != Kind::Directory || v == Visit::Prune || !walker.enters(0)) return true;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return on_failure({path, 0, errno}) != Visit::Stop;
    return walker.list(fd, path, 0);
}

}  // namespace qm::walk
