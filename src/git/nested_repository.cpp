#include "git/nested_repository.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>

#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "git/libgit2.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

// A small text file's bytes: only a regular file, opened without waiting on it; nothing when it
// cannot be read or is larger than `limit`.
std::optional<std::string> small_file(const std::string& path, std::size_t limit = 1 << 16) {
    files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit)
        return std::nullopt;
    auto bytes = files::read_to_end(fd.get());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

bool is_hex_id(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && std::isxdigit(static_cast<unsigned char>(s[n]))) ++n;
    return (n == 40 || n == 64) && (n == s.size() || std::isspace(static_cast<unsigned char>(s[n])));
}

// A HEAD git accepts: a link into refs/, "ref: refs/...", or an object id.
bool valid_head(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        return n > 0 && std::string_view(target.data(), static_cast<std::size_t>(n)).starts_with("refs/");
    }
    auto text = small_file(path);
    if (!text) return false;
    std::string_view head = *text;
    if (head.starts_with("ref:")) {
        head.remove_prefix(4);
        while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
        return head.starts_with("refs/");
    }
    return is_hex_id(head);
}

bool searchable_folder(const std::filesystem::path& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string without_trailing_slashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool ignored(git_repository* repo, const std::string& path) {
    int is = 0;
    if (git_ignore_path_is_ignored(&is, repo, path.c_str()) != 0) {
        git_error_clear();
        return false;
    }
    return is != 0;
}

// Opens `rel` ("" for the top) below the working tree's top, a folder at each step, never
// following a link.
files::UniqueFd open_folder_beneath(const char* workdir, const std::string& rel) {
    files::UniqueFd at(::open(workdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 0;
    while (at.get() >= 0 && start < rel.size()) {
        std::size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        const std::string part = rel.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) continue;
        at = files::UniqueFd(::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return at;
}

void collect(git_repository* repo, const char* workdir, const std::string& rel, int fd, std::vector<std::string>& out,
             int depth) {
    if (depth > 256) return;
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || name == ".git") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = rel + "/" + name;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (ignored(repo, path + "/")) continue;
            if (is_nested_repository(std::string(workdir) + path)) {
                out.push_back(path + "/");
                continue;
            }
            files::UniqueFd inner(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.get() >= 0) collect(repo, workdir, path, inner.get(), out, depth + 1);
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            if (!ignored(repo, path)) out.push_back(path);
        }
    }
}

// The names in the folder held by `fd`, its `.git` left out, each with the kind the listing gives
// (DT_UNKNOWN where the file system tells none).
std::vector<std::pair<std::string, unsigned char>> folder_names(int fd) {
    std::vector<std::pair<std::string, unsigned char>> names;
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || name == ".git") continue;
        names.emplace_back(name, e->d_type);
    }
    ::closedir(dir);
    return names;
}

// Which of `links` (paths relative to the top) git ignores, asked of git itself.
std::optional<std::set<std::string>> ignored_by_git(const std::string& repo_path, const std::vector<std::string>& links) {
    std::set<std::string> ignored;
    if (links.empty()) return ignored;
    std::string input;
    for (const std::string& l : links) input += l + '\0';
    RunOptions options;
    options.input = std::move(input);
    const GitOutput run = run_git(repo_path, {"check-ignore", "-z", "--stdin"}, options);
    if (run.exit_code != 0 && run.exit_code != 1) return std::nullopt;
    std::string_view rest = run.stdout;
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        ignored.emplace(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    return ignored;
}

// One search of untracked_among_ignored: what counts is listed as `unit` when one is given (the
// folder the search began in), else as itself; a link waits for git's judgement.
struct IgnoredSearch {
    git_repository* repo;
    const char* workdir;
    std::set<std::string> found;
    std::vector<std::pair<std::string, std::string>> links;  // the link, and what it is listed as

    void folder(const std::string& rel, int fd, const std::string& unit, int depth) {
        if (depth > 256 || (!unit.empty() && found.contains(unit))) return;
        for (const auto& [name, kind] : folder_names(fd)) {
            // A file the library took for ignored is so for git too, and what is no file, link or
            // folder git never lists: most names of such a folder need no look of their own.
            if (kind != DT_UNKNOWN && kind != DT_LNK && kind != DT_DIR) continue;
            const std::string path = rel + "/" + name;
            struct stat st {};
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                links.emplace_back(path, unit.empty() ? path : unit);
            } else if (S_ISDIR(st.st_mode)) {
                if (ignored(repo, path + "/")) continue;
                if (is_nested_repository(std::string(workdir) + path)) {
                    found.insert(unit.empty() ? path + "/" : unit);
                    if (!unit.empty()) return;
                    continue;
                }
                files::UniqueFd inner(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (inner.get() >= 0) folder(path, inner.get(), unit, depth + 1);
            }
        }
    }
};

}  // namespace

std::vector<std::string> untracked_among_ignored(git_repository* repo, const std::string& repo_path,
                                                 const std::vector<std::string>& ignored_names, bool each_file) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir || ignored_names.empty()) return {};
    IgnoredSearch search{repo, workdir, {}, {}};
    for (const std::string& name : ignored_names) {
        const std::string rel = without_trailing_slashes(name);
        if (rel.empty() || rel == "/") continue;
        const std::size_t slash = rel.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
        const std::string leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
        files::UniqueFd at = open_folder_beneath(workdir, parent);
        struct stat st {};
        if (at.get() < 0 || ::fstatat(at.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            search.links.emplace_back(rel, rel);
        } else if (S_ISDIR(st.st_mode)) {
            if (ignored(repo, rel + "/")) continue;
            if (is_nested_repository(std::string(workdir) + rel)) {
                search.found.insert(rel + "/");
                continue;
            }
            files::UniqueFd inner(::openat(at.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.get() >= 0) search.folder(rel, inner.get(), each_file ? std::string() : rel + "/", 0);
        }
    }
    std::vector<std::string> link_paths;
    for (const auto& [link, unit] : search.links)
        if (!search.found.contains(unit)) link_paths.push_back(link);
    if (const auto by_git = ignored_by_git(repo_path, link_paths)) {
        for (const auto& [link, unit] : search.links)
            if (!by_git->contains(link)) search.found.insert(unit);
    }
    // Bytewise, as git orders paths.
    return {search.found.begin(), search.found.end()};
}

bool is_nested_repository(const std::string& folder) {
    const std::string top = without_trailing_slashes(folder);
    // The ".git" folder, or the folder a ".git" file names, and its common folder: found as the
    // path gate finds them.
    const confine::GitFolders found = confine::git_folders(top);
    if (!found.work_tree) {
        // A ".git" file git cannot open counts as a repository: git does not look inside the
        // folder then.
        const std::string dot_git = top + "/.git";
        struct stat st {};
        if (::stat(dot_git.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        const files::UniqueFd fd(::open(dot_git.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        return !fd.valid();
    }
    // A Git folder as git tells one: a valid HEAD, and the objects and refs folders of its common
    // folder.
    return valid_head((found.git_dir / "HEAD").string()) && searchable_folder(found.common_dir / "objects") &&
           searchable_folder(found.common_dir / "refs");
}

std::vector<std::string> untracked_paths_in(git_repository* repo, const std::string& folder) {
    std::vector<std::string> out;
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return out;
    const std::string rel = without_trailing_slashes(folder);
    files::UniqueFd fd = open_folder_beneath(workdir, rel);
    if (fd.get() < 0) return out;
    collect(repo, workdir, rel, fd.get(), out, 0);
    // Bytewise, as git orders paths: "x.txt" before "x/y".
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace qm::git
