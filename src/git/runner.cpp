#include "git/runner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "git/git_args.hpp"
#include "git/libgit2.hpp"
#include "git/ref_files.hpp"
#include "core/platform/confine.hpp"
#include "core/error/app_error.hpp"
#include "git/editor_scripts.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/process.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"

extern char** environ;

namespace qm::git {
namespace {

bool is_gated(const GitCommand& command) {
    return command.name == "pull" || command.name == "push" || command.name == "fetch";
}

// A run that talks to a remote: it gets a stall limit, so a server that accepts and never
// answers cannot hold it for ever. Git prints its progress only to a terminal unless asked
// (`--progress`); git-lfs only when GIT_LFS_FORCE_PROGRESS is set; ls-remote has no progress
// but answers at once.
struct NetworkRun {
    std::string name;  // "fetch", "lfs push", ...
    bool progress_option = false;
    bool lfs = false;
};

std::optional<NetworkRun> network_run(const GitCommand& command) {
    const std::string& sub = command.name;
    if (sub == "fetch" || sub == "pull" || sub == "push" || sub == "clone") return NetworkRun{sub, true, false};
    if (sub == "ls-remote") return NetworkRun{sub, false, false};
    if (sub == "lfs" && (command.next == "fetch" || command.next == "pull" || command.next == "push"))
        return NetworkRun{"lfs " + command.next, false, true};
    return std::nullopt;
}

// Progress rewrites its line after each "\r" on a terminal; what the user reads is what a
// terminal would show last on each line.
std::string last_progress_segments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        std::string_view shown;
        for (std::size_t start = 0;;) {
            const std::size_t cr = line.find('\r', start);
            const std::string_view segment = line.substr(start, cr == std::string_view::npos ? cr : cr - start);
            if (!segment.empty()) shown = segment;
            if (cr == std::string_view::npos) break;
            start = cr + 1;
        }
        out += shown;
        if (nl == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string stall_text(const NetworkRun& run, std::chrono::milliseconds limit) {
    const auto seconds = (limit.count() + 999) / 1000;
    return fmt::format("git {} stopped: no progress from the remote for {} second{}\n", run.name, seconds,
                       seconds == 1 ? "" : "s");
}

}  // namespace

std::string command_label(const std::vector<std::string>& args) {
    std::string label = "git ";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) label += ' ';
        label += args[i];
    }
    return strip_url_credentials(utf8::lossy(label));
}

namespace {

// The folder that holds `path` (absolute); none for the root or an empty path.
std::optional<std::string> folder_above(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec) return std::nullopt;
    if (!p.has_filename()) p = p.parent_path();  // "R/" is "R"
    if (p == p.root_path()) return std::nullopt;
    return p.parent_path().native();
}

std::string clean_text(const std::string& bytes) { return strip_url_credentials(utf8::lossy(bytes)); }

}  // namespace

std::map<std::string, std::optional<std::string>> git_child_env() {
    const std::string editor = noop_editor_path();
    // Git's answers are judged by their words in places (a diverged pull, a rejected push), so
    // git speaks English whatever the user's language.
    std::map<std::string, std::optional<std::string>> env = process::english_messages_env();
    env.insert({
        // A status or diff read in the background must not take the index lock to refresh its
        // stat cache: the user's own git in a terminal would fail on "index.lock exists".
        {"GIT_OPTIONAL_LOCKS", "0"},
        {"GIT_TERMINAL_PROMPT", "0"},
        // A diff the program reads has the context it asks for (git's three lines by default):
        // a user's GIT_DIFF_OPTS, meant for the diffs shown in a terminal, overrides even an
        // explicit --unified.
        {"GIT_DIFF_OPTS", std::nullopt},
        {"GCM_INTERACTIVE", "Never"},
        {"GIT_EDITOR", editor},
        {"GIT_SEQUENCE_EDITOR", editor},
        {"EDITOR", editor},
        {"VISUAL", editor},
    });
    // A trace the user asked of git goes on where it names a file or a socket, but not onto git's
    // standard error, which the program reads and shows as git's own words.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || !text.starts_with("GIT_TRACE")) continue;
        const std::string_view value = text.substr(eq + 1);
        if (!value.starts_with('/') && !value.starts_with("af_unix:")) env[std::string(text.substr(0, eq))] = std::nullopt;
    }
    return env;
}

std::map<std::string, std::optional<std::string>> git_run_env(const std::string& repo_path) {
    std::map<std::string, std::optional<std::string>> env = git_child_env();
    // Git finds the repository at exactly this folder or not at all, as the engine opens it:
    // left to search upward, git would run a command given "R/sub" on R, while every policy
    // and store was looked up for "R/sub".
    if (auto above = folder_above(repo_path)) env["GIT_CEILING_DIRECTORIES"] = *above;
    return env;
}

std::string offline_queued_message(std::string_view op) {
    return fmt::format(
        "Offline mode is on, so this {} was saved for later. Replay it from Settings, Performance, when you are back "
        "online.",
        op);
}

namespace {

// The options git takes before its subcommand that are followed by a value of their own.
bool takes_value(std::string_view option) {
    return option == "-C" || option == "-c" || option == "--git-dir" || option == "--work-tree" ||
           option == "--namespace" || option == "--config-env" || option == "--super-prefix";
}

}  // namespace

GitCommand find_git_command(const std::filesystem::path& repo_path, const std::vector<std::string>& args) {
    GitCommand command;
    command.folder = repo_path;
    std::size_t at = 0;
    for (; at < args.size() && args[at].starts_with('-'); ++at) {
        const std::string& option = args[at];
        if (takes_value(option)) {
            if (++at == args.size()) break;
            if (option == "-C" && !args[at].empty()) command.folder /= args[at];
            if (option == "--git-dir") command.git_dir = args[at];
            if (option == "--work-tree") command.work_tree = args[at];
        } else if (option.starts_with("--git-dir=")) {
            command.git_dir = option.substr(10);
        } else if (option.starts_with("--work-tree=")) {
            command.work_tree = option.substr(12);
        }
    }
    command.at = std::min(at, args.size());
    if (command.at < args.size()) command.name = args[command.at];
    if (command.at + 1 < args.size()) command.next = args[command.at + 1];
    if (command.git_dir) command.git_dir = command.folder / *command.git_dir;
    if (command.work_tree) command.work_tree = command.folder / *command.work_tree;
    return command;
}

namespace {

// What git would wait on reading a file of metadata `st`: a named pipe, or a device whose read
// never ends (the null device's ends at once). A socket it fails to open, waiting on nothing.
const char* waits_on_read(const struct stat& st) {
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) return nullptr;
    if (S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3) return nullptr;
    return special_file_kind(st.st_mode);
}

// The file of reference `name` (a full name, or a pseudo-reference such as ORIG_HEAD) as git
// reads it: a work tree's own (capitals and '_' alone, refs/bisect/, refs/worktree/,
// refs/rewritten/) in its Git folder, the rest in the common folder; its reflog under logs/.
std::filesystem::path reference_file(const confine::GitFolders& found, std::string_view name, bool log) {
    const bool own = name.starts_with("refs/worktree/") || name.starts_with("refs/bisect/") ||
                     name.starts_with("refs/rewritten/") ||
                     (!name.starts_with("refs/") && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_-") == std::string_view::npos);
    return (own ? found.git_dir : found.common_dir) / (log ? "logs" : "") / std::string(name);
}

// The names a revision argument looks up: `a..b`, `a...b`, `^a`, `a^2`, `a~3`, `a:path`,
// `a@{1}` each give `a` (HEAD where it is empty or "@"); `reflog` tells whether git reads its
// reflog (`@{n}`, `@{date}`). A value given as `--option=value` is looked at as its value.
struct Looked {
    std::string name;
    bool reflog = false;
};
std::vector<Looked> looked_up_names(std::string_view arg) {
    if (arg.starts_with("--")) {
        const std::size_t eq = arg.find('=');
        if (eq == std::string_view::npos) return {};
        arg.remove_prefix(eq + 1);
    } else if (arg.starts_with('-')) {
        return {};
    }
    std::vector<Looked> out;
    auto one = [&](std::string_view part) {
        while (part.starts_with('^')) part.remove_prefix(1);
        const std::size_t colon = part.find(':');
        if (colon != std::string_view::npos) part = part.substr(0, colon);
        const std::size_t at = part.find("@{");
        Looked looked;
        // `@{-1}` (a branch checked out before) and `@{u}`/`@{push}` name other references, read
        // through HEAD's reflog or the configuration; the reflog of the name is what is read for
        // a number or a date.
        if (at != std::string_view::npos) {
            looked.reflog = true;
            part = part.substr(0, at);
        }
        const std::size_t suffix = part.find_first_of("^~");
        if (suffix != std::string_view::npos) part = part.substr(0, suffix);
        looked.name = part.empty() || part == "@" ? "HEAD" : std::string(part);
        if (looked.name.find("..") != std::string::npos || looked.name.starts_with('/') || looked.name.find('\0') != std::string::npos)
            return;
        out.push_back(std::move(looked));
    };
    for (std::string_view rest = arg;;) {
        const std::size_t dots = rest.find("..");
        if (dots == std::string_view::npos) {
            one(rest);
            break;
        }
        one(rest.substr(0, dots));
        rest.remove_prefix(dots + (rest.substr(dots).starts_with("...") ? 3 : 2));
    }
    return out;
}

// The options of the revision walkers that list every reference of a kind.
bool lists_references(std::string_view arg) {
    return arg == "--all" || arg == "--branches" || arg == "--tags" || arg == "--remotes" || arg.starts_with("--branches=") ||
           arg.starts_with("--tags=") || arg.starts_with("--remotes=") || arg.starts_with("--glob=") || arg == "--bisect" ||
           arg == "--reflog";
}

// Whether a commit's arguments give it its message (-m, -F, -C, -c, alone or ending a cluster of
// letters), so that it reads no message git prepared and shows no status in a template.
bool commit_given_message(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--" || a == "--end-of-options") break;
        if (a.starts_with("--")) {
            for (const std::string_view name : {"--message", "--file", "--reuse-message", "--reedit-message"})
                if (a == name || (a.starts_with(name) && a[name.size()] == '=')) return true;
            continue;
        }
        if (a.size() < 2 || a[0] != '-') continue;
        for (std::size_t k = 1; k < a.size(); ++k) {
            const char c = a[k];
            if (c == 'm' || c == 'F' || c == 'C' || c == 'c') return true;
            // These take the rest of the cluster as their value.
            if (c == 't' || c == 'S' || c == 'u') break;
        }
    }
    return false;
}

// A git child run for the fence with the run's own options before its command.
using AskGit = std::function<GitOutput(std::vector<std::string>)>;

// Whether `arg` is the long option `name` as git's option parser takes it: whole, or cut short
// to at least its first `unique` characters, which no other option of the command shares.
bool names_option(std::string_view arg, std::string_view name, std::size_t unique) {
    return arg.size() >= unique && arg.size() <= name.size() && name.starts_with(arg);
}

// The files of a rebase's state folder that git only looks for, never opens.
constexpr std::string_view kRebaseFlagFiles[] = {
    "interactive", "drop_redundant_commits", "keep_redundant_commits", "reschedule-failed-exec",
    "no-reschedule-failed-exec", "git-rebase-todo.backup", "quiet", "verbose", "signoff", "cdate_is_adate",
    "ignore_date", "root"};

// Whether git's am takes `folder` (rebase-apply) for a run in progress: its next and last are
// plain files (not through a link); else it reads nothing there.
bool am_in_progress(const std::filesystem::path& folder) {
    struct stat st {};
    return ::lstat((folder / "next").c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::lstat((folder / "last").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first entry of the state folder `folder` git would wait on as it opens it (a named pipe or
// a device, judged through a link as git opens it), but the names `passed_over` takes; the
// folder is listed from its own descriptor. None where it cannot be listed.
std::optional<IrregularLooseReference> first_waiting_entry(const std::filesystem::path& folder,
                                                           const std::function<bool(std::string_view)>& passed_over) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<IrregularLooseReference> found_file;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || passed_over(name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) continue;
        if (const char* kind = waits_on_read(st)) {
            found_file = IrregularLooseReference{(folder / entry->d_name).string(), kind};
            break;
        }
    }
    ::closedir(dir);
    return found_file;
}

// The first file of a stopped am's state folder (rebase-apply) that its continue or skip opens
// and would wait on: it reads its settings and the patches from `next` on, and writes the next
// patch's message, author and the other state files by name as it takes each up. git only looks
// for applying, rebasing and dirtyindex, and never opens again the patch it stopped at or one
// before it; what ends a
// rebase (`rebasing`: autostash, head-name, onto, orig-head) is read by git's rebase alone. The
// folder is listed from its own descriptor, each entry judged beside it as git opens it (through
// a link).
std::optional<IrregularLooseReference> apply_state_waits(const std::filesystem::path& folder, bool rebasing) {
    if (!am_in_progress(folder)) return std::nullopt;
    // (A `next` that cannot be read keeps every patch judged.)
    unsigned long next = 0;
    if (const auto text = files::read_regular_file(folder / "next", 64, O_NOFOLLOW))
        next = std::strtoul(text->c_str(), nullptr, 10);
    return first_waiting_entry(folder, [&](std::string_view name) {
        if (name == "applying" || name == "rebasing" || name == "dirtyindex") return true;
        if (!rebasing && (name == "autostash" || name == "head-name" || name == "onto" || name == "orig-head"))
            return true;
        return name.find_first_not_of("0123456789") == std::string_view::npos &&
               std::strtoul(std::string(name).c_str(), nullptr, 10) <= next;
    });
}

// Whether git's merge run with `args` (past the command) leaves HEAD where it is, writing none
// of the state of a merge: every head it names is in HEAD's history already, or (one head, no
// squash, where nothing asks for a merge commit) HEAD is in its history and it fast-forwards. Not
// known (an option this does not read, a name git cannot resolve) is false. Asked of git only
// where a file that state is written to is one git would wait on.
bool merge_moves_nothing(const std::vector<std::string>& args, bool squash, bool no_ff, const AskGit& ask) {
    static constexpr std::string_view valued[] = {"-m", "-F", "-s", "-X", "--message", "--file", "--strategy",
                                                  "--strategy-option", "--into-name", "--cleanup"};
    std::vector<std::string> heads;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--" || a == "--end-of-options") {
            heads.insert(heads.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (std::find(std::begin(valued), std::end(valued), a) != std::end(valued)) {
            ++i;
            continue;
        }
        if (a.starts_with("--")) continue;
        if (a.starts_with('-')) {
            // A cluster of flags is read only where none takes a value.
            if (a.find_first_of("mFsXS", 1) != std::string::npos) return false;
            continue;
        }
        heads.push_back(a);
    }
    if (heads.empty()) return false;
    const auto ancestor = [&](const std::string& of, const std::string& in) {
        return ask({"merge-base", "--is-ancestor", "--end-of-options", of, in}).exit_code == std::optional<int>(0);
    };
    if (std::all_of(heads.begin(), heads.end(), [&](const std::string& h) { return ancestor(h, "HEAD"); })) return true;
    if (squash || no_ff || heads.size() != 1 || !ancestor("HEAD", heads.front())) return false;
    // merge.ff, or the branch's own merge options, may ask for a merge commit.
    const GitOutput ff = ask({"config", "--get", "merge.ff"});
    if (ff.exit_code != std::optional<int>(1)) return false;
    const GitOutput branch = ask({"symbolic-ref", "-q", "--short", "HEAD"});
    const std::string name(utf8::trim_white_space(branch.stdout));
    if (branch.exit_code != std::optional<int>(0) || name.empty()) return false;
    return ask({"config", "--get", "branch." + name + ".mergeoptions"}).exit_code == std::optional<int>(1);
}

// Whether a stopped rebase's --continue (`continuing`) or --skip writes COMMIT_EDITMSG, where git
// writes the message of a commit it makes through its commit: the stopped step's, where
// something is staged for it (or a chain of fixups ends there); a step left to do that edits its
// message (reword, squash, fixup -c, a merge, or one git may stop at). (A pick made in place
// writes it for a prepare-commit-msg hook through a lock file renamed over it, never opening
// what stands there.) git is asked of the index only where the file is one it would wait on.
bool rebase_writes_message(const std::filesystem::path& git_dir, bool continuing, const AskGit& ask) {
    const auto todo = files::read_regular_file(git_dir / "rebase-merge" / "git-rebase-todo", 64u << 20, O_NOFOLLOW);
    if (!todo) return true;
    static constexpr std::string_view quiet[] = {"pick", "p", "drop", "d", "exec", "x", "break", "b", "label", "l",
                                                 "reset", "t", "update-ref", "u", "noop", "fixup", "f"};
    for (std::string_view rest = *todo; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos || line[start] == '#') continue;
        line.remove_prefix(start);
        const std::size_t end = line.find_first_of(" \t\r");
        const std::string_view word = line.substr(0, end);
        if (std::find(std::begin(quiet), std::end(quiet), word) == std::end(quiet)) return true;
        if (word == "fixup" || word == "f") {
            const std::string_view after = end == std::string_view::npos ? std::string_view() : line.substr(end);
            const std::size_t flag = after.find_first_not_of(" \t");
            if (flag != std::string_view::npos && after.substr(flag).starts_with("-c")) return true;
        }
    }
    if (!continuing) return false;
    struct stat st {};
    if (::lstat((git_dir / "rebase-merge" / "current-fixups").c_str(), &st) == 0) return true;
    return ask({"diff-index", "--cached", "--quiet", "HEAD", "--"}).exit_code != std::optional<int>(0);
}

// The first file of a stopped merge's, pick's, revert's or rebase's state in the Git folder of
// `found` that git's `op` run with `args` (past the command) opens and would wait on for ever: a
// named pipe or a device whose read never ends, or a link to one. git writes COMMIT_EDITMSG for
// every commit it makes (an open for writing waits on a pipe as a read does) and reads the others
// where they stand:
//  - status the pick's to-do (sequencer/todo) and the rebase's (rebase-merge/done,
//    git-rebase-todo, head-name, onto), and so does a commit that shows it in its message's
//    template (no message given) or with --dry-run;
//  - a commit MERGE_MODE beside MERGE_HEAD, MERGE_MSG and SQUASH_MSG where no message is given,
//    and the pick's to-do where a pick or a revert stopped;
//  - a merge's --continue commits as a commit given no message does; a merge that moves HEAD by a
//    merge writes MERGE_MODE, MERGE_MSG and AUTO_MERGE (a squash SQUASH_MSG and AUTO_MERGE) and
//    reads MERGE_AUTOSTASH, judged as merge_moves_nothing says;
//  - a cherry-pick's or a revert's --continue reads the sequencer's to-do, options and
//    abort-safety, and commits the stopped step as a commit given no message does; --skip reads
//    the to-do, --abort abort-safety and head;
//  - a rebase's --continue and --skip read every file of its state folder (but those git only
//    looks for), REBASE_HEAD and the sequencer's abort-safety; --continue commits the stopped
//    step, and either writes COMMIT_EDITMSG only as rebase_writes_message says; --abort reads
//    head-name, onto and orig-head;
//  - beside rebase-apply (a stopped am, or a rebase --apply): status (and a commit that shows it)
//    reads a rebase's head-name and onto there; am's --abort and --quit read its settings (and
//    --abort abort-safety), its --continue and --skip, and a rebase's, what apply_state_waits
//    says; a rebase's --abort reads autostash, head-name, onto and orig-head;
//  - a fetch or a pull writes FETCH_HEAD (but a dry run, or a fetch told --no-write-fetch-head,
//    the last of an option and its negation winning).
// A stat call each, read-only.
std::optional<IrregularLooseReference> stopped_state_waits(const confine::GitFolders& found, const std::string& op,
                                                          const std::vector<std::string>& args, const AskGit& ask) {
    const std::filesystem::path& git_dir = found.git_dir;
    const auto stands = [&](const char* name) {
        struct stat st {};
        return ::lstat((git_dir / name).c_str(), &st) == 0;
    };
    const auto has = [&](std::string_view option) { return std::find(args.begin(), args.end(), option) != args.end(); };
    std::vector<std::string> names;
    // A stopped am (rebase-apply/applying) or a rebase --apply keeps its state in rebase-apply.
    const bool applying = stands("rebase-apply"), am_state = applying && stands("rebase-apply/applying");
    const auto status_reads = [&] {
        names.insert(names.end(), {"sequencer/todo", "rebase-merge/done", "rebase-merge/git-rebase-todo",
                                   "rebase-merge/head-name", "rebase-merge/onto"});
        if (applying && !am_state) names.insert(names.end(), {"rebase-apply/head-name", "rebase-apply/onto"});
    };
    // What am reads of its state as it takes up a stopped run.
    const auto am_loads = [&] {
        for (const char* name : {"author-script", "final-commit", "original-commit", "keep",
                                 "messageid", "quiet", "sign", "utf8", "threeway", "scissors", "quoted-cr", "apply-opt"})
            names.push_back(std::string("rebase-apply/") + name);
    };
    const auto commit_reads = [&](bool given_message, bool dry_run) {
        if (!dry_run) names.emplace_back("COMMIT_EDITMSG");
        names.insert(names.end(), {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"});
        if (stands("MERGE_HEAD")) names.emplace_back("MERGE_MODE");
        if (!given_message) names.insert(names.end(), {"MERGE_MSG", "SQUASH_MSG"});
        if (!given_message || dry_run) status_reads();
        else if (stands("CHERRY_PICK_HEAD") || stands("REVERT_HEAD")) names.emplace_back("sequencer/todo");
    };
    bool rebase_folder = false, apply_folder = false;
    // A fetch (a pull's too) writes what it fetched to FETCH_HEAD, opening it by its name, unless
    // the last of --dry-run and --no-dry-run, or of --no-write-fetch-head and --write-fetch-head
    // (a fetch's alone), turns it off; git takes an option by any part of its name no other shares.
    if (op == "fetch" || op == "pull") {
        bool dry_run = false, writes = true;
        for (const std::string& a : args) {
            if (a == "--") break;
            if (names_option(a, "--dry-run", 4)) dry_run = true;
            else if (names_option(a, "--no-dry-run", 7)) dry_run = false;
            else if (op == "fetch" && names_option(a, "--write-fetch-head", 9)) writes = true;
            else if (op == "fetch" && names_option(a, "--no-write-fetch-head", 12)) writes = false;
        }
        if (!dry_run && writes) names.emplace_back("FETCH_HEAD");
    }
    if (op == "status") status_reads();
    else if (op == "commit") commit_reads(commit_given_message(args), has("--dry-run"));
    else if (op == "merge" && has("--continue") && stands("MERGE_HEAD")) commit_reads(false, false);
    else if (op == "merge" && !has("--abort") && !has("--quit") && !has("--continue")) {
        // A merge that moves HEAD writes its state by name (a squash its message alone) and reads
        // back what a merge set aside; one that fast-forwards or is up to date writes none.
        // (Anything at MERGE_HEAD is a merge not concluded, which git refuses to go on from.)
        bool squash = false, no_ff = false, ff_only = false;
        for (const std::string& a : args) {
            if (a == "--" || a == "--end-of-options") break;
            if (a == "--squash") squash = true;
            else if (a == "--no-squash") squash = false;
            else if (a == "--no-ff") no_ff = true, ff_only = false;
            else if (a == "--ff") no_ff = false, ff_only = false;
            else if (a == "--ff-only") ff_only = true, no_ff = false;
        }
        if (!ff_only) {
            const std::vector<const char*> written =
                squash ? std::vector<const char*>{"SQUASH_MSG", "AUTO_MERGE"}
                       : std::vector<const char*>{"MERGE_MODE", "MERGE_MSG", "MERGE_AUTOSTASH", "AUTO_MERGE"};
            std::optional<bool> stays;
            for (const char* name : written) {
                struct stat st {};
                if (::stat((git_dir / name).c_str(), &st) != 0) continue;
                const char* kind = waits_on_read(st);
                if (!kind) continue;
                if (!stays) stays = merge_moves_nothing(args, squash, no_ff, ask);
                if (*stays) break;
                return IrregularLooseReference{(git_dir / name).string(), kind};
            }
        }
    }
    else if ((op == "cherry-pick" || op == "revert") && has("--continue")) {
        names.insert(names.end(), {"sequencer/todo", "sequencer/opts", "sequencer/abort-safety"});
        if (stands("CHERRY_PICK_HEAD") || stands("REVERT_HEAD")) commit_reads(false, false);
    } else if ((op == "cherry-pick" || op == "revert") && has("--skip")) {
        names.insert(names.end(), {"CHERRY_PICK_HEAD", "REVERT_HEAD", "sequencer/todo"});
    } else if ((op == "cherry-pick" || op == "revert") && has("--abort")) {
        names.insert(names.end(), {"sequencer/abort-safety", "sequencer/head"});
    } else if (applying && op == "am" && (has("--continue") || has("--skip") || has("--resolved") || has("-r"))) {
        apply_folder = true;
    } else if (applying && op == "am" && (has("--abort") || has("--quit"))) {
        if (!am_in_progress(git_dir / "rebase-apply")) return std::nullopt;
        am_loads();
        if (has("--abort")) names.emplace_back("rebase-apply/abort-safety");
    } else if (applying && op == "rebase") {
        // A rebase over rebase-apply is carried on by am, which then ends it as a rebase; beside
        // a stopped am git's rebase refuses to run.
        if (am_state) return std::nullopt;
        if (has("--continue") || has("--skip")) apply_folder = true;
        else if (has("--abort"))
            names.insert(names.end(), {"rebase-apply/autostash", "rebase-apply/head-name", "rebase-apply/onto",
                                       "rebase-apply/orig-head"});
    } else if (op == "rebase" && (has("--continue") || has("--skip"))) {
        names.insert(names.end(), {"CHERRY_PICK_HEAD", "REVERT_HEAD", "REBASE_HEAD", "sequencer/abort-safety"});
        if (has("--continue")) names.insert(names.end(), {"MERGE_HEAD", "sequencer/todo"});
        rebase_folder = true;
    } else if (op == "rebase" && has("--abort")) {
        names.insert(names.end(), {"CHERRY_PICK_HEAD", "REVERT_HEAD", "REBASE_HEAD", "rebase-merge/head-name",
                                   "rebase-merge/onto", "rebase-merge/orig-head"});
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::stat((git_dir / name).c_str(), &st) == 0)
            if (const char* kind = waits_on_read(st)) return IrregularLooseReference{(git_dir / name).string(), kind};
    }
    if (apply_folder) return apply_state_waits(git_dir / "rebase-apply", op == "rebase");
    if (!rebase_folder) return std::nullopt;
    {
        const std::filesystem::path message = git_dir / "COMMIT_EDITMSG";
        struct stat st {};
        if (::stat(message.c_str(), &st) == 0)
            if (const char* kind = waits_on_read(st); kind && rebase_writes_message(git_dir, has("--continue"), ask))
                return IrregularLooseReference{message.string(), kind};
    }
    return first_waiting_entry(git_dir / "rebase-merge", [](std::string_view name) {
        return std::find(std::begin(kRebaseFlagFiles), std::end(kRebaseFlagFiles), name) != std::end(kRebaseFlagFiles);
    });
}

// The repository on this machine a clone's arguments (past the command) name as its source: the
// first word that is no option nor an option's value, a path (from `folder`, where git starts) or
// a file:// address; none for another host's (`host:path`, `ssh://...`) or where none is named.
std::optional<std::filesystem::path> local_clone_source(const std::filesystem::path& folder,
                                                        const std::vector<std::string>& args) {
    static constexpr std::string_view valued[] = {
        "--template", "--origin", "--branch", "--upload-pack", "--reference", "--reference-if-able",
        "--separate-git-dir", "--depth", "--shallow-since", "--shallow-exclude", "--config", "--server-option",
        "--jobs", "--filter", "--bundle-uri", "--ref-format"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--" || a == "--end-of-options") {
            if (i + 1 >= args.size()) return std::nullopt;
            i += 1;
        } else if (a.starts_with("--")) {
            if (std::find(std::begin(valued), std::end(valued), a) != std::end(valued)) ++i;
            continue;
        } else if (a.size() > 1 && a[0] == '-') {
            // o, b, u, c and j take the rest of the cluster, or the next word, as their value.
            for (std::size_t k = 1; k < a.size(); ++k) {
                const char c = a[k];
                if (c == 'o' || c == 'b' || c == 'u' || c == 'c' || c == 'j') {
                    if (k + 1 == a.size()) ++i;
                    break;
                }
            }
            continue;
        }
        const std::string& word = args[i];
        if (word.starts_with("file://")) return std::filesystem::path(word.substr(7));
        if (word.find("://") != std::string::npos) return std::nullopt;
        // git takes `host:path` for another host's where the colon comes before any slash.
        const std::size_t colon = word.find(':');
        if (colon != std::string::npos && word.find('/') > colon) return std::nullopt;
        std::filesystem::path source = (folder / word).lexically_normal();
        if (!source.has_filename()) source = source.parent_path();
        return source;
    }
    return std::nullopt;
}

// The first file of the reference store of `found` that git's `op` run with `args` (those past
// the command) would open and wait on for ever, past HEAD, the references it names and
// packed-refs (judged before): a named pipe or a device whose read never ends, or a link to one
// (git follows a link there), or a socket among the loose references a listing reads.
//  - Ref listings (show-ref, describe, name-rev, fsck, repack, prune, a revision walk of --all,
//    --branches, --tags, ...) read every loose reference; a branch or tag list those of its kind.
//  - A name `x` is looked up as `x`, `refs/x`, `refs/tags/x`, `refs/heads/x`, `refs/remotes/x`
//    and `refs/remotes/x/HEAD`, every one of them (git warns of a name found twice; with
//    core.warnAmbiguousRefs off, up to the first where it stands), and its
//    reflog under logs/ where `@{n}` asks for it, as `reflog` and `log -g` do.
//  - status reads the state of a stopped pick or revert (CHERRY_PICK_HEAD, REVERT_HEAD) and the
//    remote-tracking branch it counts ahead and behind; commit reads those and MERGE_HEAD.
//  - What moves a reference appends to its reflog (and HEAD's): judged as any pipe under logs/.
// git never makes any of these files; a walk of a thousand loose references by their metadata
// costs a fraction of a millisecond, a look-up a few stat calls.
std::optional<IrregularLooseReference> reference_store_waits(const confine::GitFolders& found, const std::string& op,
                                                             const std::vector<std::string>& args, const AskGit& ask) {
    const auto has = [&](std::string_view option) { return std::find(args.begin(), args.end(), option) != args.end(); };
    std::vector<std::string_view> positional;
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (!arg.starts_with('-')) positional.push_back(arg);
    }
    const bool listing =
        op == "show-ref" || op == "describe" || op == "name-rev" || op == "fsck" || op == "repack" || op == "prune" ||
        op == "filter-branch" || op == "replace" ||
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return lists_references(a); });
    const std::string git_dir = found.git_dir.string(), common_dir = found.common_dir.string();
    if (listing)
        if (auto file = loose_reference_not_a_file(git_dir, common_dir)) return file;
    // A branch list reads the branches (the remote-tracking ones with -r or -a), a tag list the
    // tags alone.
    const bool lists = positional.empty() || has("-l") || has("--list");
    if (op == "tag" && lists)
        if (auto file = loose_reference_not_a_file(git_dir, common_dir, "refs/tags/")) return file;
    if (op == "branch" && (lists || has("-a") || has("-r") || has("--all") || has("--remotes"))) {
        const bool remotes = has("-a") || has("-r") || has("--all") || has("--remotes");
        const bool locals = !(has("-r") || has("--remotes")) || has("-a") || has("--all");
        if (locals)
            if (auto file = loose_reference_not_a_file(git_dir, common_dir, "refs/heads/")) return file;
        if (remotes)
            if (auto file = loose_reference_not_a_file(git_dir, common_dir, "refs/remotes/")) return file;
    }
    if (op == "status" || op == "commit")
        if (auto file = loose_reference_not_a_file(git_dir, common_dir, "refs/remotes/")) return file;
    const bool reflogs = op == "reflog" || has("-g") || has("--walk-reflogs");
    const bool writes = op == "commit" || op == "merge" || op == "reset" || op == "checkout" || op == "switch" ||
                        op == "branch" || op == "tag" || op == "update-ref" || op == "symbolic-ref" || op == "rebase" ||
                        op == "cherry-pick" || op == "revert" || op == "am" || op == "stash" || op == "notes" ||
                        op == "worktree" || op == "bisect" || op == "gc" || op == "reflog" || op == "pull";
    if (writes)
        if (auto file = loose_reference_not_a_file(git_dir, common_dir, "logs/")) return file;

    struct Place {
        std::string name;
        bool log = false;  // its reflog
        std::size_t looked_up = 0;  // the name looked up it is a place of (from 1), or 0
    };
    std::vector<Place> files;
    if (op == "status" || op == "commit")
        for (const char* name : {"CHERRY_PICK_HEAD", "REVERT_HEAD"}) files.push_back({name});
    if (op == "commit") files.push_back({"MERGE_HEAD"});
    if (op == "reflog" && positional.size() <= 1) files.push_back({"HEAD", true});
    // These take names or paths but look none of them up as a revision.
    static constexpr std::string_view no_look_up[] = {"check-ref-format", "config", "check-ignore", "check-attr",
                                                      "hash-object", "ls-files", "var", "stripspace",
                                                      "interpret-trailers", "update-index", "mktree", "credential",
                                                      "check-mailmap", "column"};
    bool names_end = std::find(std::begin(no_look_up), std::end(no_look_up), op) != std::end(no_look_up);
    // rev-parse's options whose value is a path, never looked up (`--git-path FETCH_HEAD` prints
    // where that file is and opens nothing).
    const auto path_valued = [&](const std::string& arg) {
        return op == "rev-parse" && (arg == "--git-path" || arg == "--resolve-git-dir" || arg == "--prefix");
    };
    bool path_value = false;
    std::size_t looked_up = 0;
    for (const std::string& arg : args) {
        if (arg == "--") names_end = true;
        if (names_end) continue;
        if (std::exchange(path_value, path_valued(arg))) continue;
        for (const Looked& looked : looked_up_names(arg)) {
            ++looked_up;
            const bool log = looked.reflog || reflogs;
            const std::string& n = looked.name;
            // The name as it is is read only where git takes it for one (under refs/, or of
            // capitals and '_' alone, as ORIG_HEAD): `main` is never the Git folder's own file.
            const bool as_is = n.starts_with("refs/") ||
                               n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
            const std::string candidates[] = {n, "refs/" + n, "refs/tags/" + n, "refs/heads/" + n, "refs/remotes/" + n,
                                              "refs/remotes/" + n + "/HEAD"};
            for (std::size_t i = as_is ? 0 : 1; i < std::size(candidates); ++i) {
                const std::string& candidate = candidates[i];
                files.push_back({candidate, false, looked_up});
                if (log) files.push_back({candidate, true});
            }
        }
    }
    // With core.warnAmbiguousRefs off git stops at the first place where the name stands as a
    // reference, reading none after it; the setting is asked only once a pipe stands past such a
    // place. (A place counts only where it holds an id: a link or a symbolic reference there
    // keeps the places after it judged.)
    std::optional<bool> ambiguous_off;
    std::optional<std::string> packed;
    const auto stands = [&](const std::string& name) {
        const std::filesystem::path file = reference_file(found, name, false);
        const auto is_id = [](std::string_view text) {
            return text.size() >= 40 && text.substr(0, 40).find_first_not_of("0123456789abcdef") == std::string_view::npos &&
                   (text.size() == 40 || text[40] == '\n' || text[40] == ' ' || text[40] == '\t');
        };
        const auto loose = files::read_regular_file(file, 4096, O_NOFOLLOW);
        if (loose) return is_id(*loose);
        if (loose.error() != ENOENT && loose.error() != ENOTDIR) return false;
        if (!packed) packed = files::read_regular_file(found.common_dir / "packed-refs", 256u << 20, O_NOFOLLOW).value_or("");
        for (std::string_view rest = *packed; !rest.empty();) {
            const std::size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
            if (line.size() == 41 + name.size() && line[40] == ' ' && line.substr(41) == name && is_id(line)) return true;
        }
        return false;
    };
    const auto warns_off = [&] {
        if (!ambiguous_off) {
            const GitOutput said = ask({"config", "--bool", "core.warnAmbiguousRefs"});
            ambiguous_off = said.exit_code == 0 && said.stdout == "false\n";
        }
        return *ambiguous_off;
    };
    std::size_t passed = 0;  // the name looked up whose later places git reads none of
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Place& place = files[i];
        if (place.looked_up != 0 && place.looked_up == passed) continue;
        const std::filesystem::path file = reference_file(found, place.name, place.log);
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;
        const char* kind = waits_on_read(st);
        if (!kind) continue;
        if (place.looked_up != 0 &&
            std::any_of(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const Place& p) { return p.looked_up == place.looked_up && stands(p.name); }) &&
            warns_off()) {
            passed = place.looked_up;
            continue;
        }
        return IrregularLooseReference{file.string(), kind};
    }
    return stopped_state_waits(found, op, args, ask);
}

// Refuses git's `op`, which reads every reference of the repository `found`, where a loose one is
// a named pipe, a socket or a device.
void refuse_pipe_among_references(const confine::GitFolders& found, const std::string& op) {
    if (const std::optional<IrregularLooseReference> file =
            loose_reference_not_a_file(found.git_dir.string(), found.common_dir.string()))
        throw AppError::git(fmt::format("{} is not a regular file but {}. git {} reads every reference and would wait "
                                        "on it for ever, so it is not run; remove it or put back the file Git wrote.",
                                        file->path, file->kind, op)).keep(file->path);
}


}  // namespace

// The commands that read every reference, each of which waits for ever on a named pipe among the
// loose ones, and those that talk to a remote, which wait on one at HEAD, a reference HEAD names
// or packed-refs; refused naming the file before git starts. A walk of a few thousand references
// by their metadata costs milliseconds. `gc --auto` reads none unless it packs them.
void refuse_irregular_references(const std::string& repo_path, const std::vector<std::string>& args) {
    const GitCommand command = find_git_command(repo_path, args);
    if (command.name.empty()) return;
    const std::string& op = command.name;
    const std::string& next = command.next;
    const auto after = args.begin() + static_cast<std::ptrdiff_t>(command.at);
    // These read HEAD as git finds the repository, and the references HEAD names and packed-refs
    // after it, and would wait on a FIFO there for ever, as would the library's look for the
    // submodules' addresses (credential_helper_args_for_remote); a clone makes a repository of
    // its own and reads none of this one's.
    const bool remote = op == "fetch" || op == "pull" || op == "push" || op == "ls-remote" ||
                        (op == "remote" && next == "update") ||
                        (op == "submodule" && (next == "update" || next == "add")) ||
                        (op == "lfs" && (next == "fetch" || next == "pull" || next == "push"));
    if (remote)
        if (const std::optional<std::string> why = irregular_reference_file(nullptr, command.repository().string()))
            throw AppError::git(*why);
    const bool every = op == "fetch" || op == "pull" || op == "push" || op == "for-each-ref" || op == "pack-refs" ||
                       (op == "gc" && std::find(after, args.end(), "--auto") == args.end()) ||
                       (op == "bundle" && next == "create" && std::find(after, args.end(), "--all") != args.end());
    // A clone of a repository on this machine (a path, or a file:// address) reads every
    // reference of that one, which may be a hostile clone itself, and waits on such a file there.
    if (op == "clone")
        if (const std::optional<std::filesystem::path> source =
                local_clone_source(command.folder, std::vector<std::string>(after + 1, args.end()))) {
            const confine::GitFolders from = confine::git_folders(*source);
            if (!from.git_dir.empty()) {
                if (const std::optional<std::string> why = irregular_reference_file(nullptr, from.git_dir.string()))
                    throw AppError::git(*why);
                refuse_pipe_among_references(from, op);
            }
        }
    // A clone or an init makes a repository of its own; these read none of its references.
    if (op == "clone" || op == "init" || op == "version" || op == "help") return;
    const confine::GitFolders found = confine::git_folders(command.repository());
    if (found.git_dir.empty()) return;
    if (every) refuse_pipe_among_references(found, op);
    if (const std::optional<std::string> why = irregular_reference_file(nullptr, found.git_dir.string()))
        throw AppError::git(*why);
    const AskGit ask = [&](std::vector<std::string> asked) {
        asked.insert(asked.begin(), args.begin(), after);
        return run_git(repo_path, asked);
    };
    if (const std::optional<IrregularLooseReference> file =
            reference_store_waits(found, op, std::vector<std::string>(after + 1, args.end()), ask))
        throw AppError::git(fmt::format("{} is not a regular file but {}. git {} would wait on it for ever, so it is not "
                                        "run; remove it.",
                                        file->path, file->kind, op)).keep(file->path);
}

void refuse_waiting_run(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options) {
    refuse_irregular_references(repo_path, args);
    // The run's own configuration stands before its arguments, as git is given it.
    std::vector<std::string> configured;
    // The folders the run's variables name are what git's own options would name.
    if (const auto it = options.env.find("GIT_DIR"); it != options.env.end()) configured.push_back("--git-dir=" + it->second);
    if (const auto it = options.env.find("GIT_WORK_TREE"); it != options.env.end())
        configured.push_back("--work-tree=" + it->second);
    for (const auto& [key, value] : options.config) configured.insert(configured.end(), {"-c", key + "=" + value});
    configured.insert(configured.end(), args.begin(), args.end());
    std::optional<std::string> index_file = options.index_file;
    if (const auto it = options.env.find("GIT_INDEX_FILE"); it != options.env.end()) index_file = it->second;
    refuse_waiting_untracked_walk(repo_path, configured, index_file, options.input);
}

GitOutput spawn_git(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options) {
    const GitCommand command = find_git_command(repo_path, args);
    if (command.name == "push" && !options.judged_push)
        throw AppError::invalid("a push runs only through the push gate");
    refuse_waiting_run(repo_path, args, options);
    const std::optional<NetworkRun> network = network_run(command);
    std::vector<std::string> given = args;
    if (network && network->progress_option)
        given.insert(given.begin() + static_cast<std::ptrdiff_t>(command.at) + 1, "--progress");
    process::Command cmd;
    cmd.program = "git";
    cmd.args = credentials::credential_helper_args_for_remote(repo_path, given);
    std::vector<std::string> config;
    for (const auto& [key, value] : options.config) {
        config.push_back("-c");
        config.push_back(key + "=" + value);
    }
    cmd.args.insert(cmd.args.begin(), config.begin(), config.end());
    cmd.env = git_run_env(repo_path);
    if (options.index_file) cmd.env["GIT_INDEX_FILE"] = *options.index_file;
    // git's pull names its own arguments in the reflog entries it and its fetch write; the
    // "--progress" added above is the program's, not what was asked, so they are named as asked.
    if (network && network->progress_option && command.name == "pull" && !std::getenv("GIT_REFLOG_ACTION")) {
        std::string action = "pull";
        for (std::size_t i = command.at + 1; i < args.size(); ++i) action += " " + args[i];
        cmd.env["GIT_REFLOG_ACTION"] = action;
    }
    for (const auto& [key, value] : options.env) cmd.env[key] = value;
    cmd.cwd = repo_path;
    // Without input the child's standard input is the null device, so a Git step that reads it
    // sees the end at once.
    if (options.input) {
        cmd.input = options.input;
        cmd.stop_on_input_error = true;
    }
    cmd.timeout = options.timeout;
    if (network) {
        cmd.stall_limit = options.stall_limit.value_or(kNetworkStallLimit);
        cmd.proxy_credentials = true;  // only git's network runs talk through the program's proxy
        if (network->lfs) cmd.env["GIT_LFS_FORCE_PROGRESS"] = "1";
    }

    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);

    GitOutput output;
    output.stdout = clean_text(run->out);
    output.stderr = clean_text(network ? last_progress_segments(run->err) : run->err);
    if (run->stalled) {
        if (!output.stderr.empty() && !output.stderr.ends_with('\n')) output.stderr += '\n';
        output.stderr += stall_text(*network, *cmd.stall_limit);
    }
    if (run->exit_code) output.exit_code = *run->exit_code;
    output.command = command_label(args);
    output.timed_out = run->timed_out;
    return output;
}

namespace {
std::atomic<OfflineGate> g_offline_gate{nullptr};
}  // namespace

void set_offline_gate(OfflineGate gate) noexcept { g_offline_gate.store(gate, std::memory_order_release); }

void hold_if_offline(const std::string& repo_path, const std::vector<std::string>& args,
                     const std::function<void()>& before_hold) {
    const GitCommand command = find_git_command(repo_path, args);
    if (!is_gated(command)) return;
    OfflineGate gate = g_offline_gate.load(std::memory_order_acquire);
    if (gate && gate(repo_path, command.name, args, before_hold))
        throw AppError::other(offline_queued_message(command.name));
}

GitOutput run_git(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options) {
    hold_if_offline(repo_path, args);
    return spawn_git(repo_path, args, options);
}

}  // namespace qm::git
