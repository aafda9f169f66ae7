/*
 * Walks a directory tree recursively through open folder descriptors and builds on that a scan of
 * regular files. Every entry goes to a visitor, whose answer decides whether its folder is opened
 * and listed or the whole walk ends; a stop travels up the recursion as false. All levels share
 * one path string, so each restores its length before returning. Helpers open an entry during its
 * visit and cut the root off its path.
 */
#include "core/platform/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

#include "core/platform/utf8.hpp"

namespace qm::walk {
namespace {

Kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::File;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISLNK(mode)) return Kind::Symlink;
    return Kind::Other;
}

// State of one walk_tree call. The options and visitors are references to the caller's objects, so
// a Walker must not outlive that call.
struct Walker {
    const Options& options;
    const Visitor& on_entry;
    const FailureVisitor& on_failure;
    // The folders entered so far, when links are followed.
    std::set<std::pair<dev_t, ino_t>> entered{};

    // Takes the depth of the folder itself: with max_depth 1 the root (0) is listed, while its
    // subfolders (1) are reported but not opened.
    bool enters(int depth) const { return options.max_depth < 0 || depth < options.max_depth; }

    // True the first time the open folder `fd` is met (always, when links are not followed).
    bool first_visit(int fd) {
        if (!options.follow_links) return true;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        return entered.emplace(st.st_dev, st.st_ino).second;
    }

    // Lists the open folder `fd` (taken over) whose path is `path`, at `depth`. False when stopped.
    bool list(int fd, std::string& path, int depth) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            // A failed fdopendir leaves the descriptor with the caller, so it is closed here;
            // errno is saved first because close may change it.
            int code = errno;
            ::close(fd);
            return on_failure({path, depth, code}) != Visit::Stop;
        }
        bool go_on = true;
        const std::size_t base = path.size();
        for (;;) {
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart, so it has to be cleared before each call.
            errno = 0;
            dirent* d = ::readdir(dir);
            if (!d) {
                if (errno != 0) go_on = on_failure({path, depth, errno}) != Visit::Stop;
                break;
            }
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            // Cuts off the previous sibling's name. With base "a", the path goes from "a/x" back
            // to "a" and then to "a/y"; a root that ends in "/" gets no second slash.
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
                // Without following, so that a link is classed as a link here just as it is when
                // d_type is given.
                if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (on_failure({path, depth + 1, errno}) != Visit::Stop) continue;
                    go_on = false;
                    break;
                }
                kind = kind_of_mode(st.st_mode);
            }
            Kind target = kind;
            if (kind == Kind::Symlink && options.follow_links) {
                struct stat st {};
                // A stat that fails through the link means it leads nowhere usable, so the target
                // stays Symlink and the folder test below passes it by.
                target = ::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0 ? kind_of_mode(st.st_mode) : Kind::Symlink;
            }
            // Points into the path rather than the directory buffer, so the view holds only until
            // the path is next changed.
            const std::string_view own_name = std::string_view(path).substr(path.size() - name.size());
            Visit v = on_entry({path, own_name, kind, target, depth + 1, ::dirfd(dir)});
            if (v == Visit::Stop) {
                go_on = false;
                break;
            }
            if (target != Kind::Directory || v == Visit::Prune || !enters(depth + 1)) continue;
            // The entry may have been replaced by a link since it was listed; O_NOFOLLOW then
            // makes the open fail, which is reported as a failure.
            const int nofollow = options.follow_links ? 0 : O_NOFOLLOW;
            int child = ::openat(::dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | nofollow | O_CLOEXEC);
            if (child < 0) {
                if (on_failure({path, depth + 1, errno}) == Visit::Stop) {
                    go_on = false;
                    break;
                }
                continue;
            }
            if (!first_visit(child)) {
                ::close(child);
                continue;
            }
            // The child's descriptor now belongs to the nested call, which closes it. This
            // folder's stays open meanwhile, so a walk holds one descriptor per level of depth.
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
    Visit v = on_entry({path, root, kind, kind, 0, -1});
    if (v == Visit::Stop) return false;
    if (kind != Kind::Directory || v == Visit::Prune || !walker.enters(0)) return true;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return on_failure({path, 0, errno}) != Visit::Stop;
    // Records the root before anything below it, so that a followed link back to it is not entered
    // again. The answer is not needed, as the set is still empty.
    walker.first_visit(fd);
    return walker.list(fd, path, 0);
}

namespace {

bool has_skipped_name(const FileWalk& walk, std::string_view name) {
    if (walk.skipped_names.empty()) return false;
    const std::string shown = utf8::lossy(name);
    for (std::string_view skipped : walk.skipped_names)
        if (skipped == shown) return true;
    return false;
}

// The root's own name: the last component of its path.
std::string_view root_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool walk_regular_files(const std::string& root, const FileWalk& walk,
                        const std::function<FileStep(const Entry&)>& on_file) {
    std::size_t handed = 0;
    // Once the walk is to end, it goes on only to see whether anything was left.
    bool ending = false;
    bool left = false;
    Options options{.max_depth = walk.max_depth};
    walk_tree(
        root, options,
        [&](const Entry& e) {
            // Skipped entries are sorted out before the test of `ending`, so they don't count as
            // left over. With max_files 2 and two files handed over, a remaining skipped folder
            // leaves the result false, while any other entry makes it true.
            if (has_skipped_name(walk, e.depth == 0 ? root_name(e.path) : e.name)) return Visit::Prune;
            if (e.kind == Kind::Directory && e.depth > 0 && walk.skip_folder && walk.skip_folder(e)) return Visit::Prune;
            if (ending) {
                left = true;
                return Visit::Stop;
            }
            if (e.kind != Kind::File) return Visit::Continue;
            // Ending is only noted here; the walk stops at the next entry that is not skipped,
            // which is what proves something was left.
            if (on_file(e) == FileStep::stop) ending = true;
            if (walk.max_files != 0 && ++handed >= walk.max_files) ending = true;
            return Visit::Continue;
        },
        [](const Failure&) { return Visit::Continue; });
    return left;
}

int open_for_reading(const Entry& entry, struct stat* status) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // The name is copied into a string because a view has no guaranteed terminating null. The root
    // has no folder descriptor and is opened by its path, through a link if it is one.
    const int fd = entry.dir_fd >= 0 ? ::openat(entry.dir_fd, std::string(entry.name).c_str(), flags)
                                     : ::open(entry.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -errno;
    struct stat st {};
    // Checked on the open descriptor, so the answer concerns the very file that will be read,
    // whatever the name leads to by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EINVAL;
    }
    // Reads of a regular file never wait; the flag only kept a FIFO from holding the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (status) *status = st;
    return fd;
}

std::string_view relative_path(const std::string& root, const Entry& entry) {
    std::string_view rel(entry.path);
    // Relies on the entry's path starting with the root's text. Root "a" turns "a/b/c" into "b/c";
    // root "/" already takes the slash of "/etc" with it, hence the separate test for one below.
    if (rel.size() <= root.size()) return {};
    rel.remove_prefix(root.size());
    if (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    return rel;
}

}  // namespace qm::walk
