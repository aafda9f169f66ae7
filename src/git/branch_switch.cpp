#include "git/branch_switch.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "git/filter_drivers.hpp"
#include "git/hooks_folder.hpp"
#include "git/libgit2.hpp"
#include "git/locked_index.hpp"
#include "git/identity.hpp"
#include "git/runner.hpp"
#include "git/stash_through_git.hpp"
#include "git/verify_path.hpp"
#include "git/tree_move.hpp"

namespace qm::git {
namespace {

constexpr std::string_view kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

struct SwitchFailure {
    bool blocked = false;  // local edits or untracked files are in the way
    std::string message;
    std::optional<TreeMoveRefusal> refusal;  // the writer's, for git's words of a switch
};

// With `submodule.recurse` on, git's switch checks out each active submodule's own work tree as
// well: the submodule's index and work tree move from the commit the superproject recorded to the
// one the branch records (a read of the two trees on its own index), and its HEAD is then
// detached there with an empty reflog message.
bool recurses_into_submodules(git_repository* repo) {
    Config config;
    int value = 0;
    // Two statements: the handle holds the snapshot only once the first has ended.
    const int opened = git_repository_config_snapshot(out(config), repo);
    if (opened == 0 && git_config_get_bool(&value, config.get(), "submodule.recurse") != 0) value = 0;
    git_error_clear();
    return value != 0;
}

// git's switch runs these hooks on its way: post-index-change once the index is written,
// post-checkout once HEAD has moved. Moving HEAD to a branch runs no reference-transaction hook.
bool switch_hooks_present(const std::string& path) { return hook_stands(path, {}, {"post-checkout", "post-index-change"}); }

// A refusal in the words `git switch` printed: without its first "error: " and its last line
// breaks, blocked where local changes stand in the way.
SwitchFailure failure_in_gits_words(std::string said) {
    if (said.starts_with("error: ")) said.erase(0, 7);
    while (said.ends_with('\n')) said.pop_back();
    const bool blocked = said.find("would be overwritten") != std::string::npos;
    return SwitchFailure{blocked, std::move(said), std::nullopt};
}

std::optional<SwitchFailure> switch_by_git(const std::string& path, const std::string& local) {
    const auto head_names = [&] { return run_git(path, {"symbolic-ref", "-q", "HEAD"}).stdout; };
    const std::string before = head_names();
    const GitOutput run = run_git(path, {"switch", "-q", "--end-of-options", local});
    if (run.exit_code == 0) return std::nullopt;
    SwitchFailure failed = failure_in_gits_words(run.stderr.empty() ? "git switch failed" : run.stderr);
    // git refuses a switch with changes in the way before HEAD moves, and never one to the branch
    // HEAD is on: past that, a failure is a post-checkout hook's, whatever it said, and nothing
    // stood in the way of the switch made (no edit is set aside for it).
    if (failed.blocked && (before == "refs/heads/" + local + "\n" || head_names() != before)) failed.blocked = false;
    return failed;
}

// git's own switch, but where the switch makes its branch for the caller (BranchMaking), which
// then leaves the whole of its command to git: nothing written.
std::optional<SwitchFailure> switch_by_git(const std::string& path, const std::string& local, BranchMaking* making) {
    if (!making) return switch_by_git(path, local);
    making->left_to_git = true;
    return std::nullopt;
}

// One of the switch's hooks run as git's switch runs it: from the top of the work tree, its
// standard input empty, its output (standard output too) gathered in `said` as it came, for
// git's standard error; one not executable is ignored with git's hint. Whether it went through.
bool run_switch_hook(const std::string& workdir, const char* name, const std::vector<std::string>& hook_args,
                     std::string& said) {
    const GitOutput run = run_hook(workdir, name, hook_args);
    said += run.stdout;
    said += run.stderr;
    return run.exit_code == 0;
}

// git's switch writes the index whatever the move, and says its work tree was updated.
void run_index_change_hook(const std::string& workdir, std::string& said) {
    (void)run_switch_hook(workdir, "post-index-change", {"1", "0"}, said);
}

// post-checkout, once HEAD names the branch: handed the commit HEAD named before (none on an
// unborn branch), the branch's and 1 for a switch of branches. Its failure is the switch's, in
// what the hooks said (the switch itself stays done, as git's does).
std::optional<SwitchFailure> run_checkout_hook(const std::string& workdir, const std::string& old_commit,
                                               const std::string& new_commit, std::string& said) {
    if (run_switch_hook(workdir, "post-checkout", {old_commit, new_commit, "1"}, said)) return std::nullopt;
    SwitchFailure failed = failure_in_gits_words(said.empty() ? "git switch failed" : said);
    failed.blocked = false;  // nothing is in the way of a switch already made
    return failed;
}

// A submodule whose recorded commit the switch changes, moved in its own repository, one the
// branch takes away (`to` empty), whose tracked files go, or one the branch adds (`from` empty),
// checked out anew from the repository kept for it in the Git folder.
struct SubmoduleMove {
    std::string path;      // in the superproject's work tree
    std::string from, to;  // the commits recorded before and after
    std::string name;
    bool check_out = true;  // false for one added that is not active: an empty folder
    bool no_folder = false;  // one not active added where HEAD's file or link stood: not even that
    // One added where HEAD has a file or link at its path, which the superproject's move takes
    // away for its folder; or files under its path (`over_folder`), whose folder it then takes.
    bool over_tracked = false;
    bool over_folder = false;
    // One the branch turns into a file or link: its folder goes whole with the superproject's
    // move, its repository left as it stands (its core.worktree too), as git's switch leaves it.
    bool replaced = false;
    // Submodules of its own whose records its move leaves without times (below).
    std::vector<std::string> unstamped;
    // What git's trials of its move there print where they refuse it (refused_in_submodule), and
    // whether git's switch then names it as a local change too; empty where they do not.
    std::string refused;
    bool refused_as_local_change = false;
    // For one the branch turns into a file or link whose folder holds the user's work, which
    // git's switch throws away with it: the writer's refusal of the switch (what_its_folder_loses).
    std::string loses;
};

std::vector<std::string> nul_fields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// `git config` run with `args` at `at`: the value without its newline, none where the key is not
// set; a configuration git cannot read gives `unreadable`.
std::optional<std::string> config_value(const std::string& at, std::vector<std::string> args, bool& unreadable) {
    args.insert(args.begin(), "config");
    const GitOutput run = run_git(at, args);
    if (run.exit_code == 1) return std::nullopt;
    if (run.exit_code != 0) {
        unreadable = true;
        return std::nullopt;
    }
    std::string value = run.stdout;
    if (value.ends_with('\n')) value.pop_back();
    return value;
}

// The (added, removed, changed) entries of the tree `from` against `to`, as `git diff-tree` lists
// them: each with both modes. None where git cannot list them.
struct TreeChange {
    std::string old_mode, new_mode, old_id, new_id, path;
};
std::optional<std::vector<TreeChange>> tree_changes(const std::string& at, const std::string& from, const std::string& to) {
    const GitOutput run = run_git(at, {"diff-tree", "-r", "-z", "--no-renames", from, to});
    if (run.exit_code != 0) return std::nullopt;
    const std::vector<std::string> fields = nul_fields(run.stdout);
    std::vector<TreeChange> changes;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        // ":<old mode> <new mode> <old id> <new id> <status>"
        const std::string& head = fields[i];
        if (head.size() < 2 || head[0] != ':') return std::nullopt;
        std::vector<std::string> parts;
        std::size_t start = 1;
        while (start <= head.size()) {
            std::size_t end = head.find(' ', start);
            if (end == std::string::npos) end = head.size();
            parts.push_back(head.substr(start, end - start));
            start = end + 1;
        }
        if (parts.size() != 5) return std::nullopt;
        changes.push_back({parts[0], parts[1], parts[2], parts[3], fields[i + 1]});
    }
    return changes;
}

bool real_folder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) return std::nullopt;
    return real;
}

// Whether the submodule `name` at `path` is checked out where the writer may move it: every
// folder on the way from the superproject's work tree a folder (no link), holding a `.git` file
// that names the Git folder git keeps for it in the superproject's own (modules/<name>), whose
// repository takes that folder for its work tree.
bool checked_out_in_place(const std::string& workdir, const std::string& gitdir, const std::string& path,
                          const std::string& name) {
    std::string at = workdir;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        at += (at.ends_with('/') ? "" : "/") + path.substr(start, end - start);
        if (!real_folder(at)) return false;
        start = end + 1;
    }
    const auto file = files::read_regular_file(at + "/.git", 4096, O_NOFOLLOW);
    if (!file || !file->starts_with("gitdir: ") || !file->ends_with('\n')) return false;
    std::filesystem::path named = file->substr(8, file->size() - 9);
    if (named.is_relative()) named = std::filesystem::path(at) / named;
    const auto module = resolved(named), expected = resolved(std::filesystem::path(gitdir) / "modules" / name);
    if (!module || !expected || *module != *expected) return false;
    try {
        Repository sub = open_repo(at);
        const char* tree = git_repository_workdir(sub.get());
        const auto real = resolved(at);
        if (!tree || !real || resolved(tree) != real) return false;
    } catch (const AppError&) {
        return false;
    }
    // git's own reading of the work tree too, which git's reads in the submodule go by.
    const GitOutput top = run_git(at, {"rev-parse", "--show-toplevel"});
    std::string shown = top.stdout;
    if (shown.ends_with('\n')) shown.pop_back();
    return top.exit_code == 0 && resolved(shown) == resolved(at);
}

// Every folder on the way from `root` to `path` (its parts joined by '/') a folder, no link, the
// last one too where `last` is set; without it the last part stands for nothing at all, and a
// folder on the way may be missing too (the move makes it, as git's does).
bool real_folders_on_the_way(const std::string& root, const std::string& path, bool last) {
    std::string at = root;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        at += (at.ends_with('/') ? "" : "/") + path.substr(start, end - start);
        if (!last) {
            struct stat st {};
            if (::lstat(at.c_str(), &st) != 0) return errno == ENOENT;
            if (end == path.size()) return false;
        }
        if (!real_folder(at)) return false;
        start = end + 1;
    }
    return true;
}

// Whether the folder `path` of the work tree `workdir` is checked out from the repository whose
// Git folder is `repository` (resolved) as git reads it there: every folder on the way a folder
// (no link), the repository's own Git folder (no linked work tree's), its work tree that folder.
bool checked_out_from(const std::string& workdir, const std::string& path, const std::filesystem::path& repository) {
    if (!real_folders_on_the_way(workdir, path, true)) return false;
    const std::string at = workdir + path;
    struct stat st {};
    if (::lstat((repository / "commondir").c_str(), &st) == 0 || errno != ENOENT) return false;
    auto shown = [&](const char* what) -> std::optional<std::filesystem::path> {
        const GitOutput said = run_git(at, {"rev-parse", what});
        if (said.exit_code != 0 || !said.stdout.ends_with('\n')) return std::nullopt;
        return resolved(said.stdout.substr(0, said.stdout.size() - 1));
    };
    const auto git_dir = shown("--absolute-git-dir"), top = shown("--show-toplevel");
    return git_dir && *git_dir == repository && top && top == resolved(at);
}

bool folder_is_empty(const std::string& path) {
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    return !ec && it == std::filesystem::directory_iterator();
}

// Whether the submodule checked out at `at`, which a hard reset takes away, holds nothing git's
// reset would throw away with it: its tracked files alone, each as its HEAD has it (none marked
// to be left unread, no sparse checkout, no ignored file), no submodule of its own, its HEAD and
// the commit recorded before (`from`) both there.
bool holds_its_tracked_files_alone(const std::string& at, const std::string& from) {
    bool unreadable = false;
    const auto sparse = config_value(at, {"--type=bool", "--get", "core.sparseCheckout"}, unreadable);
    if (unreadable || sparse == "true") return false;
    if (run_git(at, {"rev-parse", "--verify", "-q", "HEAD^{commit}"}).exit_code != 0) return false;
    if (run_git(at, {"cat-file", "-e", from + "^{commit}"}).exit_code != 0) return false;
    const GitOutput listed = run_git(at, {"ls-files", "-z", "-s", "-t", "-v"});
    if (listed.exit_code != 0) return false;
    for (const std::string& line : nul_fields(listed.stdout))
        if (!line.starts_with("H ") || line.starts_with("H 160000 ")) return false;
    const GitOutput status = run_git(at, {"status", "--porcelain", "-z", "--untracked-files=all", "--ignored"});
    return status.exit_code == 0 && status.stdout.empty();
}

// git's switch tries the move of an active submodule checked out in place (`m`, at `at`) before it
// writes anything: from its HEAD to the commit recorded before, and, where the branch keeps it, on
// to the branch's; each trial asks whether its index holds staged changes, then reads the two
// trees there without writing. Where its index holds a staged change, its HEAD names no commit,
// or it lacks one of those commits, a trial refuses: the words git prints for it (the trial's own and git's line after them) are
// set in `m`, and so is whether git's switch names it as a local change too (where the first
// trial refuses one the branch keeps or turns into a file or link, not one it takes away). False
// where git's trials would not refuse it: git's.
bool refused_in_submodule(const std::string& at, SubmoduleMove& m) {
    const RunOptions in_it{.env = {{"GIT_DIR", ".git"}}};
    auto trial = [&](const std::string& old_head, const std::string& new_head) -> std::optional<std::string> {
        const GitOutput dirty = run_git(at, {"diff-index", "--quiet", "--cached", "HEAD"}, in_it);
        if (dirty.exit_code != 0) return dirty.stderr + fmt::format("error: submodule '{}' has dirty index\n", m.path);
        const GitOutput read = run_git(at, {"--super-prefix=" + m.path + "/", "read-tree", "--recurse-submodules", "-n", "-m",
                                            old_head, new_head},
                                       in_it);
        if (read.exit_code != 0) return read.stderr + fmt::format("error: Submodule '{}' could not be updated.\n", m.path);
        return std::nullopt;
    };
    if (auto said = trial("HEAD", m.from)) {
        m.refused = std::move(*said);
        m.refused_as_local_change = !m.to.empty() || m.replaced;
        return true;
    }
    if (m.replaced || m.to.empty()) return false;
    if (auto said = trial(m.from, m.to)) {
        m.refused = std::move(*said);
        return true;
    }
    return false;
}

// What git's switch says where it refuses the submodules `refused` alone (refused_in_submodule),
// in the order its walk meets them: each trial's words, then its lists of what stands in the way,
// as its switch ends them.
std::string submodule_refusal_words(std::vector<SubmoduleMove> refused) {
    std::sort(refused.begin(), refused.end(), [](const SubmoduleMove& a, const SubmoduleMove& b) { return a.path < b.path; });
    std::string said, local, cannot;
    for (const SubmoduleMove& m : refused) {
        said += m.refused;
        if (m.refused_as_local_change) local += "\t" + m.path + "\n";
        cannot += "\t" + m.path + "\n";
    }
    if (!local.empty())
        said += "error: Your local changes to the following files would be overwritten by checkout:\n" + local +
                "Please commit your changes or stash them before you switch branches.\n";
    return said + "error: Cannot update submodule:\n" + cannot + "\nAborting\n";
}

// A hook git runs in a submodule's repository as its switch moves it there (the index its
// read-tree writes, its HEAD's update): where one stands, the switch is git's own.
bool submodule_hooks_present(const std::string& git_dir) {
    return hook_stands(git_dir, {"--git-dir=" + git_dir, "--work-tree=" + git_dir},
                       {"post-checkout", "post-index-change", "reference-transaction"});
}

// One value of `submodule.active` the writer reads as git does: a path (none for `.`, all of
// them), or one that leaves the path out (`:(exclude)`, `:!`, `:^`).
struct ActivePathspec {
    std::string path;  // without a trailing slash; empty for everything
    bool exclude = false;
};

// Whether `path` is a path git's pathspec takes as it stands: no part empty, "." or "..", no
// magic and no wildcard (a trailing slash aside, which git reads as naming a folder).
bool plain_pathspec(std::string_view path) {
    if (path.ends_with('/')) path.remove_suffix(1);
    if (path.empty() || path.starts_with(':')) return false;
    if (path.find_first_of("*?[\\") != std::string_view::npos) return false;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// The values of `submodule.active` in the repository at `at` (`options` before the command), as
// git matches a submodule's path against them where the submodule's own `active` is not set:
// empty where none is set; none where git cannot read them, a value has none or is empty (git
// dies on either), or is one the writer does not match exactly as git does (wildcards, other
// magic, `./` and `..`), or the environment changes how git reads pathspecs.
std::optional<std::vector<ActivePathspec>> active_pathspecs(const std::string& at, std::vector<std::string> options) {
    options.insert(options.end(), {"config", "-z", "--get-regexp", "^submodule\\.active$"});
    const GitOutput listed = run_git(at, options);
    std::vector<ActivePathspec> pathspecs;
    if (listed.exit_code == 1 && listed.stdout.empty()) return pathspecs;
    if (listed.exit_code != 0) return std::nullopt;
    for (const char* name : {"GIT_LITERAL_PATHSPECS", "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS"})
        if (std::getenv(name)) return std::nullopt;
    for (const std::string& record : nul_fields(listed.stdout)) {
        const std::size_t nl = record.find('\n');
        if (nl == std::string::npos) return std::nullopt;
        std::string_view value(record.data() + nl + 1, record.size() - nl - 1);
        ActivePathspec pathspec;
        if (value == ".") {
            pathspecs.push_back(pathspec);
            continue;
        }
        for (std::string_view magic : {":(exclude)", ":!", ":^"}) {
            if (value.starts_with(magic)) {
                value.remove_prefix(magic.size());
                pathspec.exclude = true;
                break;
            }
        }
        if (!plain_pathspec(value)) return std::nullopt;
        if (value.ends_with('/')) value.remove_suffix(1);
        pathspec.path = value;
        pathspecs.push_back(std::move(pathspec));
    }
    return pathspecs;
}

// Whether the submodule at `path` is taken in by `pathspecs` as git matches them (the path read as a
// folder's): by one that is no exclusion naming it or a folder above it (by everything where
// all are exclusions), and by no exclusion doing so.
bool active_by_pathspecs(const std::vector<ActivePathspec>& pathspecs, const std::string& path) {
    auto names = [&](const ActivePathspec& pathspec) {
        return pathspec.path.empty() || path == pathspec.path || path.starts_with(pathspec.path + "/");
    };
    bool any_positive = false, taken = false;
    for (const ActivePathspec& pathspec : pathspecs) {
        if (pathspec.exclude) continue;
        any_positive = true;
        taken = taken || names(pathspec);
    }
    if (any_positive && !taken) return false;
    return std::none_of(pathspecs.begin(), pathspecs.end(), [&](const ActivePathspec& pathspec) { return pathspec.exclude && names(pathspec); });
}

// Whether the submodule of a submodule's own at `path` cannot be active, read in the submodule's
// repository (`options` before the command, as for its hooks): no submodule's `active` or `url`
// there at any level, and no `submodule.active` taking its path in (nor one the writer does not
// read as git does). git's move there then handles it as a plain entry (its folder made or taken
// away where empty, nothing checked out), as the writer does.
bool none_of_its_own_active(const std::string& at, std::vector<std::string> options, const std::string& path) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"config", "-z", "--get-regexp", "^submodule\\.(active|.*\\.(active|url))$"});
    const GitOutput listed = run_git(at, args);
    if (listed.exit_code == 1 && listed.stdout.empty()) return true;
    if (listed.exit_code != 0) return false;
    for (const std::string& record : nul_fields(listed.stdout))
        if (record.substr(0, record.find('\n')) != "submodule.active") return false;
    const auto pathspecs = active_pathspecs(at, options);
    return pathspecs && !active_by_pathspecs(*pathspecs, path);
}

// The submodules of a submodule's own that its move to `to` brings in or moves (`brought`, their
// paths) and whose records git's move there leaves without times, its folder's or any: all of
// them where its commit has a .gitmodules (which names each by its path), none where it has
// none (each a plain entry, stamped as a checkout stamps it). None at all where that file cannot
// be read, or names one twice or not at all.
std::optional<std::vector<std::string>> unstamped_records(const std::string& at, std::vector<std::string> options,
                                                          const std::string& to, const std::vector<std::string>& brought) {
    std::vector<std::string> unstamped;
    if (brought.empty()) return unstamped;
    std::vector<std::string> blob_args = options;
    blob_args.insert(blob_args.end(), {"rev-parse", "-q", "--verify", to + ":.gitmodules"});
    const GitOutput blob = run_git(at, blob_args);
    if (blob.exit_code != 0) return unstamped;
    options.insert(options.end(), {"config", "-z", "--blob", std::string(utf8::trim_white_space(blob.stdout)),
                                   "--get-regexp", "^submodule\\..*\\.path$"});
    const GitOutput listed = run_git(at, options);
    if (listed.exit_code != 0 && !(listed.exit_code == 1 && listed.stdout.empty())) return std::nullopt;
    std::multiset<std::string> named;
    for (const std::string& record : nul_fields(listed.stdout)) {
        const std::size_t nl = record.find('\n');
        if (nl != std::string::npos) named.insert(record.substr(nl + 1));
    }
    for (const std::string& path : brought) {
        if (named.count(path) != 1) return std::nullopt;
        unstamped.push_back(path);
    }
    return unstamped;
}

// Takes the times and file identity from the records of `paths` in `index`.
void unstamp(git_index* index, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (const git_index_entry* e = git_index_get_bypath(index, path.c_str(), 0)) {
            auto& entry = *const_cast<git_index_entry*>(e);
            entry.ctime = {};
            entry.mtime = {};
            entry.dev = entry.ino = entry.uid = entry.gid = entry.file_size = 0;
        }
    }
}

// Whether the submodule `m` the branch adds is one the writer checks out as git's switch does:
// nothing stands at its path yet but HEAD's file or link there (`over_tracked`), below folders
// that are folders all the way; and, where it is
// active, its repository kept in the Git folder's modules/<name> (folders all the way, no link),
// holding the branch's commit, whose tree holds no submodule of its own that could be active
// there, without a sparse checkout and not bare. One active whose repository is not there git cannot check out (its switch dies
// half-way, the `.git` file written): left to git.
bool added_in_place(const std::string& workdir, const std::string& gitdir, SubmoduleMove& m,
                    const std::string& name, bool active) {
    if (m.over_tracked) {
        // HEAD's file or link at its path, below folders all the way, which the superproject's
        // move takes away (refusing it where it holds edits, as git's switch refuses it).
        const std::size_t slash = m.path.rfind('/');
        if (slash != std::string::npos && !real_folders_on_the_way(workdir, m.path.substr(0, slash), true)) return false;
        struct stat st {};
        if (::lstat((workdir + m.path).c_str(), &st) == 0 ? S_ISDIR(st.st_mode) : errno != ENOENT) return false;
    } else if (m.over_folder && real_folder(workdir + m.path)) {
        // The folder of HEAD's files at its path, which the superproject's move empties and takes
        // away (refusing it where they hold edits, as git's switch refuses it), where it holds
        // nothing else: git's switch checks the submodule out over what is left in it.
        if (!real_folders_on_the_way(workdir, m.path, true)) return false;
        const GitOutput left = run_git(workdir, {"--literal-pathspecs", "status", "--porcelain", "-z",
                                                 "--untracked-files=all", "--ignored", "--", m.path});
        if (left.exit_code != 0 || !left.stdout.empty()) return false;
    } else if (!real_folders_on_the_way(workdir, m.path, false)) {
        return false;
    }
    if (!active) return true;
    if (!real_folders_on_the_way(gitdir, "modules/" + name, true)) return false;
    const std::string module = gitdir + (gitdir.ends_with('/') ? "" : "/") + "modules/" + name;
    // Read with the module folder for its work tree: the core.worktree it holds may name a folder
    // no longer there (`git rm` leaves it), where git would not start; the switch sets it anew.
    auto in_module = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--git-dir=" + module, "--work-tree=" + module});
        return run_git(module, args);
    };
    const GitOutput is_git = in_module({"rev-parse", "--absolute-git-dir"});
    if (is_git.exit_code != 0) return false;
    const auto real_module = resolved(module), real_shown = resolved(std::string(utf8::trim_white_space(is_git.stdout)));
    if (!real_module || real_module != real_shown) return false;
    for (const char* key : {"core.bare", "core.sparseCheckout"}) {
        const GitOutput set = in_module({"config", "--type=bool", "--get", key});
        if (set.exit_code > 1 || utf8::trim_white_space(set.stdout) == "true") return false;
    }
    if (in_module({"cat-file", "-e", m.to + "^{commit}"}).exit_code != 0) return false;
    if (in_module({"rev-parse", "--verify", "-q", "HEAD^{commit}"}).exit_code != 0) return false;
    const GitOutput listed = in_module({"ls-tree", "-r", "-z", m.to});
    if (listed.exit_code != 0) return false;
    const std::vector<std::string> in_module_options{"--git-dir=" + module, "--work-tree=" + module};
    std::vector<std::string> own;
    for (const std::string& line : nul_fields(listed.stdout)) {
        if (!line.starts_with("160000 ")) continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) return false;
        if (!none_of_its_own_active(module, in_module_options, line.substr(tab + 1))) return false;
        own.push_back(line.substr(tab + 1));
    }
    auto unstamped = unstamped_records(module, in_module_options, m.to, own);
    if (!unstamped) return false;
    m.unstamped = std::move(*unstamped);
    return !submodule_hooks_present(module);
}

// Each submodule's name by its path in the .gitmodules `source` names to git's config
// ({"-f", ".gitmodules"}, {"--blob", "<commit>:.gitmodules"}); none where git cannot read it or
// a key holds no name.
std::optional<std::multimap<std::string, std::string>> submodule_names_by_path(const std::string& workdir,
                                                                             const std::vector<std::string>& source) {
    std::multimap<std::string, std::string> names;
    std::vector<std::string> args{"config", "-z"};
    args.insert(args.end(), source.begin(), source.end());
    args.insert(args.end(), {"--get-regexp", "^submodule\\..*\\.path$"});
    const GitOutput listed = run_git(workdir, args);
    if (listed.exit_code != 0 && !(listed.exit_code == 1 && listed.stdout.empty())) return std::nullopt;
    for (const std::string& record : nul_fields(listed.stdout)) {
        const std::size_t nl = record.find('\n');
        if (nl == std::string::npos) continue;
        const std::string key = record.substr(0, nl);
        if (key.size() <= 15) return std::nullopt;
        names.emplace(record.substr(nl + 1), key.substr(10, key.size() - 15));
    }
    return names;
}

// Whether git takes `name` for a submodule's repository under modules/: not absolute, no line
// break, no part empty, "." or "..".
bool submodule_name_git_takes(const std::string& name) {
    if (name.starts_with('/') || name.find('\n') != std::string::npos) return false;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Whether the submodule `name` at `path` is active as git reads it: by its `active`, else where
// `submodule.active` is set by whether its values (`pathspecs`, read by active_pathspecs) take its
// path in, else by its `url` being there. `unreadable` is set where git cannot read one.
bool submodule_active(const std::string& workdir, const std::string& name, const std::string& path,
                      const std::vector<ActivePathspec>& pathspecs, bool& unreadable) {
    const std::string key = "submodule." + name;
    const auto active = config_value(workdir, {"--type=bool", "--get", key + ".active"}, unreadable);
    if (active) return *active == "true";
    if (!pathspecs.empty()) return active_by_pathspecs(pathspecs, path);
    return config_value(workdir, {"--get", key + ".url"}, unreadable).has_value();
}

// What a switch that turns the submodule at `path` into a file or link throws away with its
// folder, which git's switch takes away whole, whatever it holds.
struct FolderLoss {
    enum Kind { nothing, work, unknown } kind = unknown;
    std::string words;  // for `work`: the refusal, naming the submodule and what stands there
};

// Nothing where no folder stands at `path` (a link is no folder), it is empty, or it holds the
// submodule's checkout in place (its `.git` file naming the repository kept in the Git folder's
// modules/, or one kept elsewhere outside the folder, which stays there with every commit it
// holds) with its tracked files alone, as its HEAD and index have them, ignored files aside
// (build output, expendable as anywhere in the writer). The user's work where it holds more:
// edits (to a file marked by hand too), staged changes or untracked files there, a repository
// of its own (a `.git` folder or one its `.git` file names inside it, its commits with it) or
// files without any checkout. Where `inner` is set (git's switch never looks into it),
// submodules of its own, marked by hand or not, are read so in turn, their repositories in its
// own Git folder's modules/ (git's switch takes them away with it, their repositories staying
// there), a link marked by hand against its record, a sparse checkout of its own read as any,
// any other checkout git finds there through its `.git` (a link to a folder, a linked work
// tree's) read so, and a folder where git finds none (its `.git` of any other kind, or a file
// naming no repository) read as one without a checkout; else, as where the writer cannot tell
// (git unable to read the checkout, a link on the way to it), unknown. `above` is the path of
// the submodule it is in, for the words.
FolderLoss what_its_folder_loses(const std::string& workdir, const std::string& gitdir, const std::string& path,
                                 bool inner, const std::string& above = "") {
    const std::string at = workdir + path;
    if (!real_folder(at) || folder_is_empty(at)) return {FolderLoss::nothing, {}};
    auto lost = [&](const std::string& what) {
        return FolderLoss{FolderLoss::work,
                          fmt::format("cannot switch: submodule '{}' holds {}, which the switch would throw away with its "
                                      "folder; commit or move that work first",
                                      above + path, what)};
    };
    // No checkout git can read there: what stands beside its `.git` (if any) is the user's, empty
    // folders aside. Listed by name and never opened: a link is not followed, a named pipe or a
    // device is only seen.
    auto of_no_checkout = [&]() -> FolderLoss {
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
            if (it.depth() == 0 && it->path().filename() == ".git") continue;
            if (it->is_symlink(ec) || !it->is_directory(ec)) return lost("files of no checkout");
        }
        if (ec) return {};
        return {FolderLoss::nothing, {}};
    };
    struct stat st {};
    if (::lstat((at + "/.git").c_str(), &st) != 0) {
        if (errno != ENOENT) return {};
        return of_no_checkout();
    }
    if (S_ISDIR(st.st_mode)) return lost("a repository of its own (a .git folder)");
    // Whether the checkout is one the writer reads whole (below); any other is git's, but for the
    // user's work its status shows there, which git's switch takes away with the folder as well.
    bool matched = false;
    std::optional<std::filesystem::path> module;
    if (S_ISREG(st.st_mode)) {
        const auto file = files::read_regular_file(at + "/.git", 4096, O_NOFOLLOW);
        if (file && file->starts_with("gitdir: ") && file->ends_with('\n')) {
            std::filesystem::path named = file->substr(8, file->size() - 9);
            if (named.is_relative()) named = std::filesystem::path(at) / named;
            module = resolved(named);
        }
    }
    if (const auto folder = resolved(at); module && folder) {
        // A repository the `.git` file names inside the folder goes with it, every commit it holds.
        if (const std::string inside = module->lexically_relative(*folder).generic_string();
            !inside.empty() && inside != "." && !inside.starts_with(".."))
            return lost("a repository of its own (in the folder its .git file names)");
        // The name of the repository the `.git` file names under the Git folder's modules/; one
        // kept anywhere else outside the folder stays there as well, where it is a repository of
        // its own (no linked work tree's, whose record git would prune with its HEAD) checked
        // out there. A submodule's own submodule's is read only in its repository's modules/,
        // which the folder taken away does not hold.
        const auto modules = resolved(std::filesystem::path(gitdir) / "modules");
        const std::string name = modules ? module->lexically_relative(*modules).generic_string() : std::string("..");
        if (name.empty() || name == "." || name.starts_with(".."))
            matched = above.empty() && checked_out_from(workdir, path, *module);
        else
            matched = submodule_name_git_takes(name) && checked_out_in_place(workdir, gitdir, path, name);
    }
    if (!matched) {
        // git takes the folder for a work tree of its own only where its `.git` is a file, or a
        // link to a folder (nothing else opened, so nothing that could block) ... Where it finds
        // none, git's switch, which never looks into the submodule (`inner` set), takes the
        // folder away whole all the same.
        struct stat target {};
        if (!S_ISREG(st.st_mode) &&
            (!S_ISLNK(st.st_mode) || ::stat((at + "/.git").c_str(), &target) != 0 || !S_ISDIR(target.st_mode)))
            return inner ? of_no_checkout() : FolderLoss{};
        // ... that leads it to a repository whose work tree is that folder, and not the one of
        // the work tree above (whose files would all read as changes there).
        const GitOutput found = run_git(at, {"rev-parse", "--absolute-git-dir", "--show-toplevel"});
        const std::size_t newline = found.stdout.find('\n');
        const bool read = found.exit_code == 0 && newline != std::string::npos && found.stdout.ends_with('\n');
        const auto repository = read ? resolved(found.stdout.substr(0, newline)) : std::nullopt;
        if (!repository || repository == resolved(gitdir) ||
            resolved(found.stdout.substr(newline + 1, found.stdout.size() - newline - 2)) != resolved(at))
            return inner ? of_no_checkout() : FolderLoss{};
        // A repository its `.git` link leads to inside the folder goes with it.
        if (const auto folder = resolved(at); !folder) {
            return {};
        } else if (const std::string inside = repository->lexically_relative(*folder).generic_string();
                   !inside.empty() && inside != "." && !inside.starts_with("..")) {
            return lost("a repository of its own (in the folder its .git leads to)");
        }
        module = repository;
    }

    const GitOutput status = run_git(at, {"--no-optional-locks", "status", "--porcelain=v2", "-z", "--no-renames",
                                          "--untracked-files=all", "--ignore-submodules=none"});
    if (status.exit_code != 0) return {};
    bool edits = false, staged = false, untracked = false;
    for (const std::string& line : nul_fields(status.stdout)) {
        // "1 <XY> <sub> ...", "u <XY> <sub> ..." (a conflict, staged), "? <path>".
        if (line.starts_with("? ")) {
            untracked = true;
            continue;
        }
        if ((!line.starts_with("1 ") && !line.starts_with("u ")) || line.size() < 10) return {};
        const char x = line[2], y = line[3];
        const std::string_view sub(line.data() + 5, 4);
        staged = staged || x != '.' || line[0] == 'u';
        if (sub[0] == 'S') {
            // A submodule of its own: its edits and untracked files are work; a commit of its
            // own checked out stays in its repository.
            edits = edits || sub[2] == 'M';
            untracked = untracked || sub[3] == 'U';
        } else {
            edits = edits || y != '.';
        }
    }
    std::vector<std::string> held;
    if (edits) held.push_back("edits");
    if (staged) held.push_back("staged changes");
    if (untracked) held.push_back("untracked files");
    if (!held.empty()) {
        std::string what = held[0];
        for (std::size_t i = 1; i < held.size(); ++i) what += (i + 1 == held.size() ? " and " : ", ") + held[i];
        return lost(what);
    }
    // A checkout the writer did not match by its `.git` file is read on where git's switch never
    // looks into it, reached by folders alone.
    if (!matched && (!inner || !real_folders_on_the_way(workdir, path, true))) return {};
    // A sparse checkout of its own leaves files out of its folder, each in its repository, which
    // stays; the status and the marks below read what stands there, files outside its patterns
    // too. Where git's switch reads the submodule (`inner` not set) it is git's.
    bool unreadable = false;
    const auto sparse = config_value(at, {"--type=bool", "--get", "core.sparseCheckout"}, unreadable);
    if (unreadable || (sparse == "true" && !inner)) return {};
    const GitOutput listed = run_git(at, {"ls-files", "-z", "-s", "-t", "-v"});
    if (listed.exit_code != 0) return {};
    for (const std::string& line : nul_fields(listed.stdout)) {
        if (line.starts_with("H ") && !line.starts_with("H 160000 ")) continue;
        // Each entry "<tag> <mode> <id> 0\t<path>", its tag "H" or, marked unchanged or
        // skip-worktree by hand, "h", "S" or "s"; any other is git's.
        const std::size_t space = line.find(' ', 9), tab = line.find('\t');
        if (line.size() < 9 || space == std::string::npos || tab == std::string::npos || space > tab ||
            line.compare(space, tab - space, " 0") != 0)
            return {};
        const char tag = line[0];
        if (tag != 'H' && tag != 'h' && tag != 'S' && tag != 's') return {};
        const std::string mode = line.substr(2, 6), id = line.substr(9, space - 9), file = line.substr(tab + 1);
        // A submodule or a link marked by hand is read only where git's switch never looks into
        // the submodule (`inner` set).
        if (mode == "160000") {
            // A submodule of its own, marked by hand or not: its folder read in turn, by its own
            // status, which the mark does not hide.
            if (!inner) return {};
            FolderLoss own = what_its_folder_loses(at + "/", module->string(), file, true, above + path + "/");
            if (own.kind != FolderLoss::nothing) return own;
            continue;
        }
        // A file or link marked by hand, whose edits the status does not look at: its bytes, as
        // git would add them (a link's target), against its record (one gone holds nothing its
        // record lacks; a link standing for a file, or a file for a link, is the user's). Any
        // other entry is git's.
        if (mode != "100644" && mode != "100755" && (mode != "120000" || !inner)) return {};
        // Where git's switch never looks into the submodule (`inner` set), an entry with anything
        // but a folder (a link, a file) or nothing on its way is gone as git reads it, and so is
        // one where a folder stands for it: what stands there the status read (a link or a
        // folder's files untracked, unless ignored). A named pipe, a socket or a device standing
        // for it holds nothing; the folder's removal takes it away without opening it.
        if (const std::size_t slash = file.rfind('/'); slash != std::string::npos) {
            bool gone = false;
            std::string on_the_way = at;
            for (std::size_t start = 0; !gone && start < slash;) {
                std::size_t end = file.find('/', start);
                if (end == std::string::npos || end > slash) end = slash;
                on_the_way += "/" + file.substr(start, end - start);
                struct stat part {};
                if (::lstat(on_the_way.c_str(), &part) != 0) {
                    if (errno != ENOENT && errno != ENOTDIR) return {};
                    gone = true;
                } else {
                    gone = !S_ISDIR(part.st_mode);
                }
                start = end + 1;
            }
            if (gone && !inner) return {};
            if (gone) continue;
        }
        struct stat marked {};
        if (::lstat((at + "/" + file).c_str(), &marked) != 0) {
            if (errno == ENOENT) continue;
            return {};
        }
        if (!S_ISREG(marked.st_mode) && !S_ISLNK(marked.st_mode)) {
            if (!inner) return {};
            continue;
        }
        if (mode == "120000") {
            if (S_ISREG(marked.st_mode)) return lost("edits");
            std::string target(static_cast<std::size_t>(marked.st_size) + 1, '\0');
            const ssize_t n = ::readlink((at + "/" + file).c_str(), target.data(), target.size());
            if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return {};
            git_oid hashed;
            if (git_odb_hash(&hashed, target.data(), static_cast<std::size_t>(n), GIT_OBJECT_BLOB) != 0) return {};
            if (oid_hex(&hashed) != id) return lost("edits");
            continue;
        }
        if (S_ISLNK(marked.st_mode)) return lost("edits");
        const GitOutput added = run_git(at, {"hash-object", "--path=" + file, "--", file});
        if (added.exit_code != 0) return {};
        if (utf8::trim_white_space(added.stdout) != id) return lost("edits");
    }
    return {FolderLoss::nothing, {}};
}

// What the switch from the tree `from` to the branch `to` does to submodules with
// submodule.recurse on, where the writer can do it as git does: every submodule whose recorded
// commit changes, or that the branch takes away, and that git checks out anew (active, and
// checked out in place), every submodule the branch adds (added_in_place), the others left as
// they stand (one not active that the branch takes away goes as without submodule.recurse, and
// so does any the .gitmodules git reads does not name, and one for which the index holds another
// commit than HEAD's, which the superproject's move keeps or refuses).
// A submodule the branch turns into a file or link is no move: the superproject's move takes its
// folder away whole, as git's does, where it holds nothing git's would throw away with it; where
// it holds the user's work, its refusal is one of the moves (`loses`).
// None where the whole switch is git's: a submodule the branch turns into a file or link whose
// folder the writer cannot judge (what_its_folder_loses), one it adds that the writer does not
// check out as git does, or that shares its name with another the switch changes; one git checks
// out that is not checked out in place (git checks it out, or moves its repository into the Git
// folder), whose work tree holds changes to tracked files where its own index stages none (git
// refuses them, or discards those its move leaves alone; a staged change, a commit it lacks or a
// HEAD naming none is refused as git's trials there refuse it), that
// has a sparse checkout of its own, whose move changes submodules of its own one of which could
// be active there (none_of_its_own_active) or whose records it cannot tell (unstamped_records),
// or whose repository holds a hook git's move there runs; one whose path .gitmodules names more
// than once, or whose entry in the superproject's index is gone; a .gitmodules that holds local
// changes, or that the switch changes where a submodule moves, or none in the work tree where
// one is kept or taken away and the branch brings one;
// `submodule.active` set to values the writer does not read as git (active_pathspecs), a sparse
// checkout or a linked work tree.
std::optional<std::vector<SubmoduleMove>> submodule_moves(git_repository* repo, const std::string& from,
                                                          const std::string& to) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string gitdir = git_repository_path(repo);
    const auto changes = tree_changes(workdir, from, to);
    if (!changes) return std::nullopt;
    std::vector<SubmoduleMove> moved;
    bool any_moved = false;  // a submodule kept with another commit
    for (const TreeChange& c : *changes) {
        const bool was = c.old_mode == "160000", is = c.new_mode == "160000";
        if (was && c.new_mode == "000000") {
            moved.push_back({c.path, c.old_id, "", ""});
            continue;
        }
        if (is && c.old_mode == "000000") {
            moved.push_back({c.path, "", c.new_id, ""});
            continue;
        }
        if (was && !is) {
            SubmoduleMove replaced{c.path, c.old_id, "", ""};
            replaced.replaced = true;
            moved.push_back(std::move(replaced));
            continue;
        }
        if (is && !was) {
            SubmoduleMove added{c.path, "", c.new_id, ""};
            added.over_tracked = true;
            moved.push_back(std::move(added));
            continue;
        }
        if (was) {
            moved.push_back({c.path, c.old_id, c.new_id, ""});
            any_moved = true;
        }
    }
    if (moved.empty()) return moved;
    for (SubmoduleMove& m : moved) {
        if (!m.from.empty() || m.over_tracked) continue;
        const std::string under = m.path + "/";
        for (const TreeChange& c : *changes)
            if (c.path.starts_with(under) && c.old_mode != "000000") m.over_folder = true;
    }
    const bool any_over_folder = std::any_of(moved.begin(), moved.end(), [](const SubmoduleMove& m) { return m.over_folder; });
    // git finds a submodule it takes away by the .gitmodules it starts from, the one in the work
    // tree, and one it adds by the branch's, which it checks out first and reads again; which one
    // it finds a moved submodule by where the branch changes it is left to git.
    bool gitmodules_changes = false;
    for (const TreeChange& c : *changes)
        if (c.path == ".gitmodules") gitmodules_changes = true;
    if (gitmodules_changes && any_moved) return std::nullopt;
    if (git_repository_is_worktree(repo)) return std::nullopt;

    bool unreadable = false;
    const auto pathspecs = active_pathspecs(workdir, {});
    if (!pathspecs) return std::nullopt;
    const auto sparse = config_value(workdir, {"--type=bool", "--get", "core.sparseCheckout"}, unreadable);
    if (unreadable || sparse == "true") return std::nullopt;
    const bool any_added = std::any_of(moved.begin(), moved.end(), [](const SubmoduleMove& m) { return m.from.empty(); });
    const bool any_kept = std::any_of(moved.begin(), moved.end(), [](const SubmoduleMove& m) { return !m.from.empty(); });
    bool none = false;  // no .gitmodules in the work tree
    {
        // A plain file without local changes; or none at all (HEAD has none either), where the
        // switch only adds submodules, the branch bringing the first, or where it leaves it
        // without one, so that git finds no submodule HEAD records by its path.
        struct stat st {};
        none = ::lstat((workdir + "/.gitmodules").c_str(), &st) != 0 && errno == ENOENT;
        if (none ? any_kept && gitmodules_changes : !S_ISREG(st.st_mode)) return std::nullopt;
        const GitOutput status = run_git(
            workdir, {"status", "--porcelain", "-z", "--untracked-files=no", "--ignore-submodules=all", "--", ".gitmodules"});
        if (status.exit_code != 0 || !status.stdout.empty()) return std::nullopt;
    }
    // Each submodule's name by its path, in the .gitmodules git finds it by: the work tree's, or
    // the branch's (its blob) for one the branch adds.
    auto names_in = [&](const std::vector<std::string>& source) { return submodule_names_by_path(workdir, source); };
    std::multimap<std::string, std::string> names, branch_names;
    if (!none && (any_kept || any_over_folder)) {
        auto found = names_in({"-f", ".gitmodules"});
        if (!found) return std::nullopt;
        names = std::move(*found);
    }
    if (any_added) {
        // git finds one the switch adds by the .gitmodules it writes, where it writes one (the
        // branch's, new or changed), and else by the one it read in the work tree before (HEAD's,
        // kept or taken away). One neither names is a plain entry to git's switch, as without
        // submodule.recurse: its folder made, nothing checked out in it.
        const TreeChange* written = nullptr;
        for (const TreeChange& c : *changes)
            if (c.path == ".gitmodules" && c.new_mode != "000000") written = &c;
        if (written) {
            if (written->new_mode != "100644" && written->new_mode != "100755") return std::nullopt;
            auto found = names_in({"--blob", written->new_id});
            if (!found) return std::nullopt;
            branch_names = std::move(*found);
        } else if (!none) {
            auto found = names_in({"-f", ".gitmodules"});
            if (!found) return std::nullopt;
            branch_names = std::move(*found);
        }
    }
    Index index;
    check(git_repository_index(out(index), repo));
    check(git_index_read(index.get(), 1));

    std::vector<SubmoduleMove> moves;
    // One the branch turns into a file or link: its folder goes whole with the superproject's
    // move where that throws nothing of the user's away; where it holds the user's work, its
    // refusal joins the moves. False where the writer cannot tell.
    auto turned_into_a_file = [&](const SubmoduleMove& m, std::vector<SubmoduleMove>& moves, bool inner) {
        const FolderLoss loss = what_its_folder_loses(workdir, gitdir, m.path, inner);
        if (loss.kind == FolderLoss::unknown) return false;
        if (loss.kind == FolderLoss::work) {
            moves.push_back(m);
            moves.back().loses = loss.words;
        }
        return true;
    };
    for (const SubmoduleMove& m : moved) {
        const auto& by_path = m.from.empty() ? branch_names : names;
        // git's switch tries the move of one that the work tree's .gitmodules names inside the
        // folder it finds at its path, which is no repository, and fails.
        if (m.over_folder && names.contains(m.path)) return std::nullopt;
        // One the .gitmodules git reads does not name is a plain entry to git's switch, as without
        // submodule.recurse, whether active or not: one added is left to the superproject's move,
        // which makes its folder and records it by its status; one kept or taken away keeps what
        // its folder holds (taken away with it where it is empty); one turned into a file or link
        // loses its folder whole, the writer's only where that is empty or none.
        if (!by_path.contains(m.path)) {
            if (m.replaced && !turned_into_a_file(m, moves, true)) return std::nullopt;
            continue;
        }
        if (by_path.count(m.path) != 1) return std::nullopt;
        const std::string name = by_path.find(m.path)->second;
        if (!submodule_name_git_takes(name)) return std::nullopt;
        const bool is_active = submodule_active(workdir, name, m.path, *pathspecs, unreadable);
        if (unreadable) return std::nullopt;
        // One the branch turns into a file or link loses its whole folder, as without
        // submodule.recurse, what it holds with it: the writer's only where that is nothing of
        // the user's (below for one active). One not active git's switch never looks into: an
        // empty folder or none, or its checkout in place holding its tracked files alone, as its
        // HEAD has them, whose repository stays in the Git folder.
        if (m.replaced && !is_active) {
            if (!turned_into_a_file(m, moves, true)) return std::nullopt;
            continue;
        }
        // One not active the branch takes away goes as without submodule.recurse: its folder
        // taken away where it holds nothing, what it holds left in place.
        if (!is_active && m.to.empty()) continue;
        if (m.from.empty()) {
            // A commit staged for it where HEAD has none: git's switch keeps the entry where it
            // is the branch's, making no folder, and refuses any other as a local change. The
            // superproject's move does either.
            if (const git_index_entry* staged = git_index_get_bypath(index.get(), m.path.c_str(), 0);
                staged && staged->mode == GIT_FILEMODE_COMMIT)
                continue;
            SubmoduleMove added = m;
            if (!added_in_place(workdir, gitdir, added, name, is_active)) return std::nullopt;
            moves.push_back(std::move(added));
            moves.back().name = name;
            moves.back().check_out = is_active;  // one not active gets an empty folder alone
            // ... but where it takes the place of HEAD's file or link, where git's switch takes
            // the file away and makes no folder.
            moves.back().no_folder = !is_active && m.over_tracked;
            continue;
        }
        if (!is_active) continue;  // left as it stands, its new commit recorded

        const git_index_entry* entry = git_index_get_bypath(index.get(), m.path.c_str(), 0);
        if (!entry || entry->mode != GIT_FILEMODE_COMMIT) return std::nullopt;
        for (int stage = 1; stage <= 3; ++stage)
            if (git_index_get_bypath(index.get(), m.path.c_str(), stage)) return std::nullopt;
        // Another commit staged for it: git's switch keeps the entry where it is the branch's,
        // and refuses any other as a local change, before it runs anything in the submodule. The
        // superproject's move does either, the submodule left as it stands.
        if (oid_hex(&entry->id) != m.from) continue;
        if (!checked_out_in_place(workdir, gitdir, m.path, name)) {
            // A repository standing in its folder, or files without a checkout, git's switch
            // throws away with it, as it does without submodule.recurse.
            if (!m.replaced) return std::nullopt;
            const FolderLoss loss = what_its_folder_loses(workdir, gitdir, m.path, false);
            if (loss.kind != FolderLoss::work) return std::nullopt;
            moves.push_back(m);
            moves.back().loses = loss.words;
            continue;
        }
        {
            // Its HEAD naming no commit, a commit it lacks, or a change staged in its own index:
            // git's trials of its move refuse it.
            const std::string at = workdir + m.path;
            bool refused_there = run_git(at, {"rev-parse", "--verify", "-q", "HEAD^{commit}"}).exit_code != 0;
            for (const std::string& commit : {m.from, m.to})
                if (!commit.empty() && run_git(at, {"cat-file", "-e", commit + "^{commit}"}).exit_code != 0)
                    refused_there = true;
            if (!refused_there) {
                const GitOutput staged =
                    run_git(at, {"diff-index", "--quiet", "--cached", "HEAD"}, {.env = {{"GIT_DIR", ".git"}}});
                if (staged.exit_code != 0 && staged.exit_code != 1) return std::nullopt;
                refused_there = staged.exit_code == 1;
            }
            if (refused_there) {
                // Its trials write nothing there, and run no hook.
                SubmoduleMove refused = m;
                if (!refused_in_submodule(at, refused)) return std::nullopt;
                moves.push_back(std::move(refused));
                moves.back().name = name;
                continue;
            }
        }
        if (m.replaced) {
            // Submodules of its own git's trials of its move there read in turn: git's.
            if (!turned_into_a_file(m, moves, false)) return std::nullopt;
            continue;
        }
        if (submodule_hooks_present(gitdir + (gitdir.ends_with('/') ? "" : "/") + "modules/" + name)) return std::nullopt;

        const std::string at = workdir + m.path;
        const auto sub_sparse = config_value(at, {"--type=bool", "--get", "core.sparseCheckout"}, unreadable);
        if (unreadable || sub_sparse == "true") return std::nullopt;
        for (const std::string& commit : {m.from, m.to}) {
            if (!commit.empty() && run_git(at, {"cat-file", "-e", commit + "^{commit}"}).exit_code != 0)
                return std::nullopt;
        }
        if (run_git(at, {"rev-parse", "--verify", "-q", "HEAD^{commit}"}).exit_code != 0) return std::nullopt;
        // Staged changes git refuses; edits of tracked files its move leaves alone git's switch
        // discards, which the writer does not copy.
        const GitOutput changed =
            run_git(at, {"status", "--porcelain", "-z", "--untracked-files=no", "--ignore-submodules=all"});
        if (changed.exit_code != 0 || !changed.stdout.empty()) return std::nullopt;
        const auto inside = tree_changes(at, m.from, m.to.empty() ? std::string(kEmptyTree) : m.to);
        if (!inside) return std::nullopt;
        std::vector<std::string> own;
        for (const TreeChange& c : *inside) {
            if (c.old_mode != "160000" && c.new_mode != "160000") continue;
            if (!none_of_its_own_active(at, {}, c.path)) return std::nullopt;
            if (c.new_mode == "160000") own.push_back(c.path);
        }
        auto unstamped = unstamped_records(at, {}, m.to.empty() ? std::string(kEmptyTree) : m.to, own);
        if (!unstamped) return std::nullopt;
        moves.push_back(m);
        moves.back().name = name;
        moves.back().unstamped = std::move(*unstamped);
    }
    // A submodule moved to another path under its name is taken away at the one and checked out
    // anew at the other, as git's switch does it: its repository is let go at the first before
    // it is taken at the second. Any other sharing of a name is left to git.
    struct Uses {
        int kept = 0, taken = 0, added = 0;
    };
    std::map<std::string, Uses> by_name;
    for (const SubmoduleMove& m : moves) {
        if (!m.loses.empty()) continue;  // refused: no move
        Uses& uses = by_name[m.name];
        ++(m.from.empty() ? uses.added : m.to.empty() ? uses.taken : uses.kept);
    }
    for (const auto& [name, uses] : by_name) {
        const bool moved_elsewhere = uses.kept == 0 && uses.taken == 1 && uses.added == 1;
        if (uses.kept + uses.taken + uses.added > 1 && !moved_elsewhere) return std::nullopt;
    }
    return moves;
}

// The `.git` file of the submodule at `path` that the switch takes away, as git's switch removes
// it: in its folder, held by the work tree's own walk from its top (no link followed), and only a
// file. A removal that fails leaves it, as git's leaves it with a warning.
void remove_git_file(const std::string& workdir, const std::string& path) {
    auto held = confine::HeldFolders::open(workdir);
    if (!held) return;
    const auto folder = held->folder(path, false);
    if (!folder) return;
    struct stat st {};
    if (::fstatat(*folder, ".git", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    (void)::unlinkat(*folder, ".git", 0);
}

// The empty folder the superproject's move made at `path` for a submodule that git's switch
// gives none, taken away through the work tree's own walk from its top (no link followed); the
// folders above it stay.
void remove_made_folder(const std::string& workdir, const std::string& path) {
    auto held = confine::HeldFolders::open(workdir);
    if (!held) throw AppError::io(fmt::format("cannot remove the folder {}", path));
    const std::size_t slash = path.rfind('/');
    const auto parent = held->folder(slash == std::string::npos ? std::string() : path.substr(0, slash), false);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!parent || ::unlinkat(*parent, leaf.c_str(), AT_REMOVEDIR) != 0)
        throw AppError::io(fmt::format("cannot remove the folder {}", path));
}

// What the switch from the tree `from` to the branch `to` does to the folders of the submodules it
// turns into a file or link, without submodule.recurse (or where the recursive switch is git's
// whole): git's switch takes each away whole, a repository standing in it and the work there
// with it. The writer's move takes them away as git's does where that throws nothing of the
// user's away (what_its_folder_loses); where one holds the user's work the switch is refused,
// before anything is written, in `refusal`; where the writer cannot tell, or git cannot list the
// changes, the switch is git's (true).
bool throws_a_submodule_away(git_repository* repo, const std::string& from, const std::string& to,
                             std::optional<SwitchFailure>& refusal) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string gitdir = git_repository_path(repo);
    const auto changes = tree_changes(workdir, from, to);
    if (!changes) return true;
    bool gits = false;
    for (const TreeChange& c : *changes) {
        if (c.old_mode != "160000" || c.new_mode == "160000" || c.new_mode == "000000") continue;
        const FolderLoss loss = what_its_folder_loses(workdir, gitdir, c.path, true);
        if (loss.kind == FolderLoss::work) {
            refusal = SwitchFailure{false, loss.words, std::nullopt};
            return false;
        }
        gits = gits || loss.kind == FolderLoss::unknown;
    }
    return gits;
}

// A submodule's repository, held for its move under its own index lock.
struct HeldSubmodule {
    HeldSubmodule(SubmoduleMove m, std::string path) : move(std::move(m)), at(std::move(path)), repo(open_repo(at)) {}
    SubmoduleMove move;
    std::string at;
    Repository repo;
    std::optional<LockedIndex> index;
};

// Checks out the submodule `m` the branch adds, in the empty folder the superproject's move made
// for it, as git's switch does: the folder's `.git` file names the repository kept in the Git
// folder, whose core.worktree names the folder back (each path relative, as git writes them);
// its own index, under its own lock, is emptied and read from the branch's commit with the work
// tree, and its HEAD is detached there with an empty reflog message.
void check_out_added(const std::string& workdir, const std::string& gitdir, const SubmoduleMove& m) {
    const std::string module = gitdir + (gitdir.ends_with('/') ? "" : "/") + "modules/" + m.name;
    const auto real_tree = resolved(workdir + m.path), real_module = resolved(module);
    if (!real_tree || !real_module) throw AppError::git(fmt::format("Submodule '{}' could not be updated.", m.path));
    {
        auto held = confine::HeldFolders::open(workdir);
        if (!held) throw AppError::git(fmt::format("cannot create submodule directory {}", m.path));
        const auto folder = held->folder(m.path, false);
        if (!folder) throw AppError::git(fmt::format("cannot create submodule directory {}", m.path));
        const std::string bytes = "gitdir: " + real_module->lexically_relative(*real_tree).string() + "\n";
        if (auto wrote = confine::write_new_file_at(*folder, ".git", bytes, std::nullopt); !wrote)
            throw AppError::io(fmt::format("could not write {}/.git", m.path));
    }
    const GitOutput set = run_git(workdir, {"config", "--file", module + "/config", "core.worktree",
                                            real_tree->lexically_relative(*real_module).string()});
    if (set.exit_code != 0) throw AppError::git(fmt::format("Submodule '{}' could not be updated.", m.path));

    const std::string at = workdir + m.path;
    Repository sub = open_repo(at);
    LockedIndex index(sub.get());
    const GitOutput emptied = run_git(at, {"read-tree", "--reset", std::string(kEmptyTree)},
                                      {.config = {{"submodule.recurse", "false"}}, .index_file = index.lock().index_file()});
    if (emptied.exit_code != 0) throw AppError::git("could not reset submodule index");
    if (move_work_tree(sub.get(), index, std::string(kEmptyTree), m.to, "checkout"))
        throw AppError::git(fmt::format("Submodule '{}' could not be updated.", m.path));
    if (!m.unstamped.empty()) {
        unstamp(index.get(), m.unstamped);
        index.save();
    }
    index.commit();
    const GitOutput head = run_git(at, {"update-ref", "--no-deref", "HEAD", m.to});
    if (head.exit_code != 0)
        throw AppError::git(head.stderr.empty() ? fmt::format("cannot set HEAD of submodule '{}'", m.path)
                                                : std::string(utf8::trim_white_space(head.stderr)));
}

// The commits post-checkout is handed: HEAD's before the switch (none, all zeros, on an unborn
// branch) and the branch's.
std::pair<std::string, std::string> switch_commits(git_repository* repo, const std::string& refname) {
    std::string old_commit(40, '0');
    {
        Object head;
        if (git_revparse_single(out(head), repo, "HEAD^{commit}") == 0) old_commit = oid_hex(git_object_id(head.get()));
        git_error_clear();
    }
    Object target;
    check(git_revparse_single(out(target), repo, (refname + "^{commit}").c_str()));
    return {old_commit, oid_hex(git_object_id(target.get()))};
}

// Moves HEAD to the branch `refname` with the reflog entry git's switch writes. The library's
// names the ref HEAD names itself; git's the branch HEAD leads to through symbolic refs ("moving
// from main to x" where HEAD leads through refs/heads/alias to refs/heads/main), or the commit
// where what HEAD leads to is no branch (a tag, a remote-tracking branch).
void set_head_as_git_switch_does(git_repository* repo, const std::string& refname) {
    constexpr std::string_view heads = "refs/heads/";
    Reference head, resolved;
    // Each lookup its own statement: the handle holds what libgit2 stored only once it returns.
    const int found = git_reference_lookup(out(head), repo, "HEAD");
    if (found == 0 && git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC && refname.starts_with(heads)) {
        const int followed = git_reference_resolve(out(resolved), head.get());
        const std::string end = followed == 0 ? git_reference_name(resolved.get()) : "";
        std::string from;
        if (end.starts_with(heads) && end != git_reference_symbolic_target(head.get())) {
            from = end.substr(heads.size());
        } else if (followed == 0 && !end.starts_with(heads)) {
            Object commit;
            const int peeled = git_reference_peel(out(commit), resolved.get(), GIT_OBJECT_COMMIT);
            if (peeled == 0) from = oid_hex(git_object_id(commit.get()));
        }
        if (!from.empty()) {
            const std::string message =
                fmt::format("checkout: moving from {} to {}", from, refname.substr(heads.size()));
            Reference moved;
            check(library_write([&] { return git_reference_symbolic_create(out(moved), repo, "HEAD", refname.c_str(), 1, message.c_str()); }));
            return;
        }
    }
    git_error_clear();
    check(library_write([&] { return git_repository_set_head(repo, refname.c_str()); }));
}

// The branch a switch makes for its caller, made where git's switch makes it: where the caller
// asks for that, what its hooks said joins `said`, and a refusal in git's words follows it.
void make_for_switch(BranchMaking& making, std::string& said) {
    if (!making.words_after_hooks) return making.make();
    making.said.clear();
    try {
        making.make();
    } catch (const AppError& e) {
        if (e.kind() != ErrorKind::Git) throw;
        throw AppError::git(said + e.payload());
    }
    said += making.said;
}

// The switch where its hooks stand, without submodule.recurse (or to a branch made at HEAD's
// commit, which moves no submodule): the writer's move, each hook run where git's switch runs
// it, on what git's has written by then (the new index and work tree beside the old HEAD for
// post-index-change, HEAD moved too for post-checkout). A branch just `made` at the commit HEAD
// names is switched to as `git switch -c` makes one and goes to it: HEAD alone moves, the index
// unwritten, and post-checkout alone runs.
std::optional<SwitchFailure> switch_running_hooks(git_repository* repo, const std::string& path, const std::string& local,
                                                  const std::string& from, bool made, BranchMaking* making,
                                                  const std::string& made_said) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string refname = "refs/heads/" + local;
    const auto [old_commit, new_commit] = switch_commits(repo, refname);
    // git's switch makes the branch on its way, so what the hooks said then is in its words too.
    std::string said = made_said;
    // Without an index file too: git's switch then writes none, and its hooks see HEAD's files
    // missing from the index.
    if (!(made && old_commit == new_commit)) {
        std::optional<SwitchFailure> refusal;
        if (throws_a_submodule_away(repo, from, refname, refusal)) return switch_by_git(path, local, making);
        if (refusal) return refusal;
        {
            LockedIndex index(repo);
            if (auto refused = move_work_tree(repo, index, from, refname, "checkout"))
                return SwitchFailure{refused->blocked, refused->message, refused};
            index.commit();
        }
        if (making && making->unmake) making->unmake();
        run_index_change_hook(workdir, said);
    }
    if (making) make_for_switch(*making, said);
    log_refs_as_git_would(repo);
    set_head_as_git_switch_does(repo, refname);
    return run_checkout_hook(workdir, old_commit, new_commit, said);
}

// The switch itself, all under the index lock: the index and the work tree move from HEAD's tree
// (the empty tree on an unborn branch) to the branch's, and HEAD then moves. In a sparse checkout
// the move applies the sparse patterns as git's switch does. A refused switch is returned and
// changes nothing; other failures throw.
std::optional<SwitchFailure> try_switch(const std::string& path, const std::string& local, bool made,
                                        BranchMaking* making = nullptr, const std::string& made_said = {}) {
    Repository repo = open_repo(path);
    if (!git_repository_workdir(repo.get())) throw AppError::git("cannot switch branches in a repository without a work tree");
    const std::string refname = "refs/heads/" + local;
    std::string from(kEmptyTree);
    {
        Object head_tree;
        if (git_revparse_single(out(head_tree), repo.get(), "HEAD^{tree}") == 0)
            from = oid_hex(git_object_id(head_tree.get()));
        git_error_clear();
    }
    // With hooks to run, the writer's switch runs them where git's would: with submodule.recurse
    // on, once every submodule has moved.
    const bool hooks = switch_hooks_present(git_repository_workdir(repo.get()));
    // Where git cannot say where its hooks are, its switch dies as it reads its settings.
    if (hooks && run_git(git_repository_workdir(repo.get()), {"rev-parse", "--git-path", "hooks"}).exit_code != 0) {
        if (std::optional<std::string> said = switch_dies_finding_no_hooks(git_repository_workdir(repo.get())))
            return SwitchFailure{false, std::move(*said), std::nullopt};
        return switch_by_git(path, local, making);
    }
    const bool recursing = recurses_into_submodules(repo.get());
    std::optional<std::pair<std::string, std::string>> hooked;  // the commits post-checkout is handed
    if (hooks) {
        hooked = switch_commits(repo.get(), refname);
        if (!recursing || (made && hooked->first == hooked->second))
            return switch_running_hooks(repo.get(), path, local, from, made, making, made_said);
    }
    std::vector<std::unique_ptr<HeldSubmodule>> submodules;
    std::vector<SubmoduleMove> added;
    std::vector<SubmoduleMove> refused;  // those whose moves git's trials there refuse
    std::optional<LockedIndex> index;
    if (recursing) {
        std::optional<std::vector<SubmoduleMove>> moves = submodule_moves(repo.get(), from, refname);
        if (!moves) {
            // git's whole, but for the user's work in the folder of a submodule the branch turns
            // into a file or link, which git's switch would throw away with it.
            std::optional<SwitchFailure> refusal;
            (void)throws_a_submodule_away(repo.get(), from, refname, refusal);
            if (refusal) return refusal;
            return switch_by_git(path, local, making);
        }
        // A submodule's folder holding the user's work that git's switch would throw away: the
        // switch is refused before anything is written, the first such submodule by its path named.
        const SubmoduleMove* losing = nullptr;
        for (const SubmoduleMove& m : *moves)
            if (!m.loses.empty() && (!losing || m.path < losing->path)) losing = &m;
        if (losing) return SwitchFailure{false, losing->loses, std::nullopt};
        for (auto it = moves->begin(); it != moves->end();) {
            if (it->refused.empty()) {
                ++it;
                continue;
            }
            refused.push_back(std::move(*it));
            it = moves->erase(it);
        }
        // The submodules the branch adds have no folder yet: they are checked out once the
        // superproject's move has made it.
        for (auto it = moves->begin(); it != moves->end();) {
            if (!it->from.empty()) {
                ++it;
                continue;
            }
            added.push_back(std::move(*it));
            it = moves->erase(it);
        }
        index.emplace(repo.get());
        // Every submodule's move is tried before anything is written: git's refusal of one (local
        // changes in its way, in git's own words) and its overwriting of untracked files there
        // are git's.
        const std::string workdir = git_repository_workdir(repo.get());
        submodules.reserve(moves->size());
        for (SubmoduleMove& m : *moves) {
            const std::string at = workdir + m.path;
            submodules.push_back(std::make_unique<HeldSubmodule>(std::move(m), at));
            HeldSubmodule& held = *submodules.back();
            held.index.emplace(held.repo.get());
            // git's own trial of the move, on the submodule's index as it stands: git refuses a
            // file whose record there is stale as a local change, where the writer's read, which
            // refreshes the records first, would not.
            const std::string to = held.move.to.empty() ? std::string(kEmptyTree) : held.move.to;
            const GitOutput trial = run_git(at, {"read-tree", "-n", "-m", held.move.from, to},
                                            {.config = {{"submodule.recurse", "false"}},
                                             .index_file = held.index->lock().index_file()});
            if (trial.exit_code != 0 ||
                move_work_tree(held.repo.get(), *held.index, held.move.from, to, "checkout", nullptr, true, nullptr,
                               true)) {
                submodules.clear();
                index.reset();
                return switch_by_git(path, local, making);
            }
        }
    } else {
        std::optional<SwitchFailure> refusal;
        if (throws_a_submodule_away(repo.get(), from, refname, refusal)) return switch_by_git(path, local, making);
        if (refusal) return refusal;
        index.emplace(repo.get());
    }
    if (!refused.empty()) {
        // git refuses the switch in those submodules' words where nothing else stands in the way,
        // the superproject's trial and every other submodule's passing; else its words list more.
        const bool fits = !move_work_tree(repo.get(), *index, from, refname, "checkout", nullptr, true, nullptr, true);
        submodules.clear();
        index.reset();
        if (!fits) return switch_by_git(path, local, making);
        return failure_in_gits_words(submodule_refusal_words(std::move(refused)));
    }
    // The superproject's own refusal comes before anything is written; its move comes after the
    // submodules', so that a submodule's folder left empty goes with the folders above it.
    if (!submodules.empty() || !added.empty()) {
        if (auto refused = move_work_tree(repo.get(), *index, from, refname, "checkout", nullptr, true, nullptr, true))
            return SwitchFailure{refused->blocked, refused->message, refused};
    }
    const std::string workdir = git_repository_workdir(repo.get());
    for (auto& held_one : submodules) {
        HeldSubmodule& held = *held_one;
        const std::string to = held.move.to.empty() ? std::string(kEmptyTree) : held.move.to;
        if (move_work_tree(held.repo.get(), *held.index, held.move.from, to, "checkout"))
            throw AppError::git(fmt::format("Submodule '{}' could not be updated.", held.move.path));
        if (!held.move.unstamped.empty()) {
            unstamp(held.index->get(), held.move.unstamped);
            held.index->save();
        }
        held.index->commit();
        if (held.move.to.empty()) {
            // Taken away as git's switch takes it: its files, then its `.git` file, and its
            // repository's record of the work tree it no longer has. The folder goes below,
            // where it holds nothing.
            remove_git_file(workdir, held.move.path);
            (void)run_git(workdir, {"config", "--file",
                                    std::string(git_repository_path(repo.get())) + "modules/" + held.move.name + "/config",
                                    "--unset", "core.worktree"});
            continue;
        }
        // As git's own switch sets it: detached, the reflog entry without a message.
        const GitOutput head = run_git(held.at, {"update-ref", "--no-deref", "HEAD", held.move.to});
        if (head.exit_code != 0)
            throw AppError::git(head.stderr.empty() ? fmt::format("cannot set HEAD of submodule '{}'", held.move.path)
                                                    : std::string(utf8::trim_white_space(head.stderr)));
    }
    if (auto refused = move_work_tree(repo.get(), *index, from, refname, "checkout")) {
        if (!submodules.empty()) throw AppError::git(refused->message);
        return SwitchFailure{refused->blocked, refused->message, refused};
    }
    if (!added.empty()) {
        // With submodule.recurse on, git's switch leaves the record of a submodule's folder it
        // makes empty, checked out there or not.
        std::vector<std::string> paths;
        for (const SubmoduleMove& m : added) paths.push_back(m.path);
        unstamp(index->get(), paths);
        index->save();
        for (const SubmoduleMove& m : added) {
            if (m.no_folder) remove_made_folder(workdir, m.path);
            if (m.check_out) check_out_added(workdir, git_repository_path(repo.get()), m);
        }
    }
    index->commit();
    index.reset();
    if (making && making->unmake) making->unmake();
    std::string said;
    if (hooked) run_index_change_hook(workdir, said);
    if (making) make_for_switch(*making, said);
    log_refs_as_git_would(repo.get());
    set_head_as_git_switch_does(repo.get(), refname);
    if (hooked) return run_checkout_hook(workdir, hooked->first, hooked->second, said);
    return std::nullopt;
}

std::string utc_minute_now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// A branch whose tree holds a path Git refuses (a spelling of ".git" on NTFS or HFS+) is not
// switched to, whatever the platform, as Git refuses it: before anything is set aside.
void refuse_invalid_paths(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    Object target;
    check(git_revparse_single(out(target), repo.get(), ("refs/heads/" + local + "^{tree}").c_str()));
    git_tree* tree = object_as<git_tree>(target.get());
    if (!tree) return;
    if (std::string bad = first_invalid_path(tree); !bad.empty())
        throw AppError::git(fmt::format("invalid path '{}'", bad));
}

// Saves every local edit, untracked files included, as a stash with `message`, as `git stash push
// --include-untracked` saves it (git/stash_through_git.hpp). Where the walk of the untracked
// folders would wait for ever on a named pipe (one git's switch never opens), the tracked edits
// alone, as `git stash push` saves them: the untracked files stay where they are, as git's switch
// leaves them. Throws Other "auto-stash failed: {}".
void stash_edits(const std::string& path, const std::string& message) {
    try {
        bool untracked = true;
        try {
            refuse_waiting_untracked_walk(path, {"stash", "push", "--include-untracked"});
        } catch (const AppError& e) {
            if (e.kind() != ErrorKind::Git) throw;
            untracked = false;
        }
        stash_through_git(path, message, untracked);
    } catch (const AppError& e) {
        throw AppError::other("auto-stash failed: " + e.text());
    }
}

}  // namespace

// Whether one of `names` stands where git, run at `at` with `options` before its command, finds
// its hooks (core.hooksPath heeded); where git cannot say, as if one did.
GitOutput run_hook(const std::string& at, const char* name, const std::vector<std::string>& args) {
    std::vector<std::string> run{"hook", "run", "--ignore-missing", name, "--"};
    run.insert(run.end(), args.begin(), args.end());
    return run_git(at, run);
}

std::optional<std::string> switch_dies_finding_no_hooks(const std::string& at) {
    if (run_git(at, {"rev-parse", "--git-path", "hooks"}).exit_code == 0) return std::nullopt;
    const GitOutput read = run_git(at, {"switch", "--settings-read-before-options"});
    if (read.exit_code != 128 || utf8::trim_white_space(read.stderr).empty()) return std::nullopt;
    return failure_in_gits_words(read.stderr).message;
}

bool hook_stands(const std::string& at, std::vector<std::string> options, std::initializer_list<const char*> names) {
    // Read in this process where it can be as git reads it: a git started only to say where its
    // hooks are costs more than most of the work that asks.
    std::optional<std::string> read = options.empty() ? hooks_folder_read(at) : std::nullopt;
    if (!read) {
        options.insert(options.end(), {"rev-parse", "--git-path", "hooks"});
        const GitOutput found = run_git(at, options);
        if (found.exit_code != 0) return true;
        read = std::string(utf8::trim_white_space(found.stdout));
        if (!read->starts_with('/')) read = at + "/" + *read;
    }
    const std::string& hooks = *read;
    for (const char* name : names) {
        struct stat st {};
        if (::lstat((hooks + "/" + name).c_str(), &st) == 0) return true;
    }
    return false;
}


bool ref_hook_stands(const std::string& at) { return hook_stands(at, {}, {"reference-transaction"}); }

void run_git_or_say_why(const std::string& at, const std::vector<std::string>& args) {
    const GitOutput run = run_git(at, args);
    if (run.exit_code != 0) {
        const std::string_view said = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(said.empty() ? run.command + " failed" : said));
    }
}

std::optional<std::string> switch_keeping_edits(const std::string& path, const std::string& local, bool made,
                                                BranchMaking* making) {
    refuse_invalid_paths(path, local);
    std::optional<SwitchFailure> failure = try_switch(path, local, made, making);
    if (!failure) return std::nullopt;
    if (!failure->blocked) throw AppError::git(failure->message);
    if (!failure->refusal) return failure->message;
    std::string said = refusal_words(*failure->refusal, "checkout");
    if (said.starts_with("error: ")) said.erase(0, 7);
    while (said.ends_with('\n')) said.pop_back();
    return said;
}

std::optional<std::string> switch_setting_edits_aside(const std::string& path, const std::string& local, bool made,
                                                      const std::string& made_said) {
    refuse_invalid_paths(path, local);
    std::optional<SwitchFailure> failure = try_switch(path, local, made, nullptr, made_said);
    if (!failure) return std::nullopt;
    if (!failure->blocked) throw AppError::git(failure->message);

    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    stash_edits(path, message);
    failure = try_switch(path, local, made);
    if (failure) {
        throw AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}",
            failure->message, message));
    }
    return message;
}

std::optional<std::string> switch_making_tracking_branch_by_git(const std::string& path, const std::string& local,
                                                                const std::string& start) {
    // git makes the branch once the index and work tree have moved, before HEAD does: it is
    // refused, with nothing changed, where edits stand in the way, and a failure past the move
    // (a hook's) leaves HEAD moved.
    const auto attempt = [&]() -> std::optional<SwitchFailure> {
        const auto head_names = [&] { return run_git(path, {"symbolic-ref", "-q", "HEAD"}).stdout; };
        const std::string before = head_names();
        const GitOutput run = run_git(path, {"switch", "-q", "-c", local, "--track", "--end-of-options", start});
        if (run.exit_code == 0) return std::nullopt;
        SwitchFailure failed = failure_in_gits_words(run.stderr.empty() ? "git switch failed" : run.stderr);
        if (failed.blocked && head_names() != before) failed.blocked = false;
        return failed;
    };
    std::optional<SwitchFailure> failure = attempt();
    if (!failure) return std::nullopt;
    if (!failure->blocked) throw AppError::git(failure->message);
    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    stash_edits(path, message);
    if ((failure = attempt())) {
        throw AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}",
            failure->message, message));
    }
    return message;
}

std::optional<std::string> switch_making_tracking_branch(const std::string& path, const std::string& local,
                                                         const std::string& start, const std::function<void()>& follow) {
    const std::string refname = "refs/heads/" + local;
    std::string id;
    {
        Repository repo = open_repo(path);
        Object commit;
        check(git_revparse_single(out(commit), repo.get(), (start + "^{commit}").c_str()));
        id = oid_hex(git_object_id(commit.get()));
    }
    // The switch reads the branch's tree from the ref: the library makes it for that, and takes
    // it back (its reflog with it) before anything else sees it.
    bool standing = false;
    const auto make_for_reading = [&] {
        Repository repo = open_repo(path);
        git_oid oid;
        check(git_oid_fromstr(&oid, id.c_str()));
        Reference made;
        check(library_write([&] { return git_reference_create(out(made), repo.get(), refname.c_str(), &oid, 0, nullptr); }));
        standing = true;
    };
    const auto take_back = [&] {
        if (!standing) return;
        Repository repo = open_repo(path);
        Reference made;
        if (git_reference_lookup(out(made), repo.get(), refname.c_str()) == 0)
            check(library_write([&] { return git_reference_delete(made.get()); }));
        git_error_clear();
        standing = false;
    };
    BranchMaking making;
    making.unmake = take_back;
    making.words_after_hooks = true;
    making.make = [&] {
        take_back();
        const GitOutput made =
            run_git(path, {"update-ref", "-m", "branch: Created from " + start, "--stdin"},
                    {.input = fmt::format("update {} {} {}\n", refname, id, std::string(id.size(), '0'))});
        if (made.exit_code != 0) {
            const std::string_view said = utf8::trim_white_space(made.stderr);
            throw AppError::git(std::string(said.empty() ? made.command + " failed" : said));
        }
        making.said = made.stderr;
        follow();
    };
    // Whether the switch was made, refused by edits in the way (their words), or left to git.
    const auto attempt = [&]() -> std::optional<std::optional<std::string>> {
        making.left_to_git = false;
        make_for_reading();
        std::optional<std::string> refused;
        try {
            refused = switch_keeping_edits(path, local, false, &making);
        } catch (...) {
            take_back();
            throw;
        }
        take_back();
        if (making.left_to_git) return std::nullopt;
        return refused;
    };
    std::optional<std::optional<std::string>> tried = attempt();
    if (!tried) return switch_making_tracking_branch_by_git(path, local, start);
    if (!*tried) return std::nullopt;
    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    stash_edits(path, message);
    tried = attempt();
    const auto still_failed = [&](const std::string& why) {
        return AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}", why,
            message));
    };
    if (!tried) {
        // git's own switch, on what is left once the edits were set aside.
        try {
            (void)switch_making_tracking_branch_by_git(path, local, start);
        } catch (const AppError& e) {
            throw still_failed(e.kind() == ErrorKind::Git ? e.payload() : e.text());
        }
        return message;
    }
    if (*tried) throw still_failed(**tried);
    return message;
}

namespace {

// The submodules a tree (or the index, `treeish` empty) records: path -> commit. None where git
// cannot list them.
std::optional<std::map<std::string, std::string>> recorded_submodules(const std::string& at, const std::string& treeish) {
    const GitOutput listed = treeish.empty() ? run_git(at, {"ls-files", "-s", "-z"})
                                             : run_git(at, {"ls-tree", "-r", "-z", "--end-of-options", treeish});
    if (listed.exit_code != 0) return std::nullopt;
    std::map<std::string, std::string> found;
    for (const std::string& line : nul_fields(listed.stdout)) {
        if (!line.starts_with("160000 ")) continue;
        // "160000 commit <id>\t<path>" from ls-tree, "160000 <id> <stage>\t<path>" from ls-files.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) return std::nullopt;
        const std::size_t id = treeish.empty() ? 7 : line.find(' ', 7) + 1;
        found.emplace(line.substr(tab + 1), line.substr(id, 40));
    }
    return found;
}

}  // namespace

std::optional<std::vector<SubmoduleReset>> submodule_resets(git_repository* repo, const std::string& commit,
                                                             bool conflicts_beside, bool adds_or_takes_away) {
    if (!git_repository_workdir(repo) || git_repository_is_worktree(repo)) return std::nullopt;
    const std::string workdir = git_repository_workdir(repo);
    const std::string gitdir = git_repository_path(repo);
    bool unreadable = false;
    const auto pathspecs = active_pathspecs(workdir, {});
    if (!pathspecs) return std::nullopt;
    const auto sparse = config_value(workdir, {"--type=bool", "--get", "core.sparseCheckout"}, unreadable);
    if (unreadable || sparse == "true") return std::nullopt;
    // No conflict in the index (where `conflicts_beside`, none with a submodule in any of its
    // stages): git's reset reads a submodule's stages otherwise.
    const GitOutput unmerged = run_git(workdir, {"ls-files", "-u", "-z"});
    if (unmerged.exit_code != 0 || (!conflicts_beside && !unmerged.stdout.empty())) return std::nullopt;
    std::set<std::string> conflicted;
    for (const std::string& line : nul_fields(unmerged.stdout)) {
        const std::size_t tab = line.find('\t');
        if (line.starts_with("160000 ") || tab == std::string::npos) return std::nullopt;
        conflicted.insert(line.substr(tab + 1));
    }
    // Nor a bit set by hand, whose files git's reset judges in a trial that reaches into the
    // submodules too.
    const GitOutput bits = run_git(workdir, {"ls-files", "-v", "-z"});
    if (bits.exit_code != 0) return std::nullopt;
    for (const std::string& line : nul_fields(bits.stdout))
        if (!line.starts_with("H ") && !(line.starts_with("M ") && conflicted.contains(line.substr(2))))
            return std::nullopt;
    const auto in_head = recorded_submodules(workdir, "HEAD"), in_target = recorded_submodules(workdir, commit),
               in_index = recorded_submodules(workdir, "");
    if (!in_head || !in_target || !in_index || (in_target->empty() && (!adds_or_takes_away || in_head->empty())))
        return std::nullopt;
    auto same_paths = [](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
        return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return x.first == y.first; });
    };
    if (!same_paths(*in_index, *in_head) || (!adds_or_takes_away && !same_paths(*in_head, *in_target)))
        return std::nullopt;
    // The paths of all three: HEAD's (the index's), and those the target adds.
    std::map<std::string, std::string> in_reach = *in_head;
    for (const auto& [path, commit] : *in_target) in_reach.emplace(path, commit);
    {
        // git finds each submodule by the work tree's .gitmodules: a plain file without local
        // changes that the target leaves as it is.
        struct stat st {};
        if (::lstat((workdir + "/.gitmodules").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        const GitOutput status = run_git(workdir, {"--no-optional-locks", "status", "--porcelain", "-z",
                                                   "--untracked-files=no", "--ignore-submodules=all", "--", ".gitmodules"});
        if (status.exit_code != 0 || !status.stdout.empty()) return std::nullopt;
        const GitOutput here = run_git(workdir, {"rev-parse", "-q", "--verify", "HEAD:.gitmodules"});
        const GitOutput there = run_git(workdir, {"rev-parse", "-q", "--verify", commit + ":.gitmodules"});
        if (here.exit_code != 0 || there.exit_code != 0 || here.stdout != there.stdout) return std::nullopt;
    }
    const auto found_names = submodule_names_by_path(workdir, {"-f", ".gitmodules"});
    if (!found_names) return std::nullopt;
    const std::multimap<std::string, std::string>& names = *found_names;
    std::vector<SubmoduleReset> resets;
    std::set<std::string> seen;
    for (const auto& [path, recorded] : in_reach) {
        const auto there = in_target->find(path);
        const std::string to = there == in_target->end() ? std::string() : there->second;
        if (conflicted.contains(path) || names.count(path) != 1) return std::nullopt;
        const std::string name = names.find(path)->second;
        if (!seen.insert(name).second || !submodule_name_git_takes(name)) return std::nullopt;
        const bool is_active = submodule_active(workdir, name, path, *pathspecs, unreadable);
        if (unreadable || !is_active) return std::nullopt;
        if (!in_head->contains(path)) {
            // Added: git's reset checks it out from the repository kept for it in the Git folder,
            // as the switch checks out one the branch adds, where no folder stands at its path.
            SubmoduleMove added{path, "", to, name};
            if (!added_in_place(workdir, gitdir, added, name, true) || !added.unstamped.empty()) return std::nullopt;
            resets.push_back({path, "", to, name});
            continue;
        }
        if (!checked_out_in_place(workdir, gitdir, path, name)) return std::nullopt;
        if (submodule_hooks_present(gitdir + (gitdir.ends_with('/') ? "" : "/") + "modules/" + name)) return std::nullopt;

        const std::string at = workdir + path;
        if (to.empty()) {
            // Taken away: git's reset empties its index and work tree whatever they hold, then
            // its folder where nothing is left. Where the folder holds its tracked files alone,
            // as its HEAD has them, that throws nothing of the user's away.
            const GitOutput head = run_git(at, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});
            if (head.exit_code != 0) return std::nullopt;
            const std::string from(utf8::trim_white_space(head.stdout));
            if (!holds_its_tracked_files_alone(at, from)) return std::nullopt;
            const GitOutput staged = run_git(at, {"diff-index", "--cached", "--name-only", "-z", "HEAD", "--"});
            if (staged.exit_code != 0 || !staged.stdout.empty()) return std::nullopt;
            resets.push_back({path, from, "", name});
            continue;
        }
        const auto sub_sparse = config_value(at, {"--type=bool", "--get", "core.sparseCheckout"}, unreadable);
        if (unreadable || sub_sparse == "true") return std::nullopt;
        const GitOutput head = run_git(at, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});
        if (head.exit_code != 0 || run_git(at, {"cat-file", "-e", to + "^{commit}"}).exit_code != 0) return std::nullopt;
        const std::string from(utf8::trim_white_space(head.stdout));
        // git's reset throws away edits, staged changes and what an entry's bit hides; a stale
        // record it writes again. None of them may stand, nor a conflict.
        const GitOutput edited = run_git(at, {"diff-files", "--name-only", "-z"});
        const GitOutput staged = run_git(at, {"diff-index", "--cached", "--name-only", "-z", "HEAD", "--"});
        const GitOutput marked = run_git(at, {"ls-files", "-v", "-z"});
        if (edited.exit_code != 0 || !edited.stdout.empty() || staged.exit_code != 0 || !staged.stdout.empty() ||
            marked.exit_code != 0)
            return std::nullopt;
        for (const std::string& line : nul_fields(marked.stdout))
            if (!line.starts_with("H ")) return std::nullopt;
        // Submodules of its own, in its index or in the target's commit, are git's.
        const auto own_now = recorded_submodules(at, ""), own_then = recorded_submodules(at, to);
        if (!own_now || !own_then || !own_now->empty() || !own_then->empty()) return std::nullopt;
        resets.push_back({path, from, to, name});
    }
    return resets;
}

struct HeldSubmoduleResets::Held {
    Held(SubmoduleReset r, std::string path) : reset(std::move(r)), at(std::move(path)), repo(open_repo(at)), index(repo.get()) {}
    SubmoduleReset reset;
    std::string at;
    Repository repo;
    LockedIndex index;
};

HeldSubmoduleResets::HeldSubmoduleResets(const std::string& workdir, const std::vector<SubmoduleReset>& resets)
    : workdir_(workdir) {
    for (const SubmoduleReset& r : resets)
        if (r.from.empty())
            added_.push_back(r);
        else
            held_.push_back(std::make_unique<Held>(r, workdir + (workdir.ends_with('/') ? "" : "/") + r.path));
}

HeldSubmoduleResets::~HeldSubmoduleResets() = default;

bool HeldSubmoduleResets::fit() {
    for (auto& held : held_)
        if (move_work_tree(held->repo.get(), held->index, held->reset.from,
                           held->reset.to.empty() ? std::string(kEmptyTree) : held->reset.to, "checkout", nullptr, true,
                           nullptr, true))
            return false;
    return true;
}

void HeldSubmoduleResets::carry_out() {
    for (auto& held_one : held_) {
        Held& held = *held_one;
        if (held.reset.to.empty()) continue;
        if (move_work_tree(held.repo.get(), held.index, held.reset.from, held.reset.to, "checkout"))
            throw AppError::git(fmt::format("Submodule '{}' could not be reset.", held.reset.path));
        // git's read of the one tree leaves the cache of trees whole, as a write of the tree from
        // the index just read makes it.
        const GitOutput cached = run_git(held.at, {"write-tree"}, {.config = {{"submodule.recurse", "false"}},
                                                                   .index_file = held.index.lock().index_file()});
        if (cached.exit_code != 0)
            throw AppError::git(cached.stderr.empty() ? fmt::format("Submodule '{}' could not be reset.", held.reset.path)
                                                      : std::string(utf8::trim_white_space(cached.stderr)));
        held.index.commit();
        // As git's reset sets it: detached, the reflog entry without a message (none where HEAD
        // is detached there already).
        const GitOutput head = run_git(held.at, {"update-ref", "--no-deref", "HEAD", held.reset.to});
        if (head.exit_code != 0)
            throw AppError::git(head.stderr.empty() ? fmt::format("cannot set HEAD of submodule '{}'", held.reset.path)
                                                    : std::string(utf8::trim_white_space(head.stderr)));
    }
}

void HeldSubmoduleResets::take_away() {
    for (auto& held_one : held_) {
        Held& held = *held_one;
        if (!held.reset.to.empty()) continue;
        if (move_work_tree(held.repo.get(), held.index, held.reset.from, std::string(kEmptyTree), "checkout"))
            throw AppError::git(fmt::format("Submodule '{}' could not be reset.", held.reset.path));
        // git's read of the empty tree leaves an empty index with the cache of that tree.
        const GitOutput emptied = run_git(held.at, {"read-tree", "--reset", std::string(kEmptyTree)},
                                          {.config = {{"submodule.recurse", "false"}},
                                           .index_file = held.index.lock().index_file()});
        if (emptied.exit_code != 0)
            throw AppError::git(emptied.stderr.empty() ? fmt::format("Submodule '{}' could not be reset.", held.reset.path)
                                                       : std::string(utf8::trim_white_space(emptied.stderr)));
        held.index.commit();
        const std::string config = std::string(git_repository_path(held.repo.get())) + "config";
        remove_git_file(workdir_, held.reset.path);
        (void)run_git(workdir_, {"config", "--file", config, "--unset", "core.worktree"});
    }
}

void HeldSubmoduleResets::bring_back(const std::string& gitdir) {
    for (const SubmoduleReset& r : added_) {
        SubmoduleMove m{r.path, "", r.to, r.name};
        check_out_added(workdir_, gitdir, m);
        // git's read of the one tree there leaves the cache of trees whole, as a write of the
        // tree from the index just read makes it.
        const std::string at = workdir_ + (workdir_.ends_with('/') ? "" : "/") + r.path;
        Repository sub = open_repo(at);
        LockedIndex index(sub.get());
        index.save();
        const GitOutput cached = run_git(at, {"write-tree"}, {.config = {{"submodule.recurse", "false"}},
                                                              .index_file = index.lock().index_file()});
        if (cached.exit_code != 0)
            throw AppError::git(cached.stderr.empty() ? fmt::format("Submodule '{}' could not be reset.", r.path)
                                                      : std::string(utf8::trim_white_space(cached.stderr)));
        index.commit();
    }
}

}  // namespace qm::git
