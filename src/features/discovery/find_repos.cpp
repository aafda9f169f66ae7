#include "features/discovery/find_repos.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "core/platform/text_case.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/utf8.hpp"

namespace qm::discovery {
namespace {

bool can_stat(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

std::string join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// Paths compare component by component: repeated and trailing separators and inner "."
// components do not count.
std::string path_key(std::string_view p) {
    std::string out = p.starts_with('/') ? "/" : "";
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t slash = p.find('/', i);
        if (slash == std::string_view::npos) slash = p.size();
        std::string_view part = p.substr(i, slash - i);
        const bool leading = i == 0;
        i = slash + 1;
        // A "." counts only as the first component of a relative path.
        if (part.empty() || (part == "." && !leading)) continue;
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

bool skipped_name(std::string_view name) {
    static const std::set<std::string, std::less<>> skipped = {
        "node_modules", "target", "vendor", "dist", "build", "tmp", "venv", "__pycache__", "bower_components"};
    if (name.starts_with('.') && name != ".github") return true;
    return skipped.contains(name);
}

struct FolderId {
    dev_t dev;
    ino_t ino;
    auto operator<=>(const FolderId&) const = default;
};

class Walk {
public:
    explicit Walk(std::uint32_t max_depth) : max_depth_(max_depth) {}

    void walk(const std::string& folder, std::uint64_t depth) {
        if (depth > max_depth_) return;
        // O_PATH: a folder that may be searched but not listed can still be a repository.
        int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // Not a folder we can reach; a ".git" below it can only be looked up by name.
            if (can_stat(join(folder, ".git"))) record(folder);
            return;
        }
        std::vector<std::string> children;
        bool walk_children = visit(fd, folder, depth, children);
        ::close(fd);
        if (!walk_children) return;
        for (const auto& name : children) walk(join(folder, name), depth + 1);
    }

    void record(const std::string& reached) {
        std::string canonical = reached;
        if (char* resolved = ::realpath(reached.c_str(), nullptr)) {
            canonical = resolved;
            std::free(resolved);
        }
        if (!recorded_.insert(path_key(canonical)).second) return;
        found_.push_back(discovered_repo(canonical));
    }

    std::vector<DiscoveredRepo> take_sorted() {
        std::vector<std::pair<std::string, DiscoveredRepo>> keyed;
        keyed.reserve(found_.size());
        for (auto& r : found_) keyed.emplace_back(utf8::to_lower(r.name), std::move(r));
        std::ranges::stable_sort(keyed, {}, &std::pair<std::string, DiscoveredRepo>::first);
        std::vector<DiscoveredRepo> out;
        out.reserve(keyed.size());
        for (auto& [key, r] : keyed) out.push_back(std::move(r));
        return out;
    }

private:
    // Records the folder open at `fd` when it is a repository, or collects the names of the
    // sub-folders to walk. False when nothing below it is to be walked.
    bool visit(int fd, const std::string& folder, std::uint64_t depth, std::vector<std::string>& children) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            // A folder walked before at this depth or a smaller one yields nothing new: whatever
            // lies below it was (or is being) walked with at least as much depth left.
            auto [it, fresh] = walked_.try_emplace(FolderId{st.st_dev, st.st_ino}, depth);
            if (!fresh) {
                if (it->second <= depth) return false;
                it->second = depth;
            }
        }
        if (::fstatat(fd, ".git", &st, 0) == 0) {
            record(folder);
            return false;
        }
        // The sub-folders of a folder at the depth limit would all stop at once.
        if (depth >= max_depth_) return false;
        int list_fd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (list_fd < 0) return false;
        platform::Dir dir(::fdopendir(list_fd));
        if (!dir) {
            ::close(list_fd);
            return false;
        }
        while (dirent* entry = ::readdir(dir.get())) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (skipped_name(name) || !utf8::is_valid(name)) continue;
            bool is_folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                // Symbolic links count as what they point to.
                struct stat target {};
                is_folder = ::fstatat(::dirfd(dir.get()), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            if (is_folder) children.emplace_back(name);
        }
        return true;
    }

    std::uint32_t max_depth_;
    std::map<FolderId, std::uint64_t> walked_;  // real folder -> smallest depth it was walked at
    std::set<std::string> recorded_;
    std::vector<DiscoveredRepo> found_;
};

}  // namespace

DiscoveredRepo discovered_repo(std::string_view path) {
    DiscoveredRepo repo;
    repo.path = utf8::lossy(path);
    std::string_view text = repo.path;
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    auto slash = text.rfind('/');
    std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == ".." || name == "/") {
        repo.name = "?";
        return repo;  // no last component: no parent either
    }
    repo.name = std::string(name);
    if (slash != std::string_view::npos) {
        std::string_view parent = text.substr(0, slash);
        while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
        repo.parent = parent.empty() ? "/" : std::string(parent);
    }
    return repo;
}

std::vector<DiscoveredRepo> find_repos(const std::vector<std::string>& roots, const std::vector<std::string>& extras,
                                       std::uint32_t max_depth) {
    Walk walk(max_depth);
    for (const auto& root : roots) {
        if (can_stat(root)) walk.walk(root, 0);
    }
    for (const auto& extra : extras) {
        if (can_stat(join(extra, ".git"))) walk.record(extra);
        else if (can_stat(extra)) walk.walk(extra, 0);
    }
    return walk.take_sorted();
}

}  // namespace qm::discovery
