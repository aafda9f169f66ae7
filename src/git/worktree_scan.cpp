#include "git/worktree_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <string_view>
#include <span>
#include <thread>
#include <tuple>

#include "core/platform/runtime.hpp"

namespace qm::git {
namespace {

// One tracked folder: the entries right in it and the names the index holds there (its files'
// and its sub-folders'), sorted, for telling which names on disk it lacks.
struct Folder {
    std::string_view path;     // "" for the top, else "a/b" (a prefix of an entry's path)
    std::uint32_t parent = 0;  // the top's is itself
    std::span<const std::uint32_t> files;
    std::span<const std::string_view> names;
};

// The tracked folders, the top first and each after its parent, with the lists their spans view.
struct TrackedFolders {
    std::vector<Folder> list;
    std::vector<std::uint32_t> files;
    std::vector<std::string_view> names;
};

// Sorted paths keep everything under a folder together: the folders of the path in hand are a
// stack, each an ancestor of the next, so no folder is ever looked up by name.
TrackedFolders tracked_folders(const IndexListing& index) {
    struct Making {
        std::string_view path;
        std::uint32_t parent = 0;
        std::uint32_t files = 0, subfolders = 0;
        std::size_t files_at = 0, names_at = 0, names_end = 0;
    };
    const std::size_t n = index.paths.size();
    std::vector<Making> made(1);
    std::vector<std::uint32_t> folder_of(n);
    std::vector<std::uint32_t> open{0};
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view path = index.paths[i];
        const std::size_t slash = path.rfind('/');
        const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        while (open.size() > 1) {
            const std::string_view top = made[open.back()].path;
            if (dir.starts_with(top) && (dir.size() == top.size() || dir[top.size()] == '/')) break;
            open.pop_back();
        }
        for (std::size_t at = made[open.back()].path.size(); at < dir.size();) {
            const std::size_t start = open.size() == 1 ? 0 : at + 1;
            const std::size_t end = std::min(dir.find('/', start), dir.size());
            ++made[open.back()].subfolders;
            made.push_back({dir.substr(0, end), open.back()});
            open.push_back(static_cast<std::uint32_t>(made.size() - 1));
            at = end;
        }
        folder_of[i] = open.back();
        ++made[open.back()].files;
    }
    TrackedFolders out;
    std::size_t files_at = 0, names_at = 0;
    for (Making& m : made) {
        m.files_at = files_at;
        m.names_at = m.names_end = names_at;
        files_at += m.files;
        names_at += m.files + m.subfolders;
    }
    out.files.resize(files_at);
    out.names.resize(names_at);
    auto leaf = [](std::string_view path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    };
    for (std::size_t f = 1; f < made.size(); ++f) out.names[made[made[f].parent].names_end++] = leaf(made[f].path);
    std::vector<std::size_t> next_file(made.size());
    for (std::size_t f = 0; f < made.size(); ++f) next_file[f] = made[f].files_at;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t f = folder_of[i];
        out.files[next_file[f]++] = static_cast<std::uint32_t>(i);
        out.names[made[f].names_end++] = leaf(index.paths[i]);
    }
    out.list.reserve(made.size());
    for (const Making& m : made) {
        const auto begin = out.names.begin() + static_cast<std::ptrdiff_t>(m.names_at);
        auto end = out.names.begin() + static_cast<std::ptrdiff_t>(m.names_end);
        if (!std::is_sorted(begin, end)) std::sort(begin, end);
        end = std::unique(begin, end);
        out.list.push_back({m.path, m.parent, std::span<const std::uint32_t>(out.files.data() + m.files_at, m.files),
                            std::span<const std::string_view>(out.names.data() + m.names_at, static_cast<std::size_t>(end - begin))});
    }
    return out;
}

// Whether the file may differ from what the index recorded of it. Anything but a plain file or
// link whose stat data is just as recorded, and older than the index file, may.
bool may_differ(const IndexEntryStat& e, const struct stat& st, const IndexListing& index) {
    // Conflicts, "assume valid", skip-worktree and intent-to-add: the library's rules decide.
    if (e.stage() != 0 || (e.flags & 0xC000) != 0) return true;
    switch (e.mode & 0170000) {
        case 0100000:
            if (!S_ISREG(st.st_mode) || (st.st_mode & 0100) != (e.mode & 0100)) return true;
            break;
        case 0120000:
            if (!S_ISLNK(st.st_mode)) return true;
            break;
        default: return true;  // a submodule: its own repository says
    }
    auto u32 = [](auto v) { return static_cast<std::uint32_t>(v); };
    if (e.size != u32(st.st_size) || e.mtime_s != u32(st.st_mtim.tv_sec) || e.mtime_ns != u32(st.st_mtim.tv_nsec) ||
        e.ctime_s != u32(st.st_ctim.tv_sec) || e.ctime_ns != u32(st.st_ctim.tv_nsec) || e.ino != u32(st.st_ino) ||
        e.dev != u32(st.st_dev) || e.uid != u32(st.st_uid) || e.gid != u32(st.st_gid)) {
        return true;
    }
    // Racily clean: written in the instant the index was, a later change could keep its stat.
    return std::int64_t{e.mtime_s} > index.file_mtime_s ||
           (std::int64_t{e.mtime_s} == index.file_mtime_s && e.mtime_ns >= index.file_mtime_ns);
}

// A share of one folder's work: the stats of some of its files and, in the folder's first share,
// the listing of its names. A folder of many files is split so that threads share it; their
// shares open the folder each.
struct Share {
    std::uint32_t folder = 0;
    std::uint32_t begin = 0, end = 0;  // of the folder's files
    bool lists = false;
};

// Files a share stats at most: small enough that a few large folders spread over every thread.
constexpr std::uint32_t kShareFiles = 256;

std::vector<Share> shares_of(const std::vector<Folder>& folders) {
    std::vector<Share> shares;
    for (std::uint32_t f = 0; f < folders.size(); ++f) {
        const auto n = static_cast<std::uint32_t>(folders[f].files.size());
        shares.push_back({f, 0, std::min(n, kShareFiles), true});
        for (std::uint32_t b = kShareFiles; b < n; b += kShareFiles) shares.push_back({f, b, std::min(n, b + kShareFiles), false});
    }
    return shares;
}

// `folder` "/" `name`, or `name` at the top.
std::string joined(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    if (!folder.empty()) path.append(folder).push_back('/');
    path.append(name);
    return path;
}

// The path of a folder under the working tree, NUL-terminated in a buffer of the caller's (no
// allocation on a scan thread, which would give the thread a heap of its own to set up).
class FolderPath {
public:
    FolderPath(const std::string& workdir, std::string_view folder) {
        if (workdir.size() + folder.size() < sizeof fixed_) {
            std::memcpy(fixed_, workdir.data(), workdir.size());
            std::memcpy(fixed_ + workdir.size(), folder.data(), folder.size());
            fixed_[workdir.size() + folder.size()] = '\0';
        } else {
            long_ = workdir;
            long_.append(folder);
        }
    }
    const char* c_str() const { return long_.empty() ? fixed_ : long_.c_str(); }

private:
    char fixed_[1024];
    std::string long_;
};

// The names in the folder open at `fd` (taken over) that the index lacks, as candidates; false
// when it cannot be listed.
bool list_folder(int fd, const Folder& folder, WorktreeCandidates& out) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    struct stat st {};
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (folder.path.empty() && name == ".git") continue;
        if (std::binary_search(folder.names.begin(), folder.names.end(), name)) continue;
        std::string path = joined(folder.path, name);
        bool is_folder = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) is_folder = ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        (is_folder ? out.folders : out.untracked).push_back(std::move(path));
    }
    ::closedir(dir);
    return true;
}

// What the untracked cache told of a folder during the scan.
enum CacheMark : unsigned char {
    kListedFromCache = 1,  // its names came from the cache
    kIgnoreSame = 2,       // its ignore file is the one the cache recorded
};

// Whether the folder open at `fd` is as the cache's record `dir` of it says: the same stat data,
// older than the index file (a change in the instant the index was written might keep it).
bool unchanged_folder(int fd, const UntrackedCacheDir& dir, const IndexListing& index) {
    struct stat st {};
    if (!dir.valid || ::fstat(fd, &st) != 0) return false;
    auto u32 = [](auto v) { return static_cast<std::uint32_t>(v); };
    const CachedStat& c = dir.stat;
    if (c.size != u32(st.st_size) || c.mtime_s != u32(st.st_mtim.tv_sec) || c.mtime_ns != u32(st.st_mtim.tv_nsec) ||
        c.ctime_s != u32(st.st_ctim.tv_sec) || c.ctime_ns != u32(st.st_ctim.tv_nsec) || c.ino != u32(st.st_ino) ||
        c.dev != u32(st.st_dev) || c.uid != u32(st.st_uid) || c.gid != u32(st.st_gid)) {
        return false;
    }
    return std::int64_t{c.mtime_s} < index.file_mtime_s ||
           (std::int64_t{c.mtime_s} == index.file_mtime_s && c.mtime_ns < index.file_mtime_ns);
}

// The names the cache holds for a folder that the index lacks, as candidates (a folder's name
// ends in "/" there).
void cached_names(const UntrackedCacheDir& dir, const Folder& folder, WorktreeCandidates& out) {
    for (std::string_view name : dir.untracked) {
        const bool is_folder = name.ends_with('/');
        if (is_folder) name.remove_suffix(1);
        if (name.empty() || name.find('/') != std::string_view::npos) continue;
        if (std::binary_search(folder.names.begin(), folder.names.end(), name)) continue;
        (is_folder ? out.folders : out.untracked).push_back(joined(folder.path, name));
    }
}

// The candidates of one share of a folder; false when it could be opened but not listed. The
// listing share of a folder the cache records (`cached`) marks in `mark` what the cache told, and
// puts the names it took from the cache in `from_cache`.
bool scan_share(const std::string& workdir, const IndexListing& index, const Folder& folder, const Share& share,
                const UntrackedCacheDir* cached, unsigned char& mark, WorktreeCandidates& out,
                WorktreeCandidates& from_cache) {
    const FolderPath full(workdir, folder.path);
    const int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Gone, or something else now: every file in it, and the name itself when it is there (a
        // file or a link where the folder was is untracked).
        const bool there = errno != ENOENT;
        for (std::uint32_t k = share.begin; k < share.end; ++k) out.tracked.emplace_back(index.paths[folder.files[k]]);
        if (share.lists && !folder.path.empty() && there) out.untracked.emplace_back(folder.path);
        return true;
    }
    struct stat st {};
    for (std::uint32_t k = share.begin; k < share.end; ++k) {
        const std::uint32_t i = folder.files[k];
        const std::string_view path = index.paths[i];
        const std::size_t slash = path.rfind('/');
        // The name is the end of the path, which the listing follows with a NUL.
        const char* name = path.data() + (slash == std::string_view::npos ? 0 : slash + 1);
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || may_differ(index.stats[i], st, index)) {
            out.tracked.emplace_back(path);
        }
    }
    if (!share.lists) {
        ::close(fd);
        return true;
    }
    if (cached && !cached->check_only && unchanged_folder(fd, *cached, index)) {
        // No name came or went: an ignore file there now was there then.
        mark = kListedFromCache;
        if (!cached->exclude_id || ignore_file_matches(fd, ".gitignore", cached->exclude_id, false)) mark |= kIgnoreSame;
        cached_names(*cached, folder, from_cache);
        ::close(fd);
        return true;
    }
    if (cached && ignore_file_matches(fd, ".gitignore", cached->exclude_id, false)) mark = kIgnoreSame;
    return list_folder(fd, folder, out);
}

constexpr unsigned kMostThreads = 16;

// The cache's record of each tracked folder: where the cache holds a folder of that path.
std::vector<const UntrackedCacheDir*> cached_folders(const std::vector<Folder>& folders, const UntrackedCache& cache) {
    std::vector<const UntrackedCacheDir*> of(folders.size(), nullptr);
    if (cache.dirs.empty() || !cache.dirs.front().name.empty()) return of;
    // Each record's sub-folders by (record, name), to look up.
    std::vector<std::tuple<const UntrackedCacheDir*, std::string_view, const UntrackedCacheDir*>> children;
    for (const UntrackedCacheDir& dir : cache.dirs)
        for (std::uint32_t child : dir.dirs) children.emplace_back(&dir, cache.dirs[child].name, &cache.dirs[child]);
    std::sort(children.begin(), children.end());
    of[0] = &cache.dirs.front();
    // A folder comes after its parent.
    for (std::size_t f = 1; f < folders.size(); ++f) {
        const UntrackedCacheDir* parent = of[folders[f].parent];
        if (!parent) continue;
        const std::string_view path = folders[f].path;
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        const auto it = std::lower_bound(children.begin(), children.end(), std::make_tuple(parent, name, nullptr),
                                         [](const auto& a, const auto& b) {
                                             return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
                                         });
        if (it != children.end() && std::get<0>(*it) == parent && std::get<1>(*it) == name) of[f] = std::get<2>(*it);
    }
    return of;
}

}  // namespace

std::optional<WorktreeCandidates> worktree_candidates(const std::string& workdir, const IndexListing& index,
                                                      unsigned threads, const UntrackedCache* cache,
                                                      const std::function<void()>& found_first) {
    if (index.stats.size() != index.paths.size()) return std::nullopt;
    // A top that cannot be opened is no working tree to scan.
    if (const int top = ::open(workdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); top >= 0) ::close(top);
    else return std::nullopt;
    const TrackedFolders tracked = tracked_folders(index);
    const std::vector<Folder>& folders = tracked.list;
    const std::vector<Share> shares = shares_of(folders);
    const std::vector<const UntrackedCacheDir*> cached =
        cache ? cached_folders(folders, *cache) : std::vector<const UntrackedCacheDir*>(folders.size(), nullptr);
    if (threads == 0) {
        // A thread for every kThreadFiles files, as many as there are cores at most: most of the
        // scan is the kernel's path lookup of each stat, which spreads well.
        constexpr std::size_t kThreadFiles = 500;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        threads = static_cast<unsigned>(std::clamp<std::size_t>(index.paths.size() / kThreadFiles, 1, std::min(cores, kMostThreads)));
    }
    std::vector<WorktreeCandidates> found(shares.size());
    std::vector<WorktreeCandidates> from_cache(shares.size());
    std::vector<unsigned char> marks(folders.size(), 0);  // each written by its folder's listing share only
    std::atomic<bool> unreadable{false};
    std::atomic<bool> told{false};
    auto scan = [&](std::size_t s) {
        const std::uint32_t f = shares[s].folder;
        if (!scan_share(workdir, index, folders[f], shares[s], cached[f], marks[f], found[s], from_cache[s])) unreadable = true;
        if (found_first && !told.load(std::memory_order_relaxed) && (!found[s].empty() || !from_cache[s].empty()) &&
            !told.exchange(true))
            found_first();
    };
    rt::spread(threads, shares.size(), scan);
    if (unreadable) return std::nullopt;
    // The names a folder's record holds stand only when every ignore file from the top down to it
    // is the one recorded: rules that changed above it may show a name the cache left out as
    // ignored. Such a folder is listed after all.
    auto ignores_same = [&](std::uint32_t f) {
        for (;; f = folders[f].parent) {
            if (!(marks[f] & kIgnoreSame)) return false;
            if (f == 0) return true;
        }
    };
    for (std::size_t s = 0; s < shares.size(); ++s) {
        const std::uint32_t f = shares[s].folder;
        if (!shares[s].lists || !(marks[f] & kListedFromCache)) continue;
        if (ignores_same(f)) {
            for (auto& p : from_cache[s].untracked) found[s].untracked.push_back(std::move(p));
            for (auto& p : from_cache[s].folders) found[s].folders.push_back(std::move(p));
            continue;
        }
        const int fd = ::open(FolderPath(workdir, folders[f].path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || !list_folder(fd, folders[f], found[s])) return std::nullopt;
    }
    WorktreeCandidates all;
    for (auto& part : found) {
        for (auto& p : part.tracked) all.tracked.push_back(std::move(p));
        for (auto& p : part.untracked) all.untracked.push_back(std::move(p));
        for (auto& p : part.folders) all.folders.push_back(std::move(p));
    }
    for (auto* list : {&all.tracked, &all.untracked, &all.folders}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return all;
}

}  // namespace qm::git
