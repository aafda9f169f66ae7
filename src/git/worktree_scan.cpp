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
#include <thread>
#include <unordered_map>

#include "core/platform/work_rounds.hpp"

namespace qm::git {
namespace {

// One tracked folder: the entries right in it and the names the index holds there (its files'
// and its sub-folders'), sorted, for telling which names on disk it lacks.
struct Folder {
    std::string path;  // "" for the top, else "a/b"
    std::vector<std::uint32_t> files;
    std::vector<std::string_view> names;
};

std::vector<Folder> tracked_folders(const IndexListing& index) {
    std::vector<Folder> folders(1);
    std::unordered_map<std::string_view, std::uint32_t> number{{std::string_view(), 0}};
    // The folder of `dir`, made (and named in its parent) when new.
    auto folder_of = [&](auto& self, std::string_view dir) -> std::uint32_t {
        if (auto it = number.find(dir); it != number.end()) return it->second;
        const std::size_t slash = dir.rfind('/');
        const std::uint32_t parent = self(self, slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash));
        const auto n = static_cast<std::uint32_t>(folders.size());
        folders.push_back({std::string(dir), {}, {}});
        folders[parent].names.push_back(slash == std::string_view::npos ? dir : dir.substr(slash + 1));
        number.emplace(dir, n);
        return n;
    };
    for (std::uint32_t i = 0; i < index.paths.size(); ++i) {
        const std::string_view path = index.paths[i];
        const std::size_t slash = path.rfind('/');
        const std::uint32_t f = folder_of(folder_of, slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
        folders[f].files.push_back(i);
        folders[f].names.push_back(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    for (Folder& f : folders) {
        std::sort(f.names.begin(), f.names.end());
        f.names.erase(std::unique(f.names.begin(), f.names.end()), f.names.end());
    }
    return folders;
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

// The candidates of one share of a folder; false when it could be opened but not listed.
bool scan_share(const std::string& workdir, const IndexListing& index, const Folder& folder, const Share& share,
                WorktreeCandidates& out) {
    const std::string full = workdir + folder.path;
    const int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Gone, or something else now: every file in it, and the name itself when it is there (a
        // file or a link where the folder was is untracked).
        const bool there = errno != ENOENT;
        for (std::uint32_t k = share.begin; k < share.end; ++k) out.tracked.emplace_back(index.paths[folder.files[k]]);
        if (share.lists && !folder.path.empty() && there) out.untracked.push_back(folder.path);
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
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (folder.path.empty() && name == ".git") continue;
        if (std::binary_search(folder.names.begin(), folder.names.end(), name)) continue;
        std::string path = folder.path.empty() ? std::string(name) : folder.path + "/" + std::string(name);
        bool is_folder = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) is_folder = ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        (is_folder ? out.folders : out.untracked).push_back(std::move(path));
    }
    ::closedir(dir);
    return true;
}

struct NoState {};

constexpr unsigned kMostThreads = 16;

}  // namespace

std::optional<WorktreeCandidates> worktree_candidates(const std::string& workdir, const IndexListing& index,
                                                      unsigned threads) {
    if (index.stats.size() != index.paths.size()) return std::nullopt;
    // A top that cannot be opened is no working tree to scan.
    if (const int top = ::open(workdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); top >= 0) ::close(top);
    else return std::nullopt;
    const std::vector<Folder> folders = tracked_folders(index);
    const std::vector<Share> shares = shares_of(folders);
    if (threads == 0) {
        // A thread for every kThreadFiles files, as many as there are cores at most: most of the
        // scan is the kernel's path lookup of each stat, which spreads well.
        constexpr std::size_t kThreadFiles = 500;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        threads = static_cast<unsigned>(std::clamp<std::size_t>(index.paths.size() / kThreadFiles, 1, std::min(cores, kMostThreads)));
    }
    std::vector<WorktreeCandidates> found(shares.size());
    std::atomic<bool> unreadable{false};
    auto scan = [&](std::size_t s) {
        if (!scan_share(workdir, index, folders[shares[s].folder], shares[s], found[s])) unreadable = true;
    };
    if (threads <= 1 || shares.size() < 2) {
        for (std::size_t s = 0; s < shares.size(); ++s) scan(s);
    } else {
        platform::WorkRounds<NoState> rounds(std::min<std::size_t>(threads, shares.size()),
                                             [] { return std::make_unique<NoState>(); });
        rounds.run(shares.size(), [&](NoState&, std::size_t s) { scan(s); });
    }
    if (unreadable) return std::nullopt;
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
