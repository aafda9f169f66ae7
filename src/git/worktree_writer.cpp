/*
 * Puts files, links and submodule folders into a repository's work tree, takes them away again,
 * and records in the index what was written. An operation usually checks the path, gets its parent
 * folder's descriptor from the held folders, and then acts on the last name relative to that
 * descriptor. Writing converts the blob first, then clears the name and creates it anew; removing
 * climbs upwards through the folders left empty. Two kinds of state must keep up with the disk:
 * held descriptors are forgotten before their folder is removed, and the git child is told before
 * an attribute file is replaced or removed.
 */
#include "git/worktree_writer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "git/filter_drivers.hpp"
#include "git/filtered_blobs.hpp"

namespace qm::git {
namespace {

// O_NOFOLLOW together with O_DIRECTORY makes the open fail on a link or a file, so a walk cannot
// leave the tree through one. O_CLOEXEC keeps these descriptors out of the git child.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// How often a step is tried again when what it cleared away came back (a link swapped in again).
constexpr int kAttempts = 8;

// "a/b/c.txt" gives "a/b"; "c.txt" has no slash and gives "", which folder() takes as the top of
// the work tree.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path the index may hold: plain parts, none of them a name of Git's folder.
void refuse_odd_path(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/')
        throw AppError::invalid(fmt::format("'{}' is not a path in the work tree", path));
    // Looks at the parts one by one. For "a//b" the first part is "a" (slash at 1), then start is
    // 2 and the next slash is at 2 as well, so the part is empty and the path is refused. The last
    // part has no slash after it and runs to the end.
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = std::string_view(path).substr(start, slash == std::string::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            throw AppError::invalid(fmt::format("'{}' is not a path in the work tree", path));
        if (confine::is_git_folder_name(part))
            throw AppError::invalid(fmt::format("'{}' lies in the Git folder, which the work tree never writes", path));
        if (slash == std::string::npos) return;
        start = slash + 1;
    }
}

// The error code comes in as an argument, because formatting the message may itself change errno.
[[noreturn]] void fail(const std::string& what, const std::string& path, int code) {
    throw AppError::io(fmt::format("cannot {} '{}': {}", what, path, std::strerror(code)));
}

// Removes the folder `name` in `parent` with everything it holds, never following a link.
int remove_tree_at(int parent, const char* name) {
    const int fd = ::openat(parent, name, kFolderFlags);
    // What does not open as a folder is unlinked as a plain name, which removes a link itself and
    // not its target. A name already gone counts as removed.
    if (fd < 0) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT ? 0 : -1;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return -1;
    }
    // From here on the stream owns fd, and closedir closes it on each way out.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view n = entry->d_name;
        if (n == "." || n == "..") continue;
        struct stat st {};
        // An entry that vanished since it was listed is skipped. If it is in fact still there, the
        // removal of the folder below fails and reports it.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Each level of the recursion keeps its own folder open and names its entries relative
            // to it, so no joined path is ever resolved.
            if (remove_tree_at(fd, entry->d_name) != 0) {
                ::closedir(dir);
                return -1;
            }
        } else if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT) {
            ::closedir(dir);
            return -1;
        }
    }
    ::closedir(dir);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : -1;
}

// Stops at the first entry other than "." and "..", so a large folder costs no more than a small
// one.
bool folder_holds_anything(int parent, const char* name) {
    const int fd = ::openat(parent, name, kFolderFlags);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view n = entry->d_name;
        if (n != "." && n != "..") {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

// Reads one setting and never fails: a configuration that cannot be opened, or a key that is unset
// or no boolean, gives the fallback. The library's error is cleared so that a later message does
// not pick it up.
bool config_bool(git_repository* repo, const char* key, bool fallback) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return fallback;
    }
    int value = fallback ? 1 : 0;
    if (git_config_get_bool(&value, config.get(), key) != 0) git_error_clear();
    return value != 0;
}

bool empty_blob(const git_oid& id) { return oid_hex(&id) == "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"; }

// The work tree's top, held by the path gate for the writer's whole life.
confine::HeldFolders held_top(git_repository* repo) {
    // A bare repository has no work tree and is refused here. The constructor relies on this, as
    // it passes the same path on to FilteredBlobs without testing it.
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) throw AppError::invalid("the repository has no work tree to write");
    auto held = confine::HeldFolders::open(workdir);
    if (!held) fail("open", workdir, held.error());
    return std::move(*held);
}

}  // namespace

// The held top is set up in the initialiser list, so a repository without a work tree throws
// before the members made in the body exist.
WorktreeWriter::WorktreeWriter(git_repository* repo) : repo_(repo), held_(held_top(repo)) {
    symlinks_ = config_bool(repo, "core.symlinks", true);
    filters_ = std::make_unique<FilterFiles>(repo);
    by_git_ = std::make_unique<FilteredBlobs>(git_repository_workdir(repo));
}

// Defined here because the header only declares FilterFiles and FilteredBlobs, and unique_ptr
// needs the complete types to delete them.
WorktreeWriter::~WorktreeWriter() = default;

// The descriptor returned belongs to held_: callers use it but never close it, and it must not be
// used once its folder has been forgotten.
int WorktreeWriter::folder(const std::string& path, bool make) {
    if (make) {
        // A link or a file standing where a folder belongs is replaced by a folder: git read the
        // attributes there through it, or none.
        auto there = held_.folder(path, false);
        if (!there && (there.error().code == ELOOP || there.error().code == ENOTDIR)) by_git_->attributes_changed();
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto held = held_.folder(path, make);
        if (held) return *held;
        // Tested before `make` is looked at, so reading or looking at a path inside the Git folder
        // throws too and is not reported as missing.
        if (held.error().why == confine::Refusal::GitFolder)
            throw AppError::invalid(fmt::format("'{}' is the Git folder, which the work tree never writes", path));
        const int code = held.error().code;
        if (!make) {
            errno = code;
            return -1;
        }
        // What was cleared away came back (a link swapped in again): the walk is made again.
        if (code != ELOOP && code != ENOTDIR && code != EEXIST && code != ENOENT) fail("open the folder", path, code);
    }
    fail("make the folder", path, ELOOP);
}

void WorktreeWriter::forget_folders_under(const std::string& path) { held_.forget_under(path); }

bool ident_expands(git_repository* repo, const std::string& path, std::string_view bytes) {
    // The cheap search comes first, so the attributes are looked up only for files that can hold a
    // keyword. Both "$Id$" and "$Id: text $" begin with these characters.
    if (bytes.find("$Id") == std::string_view::npos) return false;
    const char* value = nullptr;
    if (git_attr_get(&value, repo, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "ident") < 0) {
        git_error_clear();
        return false;
    }
    return git_attr_value(value) == GIT_ATTR_VALUE_TRUE;
}

std::string WorktreeWriter::work_tree_bytes(const std::string& path, const git_oid& id) {
    // Only git runs a filter driver's smudge step; the bytes come back as they are.
    if (filters_->applies(path)) return by_git_->convert(path, oid_hex(&id));
    Blob blob;
    if (git_blob_lookup(out(blob), repo_, &id) != 0) {
        // Asked only after the lookup has failed: the empty blob can be written even when the
        // repository does not store it as an object. For any other id the failure is thrown.
        if (empty_blob(id)) {
            git_error_clear();
            return {};
        }
        throw AppError::git(last_error_message(-1));
    }
    // The library expands only the first ident keyword of a file, and one of another system's
    // ("$Id: by someone $") too, which git keeps: git writes such a file.
    const std::string_view raw(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                               static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    if (ident_expands(repo_, path, raw)) return by_git_->convert(path, oid_hex(&id));
    git_blob_filter_options options = GIT_BLOB_FILTER_OPTIONS_INIT;
    options.flags = 0;  // converted as a checkout converts, binary detection left to the filters
    git_buf converted = GIT_BUF_INIT;
    const int rc = git_blob_filter(&converted, blob.get(), path.c_str(), &options);
    if (rc != 0) {
        // The buffer is released before check(), which throws and would otherwise leak it.
        git_buf_dispose(&converted);
        check(rc);
    }
    std::string bytes(converted.ptr ? converted.ptr : "", converted.size);
    git_buf_dispose(&converted);
    return bytes;
}

// Clears the way and makes the parent folders before the blob is read, so a blob that cannot be
// read or converted fails with the folders already made but with whatever stood at the path itself
// still in place.
struct stat WorktreeWriter::write(const git_index_entry& entry) {
    const std::string path = entry.path;
    refuse_odd_path(path);
    const std::string leaf = leaf_of(path);
    const int dir = folder(parent_of(path), true);
    struct stat st {};
    const std::uint32_t mode = entry.mode;

    if (mode == GIT_FILEMODE_COMMIT) {
        // A submodule: its folder, whatever it holds, is its own repository's to fill.
        if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return st;
        // A file or link at the name gives way to the folder. A missing name is fine, and so is
        // EEXIST from mkdirat; the status read afterwards is what the caller gets.
        if (::unlinkat(dir, leaf.c_str(), 0) != 0 && errno != ENOENT) fail("remove", path, errno);
        if (::mkdirat(dir, leaf.c_str(), 0777) != 0 && errno != EEXIST) fail("make the folder", path, errno);
        if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail("read", path, errno);
        return st;
    }

    // With core.symlinks off a link entry still takes the branch below for its bytes, but place()
    // then makes an ordinary file that holds the link's text.
    const bool as_link = mode == GIT_FILEMODE_LINK && symlinks_;
    std::string bytes;
    // The text of a link is taken raw, since line endings, ident and filter drivers concern the
    // content of files. Converting it could change where the link points.
    if (mode == GIT_FILEMODE_LINK) {
        Blob blob;
        check(git_blob_lookup(out(blob), repo_, &entry.id));
        bytes.assign(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    } else {
        bytes = work_tree_bytes(path, entry.id);
    }
    // symlinkat reads its text up to the first NUL, so "a", NUL, "b" would make a link to "a"
    // without any error.
    if (as_link && bytes.find('\0') != std::string::npos)
        throw AppError::invalid(fmt::format("the link '{}' holds a NUL character", path));

    return place(dir, path, bytes, mode, as_link, true);
}

struct stat WorktreeWriter::put(const std::string& path, const std::string& bytes, std::uint32_t mode) {
    refuse_odd_path(path);
    // core.symlinks is not consulted here, unlike in write(): the caller's mode alone decides
    // whether a link is made.
    const bool as_link = mode == GIT_FILEMODE_LINK;
    if (as_link && bytes.find('\0') != std::string::npos)
        throw AppError::invalid(fmt::format("the link '{}' holds a NUL character", path));
    return place(folder(parent_of(path), true), path, bytes, mode, as_link, false);
}

// Each round clears the name and then creates it. When something else takes the name between the
// two steps, the creation fails with EEXIST and the next round clears it again, up to kAttempts
// times.
struct stat WorktreeWriter::place(int dir, const std::string& path, const std::string& bytes, std::uint32_t mode,
                                  bool as_link, bool whole_folder) {
    const std::string leaf = leaf_of(path);
    // git's conversions after this one read the attribute file as it is now.
    if (leaf == ".gitattributes") by_git_->attributes_changed();
    struct stat st {};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Whatever stands at the name goes first: the new file is made, never written through.
        if (::unlinkat(dir, leaf.c_str(), 0) != 0) {
            // Unlinking a folder fails with EISDIR on Linux and with EPERM under POSIX, so either
            // one leads to the removal of a folder.
            if (errno == EISDIR || errno == EPERM) {
                // Descriptors held at or below this path would go on pointing into the deleted
                // folder, and later files would be created where nobody sees them.
                forget_folders_under(path);
                if (!whole_folder) {
                    if (::unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                        fail("remove the folder", path, errno == ENOTEMPTY || errno == EEXIST ? EISDIR : errno);
                } else if (remove_tree_at(dir, leaf.c_str()) != 0) {
                    fail("remove the folder", path, errno);
                }
                by_git_->attributes_changed();  // the folder's attribute files went with it
            } else if (errno != ENOENT) {
                fail("remove", path, errno);
            }
        }
        if (as_link) {
            if (::symlinkat(bytes.c_str(), dir, leaf.c_str()) != 0) {
                if (errno == EEXIST) continue;
                fail("make the link", path, errno);
            }
            if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail("read", path, errno);
            return st;
        }
        // The process's umask is taken off these bits: with 022 an executable gets 0755 and any
        // other file 0644.
        const mode_t create = mode == GIT_FILEMODE_BLOB_EXECUTABLE ? 0777 : 0666;
        // O_EXCL guarantees that the file is a new one. A file or link that appeared at the name
        // meanwhile gives EEXIST and is not opened.
        files::UniqueFd fd(::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create));
        if (!fd.valid()) {
            if (errno == EEXIST) continue;
            fail("write", path, errno);
        }
        if (auto written = files::write_all(fd.get(), bytes); !written) fail("write", path, written.error());
        // Read after the bytes are written, so size and time are final, and from the descriptor,
        // so the status is that of this very file whatever has happened to its name.
        if (::fstat(fd.get(), &st) != 0) fail("read", path, errno);
        // Some file systems report a failed write only on close, so its result counts as well.
        if (fd.close() != 0) fail("write", path, errno);
        // The files written after an attribute file are converted by what it says now.
        if (leaf == ".gitattributes") filters_ = std::make_unique<FilterFiles>(repo_);
        return st;
    }
    fail("write", path, EEXIST);
}

void WorktreeWriter::remove(const std::string& path, bool empty_folder_too) {
    refuse_odd_path(path);
    if (leaf_of(path) == ".gitattributes") by_git_->attributes_changed();
    std::string parent = parent_of(path);
    const int dir = folder(parent, false);
    if (dir < 0) return;  // a folder on the way is missing or is none: nothing of the path is there
    struct stat st {};
    // A path that is already gone is not the end of the work: the folders above it may still be
    // empty and are cleared below.
    if (::fstatat(dir, leaf_of(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail("remove", path, errno);
    } else if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dir, leaf_of(path).c_str(), 0) != 0 && errno != ENOENT) fail("remove", path, errno);
    } else if (empty_folder_too) {
        // A folder that holds anything (a submodule's own repository) stays, and so do those above.
        remove_empty_folder(path);
        return;
    }
    // If a folder was left standing at `path`, its parent is not empty and the climb stops at the
    // first step.
    remove_empty_folders_from(parent);
}

void WorktreeWriter::remove_empty_folders_from(std::string parent) {
    // The folders left empty go, innermost first; one that holds anything stays, and so do those
    // above it.
    while (!parent.empty()) {
        // From "a/b" this removes "b" in "a", then "a" in the top, and ends at "", so the top
        // itself is never removed.
        const std::string above = parent_of(parent);
        const int outer = folder(above, false);
        if (outer < 0) return;
        forget_folders_under(parent);
        // The system refuses to remove a folder that holds anything, so no listing is needed
        // beforehand. Any failure ends the climb quietly.
        if (::unlinkat(outer, leaf_of(parent).c_str(), AT_REMOVEDIR) != 0) return;
        parent = above;
    }
}

bool WorktreeWriter::remove_empty_folder(const std::string& path) {
    refuse_odd_path(path);
    std::string parent = parent_of(path);
    const int dir = folder(parent, false);
    if (dir < 0) return true;  // a folder on the way is missing or is none: nothing of the path is there
    forget_folders_under(path);
    // AT_REMOVEDIR fails on a file, a link and a folder that holds something, which leaves all of
    // them untouched. A name that is missing counts as success, and the folders above are cleared
    // then too.
    if (::unlinkat(dir, leaf_of(path).c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return false;
    remove_empty_folders_from(parent);
    return true;
}

// An empty path lists the top, which is why the path does not go through refuse_odd_path. The
// names come in the order the system gives them, and a folder that cannot be read gives an empty
// list.
std::vector<std::string> WorktreeWriter::names_in(const std::string& path) {
    std::vector<std::string> names;
    const int held = folder(path, false);
    if (held < 0) return names;
    // The held folder itself, opened for listing.
    const int fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    // The stream takes over this second descriptor and closes it at the end, while the one owned
    // by held_ stays open for later calls.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view n = entry->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::string> WorktreeWriter::read_file(const std::string& path) {
    refuse_odd_path(path);
    const int dir = folder(parent_of(path), false);
    if (dir < 0) return std::nullopt;
    auto opened = files::open_regular_file_at(dir, leaf_of(path).c_str(), O_NOFOLLOW);
    if (!opened) return std::nullopt;
    auto bytes = files::read_to_end(opened->get());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<std::string> WorktreeWriter::read_link(const std::string& path) {
    refuse_odd_path(path);
    const int dir = folder(parent_of(path), false);
    if (dir < 0) return std::nullopt;
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dir, leaf_of(path).c_str(), text.data(), text.size());
    // readlinkat cuts a long text without saying so, so a text that fills the whole buffer may be
    // incomplete and is not returned.
    if (n < 0 || static_cast<std::size_t>(n) >= text.size()) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// For "a/b/c" it opens "a", then "a/b", and takes the status of "c" in the last one. If "a/b" is a
// file, the result is Missing with blocked_at "a/b"; if it does not exist, blocked_at stays empty.
WorktreeWriter::Found WorktreeWriter::look(const std::string& path) {
    refuse_odd_path(path);
    Found found;
    int dir = folder("", false);
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) break;
        const std::string next = path.substr(0, slash);
        const int fd = folder(next, false);
        if (fd < 0) {
            struct stat st {};
            // `dir` is still the last folder that opened, so the part that failed is examined
            // there without following it.
            if (::fstatat(dir, leaf_of(next).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                found.blocked_at = next;
            return found;
        }
        dir = fd;
        start = slash + 1;
    }
    const std::string leaf = leaf_of(path);
    if (::fstatat(dir, leaf.c_str(), &found.st, AT_SYMLINK_NOFOLLOW) != 0) return found;
    if (S_ISREG(found.st.st_mode)) found.kind = Kind::File;
    else if (S_ISLNK(found.st.st_mode)) found.kind = Kind::Link;
    else if (S_ISDIR(found.st.st_mode)) {
        found.kind = Kind::Folder;
        found.holds_anything = folder_holds_anything(dir, leaf.c_str());
    } else found.kind = Kind::Other;
    return found;
}

namespace {

// `entry` recorded in `index` with the status `st` and the size `size`.
void record_status(git_index* index, const git_index_entry& entry, const struct stat& st, std::uint32_t size) {
    // An own copy of the path, so that the new record does not lean on the string of an entry that
    // git_index_add may be replacing.
    const std::string path = entry.path;
    git_index_entry recorded = entry;
    recorded.path = path.c_str();
    recorded.ctime = {static_cast<std::int32_t>(st.st_ctim.tv_sec), static_cast<std::uint32_t>(st.st_ctim.tv_nsec)};
    recorded.mtime = {static_cast<std::int32_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    recorded.dev = static_cast<std::uint32_t>(st.st_dev);
    recorded.ino = static_cast<std::uint32_t>(st.st_ino);
    recorded.uid = st.st_uid;
    recorded.gid = st.st_gid;
    recorded.file_size = size;
    // This changes the index in memory only; saving it is left to the caller.
    check(git_index_add(index, &recorded));
}

}  // namespace

void record_written(git_index* index, const git_index_entry& entry, const struct stat& st) {
    if (entry.mode == GIT_FILEMODE_COMMIT) return;  // a submodule's folder: its own repository's record
    // The index keeps sizes in 32 bits, so a larger one wraps: 5 GiB (5368709120) is recorded as
    // 1073741824.
    record_status(index, entry, st, S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint32_t>(st.st_size));
}

void record_made_folder(git_index* index, const git_index_entry& entry, const struct stat& st) {
    // Goes straight to record_status, because record_written passes over submodule entries.
    record_status(index, entry, st, static_cast<std::uint32_t>(st.st_size));
}

}  // namespace qm::git
