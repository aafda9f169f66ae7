#include "features/indexer/fingerprint.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "git/index_file.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"

namespace qm::indexer {
namespace fs = std::filesystem;
namespace {

// Ref folders are shallow; the limit only bounds a damaged or hostile tree.
constexpr int kMaxRefDepth = 32;

// FNV-1a over the facts fed to it, in a fixed order.
class Digest {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001b3ULL;
        }
    }
    void number(std::uint64_t v) { bytes(&v, sizeof v); }
    void text(std::string_view s) {
        number(s.size());
        bytes(s.data(), s.size());
    }
    // A file or folder as it stands: any rewrite shows in its inode, size, times or mode.
    void entry(const struct stat& st) {
        found_ = true;
        number(1);
        number(static_cast<std::uint64_t>(st.st_ino));
        number(static_cast<std::uint64_t>(st.st_size));
        number(static_cast<std::uint64_t>(st.st_mtim.tv_sec));
        number(static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
        number(static_cast<std::uint64_t>(st.st_ctim.tv_sec));
        number(static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
        number(static_cast<std::uint64_t>(st.st_mode));
    }
    void missing() { number(0); }

    std::uint64_t value() const {
        if (!found_) return 0;
        std::uint64_t v = hash_ & ((std::uint64_t{1} << 53) - 1);
        return v == 0 ? 1 : v;
    }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
    bool found_ = false;
};

std::int64_t whole_secs(const struct stat& st) { return st.st_mtim.tv_sec < 0 ? 0 : st.st_mtim.tv_sec; }

// Git's folder and the common folder as the gate finds them; a folder holding no repository is
// read as a bare one (its own HEAD, refs and index fed, or their absence).
confine::GitFolders find_git_folders(const fs::path& repo) {
    confine::GitFolders out = confine::git_folders(repo);
    if (out.git_dir.empty()) out.git_dir = out.common_dir = repo;
    return out;
}

// Feeds one file (following symbolic links) and returns its whole-second time, 0 when absent.
std::int64_t add_file(Digest& digest, const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        digest.missing();
        return 0;
    }
    digest.entry(st);
    return whole_secs(st);
}

// Feeds every entry below the open folder `dir` in name order, returning the newest time seen.
std::int64_t add_tree(Digest& digest, int dir, int depth) {
    std::int64_t newest = 0;
    platform::Dir stream(::fdopendir(dir));
    if (!stream) {
        ::close(dir);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(stream.get())) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st {};
        digest.text(name);
        if (::fstatat(::dirfd(stream.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            digest.missing();
            continue;
        }
        digest.entry(st);
        newest = std::max(newest, whole_secs(st));
        if (S_ISDIR(st.st_mode) && depth < kMaxRefDepth) {
            int sub = ::openat(::dirfd(stream.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) newest = std::max(newest, add_tree(digest, sub, depth + 1));
        }
    }
    return newest;
}

// Feeds a refs folder and everything under it; returns the newest time, 0 when absent.
std::int64_t add_refs(Digest& digest, const fs::path& refs) {
    struct stat st {};
    if (::stat(refs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        digest.missing();
        return 0;
    }
    digest.entry(st);
    std::int64_t newest = whole_secs(st);
    int dir = ::open(refs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) newest = std::max(newest, add_tree(digest, dir, 0));
    return newest;
}

// Feeds the folders directly inside the tracked folder `name` that hold no tracked file. A file
// created in such a folder (an empty one just made, or an untracked one) changes no tracked
// folder's time, but it can change what status counts. Their own contents are not walked: an
// untracked folder counts as one entry, and ignored trees such as build output can be large.
// Readdir gives the entry kinds, so only those folders are looked at.
void add_untracked_folders(Digest& digest, int top, const std::string& name, std::string_view folder,
                           const std::set<std::string_view>& tracked) {
    int fd = ::openat(top, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.empty() ? 0 : O_NOFOLLOW));
    if (fd < 0) return;
    platform::Dir stream(::fdopendir(fd));
    if (!stream) {
        ::close(fd);
        return;
    }
    std::vector<std::string> subs;
    while (const dirent* e = ::readdir(stream.get())) {
        std::string_view entry = e->d_name;
        if (entry == "." || entry == ".." || (folder.empty() && entry == ".git")) continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        std::string rel = folder.empty() ? std::string(entry) : std::string(folder) + '/' + std::string(entry);
        if (!tracked.contains(rel)) subs.push_back(std::move(rel));
    }
    std::sort(subs.begin(), subs.end());
    for (const std::string& rel : subs) {
        struct stat st {};
        if (::fstatat(top, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        digest.text(rel);
        digest.entry(st);
    }
}

// Feeds every tracked working file the index lists, then every folder that holds one (the top
// included, also when there is no index yet), so that edits, deletions and new entries beside
// tracked files show.
void add_work_tree(Digest& digest, const fs::path& repo, const fs::path& index_path) {
    const std::optional<git::IndexFile> index = git::IndexFile::open(index_path.string());
    if (!index) {
        digest.missing();
        return;
    }
    int top = ::open(repo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        digest.missing();
        return;
    }
    std::set<std::string_view> folders{""};
    const std::size_t count = index->size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<git::IndexFileEntry> e = index->entry(i);
        if (!e) continue;
        // A view into the loaded index, which outlives `folders` below.
        std::string_view rel = e->path;
        digest.text(rel);
        struct stat st {};
        if (::fstatat(top, rel.data(), &st, AT_SYMLINK_NOFOLLOW) == 0) digest.entry(st);
        else digest.missing();
        for (std::size_t slash = rel.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = rel.rfind('/', slash - 1)) {
            if (!folders.insert(rel.substr(0, slash)).second) break;  // its parents are in already
        }
    }
    // How many tracked folders (and the Git folder) each folder holds directly. A folder's link
    // count is two plus its subfolders on most Linux file systems, so where the two agree it holds
    // no other folder and need not be listed; where the count says nothing (btrfs gives 1), or
    // another folder is there, it is listed.
    std::map<std::string_view, nlink_t> tracked_subfolders;
    for (std::string_view folder : folders) {
        if (folder.empty()) continue;
        std::size_t slash = folder.rfind('/');
        ++tracked_subfolders[slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash)];
    }
    struct stat dot_git {};
    if (::fstatat(top, ".git", &dot_git, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(dot_git.st_mode)) ++tracked_subfolders[""];
    for (std::string_view folder : folders) {
        std::string name = folder.empty() ? std::string(".") : std::string(folder);
        digest.text(name);
        struct stat st {};
        if (::fstatat(top, name.c_str(), &st, folder.empty() ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
            digest.missing();
            continue;
        }
        digest.entry(st);
        auto known = tracked_subfolders.find(folder);
        const nlink_t subfolders = known == tracked_subfolders.end() ? 0 : known->second;
        if (st.st_nlink < 2 || st.st_nlink - 2 != subfolders) add_untracked_folders(digest, top, name, folder, folders);
    }
    ::close(top);
}

}  // namespace

GitFingerprint git_fingerprint(const std::string& repo_path) {
    const fs::path repo(repo_path);
    const confine::GitFolders folders = find_git_folders(repo);
    Digest digest;
    GitFingerprint fp;

    fp.head_secs = add_file(digest, folders.git_dir / "HEAD");
    fp.index_secs = add_file(digest, folders.git_dir / "index");
    std::int64_t refs = add_refs(digest, folders.common_dir / "refs");
    if (folders.common_dir != folders.git_dir) {
        // A linked worktree keeps its own refs (bisect, worktree) beside the shared ones.
        refs = std::max(refs, add_refs(digest, folders.git_dir / "refs"));
    }
    refs = std::max(refs, add_file(digest, folders.common_dir / "packed-refs"));
    refs = std::max(refs, add_file(digest, folders.git_dir / "FETCH_HEAD"));
    fp.refs_secs = refs;

    if (folders.work_tree) add_work_tree(digest, repo, folders.git_dir / "index");

    fp.stat_digest = digest.value();
    return fp;
}

}  // namespace qm::indexer
