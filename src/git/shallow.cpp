#include "git/shallow.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

bool oid_less(const git_oid& a, const git_oid& b) { return std::memcmp(a.id, b.id, GIT_OID_RAWSZ) < 0; }

std::string folder_of(git_repository* repo) {
    const char* common = git_repository_commondir(repo);
    std::string dir = common ? common : "";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The file's bytes, or nothing when there is no file (or it is no regular file).
bool read_whole(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

ShallowCommits ShallowCommits::read(const std::string& common_dir) {
    ShallowCommits list;
    std::string text;
    if (common_dir.empty() || !read_whole(common_dir + "/shallow", text)) return list;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t nl = std::min(text.find('\n', pos), text.size());
        const std::string_view line = std::string_view(text).substr(pos, nl - pos);
        pos = nl + 1;
        // As git reads the list: an id is the line's first 40 characters, whatever follows it; a
        // line that does not start with one stops every reader of history.
        git_oid id;
        if (line.size() < GIT_OID_HEXSZ || !parse_oid_hex(line.substr(0, GIT_OID_HEXSZ), id))
            throw AppError::git(fmt::format("bad shallow line: {}", utf8::lossy(line)));
        list.ids_.push_back(id);
    }
    std::sort(list.ids_.begin(), list.ids_.end(), oid_less);
    list.ids_.erase(std::unique(list.ids_.begin(), list.ids_.end(),
                                [](const git_oid& a, const git_oid& b) { return !oid_less(a, b) && !oid_less(b, a); }),
                    list.ids_.end());
    if (!list.ids_.empty()) {
        const std::string_view raw(reinterpret_cast<const char*>(list.ids_.data()), list.ids_.size() * sizeof(git_oid));
        list.identity_ = "shallow:" + digest::sha256_hex(raw);
    }
    return list;
}

ShallowCommits ShallowCommits::of(git_repository* repo) { return read(folder_of(repo)); }

bool ShallowCommits::contains(const git_oid& id) const {
    return !ids_.empty() && std::binary_search(ids_.begin(), ids_.end(), id, oid_less);
}

bool is_shallow_commit(const git_commit* commit) {
    git_repository* repo = git_commit_owner(commit);
    if (!repo) return false;
    // Most repositories are full clones: a missing file answers at once, without the lock.
    const std::string dir = folder_of(repo);
    struct stat st {};
    if (dir.empty() || ::stat((dir + "/shallow").c_str(), &st) != 0) return false;
    struct Kept {
        struct timespec mtime {};
        off_t size = -1;
        ino_t inode = 0;
        ShallowCommits list;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Kept> kept;
    std::lock_guard lock(mutex);
    if (kept.size() > 64 && !kept.contains(dir)) kept.clear();
    Kept& k = kept[dir];
    if (k.size != st.st_size || k.inode != st.st_ino || k.mtime.tv_sec != st.st_mtim.tv_sec ||
        k.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        // A list that cannot be read stops the walk that reads it first; here, one commit at a
        // time (on threads whose failure nothing would catch), it cuts nothing.
        try {
            k.list = ShallowCommits::read(dir);
        } catch (const AppError&) {
            k.list = ShallowCommits();
        }
        k.size = st.st_size, k.inode = st.st_ino, k.mtime = st.st_mtim;
    }
    return k.list.contains(*git_commit_id(commit));
}

}  // namespace qm::git
