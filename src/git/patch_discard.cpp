#include "git/patch_discard.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "git/index_lock.hpp"
#include "git/libgit2.hpp"
#include "git/runner.hpp"
#include "git/worktree_writer.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using Kind = WorktreeWriter::Kind;

// A private folder of the program's, gone with its value: the copy git applies the patch to
// ("work") and what a link on the way names there ("beyond").
struct ScratchTree {
    fs::path path;
    ScratchTree() {
        std::string pattern = (fs::temp_directory_path() / "qm-patch-discard-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw AppError::io_errno(errno);
        path = pattern;
        std::error_code ec;
        if (!fs::create_directory(work(), ec) || !fs::create_directory(beyond(), ec))
            throw AppError::io(fmt::format("cannot make the folder '{}': {}", path.string(), ec.message()));
    }
    ~ScratchTree() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;
    fs::path work() const { return path / "work"; }
    fs::path beyond() const { return path / "beyond"; }
};

// What stood at a path of the work tree when it was read.
struct Seen {
    WorktreeWriter::Found found;
    Kind blocker = Kind::Missing;  // what stands at found.blocked_at
    std::string bytes;             // a file's bytes, a link's text
};

[[noreturn]] void changed_meanwhile(const std::string& path) {
    throw AppError::other(
        fmt::format("'{}' changed in the work tree while the patch was applied: nothing was written", path));
}

Seen see(WorktreeWriter& writer, const std::string& path) {
    Seen seen;
    seen.found = writer.look(path);
    if (!seen.found.blocked_at.empty()) seen.blocker = writer.look(seen.found.blocked_at).kind;
    if (seen.found.kind == Kind::File) {
        auto bytes = writer.read_file(path);
        if (!bytes) changed_meanwhile(path);
        seen.bytes = std::move(*bytes);
    } else if (seen.found.kind == Kind::Link) {
        auto text = writer.read_link(path);
        if (!text) changed_meanwhile(path);
        seen.bytes = std::move(*text);
    }
    return seen;
}

bool same(const Seen& a, const Seen& b) {
    if (a.found.kind != b.found.kind || a.found.blocked_at != b.found.blocked_at || a.blocker != b.blocker ||
        a.found.holds_anything != b.found.holds_anything || a.bytes != b.bytes)
        return false;
    if (a.found.kind != Kind::File && a.found.kind != Kind::Link) return true;
    const struct stat &x = a.found.st, &y = b.found.st;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino && x.st_mode == y.st_mode && x.st_size == y.st_size &&
           x.st_mtim.tv_sec == y.st_mtim.tv_sec && x.st_mtim.tv_nsec == y.st_mtim.tv_nsec &&
           x.st_ctim.tv_sec == y.st_ctim.tv_sec && x.st_ctim.tv_nsec == y.st_ctim.tv_nsec;
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void make_folders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw AppError::io(fmt::format("cannot make the folder '{}': {}", folder.string(), ec.message()));
}

void make_file(const fs::path& file, const std::string& bytes, mode_t mode) {
    files::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) throw AppError::io_errno(errno);
    if (auto written = files::write_all(fd.get(), bytes); !written) throw AppError::io_errno(written.error());
    if (::fchmod(fd.get(), mode) != 0) throw AppError::io_errno(errno);
    if (fd.close() != 0) throw AppError::io_errno(errno);
}

// Puts in the copy what was seen at `path`, as git finds it there: a file with its bytes and
// executable bit, a link with its text, a folder (holding a stand-in where the real one holds
// anything), or, where a file or link stands on the way, that in its place. A link on the way
// names a folder of the scratch tree holding an empty stand-in at the rest of the path: git
// refuses a path beyond a link once it finds something there, and whatever it did there would
// stay in the scratch tree.
void copy_seen(const ScratchTree& scratch, const std::string& path, const Seen& seen) {
    const fs::path top = scratch.work();
    if (!seen.found.blocked_at.empty()) {
        const fs::path blocker = top / seen.found.blocked_at;
        const bool made = fs::exists(fs::symlink_status(blocker));
        if (seen.blocker != Kind::Link) {
            if (made) return;
            make_folders(blocker.parent_path());
            make_file(blocker, "", 0644);
            return;
        }
        const fs::path named = scratch.beyond() / seen.found.blocked_at;
        const fs::path stand_in = named / path.substr(seen.found.blocked_at.size() + 1);
        make_folders(stand_in.parent_path());
        if (!fs::exists(fs::symlink_status(stand_in))) make_file(stand_in, "", 0644);
        if (made) return;
        make_folders(blocker.parent_path());
        if (::symlink(named.c_str(), blocker.c_str()) != 0) throw AppError::io_errno(errno);
        return;
    }
    const fs::path at = top / path;
    switch (seen.found.kind) {
    case Kind::Missing:
        return;
    case Kind::File:
        make_folders(at.parent_path());
        make_file(at, seen.bytes, seen.found.st.st_mode & S_IXUSR ? 0755 : 0644);
        return;
    case Kind::Link:
        make_folders(at.parent_path());
        if (::symlink(seen.bytes.c_str(), at.c_str()) != 0) throw AppError::io_errno(errno);
        return;
    case Kind::Folder:
        make_folders(at);
        if (seen.found.holds_anything) make_file(at / "kept", "", 0644);
        return;
    case Kind::Other:
        break;
    }
    throw AppError::invalid(fmt::format("'{}' is no file, link or folder in the work tree", path));
}

// What run_git refuses before git starts, judged for a git child working with the variables
// `env` (the repository's Git folder, the copy as its work tree) from `top`.
void refuse_waiting_child(const std::map<std::string, std::optional<std::string>>& env, const fs::path& top,
                          const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
    RunOptions options{.input = input};
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"})
        if (const auto it = env.find(name); it != env.end() && it->second) options.env[name] = *it->second;
    refuse_waiting_run(top.string(), args, options);
}

// `text` as one word of a shell line, quoted as git quotes a path it puts into a driver's
// command, with a "%" doubled so that git's own "%f" expansion leaves it as it is.
std::string shell_word(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out + "'";
}

// The filter drivers' commands the repository's configuration gives (`filter.<name>.clean`,
// `.smudge`, `.process`), as git reads them, each made to run in the work tree's top folder
// `workdir`: git runs a driver's command there, so one named by a path in the work tree
// ("./tools/clean.sh") or reading files beside it would not be found from the copy git applies
// the patch to. The command itself is the user's, run as git would run it on the work tree.
std::vector<std::pair<std::string, std::string>> drivers_run_in(
    const std::map<std::string, std::optional<std::string>>& env, const fs::path& top, const std::string& workdir) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"config", "-z", "--get-regexp", "^filter\\..*\\.(clean|smudge|process)$"};
    refuse_waiting_child(env, top, cmd.args);
    cmd.env = env;
    cmd.cwd = top;
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    std::vector<std::pair<std::string, std::string>> moved;
    // 1: no such entry.
    if (run->exit_code == 1) return moved;
    if (run->exit_code != 0) throw AppError::other("git config failed: " + utf8::lossy(run->err));
    const std::string prefix = "cd " + shell_word(workdir) + " && ";
    const std::string& listed = run->out;
    for (std::size_t at = 0; at < listed.size();) {
        std::size_t end = listed.find('\0', at);
        if (end == std::string::npos) end = listed.size();
        const std::string_view entry(listed.data() + at, end - at);
        at = end + 1;
        const std::size_t newline = entry.find('\n');
        // A key without a value ("[filter \"x\"] clean") names no command.
        if (newline == std::string_view::npos || entry.substr(newline + 1).empty()) continue;
        moved.emplace_back(std::string(entry.substr(0, newline)), prefix + std::string(entry.substr(newline + 1)));
    }
    return moved;
}

// The environment of a git that works on the copy at `top` with the repository's own Git folder,
// so that its configuration, attributes and filter drivers are the repository's, the drivers run
// in the work tree's top folder `workdir` as git runs them.
std::map<std::string, std::optional<std::string>> copy_env(git_repository* repo, const fs::path& top,
                                                           const std::string& workdir) {
    auto env = git_child_env();
    env["GIT_DIR"] = std::string(git_repository_path(repo));
    env["GIT_WORK_TREE"] = top.string();
    env["GIT_OPTIONAL_LOCKS"] = "0";
    // Given as the last configuration of the run, after any the program's own environment gives.
    std::size_t count = 0;
    if (const char* given = ::getenv("GIT_CONFIG_COUNT")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(given, &end, 10);
        if (end && *end == '\0' && end != given) count = n;
    }
    for (auto& [key, value] : drivers_run_in(env, top, workdir)) {
        env[fmt::format("GIT_CONFIG_KEY_{}", count)] = std::move(key);
        env[fmt::format("GIT_CONFIG_VALUE_{}", count)] = std::move(value);
        ++count;
    }
    if (count > 0) env["GIT_CONFIG_COUNT"] = std::to_string(count);
    return env;
}

process::Output run_apply(const std::map<std::string, std::optional<std::string>>& env, const fs::path& top,
                          const std::string& patch, std::vector<std::string> extra) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"apply", "--reverse", "--unidiff-zero"};
    cmd.args.insert(cmd.args.end(), extra.begin(), extra.end());
    refuse_waiting_child(env, top, cmd.args, patch);
    cmd.env = env;
    cmd.cwd = top;
    cmd.input = patch;
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    if (run->input_error != 0) throw AppError::io_errno(run->input_error);
    if (run->exit_code != 0) throw AppError::other("git apply failed: " + utf8::lossy(run->err));
    return std::move(*run);
}

// The paths the patch names, as git reads it (`--numstat -z`: "added TAB deleted TAB path NUL",
// or an empty path followed by the two names of a rename), each once, in the patch's order.
std::vector<std::string> named_paths(const std::string& listed) {
    std::vector<std::string> paths;
    auto add = [&](std::string path) {
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    };
    std::size_t at = 0;
    auto field = [&]() {
        const std::size_t nul = listed.find('\0', at);
        const std::size_t end = nul == std::string::npos ? listed.size() : nul;
        std::string text = listed.substr(at, end - at);
        at = end + 1;
        return text;
    };
    while (at < listed.size()) {
        const std::string record = field();
        const std::size_t tab = record.find('\t');
        const std::size_t second = tab == std::string::npos ? tab : record.find('\t', tab + 1);
        if (second == std::string::npos) continue;
        std::string name = record.substr(second + 1);
        if (!name.empty()) {
            add(std::move(name));
            continue;
        }
        add(field());
        add(field());
    }
    return paths;
}

// What git left at `path` in the copy: the bytes to write and their mode; none where nothing
// stands there, and none with `folder` set where a folder does.
struct Left {
    std::optional<std::string> bytes;
    std::uint32_t mode = GIT_FILEMODE_BLOB;
    bool folder = false;
};

Left left_at(const fs::path& top, const std::string& path) {
    Left left;
    const fs::path at = top / path;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return left;
        throw AppError::io_errno(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        left.folder = true;
    } else if (S_ISLNK(st.st_mode)) {
        std::string text(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
        if (n < 0) throw AppError::io_errno(errno);
        text.resize(static_cast<std::size_t>(n));
        left.bytes = std::move(text);
        left.mode = GIT_FILEMODE_LINK;
    } else {
        auto fd = files::open_regular_file_at(AT_FDCWD, at.c_str(), O_NOFOLLOW);
        if (!fd) throw AppError::io_errno(fd.error());
        auto bytes = files::read_to_end(fd->get());
        if (!bytes) throw AppError::io_errno(bytes.error());
        left.bytes = std::move(*bytes);
        left.mode = st.st_mode & S_IXUSR ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
    }
    return left;
}

}  // namespace

std::vector<DiscardedPath> discard_patch(const std::string& repo_path, const std::string& patch) {
    Repository repo = open_repo(repo_path);
    if (!git_repository_workdir(repo.get())) throw AppError::invalid("the repository has no work tree to write");
    // Every writer of the work tree holds the index lock while it reads and writes.
    IndexLock lock = IndexLock::of_repository(repo_path);
    WorktreeWriter writer(repo.get());
    ScratchTree copy;

    const fs::path top = copy.work();
    const auto env = copy_env(repo.get(), top, git_repository_workdir(repo.get()));
    const std::vector<std::string> paths = named_paths(run_apply(env, top, patch, {"--numstat", "-z"}).out);
    // Each path and the attribute files on its way, as they stood when read.
    std::map<std::string, Seen> read;
    for (const std::string& path : paths) read.emplace(path, see(writer, path));
    for (const std::string& path : paths) {
        for (std::string folder = parent_of(path);; folder = parent_of(folder)) {
            const std::string attributes = folder.empty() ? ".gitattributes" : folder + "/.gitattributes";
            if (!read.contains(attributes)) {
                Seen seen = see(writer, attributes);
                if (seen.found.kind == Kind::File) read.emplace(attributes, std::move(seen));
            }
            if (folder.empty()) break;
        }
    }
    // Shallow paths first, so that a path under another (a file standing on the way) meets it.
    std::vector<std::string> order;
    for (const auto& [path, seen] : read) order.push_back(path);
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& path : order) copy_seen(copy, path, read.at(path));

    run_apply(env, top, patch, {});

    std::vector<std::pair<std::string, Left>> results;
    for (const std::string& path : paths) results.emplace_back(path, left_at(top, path));

    // Nothing is written unless everything read still stands as it was, walked anew from the top:
    // a folder swapped for a link since shows as a link on the way.
    {
        WorktreeWriter fresh(repo.get());
        for (const auto& [path, seen] : read) {
            if (!same(seen, see(fresh, path))) changed_meanwhile(path);
        }
    }
    // Written into the folders the files were read from, which the writer still holds.
    std::vector<DiscardedPath> written;
    for (auto& [path, left] : results) {
        if (left.folder) {
            written.push_back({path, std::nullopt, 0, true});
            continue;
        }
        if (left.bytes) {
            writer.put(path, *left.bytes, left.mode);
        } else {
            const Kind was = read.at(path).found.kind;
            if (was == Kind::File || was == Kind::Link) writer.remove(path);
        }
        written.push_back({path, std::move(left.bytes), left.bytes ? left.mode : 0, false});
    }
    return written;
}

}  // namespace qm::git
