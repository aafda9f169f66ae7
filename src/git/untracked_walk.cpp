// The refusal of git children whose walk of the untracked folders would wait for ever on a named
// pipe (see refuse_waiting_untracked_walk in runner.hpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "git/fetch_head.hpp"
#include "git/index_file.hpp"
#include "git/libgit2.hpp"
#include "git/nested_repository.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

namespace fs = std::filesystem;

// The lines of `git config --get-regexp`: each key (as git spells it, lower case) and its value,
// none for a key set without one.
std::vector<std::pair<std::string_view, std::optional<std::string_view>>> config_entries(std::string_view out) {
    std::vector<std::pair<std::string_view, std::optional<std::string_view>>> entries;
    while (!out.empty()) {
        const std::size_t newline = out.find('\n');
        const std::string_view line = out.substr(0, newline);
        out.remove_prefix(newline == std::string_view::npos ? out.size() : newline + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) entries.emplace_back(line, std::nullopt);
        else entries.emplace_back(line.substr(0, space), line.substr(space + 1));
    }
    return entries;
}

// How a command's walk treats ignored folders: it passes over them (`Unignored`), it looks into
// an ignored folder to tell what it is but goes no deeper (`Matching`, status
// --ignored=matching), or it looks everywhere (`All`: status --ignored, ls-files -o without
// ignore rules, clean -x, stash -a).
enum class IgnoredFolders { Unignored, Matching, All };

struct Walk {
    IgnoredFolders ignored = IgnoredFolders::Unignored;
    bool reads_ignore_files = true;   // it reads each .gitignore of the folders it enters
    bool untracked_from_config = false;  // status.showUntrackedFiles decides whether it walks
    // The paths it is limited to, relative to the folder git starts in; none for the whole tree.
    std::optional<std::vector<std::string>> paths;
    bool paths_from_top = false;  // those paths are relative to the top instead
    // A commit given its message shows the status (and so walks) only where it finds nothing to
    // commit: the arguments of git's `diff --quiet` that tell whether it has something (exit 1).
    std::optional<std::vector<std::string>> unless_changed;
    // A rebase or a merge that sets local changes aside and brings them back at its end, through
    // git's stash apply, walks in the status that apply shows (to no one): only where the work
    // tree or the index holds changes, and where the run names neither --autostash nor
    // --no-autostash, only where this setting turns it on.
    bool sets_aside = false;
    std::optional<std::string> autostash_key;
    // A merge sets nothing aside where every commit it names is in HEAD's history already (it is
    // up to date), nor where one is no commit (it stops first): the names, its upstream where none.
    std::optional<std::vector<std::string>> merged;
    // A pull sets changes aside by merge.autoStash where it merges and rebase.autoStash where it
    // rebases (--rebase, --no-rebase, branch.<name>.rebase, pull.rebase).
    bool pull = false;
    std::optional<bool> pull_rebases;  // as the line says
    // Changes set aside earlier, whose id stands in one of these files of the Git folder, are
    // applied back by git's stash apply as the command ends, and that apply shows the status (to
    // no one) over the whole tree, whatever the command's own walk. Where `only_set_aside`, the
    // command walks nowhere else.
    std::vector<std::string> set_aside_in;
    bool only_set_aside = false;
    // It is git's status (a command's own, or the one a stash apply shows), whose untracked
    // files are listed as the line's -u says (`untracked_mode`), else as status.showUntrackedFiles.
    bool shows_status = false;
    std::optional<std::string> untracked_mode;
};

// The untracked files' mode a status or a commit line names (-u alone: all); none where it names none.
std::optional<std::string> untracked_mode_of(const std::vector<std::string>& rest) {
    std::optional<std::string> mode;
    for (const std::string& a : rest) {
        if (a == "--") break;
        if (a == "-u" || a == "--untracked-files") mode = "all";
        else if (a.starts_with("--untracked-files=")) mode = a.substr(18);
        else if (a.starts_with("-u") && a.size() > 2 && a[1] != '-') mode = a.substr(2);
    }
    return mode;
}

bool has(const std::vector<std::string>& rest, std::initializer_list<std::string_view> options) {
    return std::any_of(rest.begin(), rest.end(), [&](const std::string& a) {
        if (a == "--") return false;
        return std::find(options.begin(), options.end(), a) != options.end();
    });
}

// Whether a short-option cluster ("-zo") holds `letter` before any letter taking a value.
bool short_cluster_has(const std::vector<std::string>& rest, char letter, std::string_view valued) {
    for (const std::string& a : rest) {
        if (a == "--") return false;
        if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
        for (std::size_t i = 1; i < a.size(); ++i) {
            if (a[i] == letter) return true;
            if (valued.find(a[i]) != std::string_view::npos) break;
        }
    }
    return false;
}

// The paths among `rest` (past "--", or the words that are no option), skipping the value of
// each option in `valued`, and those read from standard input (`input`) where
// --pathspec-from-file=- names it; none when a path list comes from elsewhere, so the whole tree
// counts.
std::optional<std::vector<std::string>> paths_of(const std::vector<std::string>& rest,
                                                 std::initializer_list<std::string_view> valued,
                                                 const std::optional<std::string>& input = std::nullopt) {
    std::vector<std::string> paths;
    if (std::find(rest.begin(), rest.end(), "--pathspec-from-file=-") != rest.end()) {
        if (!input) return std::nullopt;
        const char end = std::find(rest.begin(), rest.end(), "--pathspec-file-nul") != rest.end() ? '\0' : '\n';
        std::string_view text = *input;
        while (!text.empty()) {
            const std::size_t at = text.find(end);
            std::string_view path = text.substr(0, at);
            if (end == '\n' && path.ends_with('\r')) path.remove_suffix(1);
            // A quoted line is git's to unquote: judged as the whole tree.
            if (end == '\n' && path.starts_with('"')) return std::nullopt;
            if (!path.empty()) paths.emplace_back(path);
            if (at == std::string_view::npos) break;
            text.remove_prefix(at + 1);
        }
        return paths;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a == "--") {
            paths.insert(paths.end(), rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
            break;
        }
        if (a.starts_with("--pathspec-from-file") || a == "--pathspec-file-nul") {
            if (a == "--pathspec-from-file") return std::nullopt;
            continue;
        }
        if (a.starts_with('-')) {
            if (std::find(valued.begin(), valued.end(), a) != valued.end()) ++i;
            continue;
        }
        paths.push_back(a);
    }
    if (paths.empty()) return std::nullopt;
    return paths;
}

// The walk of a commit's own status; none where it shows none.
std::optional<Walk> commit_walk(const std::vector<std::string>& rest) {
    Walk walk;
    if (has(rest, {"-uno", "--untracked-files=no"})) return std::nullopt;
    // --dry-run and its formats always show the status; so does the editor's template, where
    // no message is given.
    const bool dry = has(rest, {"--dry-run", "--short", "--porcelain", "--long", "--branch", "-z"});
    const bool message = has(rest, {"-m", "--message", "-F", "--file", "-C", "--reuse-message", "--no-edit"}) ||
                         std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
                             return a.starts_with("--message=") || a.starts_with("--file=") ||
                                    a.starts_with("--reuse-message=") || a.starts_with("--fixup") ||
                                    (a.size() > 2 && a[0] == '-' && a[1] != '-' &&
                                     (a.find('m') != std::string::npos || a.find('F') != std::string::npos));
                         });
    if (!dry && message) {
        if (has(rest, {"--amend", "--allow-empty"})) return std::nullopt;
        const std::optional<std::vector<std::string>> paths =
            paths_of(rest, {"-m", "--message", "-F", "--file", "-C", "--reuse-message", "-c", "--reedit-message",
                            "--author", "--date", "--cleanup", "-t", "--template", "--trailer", "--fixup",
                            "--squash"});
        const bool all = has(rest, {"-a", "--all"}) || short_cluster_has(rest, 'a', "mFCcSut");
        // Staged changes (the index against HEAD, or against nothing before a first commit),
        // or, for -a or paths, the tracked files' changes against HEAD too.
        std::vector<std::string> diff{"diff", "--quiet", "--no-ext-diff", "--ignore-submodules=none"};
        if (all || (paths && !paths->empty())) diff.emplace_back("HEAD");
        else diff.emplace_back("--cached");
        if (paths && !paths->empty()) {
            diff.emplace_back("--");
            diff.insert(diff.end(), paths->begin(), paths->end());
        }
        walk.unless_changed = std::move(diff);
    }
    walk.untracked_from_config = true;
    return walk;
}

// What the walk of git's command `op` over the untracked folders is; none for a command that
// takes no such walk (status -uno, add -u, stash push without -u).
std::optional<Walk> walk_of(const std::string& op, const std::string& next, const std::vector<std::string>& rest,
                            const std::optional<std::string>& input) {
    Walk walk;
    if (op == "status") {
        const std::optional<std::string> mode = untracked_mode_of(rest);
        for (const std::string& a : rest) {
            if (a == "--") break;
            if (a == "--ignored" || a == "--ignored=traditional") walk.ignored = IgnoredFolders::All;
            else if (a == "--ignored=matching") walk.ignored = IgnoredFolders::Matching;
            else if (a == "--ignored=no") walk.ignored = IgnoredFolders::Unignored;
        }
        if (mode == "no") return std::nullopt;
        walk.untracked_from_config = !mode;
        walk.shows_status = true;
        walk.untracked_mode = mode;
        walk.paths = paths_of(rest, {"--column", "--find-renames"});
        return walk;
    }
    if (op == "ls-files") {
        if (!has(rest, {"--others"}) && !short_cluster_has(rest, 'o', "xX")) return std::nullopt;
        const bool rules = has(rest, {"--exclude-standard", "-x", "-X", "--exclude", "--exclude-from",
                                      "--exclude-per-directory"}) ||
                           std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
                               return a.starts_with("--exclude") || (a.starts_with("-x") || a.starts_with("-X"));
                           });
        walk.reads_ignore_files = rules;
        if (!rules || has(rest, {"-i", "--ignored"}) || short_cluster_has(rest, 'i', "xX"))
            walk.ignored = IgnoredFolders::All;
        walk.paths = paths_of(rest, {"-x", "-X", "--exclude", "--exclude-from", "--exclude-per-directory",
                                     "--with-tree", "--format", "--abbrev"});
        return walk;
    }
    if (op == "clean") {
        if (has(rest, {"-x"}) || short_cluster_has(rest, 'x', "e")) {
            walk.ignored = IgnoredFolders::All;
            walk.reads_ignore_files = false;
        }
        if (has(rest, {"-X"}) || short_cluster_has(rest, 'X', "e")) walk.ignored = IgnoredFolders::All;
        walk.paths = paths_of(rest, {"-e", "--exclude"});
        return walk;
    }
    if (op == "add") {
        if (has(rest, {"-u", "--update"}) || short_cluster_has(rest, 'u', "")) return std::nullopt;
        const bool all = has(rest, {"-A", "--all", "--no-ignore-removal"}) || short_cluster_has(rest, 'A', "");
        // Forced, git takes no ignore rule, and so passes over no folder as ignored.
        if (has(rest, {"-f", "--force"}) || short_cluster_has(rest, 'f', "")) {
            walk.reads_ignore_files = false;
            walk.ignored = IgnoredFolders::All;
        }
        const bool from_file = std::any_of(rest.begin(), rest.end(),
                                           [](const std::string& a) { return a.starts_with("--pathspec-from-file"); });
        walk.paths = paths_of(rest, {"--chmod"}, input);
        // `git add` of no path adds nothing.
        if (!all && !from_file && !walk.paths) return std::nullopt;
        if (from_file && walk.paths && walk.paths->empty()) return std::nullopt;
        return walk;
    }
    if (op == "stash") {
        // `git stash` alone or with options is a push; apply, pop and branch show the status after.
        const bool push = next.empty() || next.starts_with('-') || next == "push" || next == "save";
        if (push) {
            const bool all = has(rest, {"-a", "--all"}) || short_cluster_has(rest, 'a', "m");
            const bool untracked = has(rest, {"-u", "--include-untracked"}) || short_cluster_has(rest, 'u', "m");
            if (!all && !untracked) return std::nullopt;
            if (all) walk.ignored = IgnoredFolders::All;
            walk.paths = paths_of(std::vector<std::string>(rest.begin() + (next.empty() || next.starts_with('-') ? 0 : 1),
                                                           rest.end()),
                                  {"-m", "--message"}, input);
            return walk;
        }
        if (next == "apply" || next == "pop" || next == "branch") {
            if (has(rest, {"-q", "--quiet"})) return std::nullopt;
            walk.untracked_from_config = true;
            return walk;
        }
        return std::nullopt;
    }
    if (op == "rebase" || op == "merge") {
        // A rebase's continue and skip apply the changes it set aside once it is done, and so do
        // its abort and a merge's (whose continue is git's commit). Whether a continue stops
        // again on a later step is not known before: judged as one that goes to the end.
        const bool rebase = op == "rebase";
        if (has(rest, {"--continue", "--abort"}) || (rebase && has(rest, {"--skip"}))) {
            walk.untracked_from_config = true;
            walk.only_set_aside = true;
            if (rebase) walk.set_aside_in = {"rebase-merge/autostash", "rebase-apply/autostash"};
            else walk.set_aside_in = {"MERGE_AUTOSTASH"};
            return walk;
        }
        if (has(rest, {"--continue", "--skip", "--abort", "--quit", "--edit-todo", "--show-current-patch"}))
            return std::nullopt;
        walk.untracked_from_config = true;
        std::optional<bool> given;
        for (const std::string& a : rest) {
            if (a == "--") break;
            if (a == "--autostash") given = true;
            else if (a == "--no-autostash") given = false;
        }
        if (given == false) return std::nullopt;
        walk.sets_aside = true;
        if (!given) walk.autostash_key = op + ".autoStash";
        if (op == "merge") {
            walk.merged = paths_of(rest, {"-m", "--message", "-F", "--file", "-s", "--strategy", "-X",
                                          "--strategy-option", "--into-name", "--cleanup"})
                              .value_or(std::vector<std::string>{"@{upstream}"});
        }
        return walk;
    }
    if (op == "pull") {
        // git's pull merges or rebases, and its merge or rebase brings what it set aside back
        // through the stash apply that shows the status. What it fetches is not known before.
        if (has(rest, {"--dry-run"})) return std::nullopt;
        std::optional<bool> given;
        for (const std::string& a : rest) {
            if (a == "--") break;
            if (a == "--autostash") given = true;
            else if (a == "--no-autostash") given = false;
            else if (a == "--no-rebase" || a == "--rebase=false") walk.pull_rebases = false;
            else if (a == "-r" || a == "--rebase" || a.starts_with("--rebase=")) walk.pull_rebases = true;
        }
        if (given == false) return std::nullopt;
        walk.untracked_from_config = true;
        walk.sets_aside = true;
        walk.pull = !given;
        return walk;
    }
    if (op == "commit") {
        // After its commit, git's commit applies what a merge set aside (MERGE_AUTOSTASH); a dry
        // run commits nothing and walks all the same.
        const bool dry = has(rest, {"--dry-run", "--short", "--porcelain", "--long", "--branch", "-z"});
        std::optional<Walk> own = commit_walk(rest);
        if (dry) return own;
        if (!own) {
            own.emplace();
            own->untracked_from_config = true;
            own->only_set_aside = true;
        }
        own->set_aside_in = {"MERGE_AUTOSTASH"};
        return own;
    }
    if (op == "grep") {
        if (!has(rest, {"--untracked"})) return std::nullopt;
        if (has(rest, {"--no-exclude-standard"})) {
            walk.ignored = IgnoredFolders::All;
            walk.reads_ignore_files = false;
        }
        return walk;
    }
    return std::nullopt;
}

// Whether git reads every path of the run literally (no wildcard, no magic prefix).
bool literal_path(std::string_view path, bool literal_run) {
    if (literal_run) return true;
    if (path.starts_with(':')) return false;
    return path.find_first_of("*?[\\") == std::string_view::npos;
}

// What would stop git, found by the walk: the file, the folder whose being reached decides
// whether git opens it, and what git does there.
struct Hazard {
    std::string file;    // absolute
    std::string folder;  // relative to the top, "" for the top itself
    bool ignore_rules = false;  // a .gitignore; else a nested repository's HEAD or commondir
    const char* kind = nullptr;
    bool attributes = false;  // an untracked folder's .gitattributes, read for a file added there
};

// A named pipe or a device: what an open waits on. A socket's open fails at once.
const char* waiting_kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return nullptr;
}

// Whether git's open and read of the device `st` ends at once: a read of a few bytes
// (`to_the_end` false) or of all there is.
bool answers_at_once(const struct stat& st, bool to_the_end) {
    if (!S_ISCHR(st.st_mode)) return false;
    const unsigned major_number = major(st.st_rdev), minor_number = minor(st.st_rdev);
    if (major_number == 1 && minor_number == 3) return true;  // null
    if (major_number == 5 && minor_number == 0) return to_the_end;  // tty: git runs in a session of its own
    // zero, full, random, urandom: never an end
    return !to_the_end && major_number == 1 && (minor_number == 5 || minor_number == 7 || minor_number == 8 || minor_number == 9);
}

class TreeWalk {
public:
    TreeWalk(fs::path top, std::unordered_set<std::string> tracked, std::unordered_set<std::string> gitlinks,
             std::optional<std::vector<std::string>> limits, const std::vector<std::string_view>* files)
        : top_(std::move(top)),
          tracked_(std::move(tracked)),
          gitlinks_(std::move(gitlinks)),
          limits_(std::move(limits)),
          files_(files) {}

    // `stop_at_first_file`: git's status showing untracked folders as folders (-unormal, no ignored
    // files) only asks whether an untracked folder holds a file: it reads the folder's names in
    // the order the folder gives them, going into each folder among them in turn, and stops at
    // the first file found, looking no further.
    // `attributes`: the command adds the untracked files it finds (add, stash -u), asking the
    // attributes of each, so the .gitattributes of an untracked folder holding one is read too.
    std::vector<Hazard> run(bool stop_at_first_file = false, bool attributes = false) {
        stop_at_first_file_ = stop_at_first_file;
        attributes_ = attributes;
        found_.clear();
        files::UniqueFd fd(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
        if (fd.valid()) folder(fd.get(), "", false, 0);
        return std::move(found_);
    }

private:
    // Whether the walk limited to `limits_` reaches the folder `rel`: it lies inside one of the
    // paths, or on the way to one.
    bool within_limits(std::string_view rel) const {
        if (!limits_) return true;
        for (const std::string& limit : *limits_) {
            if (limit.empty() || rel == limit) return true;
            if (rel.size() > limit.size() && rel.starts_with(limit) && rel[limit.size()] == '/') return true;
            if (limit.size() > rel.size() && limit.starts_with(rel) && limit[rel.size()] == '/') return true;
        }
        return false;
    }

    // A folder git takes for untracked that holds a `.git` (`fd` the folder's own): what git opens
    // to tell whether it is a repository, judged by metadata (and a regular HEAD's first line).
    // HEAD is opened unless it is a link, commondir through a link; the Git folder is `.git`, or
    // the folder a `.git` file names (read only once it stands as a regular file). True where one
    // would hold git.
    bool judge_nested(int fd, const std::string& rel) {
        struct stat st {};
        if (::fstatat(fd, ".git", &st, 0) != 0) return false;
        fs::path git_dir = top_ / rel / ".git";
        if (S_ISREG(st.st_mode)) {
            files::UniqueFd file(::openat(fd, ".git", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            struct stat opened {};
            if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
                opened.st_size > (1 << 16))
                return false;
            auto text = files::read_to_end(file.get());
            if (!text) return false;
            while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
            if (!text->starts_with("gitdir: ") || text->size() == 8) return false;
            const fs::path named(text->substr(8));
            git_dir = named.is_absolute() ? named : top_ / rel / named;
        } else if (!S_ISDIR(st.st_mode)) {
            return false;
        }
        // git reads no more than a short line of HEAD: a memory device answers that at once.
        const fs::path head = git_dir / "HEAD";
        if (::lstat(head.c_str(), &st) == 0)
            if (const char* kind = waiting_kind(st.st_mode); kind && !answers_at_once(st, false)) {
                found_.push_back({head.string(), rel, false, kind});
                return true;
            }
        // Only past a HEAD it takes does git read commondir, to its end: the null device (which
        // it calls unreadable) and the terminal of a process that has none (which cannot be
        // opened) stop it at once.
        if (!head_git_takes(head)) return false;
        const fs::path common = git_dir / "commondir";
        if (::stat(common.c_str(), &st) == 0)
            if (const char* kind = waiting_kind(st.st_mode); kind && !answers_at_once(st, true)) {
                found_.push_back({common.string(), rel, false, kind});
                return true;
            }
        return false;
    }

    // Whether git takes `head` for a repository's HEAD: a link into refs/, or a regular file
    // starting "ref: refs/" or with an object id.
    static bool head_git_takes(const fs::path& head) {
        struct stat st {};
        if (::lstat(head.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            char target[256];
            const ssize_t n = ::readlink(head.c_str(), target, sizeof target - 1);
            return n >= 5 && std::string_view(target, static_cast<std::size_t>(n)).starts_with("refs/");
        }
        files::UniqueFd file(::open(head.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
        char buffer[255];
        ssize_t got = 0;
        while (got < static_cast<ssize_t>(sizeof buffer)) {
            const ssize_t n = ::read(file.get(), buffer + got, sizeof buffer - static_cast<std::size_t>(got));
            if (n <= 0) break;
            got += n;
        }
        std::string_view text(buffer, static_cast<std::size_t>(got));
        text = text.substr(0, text.find('\0'));
        if (text.starts_with("ref:")) {
            std::string_view name = text.substr(4);
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
            if (name.starts_with("refs/")) return true;
        }
        return text.size() >= 40 && std::all_of(text.begin(), text.begin() + 40, [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c));
               });
    }

    // Walks the folder `rel` (`fd` its own); true where git, stopping at a first file, would stop
    // there: the untracked folder holds a file, in it or deeper, or a repository, or git waits in it.
    bool folder(int fd, const std::string& rel, bool untracked, int depth) {
        DIR* dir = ::fdopendir(::dup(fd));
        if (!dir) return false;
        const bool stops = stop_at_first_file_ && untracked;
        bool file_seen = false;  // the folders after the first file are not looked into where `stops`
        std::vector<std::pair<std::string, unsigned char>> folders;
        bool dot_git = false;
        // git reads a folder's .gitignore when it first judges a name there: a folder's, or an
        // untracked file's on its way.
        bool judged = false;
        std::optional<Hazard> ignore_rules, attributes;
        bool other_than_attributes = false;  // a name but the .gitattributes itself is judged
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            if (name == ".git") {
                dot_git = true;
                continue;
            }
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISFIFO(st.st_mode) ? DT_FIFO
                       : S_ISCHR(st.st_mode)   ? DT_CHR
                       : S_ISBLK(st.st_mode)   ? DT_BLK
                                               : DT_REG;
            }
            // A device there is opened at once and read as empty (it has no size), as git reads
            // one at info/exclude; a link git does not follow.
            if (name == ".gitignore" && type == DT_FIFO)
                ignore_rules = Hazard{(top_ / rel / ".gitignore").string(), rel, true, "a named pipe"};
            // git reads it to its end, not through a link.
            struct stat attributes_st {};
            if (attributes_ && untracked && name == ".gitattributes" &&
                (type == DT_FIFO || type == DT_CHR || type == DT_BLK) &&
                ::fstatat(fd, e->d_name, &attributes_st, AT_SYMLINK_NOFOLLOW) == 0)
                if (const char* kind = waiting_kind(attributes_st.st_mode); kind && !answers_at_once(attributes_st, true))
                    attributes = Hazard{(top_ / rel / ".gitattributes").string(), rel, false, kind, true};
            const std::string path = rel.empty() ? std::string(name) : rel + "/" + std::string(name);
            if (type == DT_DIR) {
                if (!(stops && file_seen)) folders.emplace_back(name, type);
                judged = judged || (within_limits(path) && !gitlinks_.contains(path));
                other_than_attributes = other_than_attributes || (within_limits(path) && !gitlinks_.contains(path));
            } else {
                file_seen = true;
                if (!judged && within_limits(path) && (untracked || !tracked_file(path))) judged = true;
                if (name != ".gitattributes" && within_limits(path)) other_than_attributes = true;
            }
        }
        ::closedir(dir);
        if (untracked && dot_git) {
            // Nothing deeper counts where git would wait here, and git goes no deeper into a
            // repository of its own, nor reads its ignore rules.
            if (judge_nested(fd, rel) || is_nested_repository((top_ / rel).string())) return true;
        }
        if (ignore_rules && judged) found_.push_back(std::move(*ignore_rules));
        if (attributes && other_than_attributes) found_.push_back(std::move(*attributes));
        if (depth >= kDeepest) return stops && file_seen;
        bool found = stops && file_seen;
        for (const auto& [name, type] : folders) {
            const std::string child = rel.empty() ? name : rel + "/" + name;
            if (gitlinks_.contains(child) || !within_limits(child)) continue;
            files::UniqueFd child_fd(
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (!child_fd.valid()) continue;
            if (folder(child_fd.get(), child, untracked || !tracked_.contains(child), depth + 1) && stops) {
                found = true;
                break;
            }
        }
        return found;
    }

    static constexpr int kDeepest = 512;
    bool stop_at_first_file_ = false;
    bool attributes_ = false;
    fs::path top_;
    std::unordered_set<std::string> tracked_;   // folders holding tracked entries
    std::unordered_set<std::string> gitlinks_;  // submodules' folders, which git leaves alone
    std::optional<std::vector<std::string>> limits_;
    const std::vector<std::string_view>* files_;  // the index's paths, sorted; none when unread
    std::vector<Hazard> found_;

    bool tracked_file(const std::string& path) const {
        if (!files_) return false;
        return std::binary_search(files_->begin(), files_->end(), std::string_view(path));
    }
};

// The work tree's top as git finds it from `folder`, looking no higher than `repo_path` (the
// runner's ceiling); none when there is none.
std::optional<std::pair<fs::path, confine::GitFolders>> work_tree_of(const fs::path& folder, const fs::path& repo_path) {
    std::error_code ec;
    fs::path at = fs::absolute(folder, ec).lexically_normal();
    const fs::path ceiling = fs::absolute(repo_path, ec).lexically_normal();
    if (ec) return std::nullopt;
    for (;;) {
        if (!at.has_filename() && at != at.root_path()) at = at.parent_path();
        confine::GitFolders found = confine::git_folders(at);
        if (found.work_tree) return std::make_pair(at, std::move(found));
        if (!confine::is_within(ceiling, at) || at == ceiling || at == at.root_path()) return std::nullopt;
        at = at.parent_path();
    }
}

// The words among `rest` that are no option, skipping the value of each option in `valued` given
// apart and of each letter in `valued_letters` ending a short-option cluster. Those after "--" go
// to `after` where it is given (among the words otherwise), and `dashdash` says whether "--"
// stood there; all after --end-of-options are words.
// What `--guess` or `--no-guess` before the paths says of git's remote-branch guess, the last one
// given; none when neither is.
std::optional<bool> guess_named(const std::vector<std::string>& rest) {
    std::optional<bool> guess;
    for (const std::string& a : rest) {
        if (a == "--" || a == "--end-of-options") break;
        if (a == "--guess") guess = true;
        else if (a == "--no-guess") guess = false;
    }
    return guess;
}

std::vector<std::string> words_of(const std::vector<std::string>& rest, std::initializer_list<std::string_view> valued,
                                  std::string_view valued_letters, bool* dashdash = nullptr,
                                  std::vector<std::string>* after = nullptr) {
    std::vector<std::string> words;
    if (dashdash) *dashdash = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a == "--" || a == "--end-of-options") {
            if (a == "--" && dashdash) *dashdash = true;
            std::vector<std::string>& to = a == "--" && after ? *after : words;
            to.insert(to.end(), rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
            break;
        }
        if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
            // A letter taking a value takes the rest of the cluster, or the next word.
            for (std::size_t k = 1; k < a.size(); ++k)
                if (valued_letters.find(a[k]) != std::string_view::npos) {
                    if (k + 1 == a.size()) ++i;
                    break;
                }
            continue;
        }
        if (a.starts_with("--")) {
            if (std::find(valued.begin(), valued.end(), a) != valued.end()) ++i;
            continue;
        }
        words.push_back(a);
    }
    return words;
}

// Whether a short-option cluster or a long option among `rest` (before "--") is one of these.
bool names_option(const std::vector<std::string>& rest, std::initializer_list<std::string_view> longs,
                  char letter, std::string_view valued_letters) {
    for (const std::string& a : rest) {
        if (a == "--" || a == "--end-of-options") return false;
        if (a.starts_with("--")) {
            const std::string_view name = std::string_view(a).substr(0, a.find('='));
            if (std::find(longs.begin(), longs.end(), name) != longs.end()) return true;
            continue;
        }
        if (a.size() < 2 || a[0] != '-') continue;
        for (std::size_t k = 1; k < a.size(); ++k) {
            if (a[k] == letter) return true;
            if (valued_letters.find(a[k]) != std::string_view::npos) break;
        }
    }
    return false;
}

// Whether git's command `op` reads the ignore files every walk starts from (the repository's
// info/exclude, the user's core.excludesFile) as it starts: every walk of the untracked files
// does, and so does each command that reads the index against the work tree or checks a tree out
// over it (git's read of them looks for ignored files it may overwrite). Where that hangs on the
// revisions named, `one_tree` holds the words git reads as revisions: it reads them only where
// those name one tree, no blob (a diff of that tree against the index or the work tree).
struct ExcludeReading {
    bool reads = false;
    std::optional<std::vector<std::string>> one_tree;
    // A merge (a pull's too) reads them only where it moves HEAD: where one of these names is not
    // in HEAD's history yet. A pull that rebases reads them whatever it fetched.
    std::optional<std::vector<std::string>> unless_merged;
    bool pull = false;
    std::optional<bool> pull_rebases;  // as the line says
    // A checkout of one word (alone, or before "--") switches, and so reads them, only where git
    // takes the word for a commit or for a remote-tracking branch it makes a branch of; as a
    // path, or where git stops on it, it reads neither.
    struct CheckoutWord {
        std::string word;
        bool dashdash = false;  // "--" follows it: never a path
        bool may_guess = true;  // no new branch, no tracking mode named
        std::optional<bool> guess;  // --guess or --no-guess, the last given
        bool branch_only = false;  // git's switch: a revision must be a local branch
        // The branch made at the word: the name given (-b, -B, --orphan; -c, -C), or, tracking
        // with none given, the one the word's remote-tracking name ends in. git stops on a name
        // that is no branch name, and on one that is taken where it is not forced (-B, -C).
        std::optional<std::string> new_branch;
        bool name_from_word = false;
        bool forced = false;
    };
    std::optional<CheckoutWord> checkout_word;
    // A patch checkout (-p) diffs the work tree against the tree its first word names, which
    // reads them, where the word names one; otherwise it takes the paths from the index.
    struct PatchTree {
        std::string word;
        bool dashdash = false;  // "--" follows it: never a path
        bool paths_beside = false;  // more words follow without "--": a file of its name stops git
    };
    std::optional<PatchTree> patch_tree;
    // A checkout that writes a tree over the work tree may overwrite an untracked file in the
    // way of one it adds only where that file is ignored, which reads the rules of the folders
    // above it: where it is not forced.
    bool checks_the_way = false;
    // A merge writes what it merges over the work tree the same way: what it merges and what
    // decides whether it fast-forwards. A fast-forward told --no-overwrite-ignore keeps ignored
    // files and reads no rules; a merge that is none reads them whatever it is told.
    struct Merging {
        std::vector<std::string> heads;
        std::optional<std::string> strategy;
        std::optional<std::string> ff;  // the last of --ff, --no-ff and --ff-only given
        bool overwrite_ignore = true;
        // The other side's tree shifted to fit HEAD's (-s subtree, or -X subtree=<path>, the path
        // here; empty where git guesses it).
        std::optional<std::string> subtree;
        std::vector<std::string> strategy_options;  // each -X given, in order
    };
    std::optional<Merging> merging;
    // A read-tree that merges into the work tree (-m and -u): the trees it names, the last two
    // the one the index stands for and the one it goes to; or, with --prefix and -u, the one
    // tree it writes below `read_prefix` (from the top, ending in a slash).
    std::optional<std::vector<std::string>> read_trees;
    std::string read_prefix;
    // A rebase checks out the commit it goes onto over the work tree (the branch named first,
    // where one is), then picks there each commit of its range: every one reads the rules of
    // what stands in the way of what it writes. It goes onto the upstream (the branch's own where
    // none is named) or --onto's commit, the upstream's merge base with the branch for
    // --keep-base; --root picks every commit of the branch. One already on its onto stops at
    // once where nothing forces it on.
    struct Rebasing {
        std::optional<std::string> onto, upstream, branch;
        bool root = false, keep_base = false;
        bool may_be_up_to_date = true;  // no word that forces the rebase on, or that git's stop is not known for
        bool fork_point = false;  // the range is cut at the upstream's fork point, where git finds one
        std::optional<std::string> strategy;
        std::vector<std::string> strategy_options;
    };
    std::optional<Rebasing> rebasing;
    // A cherry-pick or a revert merges each commit's change into HEAD: what it writes that HEAD
    // has not is what the commit added or changed (for a revert, what it deleted or changed).
    struct Picking {
        std::vector<std::string> commits;
        bool revert = false;
        bool mainline = false;  // -m: a merge's change against one of its parents
        bool from_input = false;  // --stdin: the commits are read from standard input too
        std::string parent = "1";  // -m's parent, the one a merge's change is taken against
        std::optional<std::string> strategy;
        std::vector<std::string> strategy_options;
    };
    std::optional<Picking> picking;
};

// Whether the last of `on` and `off` given before "--" (as a long option, or `on` as a letter of a
// short-option cluster before any letter of `valued_letters`) is `on`; none where neither is.
std::optional<bool> last_said(const std::vector<std::string>& rest, std::string_view on, std::string_view off,
                              char letter = '\0', std::string_view valued_letters = {}) {
    std::optional<bool> said;
    for (const std::string& a : rest) {
        if (a == "--") break;
        if (a == on) said = true;
        else if (a == off) said = false;
        else if (letter && a.size() > 1 && a[0] == '-' && a[1] != '-')
            for (std::size_t k = 1; k < a.size(); ++k) {
                if (a[k] == letter) said = true;
                if (valued_letters.find(a[k]) != std::string_view::npos) break;
            }
    }
    return said;
}

// The values of these options given before "--", in order: a long one (`--orphan x`,
// `--orphan=x`) or a letter ending a short-option cluster's options (`-b x`, `-qbx`).
std::vector<std::string> values_given(const std::vector<std::string>& rest, std::initializer_list<std::string_view> longs,
                                      std::string_view letters) {
    std::vector<std::string> values;
    std::optional<std::string> value;
    for (std::size_t i = 0; i < rest.size(); ++i, value.reset()) {
        const std::string& a = rest[i];
        if (a == "--" || a == "--end-of-options") break;
        if (a.starts_with("--")) {
            const std::size_t eq = a.find('=');
            if (std::find(longs.begin(), longs.end(), std::string_view(a).substr(0, eq)) == longs.end()) continue;
            if (eq != std::string::npos) value = a.substr(eq + 1);
            else if (i + 1 < rest.size()) value = rest[++i];
            if (value) values.push_back(std::move(*value));
            continue;
        }
        if (a.size() < 2 || a[0] != '-') continue;
        for (std::size_t k = 1; k < a.size(); ++k)
            if (letters.find(a[k]) != std::string_view::npos) {
                if (k + 1 < a.size()) value = a.substr(k + 1);
                else if (i + 1 < rest.size()) value = rest[++i];
                break;
            }
        if (value) values.push_back(std::move(*value));
    }
    return values;
}

// The value of the last of these options given before "--" (as values_given reads them).
std::optional<std::string> value_given(const std::vector<std::string>& rest, std::initializer_list<std::string_view> longs,
                                       std::string_view letters) {
    std::vector<std::string> values = values_given(rest, longs, letters);
    if (values.empty()) return std::nullopt;
    return std::move(values.back());
}

// The shift -s subtree or -X subtree[=<path>] makes of the other side's tree: the path named
// (the last -X subtree= given), or empty where git guesses it.
std::optional<std::string> subtree_shift(const std::vector<std::string>& rest, const std::optional<std::string>& strategy) {
    std::optional<std::string> shift;
    if (strategy == "subtree") shift.emplace();
    for (const std::string& value : values_given(rest, {"--strategy-option"}, "X")) {
        if (value == "subtree") shift.emplace();
        else if (value.starts_with("subtree=")) shift = value.substr(8);
    }
    return shift;
}

// A merge of `heads` (a pull's among them) as its line `rest` says it goes: the strategy, a
// subtree shift, and the last of --ff, --no-ff and --ff-only.
ExcludeReading::Merging merging_as_said(const std::vector<std::string>& rest, std::vector<std::string> heads) {
    ExcludeReading::Merging how;
    how.heads = std::move(heads);
    how.strategy = value_given(rest, {"--strategy"}, "s");
    how.subtree = subtree_shift(rest, how.strategy);
    how.strategy_options = values_given(rest, {"--strategy-option"}, "X");
    for (const std::string& a : rest) {
        if (a == "--") break;
        if (a == "--ff" || a == "--no-ff" || a == "--ff-only") how.ff = a;
    }
    return how;
}

ExcludeReading reads_exclude_files(const std::string& op, const std::string& next, const std::vector<std::string>& rest) {
    if (op == "ls-files")
        return {std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return a == "--exclude-standard"; })};
    if (op == "grep") return {has(rest, {"--untracked"})};
    if (op == "stash") return {next != "list" && next != "show" && next != "store" && next != "drop" && next != "clear"};
    if (op == "reset") return {!has(rest, {"--soft"})};
    if (op == "add")
        return {!has(rest, {"-f", "--force"}) && !short_cluster_has(rest, 'f', "") &&
                !(has(rest, {"-u", "--update"}) && !has(rest, {"-A", "--all"}))};
    if (op == "clean") return {!has(rest, {"-x"}) && !short_cluster_has(rest, 'x', "e")};
    if (op == "checkout") {
        // `git checkout -b <name>` and nothing else git takes for a branch made at HEAD that
        // moves nothing: neither the index nor the work tree is read. Any other word beside it
        // (-q too) takes the whole checkout.
        if (rest.size() == 2 && rest[0] == "-b") return {false};
        // git's checkout keeps --end-of-options among its words, where it names no revision:
        // what follows are paths, checked out from the index (or git stops on them).
        for (const std::string& a : rest) {
            if (a == "--") break;
            if (a == "--end-of-options") return {false};
        }
        bool dashdash = false;
        std::vector<std::string> after;
        const std::vector<std::string> words =
            words_of(rest, {"-b", "-B", "--orphan", "--conflict"}, "bB", &dashdash, &after);
        if (last_said(rest, "--patch", "--no-patch", 'p', "bB").value_or(false)) {
            // Beside what makes, forces or merges a branch, or paths from a file, git stops first.
            for (const char letter : {'f', 'm', 'b', 'B', 't', 'l'})
                if (names_option(rest, {}, letter, "bB")) return {false};
            if (names_option(rest, {"--force", "--merge", "--conflict", "--detach", "--orphan", "--track", "--no-track",
                                    "--pathspec-from-file"},
                             '\0', "bB"))
                return {false};
            // "--" first, or two words before it: no tree, or git stops.
            if (words.empty() || (dashdash && words.size() > 1)) return {false};
            ExcludeReading patching{true};
            patching.patch_tree = ExcludeReading::PatchTree{words.front(), dashdash, !dashdash && words.size() > 1};
            return patching;
        }
        // Told not to overwrite ignored files, git's checkout looks for none.
        if (!last_said(rest, "--overwrite-ignore", "--no-overwrite-ignore").value_or(true)) return {false};
        const bool makes = names_option(rest, {"--orphan"}, 'b', "bB") || names_option(rest, {}, 'B', "bB");
        const bool tracks = names_option(rest, {"--track", "--no-track"}, 't', "bB");
        // Tracking with no branch named takes its name from the word: git stops where there is none.
        if (tracks && !makes && words.empty()) return {false};
        // Paths (after "--", or a revision and paths, or paths from a file) are checked out
        // from the index or a tree, over nothing untracked: "--" with nothing after it names
        // none, and that checkout switches.
        if (!after.empty() || words.size() >= 2) return {false};
        if (std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return a.starts_with("--pathspec-from-file"); }))
            return {false};
        if (words.size() != 1) return {true};
        ExcludeReading::CheckoutWord one{words.front(), dashdash};
        one.may_guess = !makes && !tracks;
        one.guess = guess_named(rest);
        one.new_branch = value_given(rest, {"--orphan"}, "bB");
        one.name_from_word = tracks && !makes;
        one.forced = names_option(rest, {}, 'B', "bB");
        ExcludeReading checking{true};
        checking.checkout_word = std::move(one);
        checking.checks_the_way = !names_option(rest, {"--force"}, 'f', "bB");
        return checking;
    }
    if (op == "switch") {
        // A branch made or reset at HEAD, or HEAD detached where it is, with no start point named
        // moves nothing, and git's switch then reads neither the index nor the work tree, whatever
        // else the line says; an orphan branch empties both.
        if (!last_said(rest, "--overwrite-ignore", "--no-overwrite-ignore").value_or(true)) return {false};
        const std::vector<std::string> words =
            words_of(rest, {"-c", "-C", "--create", "--force-create", "--orphan", "--conflict"}, "cC");
        const bool makes = names_option(rest, {"--create", "--force-create"}, 'c', "cC") ||
                           names_option(rest, {}, 'C', "cC");
        const bool detaches = names_option(rest, {"--detach"}, 'd', "cC");
        const bool tracks = names_option(rest, {"--track", "--no-track"}, 't', "cC");
        // Tracking with no branch named takes its name from the word: git stops where there is none.
        if (tracks && !makes && !detaches && words.empty()) return {false};
        const bool reads = !words.empty() || !(makes || detaches) || names_option(rest, {"--orphan"}, '\0', "");
        if (words.size() != 1 || !reads || names_option(rest, {"--orphan"}, '\0', "") || (tracks && detaches))
            return {reads};
        // One word: a branch to switch to (or, guessed, a remote-tracking branch's name), or the
        // commit a branch is made at (tracking, named after it) or HEAD detached at; git stops on
        // any other.
        const bool plain = !(makes || detaches || tracks);
        ExcludeReading::CheckoutWord one{words.front(), true, plain};
        one.branch_only = plain;
        one.guess = guess_named(rest);
        one.new_branch = value_given(rest, {"--create", "--force-create"}, "cC");
        one.name_from_word = tracks && !makes;
        one.forced = names_option(rest, {"--force-create"}, 'C', "cC");
        ExcludeReading switching{true};
        switching.checkout_word = std::move(one);
        // (--discard-changes throws local changes away but still checks what is in the way.)
        switching.checks_the_way = !names_option(rest, {"--force"}, 'f', "cC");
        return switching;
    }
    if (op == "blame" || op == "annotate") {
        // Where no revision is named the work tree is the final version, which git's blame
        // compares with HEAD's tree through the index: that diff reads them. A revision named
        // before "--", or a second word without it, is where the blame starts.
        bool dashdash = false;
        std::vector<std::string> after;
        const std::vector<std::string> words =
            words_of(rest,
                     {"-L", "-S", "--contents", "--date", "--ignore-rev", "--ignore-revs-file", "--since", "--after",
                      "--until", "--before", "--max-age", "--min-age", "--max-count", "--skip", "--author",
                      "--committer", "--grep"},
                     "LS", &dashdash, &after);
        return {dashdash ? words.empty() : words.size() == 1};
    }
    if (op == "diff-index") return {true};
    if (op == "diff") {
        // A tree against the index or the work tree: --cached, or one revision that is no range.
        if (has(rest, {"--no-index"})) return {false};
        if (has(rest, {"--cached", "--staged"}) ||
            std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return a.starts_with("--merge-base"); }))
            return {true};
        // git reads revisions from the first word until one that is none (the paths, without
        // "--"); the values of diff's options given apart are none of them.
        std::vector<std::string> paths;
        std::vector<std::string> words = words_of(
            rest,
            {"--diff-filter", "--output", "--stat-width", "--stat-name-width", "--stat-graph-width", "--stat-count",
             "--src-prefix", "--dst-prefix", "--line-prefix", "--find-object", "--anchored", "--word-diff-regex",
             "--inter-hunk-context", "--color-moved-ws", "--ws-error-highlight", "--output-indicator-new",
             "--output-indicator-old", "--output-indicator-context", "--skip-to", "--rotate-to",
             "--ignore-matching-lines"},
            "SGOlI", nullptr, &paths);
        if (words.empty()) return {false};
        return {true, std::move(words)};
    }
    if (op == "merge") {
        // "-" merges the branch checked out before, which the words below do not name.
        if (has(rest, {"--continue", "--abort", "--quit", "-"})) return {true};
        ExcludeReading merging{true};
        merging.unless_merged = paths_of(rest, {"-m", "--message", "-F", "--file", "-s", "--strategy", "-X",
                                                "--strategy-option", "--into-name", "--cleanup"})
                                    .value_or(std::vector<std::string>{"@{upstream}"});
        ExcludeReading::Merging how = merging_as_said(rest, *merging.unless_merged);
        how.overwrite_ignore = last_said(rest, "--overwrite-ignore", "--no-overwrite-ignore").value_or(true);
        merging.merging = std::move(how);
        return merging;
    }
    if (op == "pull") {
        // What a pull from another repository merges is known once it has fetched; from this
        // one (".") it is the branches named here, as they stand.
        ExcludeReading pulling{true};
        if (has(rest, {"--dry-run"})) return pulling;
        const std::vector<std::string> words =
            words_of(rest, {"-s", "--strategy", "-X", "--strategy-option", "--upload-pack", "--depth", "--shallow-since",
                            "--deepen", "--shallow-exclude", "--refmap", "-o", "--server-option", "--cleanup",
                            "--negotiation-tip"},
                     "sXo");
        if (words.size() < 2 || words.front() != ".") return pulling;
        for (auto w = words.begin() + 1; w != words.end(); ++w)
            if (w->empty() || w->front() == '.' || *w == "tag" ||
                w->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./") !=
                    std::string::npos)
                return pulling;
        for (const std::string& a : rest) {
            if (a == "--") break;
            if (a == "--no-rebase" || a == "--rebase=false") pulling.pull_rebases = false;
            else if (a == "-r" || a == "--rebase" || a.starts_with("--rebase=")) pulling.pull_rebases = true;
        }
        pulling.pull = true;
        pulling.unless_merged.emplace(words.begin() + 1, words.end());
        // Its merge (or the rebase's checkout) writes what the branches add over the work tree;
        // git's pull takes no --overwrite-ignore of its own and stops on it.
        if (!has(rest, {"--overwrite-ignore", "--no-overwrite-ignore"})) {
            pulling.merging = merging_as_said(rest, *pulling.unless_merged);
        }
        return pulling;
    }
    if (op == "commit") return {!has(rest, {"--amend"})};
    if (op == "describe")
        return {std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
            return a.starts_with("--dirty") || a.starts_with("--broken");
        })};
    if (op == "worktree") return {next == "add"};
    if (op == "read-tree") {
        ExcludeReading reading{true};
        // (--reset throws away what is in the way, and -i, or --prefix alone, never looks.)
        if (names_option(rest, {}, 'm', "") && names_option(rest, {}, 'u', "") && !names_option(rest, {"--reset"}, 'i', "") &&
            !names_option(rest, {"--prefix"}, '\0', "")) {
            std::vector<std::string> trees = words_of(rest, {"--index-output", "--exclude-per-directory", "--prefix"}, "");
            if (!trees.empty() && std::none_of(trees.begin(), trees.end(), [](const std::string& t) { return t.starts_with('-'); }))
                reading.read_trees = std::move(trees);
        } else if (names_option(rest, {}, 'u', "") && !names_option(rest, {"--reset"}, 'm', "") &&
                   !names_option(rest, {}, 'i', "")) {
            // --prefix alone reads the one tree below the folder it names, from the top, and
            // with -u writes it there.
            const std::optional<std::string> prefix = value_given(rest, {"--prefix"}, "");
            std::vector<std::string> trees = words_of(rest, {"--index-output", "--exclude-per-directory", "--prefix"}, "");
            if (prefix && trees.size() == 1 && !trees.front().starts_with('-')) {
                std::string folder = fs::path(*prefix).lexically_normal().generic_string();
                while (!folder.empty() && folder.back() == '/') folder.pop_back();
                if (folder == ".") folder.clear();
                if (!folder.empty()) folder += '/';
                if (!folder.starts_with("../") && !folder.starts_with('/')) {
                    reading.read_trees = std::move(trees);
                    reading.read_prefix = std::move(folder);
                }
            }
        }
        return reading;
    }
    if (op == "rebase") {
        // (Its to-do edited by hand, an interactive rebase's picks are not known here.)
        ExcludeReading rebasing{true};
        if (has(rest, {"--continue", "--abort", "--skip", "--quit", "--edit-todo", "--show-current-patch"}) ||
            names_option(rest, {"--interactive"}, 'i', "sXxC"))
            return rebasing;
        const std::vector<std::string> words = words_of(
            rest, {"--onto", "-s", "--strategy", "-X", "--strategy-option", "-x", "--exec", "-C", "--whitespace"}, "sXxC");
        ExcludeReading::Rebasing how;
        how.root = has(rest, {"--root"});
        if (words.size() > (how.root ? 1u : 2u)) return rebasing;
        how.onto = value_given(rest, {"--onto"}, "");
        how.keep_base = last_said(rest, "--keep-base", "--no-keep-base").value_or(false);
        if (how.root) {
            if (!words.empty()) how.branch = words[0];
        } else {
            // ("-" is the branch checked out before.)
            if (!words.empty()) how.upstream = words[0] == "-" ? "@{-1}" : words[0];
            if (words.size() == 2) how.branch = words[1];
        }
        how.fork_point = last_said(rest, "--fork-point", "--no-fork-point").value_or(!how.upstream);
        static constexpr std::string_view stopping[] = {
            "-q", "--quiet", "-v", "--verbose", "--stat", "-n", "--no-stat", "--fork-point", "--no-fork-point",
            "-m", "--merge", "--autostash", "--no-autostash", "--verify", "--no-verify", "--no-keep-base"};
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const std::string& a = rest[i];
            if (a == "--" || a == "--end-of-options") break;
            if (a == "--onto") ++i;
            else if (a.starts_with('-') && !a.starts_with("--onto=") &&
                     std::find(std::begin(stopping), std::end(stopping), a) == std::end(stopping))
                how.may_be_up_to_date = false;
        }
        if (how.root) how.may_be_up_to_date = false;
        how.strategy = value_given(rest, {"--strategy"}, "s");
        how.strategy_options = values_given(rest, {"--strategy-option"}, "X");
        rebasing.rebasing = std::move(how);
        return rebasing;
    }
    if (op == "cherry-pick" || op == "revert") {
        ExcludeReading picking{true};
        if (has(rest, {"--continue", "--abort", "--skip", "--quit"})) return picking;
        ExcludeReading::Picking how;
        how.commits = words_of(rest, {"-m", "--mainline", "-X", "--strategy-option", "--strategy", "--cleanup"}, "mX");
        // ("-" is the branch checked out before, which git's log does not read.)
        std::replace(how.commits.begin(), how.commits.end(), std::string("-"), std::string("@{-1}"));
        how.revert = op == "revert";
        how.mainline = names_option(rest, {"--mainline"}, 'm', "mX");
        how.from_input = has(rest, {"--stdin"});
        how.parent = value_given(rest, {"--mainline"}, "m").value_or("1");
        // (cherry-pick's -s is its sign-off.)
        how.strategy = value_given(rest, {"--strategy"}, "");
        how.strategy_options = values_given(rest, {"--strategy-option"}, "X");
        if (how.commits.empty() && !how.from_input) return picking;
        picking.picking = std::move(how);
        return picking;
    }
    static constexpr std::string_view readers[] = {"status", "clean", "archive", "am", "difftool", "check-ignore"};
    return {std::find(std::begin(readers), std::end(readers), op) != std::end(readers)};
}

// Whether git's merge of `names` moves HEAD: one of them is not in its history yet. None where
// one names no commit, which git's merge stops on first. What was fetched is read by git's merge
// alone (a pipe there is refused on its own): taken as moving.
std::optional<bool> merge_moves(const std::string& repo_path, const std::vector<std::string>& leading,
                                const std::vector<std::string>& names) {
    bool moves = false;
    for (const std::string& name : names) {
        if (name.find("FETCH_HEAD") != std::string::npos) {
            moves = true;
            continue;
        }
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), {"rev-parse", "--verify", "--quiet", "--end-of-options", name + "^{commit}"});
        const GitOutput commit = run_git(repo_path, ask);
        if (commit.exit_code != 0) return std::nullopt;
        ask = leading;
        ask.insert(ask.end(), {"merge-base", "--is-ancestor", std::string(utf8::trim_white_space(commit.stdout)), "HEAD"});
        moves = moves || run_git(repo_path, ask).exit_code != 0;
    }
    return moves;
}

// Whether git's merge `how` goes on to check what it merges out over the work tree reading the
// ignore rules, once it moves HEAD: not where it stops for --ff-only (or merge.ff=only) on a merge
// that is no fast-forward, nor a fast-forward told --no-overwrite-ignore, which keeps ignored
// files. A merge that is none reads them whatever it is told. Taken as reading where it is not
// known here: a branch's own merge options, what was fetched.
bool merge_reads_rules(const std::string& repo_path, const std::vector<std::string>& leading,
                       const ExcludeReading::Merging& how) {
    auto git = [&](std::initializer_list<std::string> args) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), args);
        return run_git(repo_path, ask);
    };
    if (how.overwrite_ignore && how.ff && *how.ff != "--ff-only") return true;
    std::optional<std::string> ff = how.ff;
    if (!ff) {
        const GitOutput set = git({"config", "--get-regexp", "^(merge\\.ff|branch\\..*\\.mergeoptions)$"});
        std::optional<std::string> configured;
        for (std::string_view out = set.stdout; !out.empty();) {
            const std::size_t newline = out.find('\n');
            const std::string_view line = out.substr(0, newline);
            out.remove_prefix(newline == std::string_view::npos ? out.size() : newline + 1);
            const std::string_view key = line.substr(0, line.find(' '));
            const std::string_view value = key.size() < line.size() ? line.substr(key.size() + 1) : std::string_view();
            if (key != "merge.ff") return true;
            if (value == "only") configured = "--ff-only";
            else if (value == "false" || value == "no" || value == "off" || value == "0") configured = "--no-ff";
            else configured = "--ff";
        }
        if (!ff) ff = configured;
    }
    const bool ff_only = ff == "--ff-only";
    if (how.overwrite_ignore && !ff_only) return true;
    // (ours and subtree never fast-forward; an octopus merges more than one.)
    bool forwards = how.heads.size() == 1 && ff != "--no-ff" && how.strategy != "ours" && how.strategy != "subtree";
    if (forwards) {
        const std::string& head = how.heads.front();
        if (head.find("FETCH_HEAD") != std::string::npos || head.starts_with('-')) return true;
        const GitOutput commit = git({"rev-parse", "--verify", "--quiet", "--end-of-options", head + "^{commit}"});
        if (commit.exit_code != 0) return true;
        // (An unborn HEAD, which git's is-ancestor cannot read, has the commit checked out.)
        const GitOutput ancestor =
            git({"merge-base", "--is-ancestor", "HEAD", std::string(utf8::trim_white_space(commit.stdout))});
        if (ancestor.exit_code != 0 && ancestor.exit_code != 1) return true;
        forwards = ancestor.exit_code == 0;
    }
    return ff_only ? forwards && how.overwrite_ignore : !forwards;
}

// What git's merge `how` writes over the work tree, each commit it merges against HEAD: what its
// tree adds to HEAD's is what a fast-forward adds, and all a merge may add but the names a
// conflict sets a side's file aside under. (git's merge-tree would say exactly, but it reads the
// attributes of the work tree and the Git folder to merge a file's text, where a pipe holds it
// as it would hold the merge.) Nothing for ours, or where a head is read from FETCH_HEAD, which
// the caller puts in by its ids (merge_as_run).
std::vector<std::string> merge_writes(const ExcludeReading::Merging& how) {
    if (how.strategy == "ours") return {};
    for (const std::string& head : how.heads)
        if (head.find("FETCH_HEAD") != std::string::npos || head.starts_with('-')) return {};
    return how.heads;
}

// Whether git's pull rebases: as the line says (`said`), else as the branch's rebase setting, else
// pull.rebase, says; none where neither the line nor a setting says (git's pull then stops where
// it cannot fast-forward).
std::optional<bool> pull_rebase_said(const std::string& repo_path, const std::vector<std::string>& leading,
                                     std::optional<bool> said) {
    if (said) return *said;
    std::vector<std::string> ask = leading;
    ask.insert(ask.end(), {"symbolic-ref", "--quiet", "--short", "HEAD"});
    const std::string branch(utf8::trim_white_space(run_git(repo_path, ask).stdout));
    std::optional<std::string> value;
    for (const std::string& key : {branch.empty() ? std::string() : "branch." + branch + ".rebase", std::string("pull.rebase")}) {
        if (key.empty() || value) continue;
        ask = leading;
        ask.insert(ask.end(), {"config", "--get", key});
        const GitOutput got = run_git(repo_path, ask);
        if (got.exit_code == 0) value = std::string(utf8::trim_white_space(got.stdout));
    }
    if (!value) return std::nullopt;
    return *value != "false" && *value != "no" && *value != "off" && *value != "0";
}

bool pull_rebases(const std::string& repo_path, const std::vector<std::string>& leading, std::optional<bool> said) {
    return pull_rebase_said(repo_path, leading, said).value_or(false);
}

// The merge git runs for `reading` (a merge, or a pull from this repository) as it will run:
// FETCH_HEAD alone read as the heads its lines mark for merging; a pull's by what it does, a
// rebase's checkout of the one head it rebases onto as a fast-forward, which reads the rules
// whatever it is told, and a merge by --ff, --no-ff and --ff-only or pull.ff, one told nothing of
// how to reconcile a divergence stopping as --ff-only does. None where git stops before it writes
// (a rebase onto several heads, nothing marked for merging, a line git cannot read) or where
// what it merges is not known here: FETCH_HEAD that is no regular file, which no git child is let
// read for this judgement.
std::optional<ExcludeReading::Merging> merge_as_run(const std::string& repo_path, const std::vector<std::string>& leading,
                                                    const fs::path& git_dir, const ExcludeReading& reading) {
    ExcludeReading::Merging how = *reading.merging;
    if (std::any_of(how.heads.begin(), how.heads.end(), [](const std::string& h) { return h.find("FETCH_HEAD") != std::string::npos; })) {
        if (reading.pull) return std::nullopt;
        constexpr std::uint64_t kLimit = 1 << 24;
        const auto text = files::read_regular_file(git_dir / "FETCH_HEAD", kLimit);
        if (!text || text->size() > kLimit) return std::nullopt;
        if (how.heads.size() == 1 && how.heads.front() == "FETCH_HEAD") {
            const std::optional<FetchHeadLines> lines = fetch_head_lines(*text);
            if (!lines || lines->unread || lines->marked.empty()) return std::nullopt;
            how.heads.clear();
            for (const std::string& line : lines->marked) how.heads.push_back(line.substr(0, 40));
        } else {
            // Among other names it is the head of its first line, as git looks it up: put in by
            // its id, so that no git child asked here opens the file again by its name.
            constexpr std::size_t kHex = 40;
            const std::string_view first(*text);
            if (first.size() < kHex || first.substr(0, kHex).find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos ||
                (first.size() > kHex && !std::isspace(static_cast<unsigned char>(first[kHex]))))
                return std::nullopt;
            for (std::string& head : how.heads) {
                if (head.find("FETCH_HEAD") == std::string::npos) continue;
                if (!head.starts_with("FETCH_HEAD") || (head.size() > 10 && std::string_view("~^@").find(head[10]) == std::string_view::npos))
                    return std::nullopt;
                head = std::string(first.substr(0, kHex)) + head.substr(10);
            }
        }
    }
    if (!reading.pull) return how;
    const std::optional<bool> rebases = pull_rebase_said(repo_path, leading, reading.pull_rebases);
    if (rebases.value_or(false)) {
        if (how.heads.size() != 1) return std::nullopt;
        how.strategy.reset();
        how.subtree.reset();
        how.ff = "--ff";
        return how;
    }
    if (!how.ff) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), {"config", "--get", "pull.ff"});
        const GitOutput got = run_git(repo_path, ask);
        const std::string value(utf8::trim_white_space(got.stdout));
        if (got.exit_code == 0 && value == "only") how.ff = "--ff-only";
        else if (got.exit_code == 0 && (value == "false" || value == "no" || value == "off" || value == "0")) how.ff = "--no-ff";
        else if (got.exit_code == 0) how.ff = "--ff";
        else if (!rebases) how.ff = "--ff-only";
    }
    return how;
}

// Whether `words` name one tree, as git's revision parser reads them (each word a revision, a
// range giving two or more, until one that is none, which starts the paths): what git's rev-parse
// shows of them is what a diff reads. A blob alone is diffed as a blob.
bool names_one_tree(const std::string& repo_path, const std::vector<std::string>& leading,
                    const std::vector<std::string>& words) {
    std::vector<std::string> ask = leading;
    ask.insert(ask.end(), {"rev-parse", "--revs-only", "--end-of-options"});
    ask.insert(ask.end(), words.begin(), words.end());
    const GitOutput revs = run_git(repo_path, ask);
    // Where git cannot say, the diff is taken as one that reads them.
    if (revs.exit_code != 0) return true;
    std::string_view out = revs.stdout;
    if (!out.ends_with('\n')) return false;
    out.remove_suffix(1);
    if (out.empty() || out.find('\n') != std::string_view::npos) return false;
    if (out.starts_with('^')) out.remove_prefix(1);
    ask = leading;
    ask.insert(ask.end(), {"cat-file", "-t", std::string(out)});
    return run_git(repo_path, ask).stdout != "blob\n";
}

// The object `word` names as git's checkout reads a revision: "-" the branch checked out before,
// "A...B" the merge base of both sides (HEAD where one is left out) where there is one alone.
std::optional<std::string> object_named(const std::function<GitOutput(std::initializer_list<std::string>)>& git,
                                        const std::string& word) {
    const std::string name = word == "-" ? "@{-1}" : word;
    GitOutput found;
    if (const std::size_t dots = name.find("..."); dots != std::string::npos) {
        const std::string left = dots == 0 ? "HEAD" : name.substr(0, dots);
        const std::string right = dots + 3 == name.size() ? "HEAD" : name.substr(dots + 3);
        if (left.starts_with('-') || right.starts_with('-')) return std::nullopt;
        found = git({"merge-base", "--all", left, right});
        if (found.exit_code != 0 || std::count(found.stdout.begin(), found.stdout.end(), '\n') != 1) return std::nullopt;
    } else {
        found = git({"rev-parse", "--verify", "--quiet", "--end-of-options", name});
        if (found.exit_code != 0) return std::nullopt;
    }
    return std::string(utf8::trim_white_space(found.stdout));
}

// Whether git makes the branch `one` names at its word: a valid branch name (the given one, or
// the part of the word's remote-tracking name after the remote's), not taken unless forced.
bool branch_may_be_made(const std::function<GitOutput(std::initializer_list<std::string>)>& git,
                        const ExcludeReading::CheckoutWord& one) {
    std::string name;
    if (one.name_from_word) {
        std::string_view word = one.word;
        if (word.starts_with("refs/")) word.remove_prefix(5);
        if (word.starts_with("remotes/")) word.remove_prefix(8);
        const std::size_t slash = word.find('/');
        if (slash == std::string_view::npos || slash + 1 == word.size()) return false;
        name = word.substr(slash + 1);
    } else if (one.new_branch) {
        name = *one.new_branch;
    } else {
        return true;
    }
    // (check-ref-format takes the word after --branch as the name, whatever it starts with.)
    const GitOutput checked = git({"check-ref-format", "--branch", name});
    if (checked.exit_code != 0) return false;
    if (one.forced) return true;
    const std::string branch = "refs/heads/" + std::string(utf8::trim_white_space(checked.stdout));
    return git({"show-ref", "--verify", "--quiet", branch}).exit_code != 0;
}

// Whether the file git's look for a path of the name `word` finds stands (`base` the folder git
// takes paths from): ":/" starts at the top, ":!" and ":^" exclude.
bool file_named(const fs::path& base, std::string_view name) {
    fs::path from = base;
    if (name.starts_with(":/")) {
        name.remove_prefix(2);
        from.clear();
    } else if (name.starts_with(":!") || name.starts_with(":^")) {
        name.remove_prefix(2);
    }
    struct stat st {};
    if (name.empty()) return true;
    const fs::path file = from.empty() ? fs::path(std::string(name)) : from / std::string(name);
    return ::lstat(file.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Whether git's patch checkout diffs the work tree against a tree: the first word names an
// object (as a checkout reads a revision) that is a tree or leads to one. A word naming none is a
// path ("--" after it stops git), and so is one beside paths where a file of its name stands.
bool patch_reads_tree(const std::string& repo_path, const std::vector<std::string>& leading, const fs::path& base,
                      const ExcludeReading::PatchTree& patch) {
    auto git = [&](std::initializer_list<std::string> args) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), args);
        return run_git(repo_path, ask);
    };
    const std::optional<std::string> object = object_named(git, patch.word);
    if (!object) return false;
    if (patch.paths_beside && file_named(base, patch.word)) return false;
    return git({"rev-parse", "--verify", "--quiet", "--end-of-options", *object + "^{tree}"}).exit_code == 0;
}

// The commit git's checkout of the one word `one` switches to, deciding as git does: a revision where
// the word names one (a commit switches, any other object stops it), else a path where a file
// stands there (`base` the folder git takes paths from) or the word is a wildcard, else the
// remote-tracking branch of that name it makes a branch of (checkout.guess): the one remote
// whose fetch maps refs/heads/<word> to a reference that exists, or checkout.defaultRemote among
// several, naming a commit; else a path again, or git stops (none). A branch made at it must be
// one git may make.
std::optional<std::string> checkout_switches(const std::string& repo_path, const std::vector<std::string>& leading,
                                             const fs::path& base, const ExcludeReading::CheckoutWord& one) {
    auto git = [&](std::initializer_list<std::string> args) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), args);
        return run_git(repo_path, ask);
    };
    auto commit_of = [&](const std::string& name) -> std::optional<std::string> {
        const GitOutput commit = git({"rev-parse", "--verify", "--quiet", "--end-of-options", name + "^{commit}"});
        if (commit.exit_code != 0) return std::nullopt;
        return std::string(utf8::trim_white_space(commit.stdout));
    };
    const std::string word = one.word == "-" ? "@{-1}" : one.word;
    if (const std::optional<std::string> object = object_named(git, one.word)) {
        if (one.branch_only) {
            // A local branch, by the name git reads the word as (@{-1}: the one checked out before).
            bool local = true;
            if (word.find("@{") == std::string::npos)
                local = git({"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/heads/" + word}).exit_code == 0;
            // (A word starting "@{" is no option; rev-parse would show --end-of-options itself.)
            else if (word.starts_with("@{-"))
                local = git({"rev-parse", "--symbolic-full-name", word}).stdout.starts_with("refs/heads/");
            if (!local) return std::nullopt;
        }
        std::optional<std::string> commit = commit_of(*object);
        if (commit && !branch_may_be_made(git, one)) return std::nullopt;
        return commit;
    }
    if (!one.dashdash && (word.find_first_of("*?[\\") != std::string::npos || file_named(base, word))) return std::nullopt;
    if (!one.may_guess) return std::nullopt;
    bool guess = true;
    if (one.guess) guess = *one.guess;
    else if (git({"config", "--type=bool", "--get", "checkout.guess"}).stdout == "false\n") guess = false;
    if (!guess) return std::nullopt;

    // Each remote's fetch refspecs, in their order: the first that maps the branch names where
    // it lands.
    const std::string branch = "refs/heads/" + word;
    auto maps = [&branch](std::string_view pattern, std::string_view to) -> std::optional<std::string> {
        const std::size_t star = pattern.find('*');
        if (star == std::string_view::npos) {
            if (pattern != branch) return std::nullopt;
            return std::string(to);
        }
        const std::string_view head = pattern.substr(0, star), tail = pattern.substr(star + 1);
        if (branch.size() < head.size() + tail.size() || !std::string_view(branch).starts_with(head) ||
            !std::string_view(branch).ends_with(tail))
            return std::nullopt;
        const std::string_view middle =
            std::string_view(branch).substr(head.size(), branch.size() - head.size() - tail.size());
        std::string landed(to);
        if (const std::size_t at = landed.find('*'); at != std::string::npos) landed.replace(at, 1, middle);
        return landed;
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> remotes;
    const GitOutput fetches = git({"config", "--get-regexp", "^remote\\..*\\.fetch$"});
    for (const auto& [key, value] : config_entries(fetches.stdout)) {
        if (!value || key.size() <= 13) continue;
        const std::string name(key.substr(7, key.size() - 13));
        auto at = std::find_if(remotes.begin(), remotes.end(), [&](const auto& r) { return r.first == name; });
        if (at == remotes.end()) at = remotes.insert(remotes.end(), {name, {}});
        at->second.emplace_back(*value);
    }
    const std::string default_remote(utf8::trim_white_space(git({"config", "--get", "checkout.defaultRemote"}).stdout));
    int matches = 0;
    std::optional<std::string> first, of_default;
    for (const auto& [name, refspecs] : remotes) {
        // (git's guess takes a negative refspec for no refspec: it leaves nothing out.)
        std::optional<std::string> landed;
        for (std::string_view fetch : refspecs) {
            if (fetch.starts_with('+')) fetch.remove_prefix(1);
            const std::size_t colon = fetch.find(':');
            if (fetch.starts_with('^') || colon == std::string_view::npos || colon + 1 == fetch.size()) continue;
            landed = maps(fetch.substr(0, colon), fetch.substr(colon + 1));
            if (landed) break;
        }
        if (!landed) continue;
        if (git({"rev-parse", "--verify", "--quiet", "--end-of-options", *landed}).exit_code != 0) continue;
        ++matches;
        if (!first) first = *landed;
        if (name == default_remote && !of_default) of_default = *landed;
    }
    // The branch is made at what that reference names: git stops where it is no commit.
    const std::optional<std::string> chosen = matches == 1 ? first : of_default;
    if (!chosen) return std::nullopt;
    return commit_of(*chosen);
}

// Whether the run `reading` judges reads the standard ignore files, as the revisions it names and
// what it merges stand (`base` the folder git takes paths from).
bool reads_as_it_runs(const std::string& repo_path, const std::vector<std::string>& leading, const fs::path& base,
                      const ExcludeReading& reading) {
    if (reading.patch_tree) return patch_reads_tree(repo_path, leading, base, *reading.patch_tree);
    if (reading.checkout_word && !checkout_switches(repo_path, leading, base, *reading.checkout_word)) return false;
    if (reading.one_tree && !names_one_tree(repo_path, leading, *reading.one_tree)) return false;
    if (reading.pull && pull_rebases(repo_path, leading, reading.pull_rebases)) return true;
    if (!reading.unless_merged) return true;
    // A name a merge cannot read stops it first; one a pull names is taken as moving, its fetch
    // reading it otherwise than a look-up here may.
    if (!merge_moves(repo_path, leading, *reading.unless_merged).value_or(reading.pull)) return false;
    return !reading.merging || reading.pull || merge_reads_rules(repo_path, leading, *reading.merging);
}

// What a run writes over the work tree: a tree over the one it goes from (`target` over `from`),
// or the paths a git child lists (`listed_by`); its check of what stands in the way reads the
// rules as `reads` says, where it is given.
struct Writing {
    std::string from, target;
    std::vector<std::string> listed_by;
    std::function<bool()> reads;
    std::optional<std::string> listed;  // the paths written, each ended by a NUL, where known already
};

// One merge git's merge machinery makes of a run: `theirs` into `ours` from `base` (a pick's
// commit from its parent, a revert's parent from its commit), commits; `ours` empty for a step
// that merges into what the step before it left.
struct MergeStep {
    std::string base, ours, theirs;
    bool revert = false;  // `theirs` is the parent, whose tree is merged in from the commit `base`
    bool unrelated = false;  // a root commit picked: merged from the empty tree
};

// The settings a merge's strategy and strategy options give git's merge-tree where they decide
// where a file lands (no-renames, find-renames); none where the strategy is not git's
// merge-tree's (ort): recursive stops on an
// untracked file in a renamed folder's way without reading the rules, resolve and octopus find
// no renames, ours and subtree are judged apart. The lists of what each side adds or changes
// stand there.
std::optional<std::vector<std::string>> placing_config(const std::optional<std::string>& strategy,
                                                       const std::vector<std::string>& options) {
    if (strategy && *strategy != "ort") return std::nullopt;
    std::vector<std::string> config;
    for (const std::string& o : options) {
        if (o == "no-renames") config = {"merge.renames=false"};
        else if (o == "find-renames") config = {"merge.renames=true"};
        // (A threshold merge-tree is not given: its own is taken, which finds a folder's files
        // renamed whole, unchanged, all the same.)
        else if (o.starts_with("find-renames=") || o.starts_with("rename-threshold=")) config = {"merge.renames=true"};
        else if (o.starts_with("subtree")) return std::nullopt;
    }
    return config;
}

// Whether a raw diff (-z, folders shown) takes a folder away whole.
bool shows_folder_gone(std::string_view out) {
    while (!out.empty()) {
        const std::size_t nul = out.find('\0');
        if (out.substr(0, nul).starts_with(":040000 000000 ")) return true;
        out.remove_prefix(nul == std::string_view::npos ? out.size() : nul + 1);
    }
    return false;
}

// What each step of `steps` writes over the tree the one before it left (the first over
// `start`, a commit), as git's merge machinery lands it, each the paths it adds ended by a NUL; a
// step that conflicts is the last git takes. A folder renamed on one side takes along what the
// other side adds in it (a/new.txt lands as b/new.txt where a/ became b/), a path no list of what
// a side adds or changes holds; git detects that only where a folder of the merge base is gone
// whole from one side, which one raw diff of the steps' trees (folders shown) tells, and only
// then is each step merged: by git's merge-tree, in a scratch object folder beside the
// repository's, with an empty folder for the work tree (whose attributes decide no path). None
// where no folder is gone or a step cannot be merged here, where the lists stand.
std::optional<std::vector<std::string>> renamed_folders_writes(const std::string& repo_path,
                                                               const std::vector<std::string>& leading,
                                                               const fs::path& git_dir, const fs::path& common_dir,
                                                               const std::string& start, const std::vector<MergeStep>& steps,
                                                               const std::vector<std::string>& config) {
    if (steps.empty()) return std::nullopt;
    auto ask = [&](std::vector<std::string> args, RunOptions options = {}) {
        std::vector<std::string> all = leading;
        for (const std::string& c : config) all.insert(all.end(), {"-c", c});
        all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
        return run_git(repo_path, all, options);
    };
    std::string pairs;
    for (const MergeStep& step : steps) {
        if (step.base.empty()) continue;
        pairs += step.base + " " + (step.ours.empty() ? start : step.ours) + "\n" + step.base + " " + step.theirs + "\n";
    }
    const GitOutput gone = ask({"diff-tree", "--stdin", "-r", "-t", "--raw", "-z", "--no-renames", "--diff-filter=D"},
                               {.input = pairs});
    if (gone.exit_code != 0) return std::nullopt;
    const bool folder_gone = shows_folder_gone(gone.stdout);
    // (A merge of several bases, or a root commit picked, has none to diff: it is merged.)
    if (!folder_gone && std::none_of(steps.begin(), steps.end(), [](const MergeStep& s) { return s.base.empty(); }))
        return std::nullopt;

    std::error_code no_temp;
    const fs::path temp = fs::temp_directory_path(no_temp);
    if (no_temp) return std::nullopt;
    std::string scratch_name = (temp / "qm-fence-XXXXXX").string();
    if (!::mkdtemp(scratch_name.data())) return std::nullopt;
    const fs::path scratch(scratch_name);
    struct Gone {
        fs::path path;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } remove_after{scratch};
    std::error_code ec;
    fs::create_directories(scratch / "objects", ec);
    fs::create_directories(scratch / "tree", ec);
    if (ec) return std::nullopt;
    RunOptions beside;
    beside.env = {{"GIT_OBJECT_DIRECTORY", (scratch / "objects").string()},
                  {"GIT_ALTERNATE_OBJECT_DIRECTORIES", (common_dir / "objects").string()},
                  {"GIT_DIR", git_dir.string()},
                  {"GIT_WORK_TREE", (scratch / "tree").string()}};
    const auto one_line = [](const GitOutput& out) -> std::optional<std::string> {
        if (out.exit_code != 0) return std::nullopt;
        std::string line(utf8::trim_white_space(out.stdout));
        return line.empty() || line.find('\n') != std::string::npos ? std::nullopt : std::optional(line);
    };
    const auto tree_of = [&](const std::string& commit) { return one_line(ask({"rev-parse", "--verify", "--quiet", commit + "^{tree}"}, beside)); };
    const auto commit_at = [&](const std::string& tree, const std::string& parent) {
        RunOptions options = beside;
        options.input = "tree " + tree + "\n" + (parent.empty() ? "" : "parent " + parent + "\n") +
                        "author fence <fence@localhost> 0 +0000\ncommitter fence <fence@localhost> 0 +0000\n\nstep\n";
        return one_line(ask({"hash-object", "-t", "commit", "-w", "--stdin"}, options));
    };
    std::optional<std::string> tree = tree_of(start);
    if (!tree) return std::nullopt;
    std::vector<std::string> written;
    for (const MergeStep& step : steps) {
        std::optional<std::string> ours = step.ours.empty() ? commit_at(*tree, step.base) : std::optional(step.ours);
        std::optional<std::string> theirs(step.theirs);
        if (step.revert) {
            const std::optional<std::string> parent_tree = tree_of(step.theirs);
            theirs = parent_tree ? commit_at(*parent_tree, step.base) : std::nullopt;
        }
        if (!ours || !theirs) return std::nullopt;
        std::vector<std::string> merge{"merge-tree", "--write-tree", "--no-messages", "--name-only"};
        if (step.unrelated) merge.push_back("--allow-unrelated-histories");
        merge.insert(merge.end(), {*ours, *theirs});
        const GitOutput merged = ask(merge, beside);
        if (merged.exit_code != 0 && merged.exit_code != 1) return std::nullopt;
        const std::string next = merged.stdout.substr(0, merged.stdout.find('\n'));
        const GitOutput added = ask({"diff-tree", "-r", "-z", "--name-only", "--no-renames", "--diff-filter=A", *tree, next}, beside);
        if (added.exit_code != 0) return std::nullopt;
        written.push_back(added.stdout);
        if (merged.exit_code == 1) break;
        tree = next;
    }
    return written;
}

// The steps of picking, or reverting, each commit a git child's rev-list --parents names, in its
// order, against its parent `parent` (1 the first; -m's where `mainline`); none where one lacks it
// or a merge is picked without -m (git stops).
std::optional<std::vector<MergeStep>> pick_steps(const GitOutput& listed, const std::string& parent, bool revert,
                                                 bool mainline = false) {
    std::size_t nth = 0;
    if (parent.empty() || parent.find_first_not_of("0123456789") != std::string::npos || (nth = std::stoul(parent)) == 0)
        return std::nullopt;
    if (listed.exit_code != 0) return std::nullopt;
    std::vector<MergeStep> steps;
    for (std::string_view out = listed.stdout; !out.empty();) {
        const std::size_t nl = out.find('\n');
        std::vector<std::string> ids;
        for (std::string_view line = out.substr(0, nl); !line.empty();) {
            const std::size_t space = line.find(' ');
            ids.emplace_back(line.substr(0, space));
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
        }
        out.remove_prefix(nl == std::string_view::npos ? out.size() : nl + 1);
        if (ids.empty()) continue;
        // (A merge picked without -m stops git.)
        if (ids.size() > 2 && !mainline) return std::nullopt;
        if (ids.size() == 1 && !revert && nth == 1) steps.push_back({.theirs = ids[0], .unrelated = true});
        else if (ids.size() <= nth) return std::nullopt;
        else if (revert) steps.push_back({.base = ids[0], .theirs = ids[nth], .revert = true});
        else steps.push_back({.base = ids[nth], .theirs = ids[0]});
    }
    return steps;
}

// What git's rebase `how` writes over the work tree: the checkout of the branch named (whatever
// follows, which reads the rules), that of its onto commit from there, and each pick of its range
// (every commit of the branch's the upstream lacks, or all of them for --root: what each adds or
// changes against its parent). Nothing where git stops on a name it cannot read. A rebase that
// finds the branch on its onto already, the upstream's merge base with it there too (and the
// upstream's fork point, where git cuts the range at one), stops before its checkout where
// nothing forces it on: that is asked only where something stands in the way.
void rebase_writes(const std::string& repo_path, const std::vector<std::string>& leading, const fs::path& git_dir,
                   const fs::path& common_dir, const ExcludeReading::Rebasing& how, std::vector<Writing>& written,
                   bool picks_alone = false) {
    auto git = [&](std::initializer_list<std::string> args) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), args);
        return run_git(repo_path, ask);
    };
    auto commit_of = [&](const std::string& name) -> std::optional<std::string> {
        if (name.starts_with('-')) return std::nullopt;
        const GitOutput commit = git({"rev-parse", "--verify", "--quiet", "--end-of-options", name + "^{commit}"});
        if (commit.exit_code != 0) return std::nullopt;
        return std::string(utf8::trim_white_space(commit.stdout));
    };
    const std::optional<std::string> head = commit_of(how.branch.value_or("HEAD"));
    if (!head) return;
    const std::string upstream_name = how.upstream.value_or("@{upstream}");
    std::optional<std::string> upstream, onto;
    if (!how.root && !(upstream = commit_of(upstream_name))) return;
    if (how.onto) {
        const std::optional<std::string> object = object_named(git, *how.onto);
        if (!object || !(onto = commit_of(*object))) return;
    } else {
        onto = upstream;
    }
    if (how.keep_base && onto) {
        const std::optional<std::string> base = object_named(git, *onto + "..." + *head);
        if (!base) return;
        onto = base;
    }
    if (how.branch && !picks_alone) written.push_back({"HEAD", *head, {}, [] { return true; }});
    std::function<bool()> goes_on = [] { return true; };
    if (how.may_be_up_to_date && onto && upstream) {
        goes_on = [&repo_path, &leading, fork_point = how.fork_point, upstream_name, upstream = *upstream,
                   onto = *onto, head = *head, known = std::make_shared<std::optional<bool>>()] {
            if (*known) return **known;
            auto one = [&](std::initializer_list<std::string> args) -> std::optional<std::string> {
                std::vector<std::string> ask = leading;
                ask.insert(ask.end(), args);
                const GitOutput out = run_git(repo_path, ask);
                if (out.exit_code != 0 || std::count(out.stdout.begin(), out.stdout.end(), '\n') != 1) return std::nullopt;
                return std::string(utf8::trim_white_space(out.stdout));
            };
            bool up_to_date = one({"merge-base", "--all", onto, head}) == onto &&
                              one({"merge-base", "--all", upstream, head}) == onto;
            if (up_to_date && fork_point) {
                const std::optional<std::string> fork = one({"merge-base", "--fork-point", upstream_name, head});
                up_to_date = !fork || *fork == onto;
            }
            *known = !up_to_date;
            return !up_to_date;
        };
    }
    if (onto && !picks_alone) written.push_back({how.branch ? *head : "HEAD", *onto, {}, goes_on});
    // Where a folder renamed takes a pick's file elsewhere, each pick as git lands it on the one
    // before, from the onto commit.
    if (onto) {
        if (const std::optional<std::vector<std::string>> config = placing_config(how.strategy, how.strategy_options)) {
            std::vector<std::string> range = leading;
            range.insert(range.end(), {"rev-list", "--reverse", "--no-merges", "--parents", "--end-of-options", *head});
            if (upstream) range.push_back("^" + *upstream);
            if (const std::optional<std::vector<MergeStep>> steps = pick_steps(run_git(repo_path, range), "1", false))
                if (std::optional<std::vector<std::string>> picked =
                        renamed_folders_writes(repo_path, leading, git_dir, common_dir, *onto, *steps, *config)) {
                    for (std::string& paths : *picked) written.push_back({.reads = goes_on, .listed = std::move(paths)});
                    return;
                }
        }
    }
    if (picks_alone) return;
    std::vector<std::string> list{"log", "--format=", "--name-only", "-z", "--no-renames", "--no-merges",
                                  "--diff-filter=AM", "--end-of-options", *head};
    if (upstream) list.push_back("^" + *upstream);
    written.push_back({"HEAD", {}, std::move(list), goes_on});
}

// The user's own git file `name` (ignore, attributes) where no setting names another:
// $XDG_CONFIG_HOME/git/<name>, else ~/.config/git/<name>; none where neither is set.
std::optional<fs::path> user_git_file(const char* name) {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return fs::path(xdg) / "git" / name;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config" / "git" / name;
    return std::nullopt;
}

// Whether git reads the system's attributes file, /etc/gitattributes: unless GIT_ATTR_NOSYSTEM
// is set to a true value.
bool reads_system_attributes() {
    const char* no_system = std::getenv("GIT_ATTR_NOSYSTEM");
    const std::string_view off = no_system ? no_system : "";
    return off.empty() || off == "0" || off == "false" || off == "no" || off == "off";
}

// What git's config says of core.excludesFile and core.attributesFile, kept for the next run
// that would ask the same: the answer is reused only while git would read the very same
// settings, which is while every file it may read them from (the system's, the user's two,
// GIT_CONFIG_GLOBAL's and GIT_CONFIG_SYSTEM's, the repository's and the work tree's) has the
// identity it had when it was asked (device, inode, size, modification and change times, or
// its absence), in the same environment, folder and options before the command. A setting
// that includes another file (include.path, includeIf) is never kept: which file that is,
// and whether it applies, can change without any of those files changing. A file changed so
// lately that another change might leave its times as they are is not trusted either.
class CoreFilesCache {
public:
    using Named = std::pair<std::optional<std::string>, std::optional<std::string>>;

    struct Identity {
        bool present = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{}, ctime{};
        friend bool operator==(const Identity& a, const Identity& b) {
            return a.present == b.present && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
                   a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
                   a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
        }
    };

    // The identities of the files git reads its settings from, and whether all of them are old
    // enough that a change now would show in them.
    static std::pair<std::vector<Identity>, bool> identities(const fs::path& git_dir, const fs::path& common_dir) {
        std::vector<fs::path> files{"/etc/gitconfig"};
        for (const char* name : {"GIT_CONFIG_SYSTEM", "GIT_CONFIG_GLOBAL"})
            if (const char* given = std::getenv(name); given && *given) files.emplace_back(given);
        if (std::optional<fs::path> user = user_git_file("config")) files.push_back(std::move(*user));
        if (const char* home = std::getenv("HOME"); home && *home) files.push_back(fs::path(home) / ".gitconfig");
        if (!common_dir.empty()) files.push_back(common_dir / "config");
        if (!git_dir.empty()) files.push_back(git_dir / "config.worktree");
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::vector<Identity> found;
        bool settled = true;
        for (const fs::path& file : files) {
            struct stat st {};
            Identity id;
            if (::stat(file.c_str(), &st) == 0) {
                id = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
                // Times kept in whole seconds tell less apart than times kept finer.
                const long margin_ns = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0 ? 2'000'000'000L : 100'000'000L;
                for (const timespec& t : {st.st_mtim, st.st_ctim}) {
                    const long long age_ns = (static_cast<long long>(now.tv_sec) - t.tv_sec) * 1'000'000'000LL +
                                             (now.tv_nsec - t.tv_nsec);
                    if (age_ns < margin_ns) settled = false;
                }
            } else if (errno != ENOENT && errno != ENOTDIR) {
                settled = false;
            }
            found.push_back(id);
        }
        return {std::move(found), settled};
    }

    // Everything else git's answer depends on: the folder, the options before the command, the
    // Git folders found, the whole environment (HOME, XDG_CONFIG_HOME, GIT_CONFIG_*, a
    // --config-env's variable).
    static std::string key_of(const std::string& repo_path, const std::vector<std::string>& leading,
                              const fs::path& git_dir, const fs::path& common_dir) {
        std::string key;
        const auto add = [&](std::string_view part) {
            key.append(std::to_string(part.size())).append(":").append(part);
        };
        add(repo_path);
        add(git_dir.string());
        add(common_dir.string());
        for (const std::string& arg : leading) add(arg);
        for (char** entry = environ; entry && *entry; ++entry) add(*entry);
        return key;
    }

    static std::optional<Named> find(const std::string& key, const std::vector<Identity>& ids) {
        std::lock_guard lock(mutex());
        const auto it = entries().find(key);
        if (it == entries().end() || it->second.first != ids) return std::nullopt;
        return it->second.second;
    }

    static void keep(const std::string& key, std::vector<Identity> ids, Named named) {
        std::lock_guard lock(mutex());
        if (entries().size() >= 64) entries().clear();
        entries()[key] = {std::move(ids), std::move(named)};
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, std::pair<std::vector<Identity>, Named>>& entries() {
        static std::map<std::string, std::pair<std::vector<Identity>, Named>> kept;
        return kept;
    }
};

// The files core.excludesFile and core.attributesFile name (the last of each given, `~`
// expanded as git expands it), asked of git's config once for every judgement of a run: none
// where the key is not set, an empty text where it names none.
class CoreFiles {
public:
    // `git_dir` and `common_dir`: the repository's Git folders as found for this run; none
    // where there is no repository (its settings then are kept for no later run).
    CoreFiles(const std::string& repo_path, const std::vector<std::string>& leading, fs::path git_dir = {},
              fs::path common_dir = {})
        : repo_path_(repo_path), leading_(leading), git_dir_(std::move(git_dir)), common_dir_(std::move(common_dir)) {}
    const std::optional<std::string>& excludes() { return ask().first; }
    const std::optional<std::string>& attributes() { return ask().second; }

private:
    const CoreFilesCache::Named& ask() {
        if (asked_) return named_;
        asked_ = true;
        const bool keeps = !git_dir_.empty() && !common_dir_.empty();
        std::string key;
        std::pair<std::vector<CoreFilesCache::Identity>, bool> before;
        if (keeps) {
            key = CoreFilesCache::key_of(repo_path_, leading_, git_dir_, common_dir_);
            before = CoreFilesCache::identities(git_dir_, common_dir_);
            if (before.second)
                if (std::optional<CoreFilesCache::Named> kept = CoreFilesCache::find(key, before.first)) {
                    named_ = std::move(*kept);
                    return named_;
                }
        }
        std::vector<std::string> args = leading_;
        // The includes are asked too, only to tell that there are some.
        args.insert(args.end(), {"config", "--path", "--get-regexp",
                                 "^(core\\.(excludesfile|attributesfile)|include\\.path|includeif\\..*\\.path)$"});
        const GitOutput configured = run_git(repo_path_, args);
        bool includes = false;
        for (const auto& [key_name, given] : config_entries(configured.stdout)) {
            const std::string value(given.value_or(std::string_view()));
            if (key_name == "core.excludesfile") named_.first = value;
            else if (key_name == "core.attributesfile") named_.second = value;
            else includes = true;
        }
        // (git answers 1 where no key is set, and more where it could not read its settings.)
        const bool answered = configured.exit_code == 0 || configured.exit_code == 1;
        if (keeps && before.second && answered && !includes) {
            // Kept only where nothing changed while git read its settings.
            std::pair<std::vector<CoreFilesCache::Identity>, bool> after = CoreFilesCache::identities(git_dir_, common_dir_);
            if (after.second && after.first == before.first) CoreFilesCache::keep(key, std::move(before.first), named_);
        }
        return named_;
    }
    const std::string& repo_path_;
    const std::vector<std::string>& leading_;
    const fs::path git_dir_, common_dir_;
    bool asked_ = false;
    CoreFilesCache::Named named_;
};

// Refuses a run of git's command `op` that reads the standard ignore files where one is a named
// pipe, which git's open of it waits on for ever: the common folder's info/exclude and
// core.excludesFile, else the user's default ($XDG_CONFIG_HOME/git/ignore, or
// ~/.config/git/ignore). git reads a file there only where it may (as its access check says). A
// device is opened at once and taken as empty, having no size: /dev/null as core.excludesFile is
// how many turn the user's rules off.
void refuse_waiting_exclude_files(const std::string& repo_path, const std::vector<std::string>& leading,
                                  const fs::path& top, const fs::path& base, const fs::path& git_dir,
                                  const fs::path& common_dir, const std::string& op, const ExcludeReading* reading,
                                  CoreFiles& core) {
    // git's config is asked below, and git's start in a repository whose HEAD (or a reference it
    // names) is no plain file waits on it: such a run is another judgement's, made where it reads them.
    if (irregular_reference_file(nullptr, git_dir.string())) return;
    std::vector<fs::path> files{(common_dir / "info" / "exclude").lexically_normal()};
    if (const std::optional<std::string>& named = core.excludes()) {
        // git reads a relative one from the top of the work tree, where it runs; an empty one is none.
        if (!named->empty()) files.push_back(fs::path(*named).is_absolute() ? fs::path(*named) : top / *named);
    } else if (std::optional<fs::path> user = user_git_file("ignore")) {
        files.push_back(std::move(*user));
    }
    for (const fs::path& file : files) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || ::access(file.c_str(), R_OK) != 0 || !S_ISFIFO(st.st_mode)) continue;
        if (reading && !reads_as_it_runs(repo_path, leading, base, *reading)) return;
        throw AppError::git(fmt::format(
            "{} is not a regular file but a named pipe. git {} reads the ignore rules there and would wait on it for "
            "ever, so it is not run; remove it.",
            file.string(), op)).keep(file.string());
    }
}

// Refuses a checkout that writes a tree over the work tree (`target`, the commit it goes to)
// where it would wait on a named pipe at a .gitignore it reads to tell whether an untracked file
// in its way may be overwritten. Each path it adds (in the commit's tree, in neither HEAD's nor
// the index) is looked for along its folders: the first part that stands there as no folder, or
// the path itself standing as a folder, is in the way. git reads the .gitignore of each folder
// above that, from the top down, stopping at an ignored folder, and a folder in the way (not
// ignored itself) it walks as a status lists every untracked file there: those folders, relative
// to the top, are returned for that walk's judgement. A tree written below a folder (each of
// `prefixes`, from the top, ending in a slash; the top itself where empty) adds its paths there;
// one shifted up (`shifted_up`, a subtree merge's) adds each path also without any of its leading
// folders. Where `listed_by` is given, the paths written are what that git child lists (each
// ended by a NUL; `input` its standard input) in place of what `target` adds to `from`, and
// where `listed` is, those it holds (so ended).
std::vector<std::string> refuse_waiting_rules_in_the_way(const std::string& repo_path, const std::vector<std::string>& leading,
                                     const fs::path& top, const std::string& index_path, const std::string& from,
                                     const std::string& target, const std::string& op,
                                     const std::function<bool()>& reads_rules,
                                     const std::vector<std::string>& prefixes = {""}, bool shifted_up = false,
                                     const std::vector<std::string>& listed_by = {},
                                     const std::optional<std::string>& input = std::nullopt,
                                     const std::optional<std::string>& listed = std::nullopt) {
    auto git = [&](std::initializer_list<std::string> args) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), args);
        return run_git(repo_path, ask);
    };
    // (With HEAD yet to be born, or nothing to go from, every path of the tree is added.)
    GitOutput added;
    if (listed) {
        added.exit_code = 0;
        added.stdout = *listed;
    } else if (!listed_by.empty()) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), listed_by.begin(), listed_by.end());
        added = run_git(repo_path, ask, {.input = input});
    } else {
        if (!from.empty())
            added = git({"diff-tree", "-r", "-z", "--name-only", "--no-renames", "--diff-filter=A", from, target});
        if (from.empty() ||
            (added.exit_code != 0 && from == "HEAD" && git({"rev-parse", "--verify", "--quiet", "HEAD^{commit}"}).exit_code != 0))
            added = git({"ls-tree", "-r", "-z", "--name-only", "--full-tree", target + "^{tree}"});
    }
    if (added.exit_code != 0 || added.stdout.empty()) return {};
    // What stands in the way of each path added, and whether it is a folder; the index, read
    // only where something does, tells the paths it holds already, which git does not add.
    std::vector<std::tuple<std::string, std::string, bool>> standing;
    // Parts looked up, each once: those not there, and the folders standing on the way.
    std::unordered_set<std::string> missing, folders;
    const auto look = [&](const std::string& path) {
        for (std::size_t from = 0;;) {
            const std::size_t slash = path.find('/', from);
            const std::string part(path.substr(0, slash));
            struct stat st {};
            if (missing.contains(part)) break;
            if (slash != std::string::npos && folders.contains(part)) {
                from = slash + 1;
                continue;
            }
            if (::lstat((top / part).c_str(), &st) != 0) {
                missing.insert(part);
                break;
            }
            if (!S_ISDIR(st.st_mode) || slash == std::string::npos) {
                standing.emplace_back(path, part, S_ISDIR(st.st_mode));
                break;
            }
            folders.insert(part);
            from = slash + 1;
        }
    };
    for (std::string_view out = added.stdout; !out.empty();) {
        const std::size_t nul = out.find('\0');
        const std::string_view path = out.substr(0, nul);
        out.remove_prefix(nul == std::string_view::npos ? out.size() : nul + 1);
        if (path.empty()) continue;
        for (const std::string& prefix : prefixes) look(prefix + std::string(path));
        if (shifted_up)
            for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
                look(std::string(path.substr(slash + 1)));
    }
    if (standing.empty()) return {};
    const std::optional<IndexListing> index = read_index_listing(index_path);
    // What stands in the way, each once: its path and whether it is a folder.
    std::set<std::pair<std::string, bool>> in_the_way;
    for (auto& [path, part, folder] : standing)
        if (!index || !std::binary_search(index->paths.begin(), index->paths.end(), path))
            in_the_way.emplace(std::move(part), folder);
    std::set<std::string> judged;
    std::vector<std::string> looked_into;
    for (const auto& [path, folder] : in_the_way) {
        // The folders whose rules git reads for it, from the top down.
        std::vector<std::string> chain{""};
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            chain.push_back(path.substr(0, slash));
        if (folder) chain.push_back(path);
        // The first of them whose .gitignore is a pipe, unless a folder down to it is ignored.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const fs::path rules = (top / chain[i] / ".gitignore").lexically_normal();
            struct stat st {};
            if (::lstat(rules.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
            if (!judged.insert(rules.string()).second) break;
            bool read = true;
            for (std::size_t j = 1; j <= i && read; ++j) {
                // (Named without its closing slash: with it, git would read the folder's own rules.)
                read = git({"-C", top.string(), "check-ignore", "-q", "--no-index", "--end-of-options", chain[j]})
                           .exit_code != 0;
            }
            if (!read || !reads_rules()) break;
            throw AppError::git(fmt::format(
                "{} is not a regular file but a named pipe. git {} reads the ignore rules there to tell whether {} in the "
                "way of what it writes may be overwritten, and would wait on it for ever, so it is not run; remove it.",
                rules.string(), op, path)).keep(rules.string());
        }
        if (folder && git({"-C", top.string(), "check-ignore", "-q", "--no-index", "--end-of-options", path}).exit_code != 0)
            looked_into.push_back(path);
    }
    if (!looked_into.empty() && !reads_rules()) return {};
    return looked_into;
}

std::string trimmed_path(std::string path) {
    while (path.starts_with("./")) path.erase(0, 2);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path == ".") path.clear();
    return path;
}

// Whether the rebase's to-do `todo` stops before its end for certain, walking nowhere first: a
// break or an edit comes before any step that opens an editor on a message (whose template shows
// the status), runs a command or merges. A pick, a fixup or a drop either goes on or stops.
bool todo_stops_before_walking(int git_dir, const std::string& todo) {
    files::UniqueFd fd(::openat(git_dir, todo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 24)) return false;
    const auto text = files::read_to_end(fd.get());
    if (!text) return false;
    for (std::string_view rest = *text; !rest.empty();) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        line = utf8::trim_white_space(line);
        if (line.empty() || line.starts_with('#')) continue;
        const std::string_view word = line.substr(0, line.find_first_of(" \t"));
        if (word == "break" || word == "b" || word == "edit" || word == "e") return true;
        const std::string_view after = utf8::trim_white_space(line.substr(word.size()));
        const bool goes_on = word == "pick" || word == "p" || word == "drop" || word == "d" || word == "label" ||
                             word == "l" || word == "reset" || word == "t" || word == "update-ref" || word == "u" ||
                             word == "noop" || ((word == "fixup" || word == "f") && !after.starts_with("-c"));
        if (!goes_on) return false;
    }
    return false;
}

// Whether git's command stops before its walk, which follows: a commit (and so a merge's
// continue) or a rebase's continue where the index holds a conflict git refuses to go on with,
// and a rebase's skip or continue (of a step with nothing staged) whose to-do stops again before
// what it set aside is applied.
bool stops_before_walking(const std::string& repo_path, const std::vector<std::string>& leading,
                          const fs::path& git_dir, const std::string& op, const std::vector<std::string>& rest,
                          bool setting_aside_applied, const std::optional<std::string>& index_file) {
    const bool rebase_on = op == "rebase" && setting_aside_applied && has(rest, {"--continue", "--skip"});
    const bool commits = (op == "commit" && !has(rest, {"--dry-run", "--short", "--porcelain", "--long", "--branch", "-z"})) ||
                         (op == "merge" && has(rest, {"--continue"}));
    if (!rebase_on && !commits) return false;
    auto git = [&](std::initializer_list<std::string> args) {
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), args);
        return run_git(repo_path, ask, {.index_file = index_file});
    };
    const bool skip = op == "rebase" && has(rest, {"--skip"});
    if (!skip) {
        const GitOutput unmerged = git({"ls-files", "--unmerged", "-z"});
        if (unmerged.exit_code == 0 && !unmerged.stdout.empty()) return true;
    }
    if (!rebase_on) return false;
    // A continue commits what is staged first, through an editor on its message.
    if (!skip && git({"diff-index", "--cached", "--quiet", "--ignore-submodules=none", "HEAD", "--"}).exit_code != 0)
        return false;
    files::UniqueFd folder(::open(git_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return false;
    // A fixup chain holding a squash ends in an editor on the combined message.
    struct stat st {};
    if (::fstatat(folder.get(), "rebase-merge/message-squash", &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    return todo_stops_before_walking(folder.get(), "rebase-merge/git-rebase-todo");
}

// The folders the index holds entries in, each with its parents (the top itself apart), and,
// where asked, its submodules' paths and all its paths in order.
std::unordered_set<std::string> index_folders(const IndexListing& index, std::unordered_set<std::string>* gitlinks = nullptr,
                                              std::vector<std::string_view>* files = nullptr) {
    std::unordered_set<std::string> tracked;
    if (files) files->reserve(index.paths.size());
    std::string_view last_folder;
    auto add_folder = [&](std::string_view folder) {
        // Its parents are in when it is: the paths come sorted, each folder's first entry adding
        // them all.
        while (!folder.empty() && tracked.emplace(folder).second) {
            const std::size_t slash = folder.rfind('/');
            if (slash == std::string_view::npos) break;
            folder = folder.substr(0, slash);
        }
    };
    for (std::size_t i = 0; i < index.paths.size(); ++i) {
        std::string_view path = index.paths[i];
        if (files) files->push_back(path);
        if (gitlinks && (index.stats[i].mode & 0170000) == 0160000) gitlinks->emplace(path);
        // A folder standing for a whole tree (a sparse index) holds entries itself.
        if (path.ends_with('/')) {
            add_folder(path.substr(0, path.size() - 1));
            continue;
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos) continue;
        const std::string_view folder = path.substr(0, slash);
        if (folder == last_folder) continue;
        last_folder = folder;
        add_folder(folder);
    }
    return tracked;
}

// Whether git's command reads the attributes files, and which: git reads them to filter a
// file's content between the work tree and the index (its refresh re-reads each entry whose stat
// data changed, or is as new as the index, so every command that compares the two may), to
// write files out of the index or a tree, to show or merge a file's content (diff drivers,
// textconv, merge drivers, binary), and to pack objects (delta). Once it reads any, it opens
// the common folder's info/attributes, core.attributesFile (else the user's git/attributes) and
// the system's file, and the .gitattributes of each folder from the top down to a path it asks
// about. Which paths those are depends on the data (a refresh asks only about entries whose stat
// data changed): every folder holding tracked entries is judged.
struct AttributesReading {
    bool reads = false;
    bool work_tree = true;  // the .gitattributes of the work tree's folders too (archive reads the tree's)
    // The paths asked about, relative to the folder git starts in (check-attr); none for any.
    std::optional<std::vector<std::string>> paths;
    // A merge reads them only where it moves HEAD: where one of these names is not in its history.
    std::optional<std::vector<std::string>> unless_merged;
    // Packing every path of the history, git reads the .gitattributes of each folder one stood in,
    // tracked now or not: every folder of the work tree is judged.
    bool packs_history = false;
    // A diff of the history (a commit's or a tree's against another) reads the .gitattributes of
    // each folder a path of it stands in, in the work tree, tracked now or not: every folder of
    // the work tree is judged.
    bool history = false;
    // git's gc --auto follows the run (its auto maintenance), packing the history so where it
    // finds more loose objects or packs than its limits.
    bool auto_gc = false;
};

// Whether one of the options that show or compare a file's content is among `rest` (before
// "--"): a patch, a stat, a pickaxe, a word diff, rename or copy detection, a line log.
bool shows_content(const std::vector<std::string>& rest, bool renames_by_default) {
    static constexpr std::string_view longs[] = {
        "--patch", "--unified", "--stat", "--numstat", "--shortstat", "--dirstat", "--summary", "--compact-summary",
        "--check", "--pickaxe", "--textconv", "--find-renames", "--find-copies", "--follow", "--cc", "--combined-all-paths",
        "--word-diff", "--color-words", "--binary", "--break-rewrites", "--function-context", "--patch-with",
        "--remerge-diff", "--diff-merges", "--cherry", "--ext-diff", "--histogram", "--patience", "--minimal",
        "--diff-algorithm", "--anchored", "--color-moved", "--full-diff"};
    bool renames = false, no_renames = false;
    for (const std::string& a : rest) {
        if (a == "--" || a == "--end-of-options") break;
        if (a.starts_with("--")) {
            if (a == "--no-renames") no_renames = true;
            if (a.starts_with("--name-only") || a.starts_with("--name-status") || a.starts_with("--raw")) renames = true;
            for (std::string_view l : longs)
                if (a.starts_with(l)) return true;
            continue;
        }
        if (a.size() < 2 || a[0] != '-') continue;
        // (-1, -n 5: counts; -p, -u, -U3, -S..., -G..., -L..., -M, -C, -B, -W, -c, -X: content.)
        if (std::string_view("puUSGLMCBWcX").find(a[1]) != std::string_view::npos) return true;
    }
    return renames_by_default && renames && !no_renames;
}

AttributesReading reads_attributes_alone(const std::string& op, const std::string& next, const std::vector<std::string>& rest);

// What git's command `op` reads of attributes, itself and through the gc --auto it runs after:
// a commit, a merge, am, a rebase, a pull, a fetch (not told --no-auto-maintenance), a revert
// and a cherry-pick told to edit its message (whose commit is git's commit's).
AttributesReading reads_attributes(const std::string& op, const std::string& next, const std::vector<std::string>& rest) {
    AttributesReading reading = reads_attributes_alone(op, next, rest);
    if (op == "gc" || op == "repack") reading.packs_history = reading.reads;
    static constexpr std::string_view histories[] = {"show", "log", "whatchanged", "diff-tree", "format-patch",
                                                     "range-diff", "cherry"};
    if (std::find(std::begin(histories), std::end(histories), op) != std::end(histories)) reading.history = reading.reads;
    if (op == "diff" && reading.reads && !has(rest, {"--no-index"})) {
        // A word before "--" may name a commit or a tree, whose paths need not be tracked now.
        bool dashdash = false;
        std::vector<std::string> after;
        reading.history = !words_of(rest, {}, "", &dashdash, &after).empty();
    }
    const bool ends = has(rest, {"--quit", "--abort", "--edit-todo", "--show-current-patch", "--dry-run"});
    if (op == "commit" || op == "merge" || op == "am" || op == "rebase" || op == "pull" || op == "revert")
        reading.auto_gc = !ends;
    if (op == "cherry-pick") reading.auto_gc = !ends && names_option(rest, {"--edit"}, 'e', "mX");
    if (op == "fetch") reading.auto_gc = !ends && !has(rest, {"--no-auto-maintenance", "--no-auto-gc"});
    return reading;
}

AttributesReading reads_attributes_alone(const std::string& op, const std::string& next, const std::vector<std::string>& rest) {
    auto words = [&] { return words_of(rest, {}, ""); };
    static constexpr std::string_view always[] = {
        "status", "commit", "diff", "diff-files", "diff-index", "difftool", "mergetool", "rm", "restore",
        "checkout-index", "cherry-pick", "revert", "am", "apply", "pull", "blame", "annotate", "grep", "format-patch",
        "range-diff", "cherry", "merge-tree", "repack", "pack-objects", "rebase", "mv"};
    if (std::find(std::begin(always), std::end(always), op) != std::end(always)) {
        // (A sequence's quit, its to-do's edit and the patch shown leave the trees alone.)
        if (has(rest, {"--quit", "--edit-todo", "--show-current-patch"})) return {};
        return {true};
    }
    if (op == "add")
        return {!words().empty() || names_option(rest, {"--all", "--update", "--renormalize", "--no-ignore-removal",
                                                        "--pathspec-from-file", "--patch", "--interactive", "--edit"},
                                                 'A', "") ||
                names_option(rest, {}, 'u', "") || names_option(rest, {}, 'p', "") || names_option(rest, {}, 'i', "") ||
                names_option(rest, {}, 'e', "")};
    if (op == "stash") return {next != "list" && next != "store" && next != "drop" && next != "clear"};
    if (op == "reset") return {!has(rest, {"--soft"})};
    if (op == "checkout") return {!(rest.size() == 2 && rest[0] == "-b")};
    if (op == "switch") {
        // A branch made or reset at HEAD, or HEAD detached where it is, moves nothing.
        const std::vector<std::string> named =
            words_of(rest, {"-c", "-C", "--create", "--force-create", "--orphan", "--conflict"}, "cC");
        const bool makes = names_option(rest, {"--create", "--force-create"}, 'c', "cC") || names_option(rest, {}, 'C', "cC");
        const bool detaches = names_option(rest, {"--detach"}, 'd', "cC");
        return {!named.empty() || !(makes || detaches) || names_option(rest, {"--orphan"}, '\0', "")};
    }
    if (op == "merge") {
        if (has(rest, {"--quit"})) return {};
        AttributesReading merging{true};
        if (!has(rest, {"--continue", "--abort", "-"}))
            merging.unless_merged = paths_of(rest, {"-m", "--message", "-F", "--file", "-s", "--strategy", "-X",
                                                    "--strategy-option", "--into-name", "--cleanup"})
                                        .value_or(std::vector<std::string>{"@{upstream}"});
        return merging;
    }
    // read-tree checks what a merge changes against the work tree (an entry as new as the index by
    // its content), reads the ignore rules, whose tracked .gitignore it may hash through its
    // attributes, even of the index alone (-i) or resetting it, and writes files out with -u.
    if (op == "read-tree") return {true};
    if (op == "update-index") {
        // Entries given by their object ids read no file; a refresh, or a path hashed, does.
        const bool refresh = has(rest, {"--refresh", "--really-refresh", "--again", "-g"});
        return {refresh || !has(rest, {"--index-info", "--cacheinfo", "--info-only"})};
    }
    if (op == "ls-files") return {has(rest, {"--eol", "--modified"}) || short_cluster_has(rest, 'm', "xX")};
    if (op == "hash-object") {
        // Standard input is filtered only as the file --path names.
        const bool named = std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
            return a == "--path" || a.starts_with("--path=");
        });
        return {!has(rest, {"--no-filters", "--literally"}) && (named || !has(rest, {"--stdin"}))};
    }
    if (op == "maintenance") {
        // Its gc and repacking tasks pack objects; --auto runs them only past git's limits.
        if (next != "run" || has(rest, {"--auto"})) return {};
        bool tasks = false, packs = false;
        for (const std::string& a : rest) {
            if (!a.starts_with("--task=")) continue;
            tasks = true;
            const std::string_view task = std::string_view(a).substr(7);
            packs = packs || !(task == "commit-graph" || task == "prefetch" || task == "pack-refs");
        }
        return {!tasks || packs};
    }
    if (op == "cat-file") return {has(rest, {"--filters", "--textconv"})};
    if (op == "describe")
        return {std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
            return a.starts_with("--dirty") || a.starts_with("--broken");
        })};
    // (The new work tree's own .gitattributes are read from what it checks out.)
    if (op == "worktree") return {next == "add", false};
    // Where it reads the index, a tracked .gitignore is hashed through its attributes unless its
    // stat data is known to match.
    if (op == "check-ignore") return {!has(rest, {"--no-index"})};
    if (op == "sparse-checkout") return {next == "set" || next == "add" || next == "reapply" || next == "init" || next == "disable"};
    if (op == "bisect") return {next != "log" && next != "visualize" && next != "view" && next != "terms"};
    if (op == "gc") return {!has(rest, {"--auto"})};
    if (op == "archive") return {true, has(rest, {"--worktree-attributes"})};
    if (op == "check-attr") {
        AttributesReading checking{true};
        if (!has(rest, {"--stdin"})) checking.paths = words();
        return checking;
    }
    if (op == "show") return {!has(rest, {"-s", "--no-patch", "--quiet"})};
    if (op == "log" || op == "whatchanged") return {shows_content(rest, true)};
    if (op == "diff-tree") return {shows_content(rest, false)};
    return {};
}

// Refuses a run of git's command `op` that reads attributes where an attributes file it opens is
// a named pipe or a device whose read never ends: the common folder's info/attributes,
// core.attributesFile (else the user's git/attributes) and the system's /etc/gitattributes (but
// with GIT_ATTR_NOSYSTEM), each followed through a link; and, of the work tree, the top's
// .gitattributes and that of each folder holding tracked entries (`index` their listing), which
// git opens without following a link. (In the checkout direction git reads a folder's
// .gitattributes from the index first; the file is judged all the same, a refresh reading it
// before.) `base` is the folder git takes paths from.
// Whether git's gc --auto, which the auto maintenance after a run starts (maintenance.auto, its gc
// task on: no maintenance.strategy, or maintenance.gc.enabled), repacks: gc.auto above 0 and
// more packs of this repository's own (but those kept) than gc.autoPackLimit, or more loose
// objects in objects/17 than gc.auto's 256th, as git counts them. Where fewer than two stand
// there, no limit can be passed, and git's config is not asked.
bool auto_gc_runs(const std::string& repo_path, const std::vector<std::string>& leading, const fs::path& common_dir) {
    const char* moved = std::getenv("GIT_OBJECT_DIRECTORY");
    const fs::path objects = moved && *moved ? fs::path(moved) : common_dir / "objects";
    const auto names = [](const fs::path& folder, const std::function<bool(std::string_view)>& counts, long enough) {
        long n = 0;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return n;
        while (const dirent* entry = ::readdir(dir))
            if (counts(entry->d_name) && ++n > enough) break;
        ::closedir(dir);
        return n;
    };
    const auto loose = [](std::string_view name) {
        return name.size() == 38 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    const fs::path packs_folder = objects / "pack";
    const auto pack = [&packs_folder](std::string_view name) {
        if (!name.starts_with("pack-") || !name.ends_with(".idx")) return false;
        const std::string stem(name.substr(0, name.size() - 4));
        struct stat st {};
        return ::stat((packs_folder / (stem + ".pack")).c_str(), &st) == 0 &&
               ::lstat((packs_folder / (stem + ".keep")).c_str(), &st) != 0;
    };
    if (names(objects / "17", loose, 1) < 2 && names(packs_folder, pack, 1) < 2) return false;
    std::vector<std::string> ask = leading;
    ask.insert(ask.end(), {"config", "--get-regexp", "^(gc\\.(auto|autopacklimit)|maintenance\\.(auto|strategy|gc\\.enabled))$"});
    const GitOutput configured = run_git(repo_path, ask);
    long gc_auto = 6700, pack_limit = 50;
    std::optional<bool> maintenance, gc_task;
    bool strategy = false;
    const auto boolean = [](std::optional<std::string_view> v) {
        return !v || !(*v == "false" || *v == "no" || *v == "off" || *v == "0" || v->empty());
    };
    const auto number = [](std::optional<std::string_view> v, long given) {
        if (!v) return given;
        const std::string text(*v);
        char* end = nullptr;
        long n = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str()) return given;
        if (*end == 'k' || *end == 'K') n *= 1024;
        else if (*end == 'm' || *end == 'M') n *= 1024 * 1024;
        else if (*end == 'g' || *end == 'G') n *= 1024L * 1024 * 1024;
        return n;
    };
    for (const auto& [key, value] : config_entries(configured.stdout)) {
        if (key == "gc.auto") gc_auto = number(value, gc_auto);
        else if (key == "gc.autopacklimit") pack_limit = number(value, pack_limit);
        else if (key == "maintenance.auto") maintenance = boolean(value);
        else if (key == "maintenance.gc.enabled") gc_task = boolean(value);
        else if (key == "maintenance.strategy") strategy = value && *value != "none";
    }
    if (!maintenance.value_or(true) || !gc_task.value_or(!strategy) || gc_auto <= 0) return false;
    if (pack_limit > 0 && names(packs_folder, pack, pack_limit) > pack_limit) return true;
    const long threshold = (gc_auto + 255) / 256;
    return names(objects / "17", loose, threshold) > threshold;
}

void refuse_waiting_attributes_files(const std::string& repo_path, const std::vector<std::string>& leading,
                                     const fs::path& top, const fs::path& base, const fs::path& git_dir,
                                     const fs::path& common_dir, const std::string& op, const AttributesReading& reading,
                                     const std::function<const std::optional<IndexListing>&()>& index,
                                     CoreFiles& core) {
    // git's config is asked below, and git's start in a repository whose HEAD (or a reference it
    // names) is no plain file waits on it: such a run is another judgement's.
    if (irregular_reference_file(nullptr, git_dir.string())) return;
    struct Found {
        std::string file;
        const char* kind;
    };
    std::optional<Found> found;
    const auto judge = [&found](const fs::path& file, bool follow) {
        struct stat st {};
        if (found || (follow ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st)) != 0) return;
        const char* kind = waiting_kind(st.st_mode);
        // git reads the file to its end; one it may not read it cannot open.
        if (!kind || answers_at_once(st, true) || ::access(file.c_str(), R_OK) != 0) return;
        found = Found{file.string(), kind};
    };
    // Those every reader opens first.
    const auto judge_top = [&] {
        judge((common_dir / "info" / "attributes").lexically_normal(), true);
        if (const std::optional<std::string>& named = core.attributes()) {
            // A relative one is read from the top of the work tree, where git runs; an empty one is none.
            if (!named->empty()) judge(fs::path(*named).is_absolute() ? fs::path(*named) : top / *named, true);
        } else if (const std::optional<fs::path> user = user_git_file("attributes")) {
            judge(*user, true);
        }
        if (reads_system_attributes()) judge("/etc/gitattributes", true);
    };
    if (reading.reads) judge_top();
    // The tracked folders by the folder they stand in ("" the top), where the .gitattributes of
    // every tracked folder was judged below: the walk of every folder need not list those again.
    std::optional<std::unordered_map<std::string, std::vector<std::string>>> tracked_below;
    if (reading.reads && reading.work_tree && !found) {
        judge(top / ".gitattributes", false);
        // The paths asked about, from the top: each folder on the way to one, and all below it.
        std::optional<std::vector<std::string>> limits;
        if (reading.paths) {
            const fs::path prefix = confine::is_within(top, base) ? base.lexically_relative(top) : fs::path();
            limits.emplace();
            for (const std::string& p : *reading.paths) {
                const std::string text = trimmed_path((prefix / p).lexically_normal().generic_string());
                if (!literal_path(p, false) || text == ".." || text.starts_with("../") || fs::path(p).is_absolute()) {
                    limits.reset();
                    break;
                }
                limits->push_back(text);
            }
        }
        const auto within = [&limits](std::string_view folder) {
            if (!limits) return true;
            return std::any_of(limits->begin(), limits->end(), [folder](const std::string& limit) {
                return limit.empty() || limit == folder ||
                       (limit.size() > folder.size() && limit.starts_with(folder) && limit[folder.size()] == '/') ||
                       (folder.size() > limit.size() && folder.starts_with(limit) && folder[limit.size()] == '/');
            });
        };
        const std::optional<IndexListing>* listing = found ? nullptr : &index();
        files::UniqueFd top_fd(listing && *listing ? ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK) : -1);
        if (top_fd.valid()) {
            // (In path order, so that the first such file found is the same on every run.)
            const std::unordered_set<std::string> folders = index_folders(**listing);
            std::vector<std::string_view> sorted(folders.begin(), folders.end());
            std::sort(sorted.begin(), sorted.end());
            std::string rel;
            for (const std::string_view folder : sorted) {
                if (!within(folder)) continue;
                rel.assign(folder).append("/.gitattributes");
                struct stat st {};
                if (::fstatat(top_fd.get(), rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !waiting_kind(st.st_mode)) continue;
                judge(top / rel, false);
                if (found) break;
            }
            if (!limits && (reading.history || reading.auto_gc || reading.packs_history)) {
                tracked_below.emplace();
                (*tracked_below)[""];
                for (const std::string& folder : folders) {
                    const std::size_t slash = folder.rfind('/');
                    if (slash == std::string::npos) (*tracked_below)[""].push_back(folder);
                    else (*tracked_below)[folder.substr(0, slash)].push_back(folder.substr(slash + 1));
                    (*tracked_below)[folder];
                }
            }
        }
    }
    // Every folder of the work tree (not through a link, nor into a Git folder), for a run that
    // reads the .gitattributes of folders no tracked path stands in. Each folder is opened from
    // the one it stands in, never by its joined name, so a folder swapped for a link meanwhile
    // leads nowhere; one folder open per level of depth.
    const std::function<void(int, const std::string&)> walk = [&](int fd, const std::string& folder) {
        // A tracked folder whose own attributes were judged, and whose only folders are the tracked
        // ones (a folder's link count is two and one for each folder in it, where the file system
        // counts so), needs no listing: only those are gone into.
        if (tracked_below) {
            const auto kids = tracked_below->find(folder);
            struct stat st {};
            if (kids != tracked_below->end() && ::fstat(fd, &st) == 0 && st.st_nlink >= 2 &&
                st.st_nlink - 2 == kids->second.size() &&
                std::all_of(kids->second.begin(), kids->second.end(), [fd](const std::string& name) {
                    struct stat kid {};
                    return ::fstatat(fd, name.c_str(), &kid, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(kid.st_mode);
                })) {
                bool all_opened = true;
                for (const std::string& name : kids->second) {
                    if (found) break;
                    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
                    if (child < 0) all_opened = false;
                    else walk(child, folder.empty() ? name : folder + "/" + name);
                }
                // (One swapped for something else meanwhile: the folder is listed after all.)
                if (all_opened || found) {
                    ::close(fd);
                    return;
                }
            }
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        std::vector<std::string> below;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || name == ".git") continue;
            // The kind the folder's listing gives saves a status call for each name; where it
            // gives none, the status call tells.
            const bool attributes = name == ".gitattributes";
            if (entry->d_type == DT_DIR && !attributes) {
                below.emplace_back(name);
                continue;
            }
            if (entry->d_type != DT_UNKNOWN && !attributes) continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) below.emplace_back(name);
            else if (attributes && waiting_kind(st.st_mode)) judge(top / folder / ".gitattributes", false);
        }
        std::sort(below.begin(), below.end());
        for (const std::string& name : below) {
            if (found) break;
            const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (child >= 0) walk(child, folder.empty() ? name : folder + "/" + name);
        }
        ::closedir(dir);
    };
    const auto judge_every_folder = [&] {
        if (found) return;
        const int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) walk(fd, "");
    };
    if (reading.reads && reading.history) judge_every_folder();
    if (found && !(reading.unless_merged && !merge_moves(repo_path, leading, *reading.unless_merged).value_or(false)))
        throw AppError::git(fmt::format(
            "{} is not a regular file but {}. git {} reads attributes there and would wait on it for ever, so it is not "
            "run; remove it.",
            found->file, found->kind, op)).keep(found->file);
    const bool gc = !reading.packs_history && reading.auto_gc && auto_gc_runs(repo_path, leading, common_dir);
    if (!reading.packs_history && !gc) return;
    // Every attributes file git's pack-objects may open, the top ones and those of every folder
    // of the work tree (not through a link, nor into a Git folder), depth first.
    found.reset();
    judge_top();
    judge_every_folder();
    if (!found) return;
    if (reading.packs_history)
        throw AppError::git(fmt::format(
            "{} is not a regular file but {}. git {} packs the history reading attributes there and would wait on it "
            "for ever, so it is not run; remove it.",
            found->file, found->kind, op)).keep(found->file);
    throw AppError::git(fmt::format(
        "{} is not a regular file but {}. git {} runs git's gc --auto after it, which packs the history reading "
        "attributes there and would wait on it for ever, so it is not run; remove it.",
        found->file, found->kind, op)).keep(found->file);
}

// Refuses a clone whose checkout would wait on a named pipe (or a device whose read never ends)
// at a file of the user's or the system's that git's checkout reads before the new work tree
// holds anything: core.attributesFile (else the user's git/attributes) and /etc/gitattributes
// but with GIT_ATTR_NOSYSTEM, and core.excludesFile (else the user's git/ignore). There is no
// repository yet: the settings are git's own outside one, a `-c` before the command over them
// and the clone's own `--config` (written into the new repository, read by its checkout) between.
// A clone that checks nothing out (-n, --bare, --mirror) reads none of them.
void refuse_waiting_clone_checkout(const std::vector<std::string>& leading, const std::vector<std::string>& rest) {
    if (has(rest, {"--no-checkout", "--bare", "--mirror"}) || short_cluster_has(rest, 'n', "obucj")) return;
    // A `key=value` pair's key as git compares it (section and name in any letter case), and its value.
    const auto split = [](const std::string& pair) {
        const std::size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        return std::pair{key, eq == std::string::npos ? std::string() : pair.substr(eq + 1)};
    };
    std::optional<std::string> clone_attributes, clone_excludes;
    for (const std::string& pair : values_given(rest, {"--config"}, "c")) {
        auto [key, value] = split(pair);
        if (key == "core.attributesfile") clone_attributes = std::move(value);
        else if (key == "core.excludesfile") clone_excludes = std::move(value);
    }
    const std::string outside = "/";
    CoreFiles core(outside, leading);
    // A `-c` before the command is read by CoreFiles too and wins over the clone's own --config.
    const auto leading_sets = [&](std::string_view wanted) {
        for (std::size_t i = 0; i + 1 < leading.size(); ++i)
            if (leading[i] == "-c" && split(leading[i + 1]).first == wanted) return true;
        return false;
    };
    const std::optional<std::string> attributes =
        leading_sets("core.attributesfile") || !clone_attributes ? core.attributes() : clone_attributes;
    const std::optional<std::string> excludes =
        leading_sets("core.excludesfile") || !clone_excludes ? core.excludes() : clone_excludes;
    // (A relative name is read from the new work tree's top, which holds nothing yet.)
    const auto named = [&](const std::optional<std::string>& given, const char* name) -> std::optional<fs::path> {
        if (!given) return user_git_file(name);
        if (given->empty() || !fs::path(*given).is_absolute()) return std::nullopt;
        return fs::path(*given);
    };
    std::vector<std::pair<fs::path, bool>> files;  // and whether a device that never ends waits too
    if (auto f = named(attributes, "attributes")) files.emplace_back(*f, true);
    if (reads_system_attributes()) files.emplace_back("/etc/gitattributes", true);
    if (auto f = named(excludes, "ignore")) files.emplace_back(*f, false);
    for (const auto& [file, devices] : files) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || ::access(file.c_str(), R_OK) != 0) continue;
        const char* kind = waiting_kind(st.st_mode);
        if (!kind || (devices ? answers_at_once(st, true) : !S_ISFIFO(st.st_mode))) continue;
        throw AppError::git(fmt::format(
            "{} is not a regular file but {}. git clone reads it as it checks the files out and would wait on it for "
            "ever, so it is not run; remove it.",
            file.string(), kind)).keep(file.string());
    }
}

}  // namespace

void refuse_waiting_untracked_walk(const std::string& repo_path, const std::vector<std::string>& args,
                                   const std::optional<std::string>& index_file, const std::optional<std::string>& input) {
    const GitCommand command = find_git_command(repo_path, args);
    if (command.name.empty()) return;
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(command.at) + 1, args.end());
    if (command.name == "clone") {
        refuse_waiting_clone_checkout(std::vector<std::string>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(command.at)), rest);
        return;
    }
    std::optional<Walk> walk = walk_of(command.name, command.next, rest, input);
    if (walk && walk->untracked_from_config) {
        walk->shows_status = true;
        if (command.name == "commit") walk->untracked_mode = untracked_mode_of(rest);
    }
    const ExcludeReading excludes = reads_exclude_files(command.name, command.next, rest);
    const bool reads_excludes = excludes.reads;
    const AttributesReading attributes = reads_attributes(command.name, command.next, rest);
    if (!walk && !reads_excludes && !attributes.reads && !attributes.auto_gc) return;
    const std::vector<std::string> leading(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(command.at));
    fs::path top, git_dir, common_dir;
    if (command.git_dir || command.work_tree) {
        // The work tree and the Git folder that git's own options (or core.worktree beside
        // them) give it, as git finds them; none (a bare repository, no repository) walks nothing.
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), {"rev-parse", "--absolute-git-dir", "--path-format=absolute", "--git-common-dir",
                               "--show-toplevel"});
        const GitOutput found = run_git(repo_path, ask);
        std::vector<std::string> lines;
        for (std::string_view out = found.stdout; !out.empty();) {
            const std::size_t newline = out.find('\n');
            if (newline == std::string_view::npos) return;
            lines.emplace_back(out.substr(0, newline));
            out.remove_prefix(newline + 1);
        }
        if (found.exit_code != 0 || lines.size() != 3) return;
        git_dir = lines[0];
        common_dir = lines[1];
        top = lines[2];
        if (top.empty() || !top.is_absolute()) return;
    } else {
        auto tree = work_tree_of(command.folder, repo_path);
        if (!tree) return;
        top = std::move(tree->first);
        git_dir = std::move(tree->second.git_dir);
        common_dir = std::move(tree->second.common_dir);
    }

    if (excludes.merging && !excludes.pull &&
        std::any_of(excludes.merging->heads.begin(), excludes.merging->heads.end(),
                    [](const std::string& h) { return h.find("FETCH_HEAD") != std::string::npos; })) {
        // git's merge reads what was fetched as it looks the name up, to its end (through a link).
        const fs::path file = git_dir / "FETCH_HEAD";
        struct stat st {};
        const char* kind = ::stat(file.c_str(), &st) == 0 ? waiting_kind(st.st_mode) : nullptr;
        if (kind && !answers_at_once(st, true) && ::access(file.c_str(), R_OK) == 0)
            throw AppError::git(fmt::format(
                "{} is not a regular file but {}. git merge reads what was fetched there and would wait on it for "
                "ever, so it is not run; remove it.",
                file.string(), kind)).keep(file.string());
    }

    CoreFiles core(repo_path, leading, git_dir, common_dir);
    // The index's listing, read once for every judgement that needs it.
    const std::string index_path = index_file.value_or((git_dir / "index").string());
    std::optional<std::optional<IndexListing>> listing;
    const auto index = [&]() -> const std::optional<IndexListing>& {
        if (!listing) listing.emplace(read_index_listing(index_path));
        return *listing;
    };
    if (attributes.reads || attributes.auto_gc) {
        std::error_code ec;
        const fs::path start = fs::absolute(command.folder, ec).lexically_normal();
        refuse_waiting_attributes_files(repo_path, leading, top, confine::is_within(top, start) ? start : top, git_dir,
                                        common_dir, command.name, attributes, index, core);
    }

    bool setting_aside_applied = false;
    if (walk && !walk->set_aside_in.empty()) {
        // What was set aside comes back whatever the command's own walk, over the whole tree.
        struct stat st {};
        setting_aside_applied = std::any_of(walk->set_aside_in.begin(), walk->set_aside_in.end(), [&](const std::string& f) {
            return ::lstat((git_dir / f).c_str(), &st) == 0;
        });
        if (setting_aside_applied) {
            walk->unless_changed.reset();
            walk->sets_aside = false;
            walk->autostash_key.reset();
            walk->merged.reset();
            walk->paths.reset();
            walk->ignored = IgnoredFolders::Unignored;
            walk->reads_ignore_files = true;
            walk->shows_status = true;
            walk->untracked_mode.reset();
        } else if (walk->only_set_aside) {
            walk.reset();
        }
    }
    if (reads_excludes || setting_aside_applied) {
        // git takes paths from the folder it starts in, or from the top where that is outside.
        std::error_code ec;
        const fs::path start = fs::absolute(command.folder, ec).lexically_normal();
        const fs::path base = confine::is_within(top, start) ? start : top;
        refuse_waiting_exclude_files(repo_path, leading, top, base, git_dir, common_dir, command.name,
                                     setting_aside_applied ? nullptr : &excludes, core);
        // What the run writes over the work tree, each tree against the one it goes from
        // (none: against the index alone). (git's start in a repository whose HEAD is no plain
        // file waits on it: another judgement's.)
        std::vector<Writing> written;
        std::function<bool()> reads_rules = [] { return true; };
        std::vector<std::string> prefixes{excludes.read_prefix};
        bool shifted_up = false;
        if (reads_excludes && !setting_aside_applied && !irregular_reference_file(nullptr, git_dir.string())) {
            if (excludes.checks_the_way && excludes.checkout_word) {
                if (const std::optional<std::string> target =
                        checkout_switches(repo_path, leading, base, *excludes.checkout_word))
                    written.push_back({"HEAD", *target});
            } else if (excludes.merging) {
                if (std::optional<ExcludeReading::Merging> how = merge_as_run(repo_path, leading, git_dir, excludes)) {
                    for (std::string& target : merge_writes(*how)) written.push_back({"HEAD", std::move(target)});
                    const std::optional<std::vector<std::string>> placing =
                        how->subtree ? std::nullopt : placing_config(how->strategy, how->strategy_options);
                    if (excludes.pull && pull_rebase_said(repo_path, leading, excludes.pull_rebases).value_or(false)) {
                        // A rebasing pull picks HEAD's own commits onto what it fetched.
                        if (written.size() == 1) {
                            ExcludeReading::Rebasing rebasing;
                            rebasing.upstream = written.front().target;
                            rebase_writes(repo_path, leading, git_dir, common_dir, rebasing, written, true);
                        }
                    } else if (written.size() == 1 && placing) {
                        // A folder renamed on one side takes along what the other adds in it:
                        // the merge as git lands it says where. A folder gone whole from a side
                        // since the merge base is taken away by one of the commits that side
                        // has alone (or by a merge among them), which one log of both shows.
                        std::vector<std::string> ask = leading;
                        ask.insert(ask.end(), {"log", "--format=", "--raw", "-t", "-r", "-z", "-m", "--no-renames",
                                               "--diff-filter=D", "--end-of-options", "HEAD..." + written.front().target});
                        const GitOutput sides = run_git(repo_path, ask);
                        const bool gone = sides.exit_code == 0 && shows_folder_gone(sides.stdout);
                        ask = leading;
                        // (No head merged here starts with "-": rev-parse would show --end-of-options.)
                        ask.insert(ask.end(), {"rev-parse", "HEAD^{commit}", written.front().target + "^{commit}"});
                        const GitOutput ids = gone ? run_git(repo_path, ask) : GitOutput{};
                        const std::size_t nl = ids.stdout.find('\n');
                        std::optional<std::string> head, other;
                        if (ids.exit_code == 0 && nl != std::string::npos) {
                            head = ids.stdout.substr(0, nl);
                            other = std::string(utf8::trim_white_space(ids.stdout.substr(nl + 1)));
                        }
                        if (gone && head && other && !other->empty() &&
                            other->find_first_not_of("0123456789abcdef") == std::string::npos) {
                            ask = leading;
                            ask.insert(ask.end(), {"merge-base", "--all", *head, *other});
                            const GitOutput bases = run_git(repo_path, ask);
                            const std::string base(utf8::trim_white_space(bases.stdout));
                            // (Several bases are merged into one first: none is diffed alone.)
                            if (bases.exit_code == 0 && !base.empty())
                                if (std::optional<std::vector<std::string>> merged = renamed_folders_writes(
                                        repo_path, leading, git_dir, common_dir, *head,
                                        {{.base = base.find('\n') == std::string::npos ? base : std::string(),
                                          .ours = *head, .theirs = *other}},
                                        *placing)) {
                                    written.clear();
                                    written.push_back({.listed = std::move(merged->front())});
                                }
                        }
                    }
                    if (how->subtree && !written.empty()) {
                        // git shifts the other side's tree to fit HEAD's, by the path named or
                        // by its guess among HEAD's folders, down or up: each is judged.
                        shifted_up = true;
                        if (!how->subtree->empty()) {
                            std::string folder = trimmed_path(fs::path(*how->subtree).lexically_normal().generic_string());
                            if (!folder.empty()) prefixes.push_back(folder + "/");
                        } else {
                            std::vector<std::string> ask = leading;
                            ask.insert(ask.end(), {"ls-tree", "-r", "-d", "-z", "--name-only", "--full-tree", "HEAD"});
                            const GitOutput folders = run_git(repo_path, ask);
                            for (std::string_view out = folders.stdout; !out.empty();) {
                                const std::size_t nul = out.find('\0');
                                if (nul != 0) prefixes.push_back(std::string(out.substr(0, nul)) + "/");
                                out.remove_prefix(nul == std::string_view::npos ? out.size() : nul + 1);
                            }
                        }
                    }
                    // Asked once, and only where something in the way would be judged. A merge
                    // already up to date writes nothing (a rebasing pull's rebase stops there too).
                    reads_rules = [&, how = std::move(*how), known = std::optional<bool>()]() mutable {
                        if (!known)
                            known = merge_moves(repo_path, leading, how.heads).value_or(excludes.pull) &&
                                    merge_reads_rules(repo_path, leading, how);
                        return *known;
                    };
                }
            } else if (excludes.read_trees) {
                const std::vector<std::string>& trees = *excludes.read_trees;
                written.push_back({trees.size() > 1 ? trees[trees.size() - 2] : std::string(), trees.back()});
            } else if (excludes.rebasing) {
                rebase_writes(repo_path, leading, git_dir, common_dir, *excludes.rebasing, written);
            } else if (excludes.picking) {
                const ExcludeReading::Picking& how = *excludes.picking;
                // One git child lists what every commit picked changes against its parent: git
                // walks a range as the pick does, and names alone one by one.
                std::vector<std::string> list{"log", "--format=", "--name-only", "-z", "--no-renames", "--no-walk=unsorted",
                                              how.revert ? "--diff-filter=DM" : "--diff-filter=AM"};
                if (how.mainline) list.push_back("-m");
                if (how.from_input) list.push_back("--stdin");
                list.push_back("--end-of-options");
                list.insert(list.end(), how.commits.begin(), how.commits.end());
                written.push_back({"HEAD", {}, std::move(list)});
                // Where a folder renamed takes a commit's file elsewhere, each step as git lands
                // it on the one before: a cherry-pick takes a range from its oldest commit.
                if (const std::optional<std::vector<std::string>> placing = placing_config(how.strategy, how.strategy_options)) {
                    const bool ranges = how.from_input || std::any_of(how.commits.begin(), how.commits.end(), [](const std::string& c) {
                                            return c.starts_with('^') || c.find("..") != std::string::npos;
                                        });
                    std::vector<std::string> range = leading, ask = leading;
                    range.insert(range.end(), {"rev-list", "--parents", "--no-walk=unsorted"});
                    if (ranges && !how.revert) range.push_back("--reverse");
                    if (how.from_input) range.push_back("--stdin");
                    range.push_back("--end-of-options");
                    range.insert(range.end(), how.commits.begin(), how.commits.end());
                    ask.insert(ask.end(), {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
                    const GitOutput head = run_git(repo_path, ask);
                    if (head.exit_code == 0)
                        if (const std::optional<std::vector<MergeStep>> steps = pick_steps(
                                run_git(repo_path, range, {.input = how.from_input ? input : std::nullopt}), how.parent,
                                how.revert, how.mainline))
                            if (std::optional<std::vector<std::string>> picked = renamed_folders_writes(
                                    repo_path, leading, git_dir, common_dir, std::string(utf8::trim_white_space(head.stdout)),
                                    *steps, *placing)) {
                                written.pop_back();
                                for (std::string& paths : *picked) written.push_back({.listed = std::move(paths)});
                            }
                }
            }
        }
        std::vector<std::string> folders;
        for (const Writing& w : written) {
            std::vector<std::string> more = refuse_waiting_rules_in_the_way(
                repo_path, leading, top, index_file.value_or((git_dir / "index").string()), w.from, w.target,
                command.name, w.reads ? w.reads : reads_rules, prefixes, shifted_up, w.listed_by,
                excludes.picking && excludes.picking->from_input ? input : std::nullopt, w.listed);
            folders.insert(folders.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        if (!walk && !folders.empty()) {
            walk.emplace();
            walk->paths = std::move(folders);
            walk->paths_from_top = true;
        }
    }
    if (!walk) return;

    // The paths the walk is limited to, relative to the top; the whole tree where any is no
    // literal path or reaches above the top.
    const bool literal_run = std::find(leading.begin(), leading.end(), "--literal-pathspecs") != leading.end() ||
                             (std::getenv("GIT_LITERAL_PATHSPECS") && std::string_view(std::getenv("GIT_LITERAL_PATHSPECS")) == "1");
    std::optional<std::vector<std::string>> limits;
    if (walk->paths) {
        std::error_code ec;
        const fs::path start = fs::absolute(command.folder, ec).lexically_normal();
        // Started outside the work tree git names, git takes the paths from its top.
        const fs::path prefix =
            !walk->paths_from_top && confine::is_within(top, start) ? start.lexically_relative(top) : fs::path();
        limits.emplace();
        for (const std::string& p : *walk->paths) {
            if (!literal_path(p, literal_run)) {
                limits.reset();
                break;
            }
            const fs::path joined = (prefix / p).lexically_normal();
            const std::string text = trimmed_path(joined.generic_string());
            if (text == ".." || text.starts_with("../") || joined.is_absolute()) {
                limits.reset();
                break;
            }
            limits->push_back(text);
        }
    }

    // The folders the index holds entries in: git looks into every other one to tell whether it
    // is a repository of its own.
    std::unordered_set<std::string> tracked, gitlinks;
    std::vector<std::string_view> files;
    if (index()) tracked = index_folders(*index(), &gitlinks, &files);

    // (An index's paths come sorted by name; a conflict's stages stand side by side.)
    const bool limited = limits.has_value();
    TreeWalk tree(top, std::move(tracked), std::move(gitlinks), std::move(limits), index() ? &files : nullptr);
    // add and stash push (-u, -a) add the untracked files they find, asking their attributes.
    const bool adds_untracked =
        command.name == "add" ||
        (command.name == "stash" && (command.next.empty() || command.next.starts_with('-') || command.next == "push" ||
                                     command.next == "save"));
    std::vector<Hazard> hazards = tree.run(false, adds_untracked && attributes.reads);
    if (!hazards.empty() && walk->shows_status && !limited && walk->ignored == IgnoredFolders::Unignored) {
        // git's status shows an untracked folder as one (and stops at its first file) unless it
        // lists every untracked file: as the line says, else as status.showUntrackedFiles does.
        std::string mode = walk->untracked_mode.value_or("");
        if (!walk->untracked_mode) {
            std::vector<std::string> ask = leading;
            ask.insert(ask.end(), {"config", "--get", "status.showUntrackedFiles"});
            mode = std::string(utf8::trim_white_space(run_git(repo_path, ask).stdout));
        }
        if (mode != "all") hazards = tree.run(true, adds_untracked && attributes.reads);
    }
    if (!walk->reads_ignore_files)
        std::erase_if(hazards, [](const Hazard& h) { return h.ignore_rules; });
    if (hazards.empty()) return;
    if (stops_before_walking(repo_path, leading, git_dir, command.name, rest, setting_aside_applied, index_file)) return;

    if (walk->sets_aside) {
        if (walk->pull) {
            const bool rebases = pull_rebases(repo_path, leading, walk->pull_rebases);
            walk->autostash_key = rebases ? "rebase.autoStash" : "merge.autoStash";
        }
        if (walk->autostash_key) {
            std::vector<std::string> ask = leading;
            ask.insert(ask.end(), {"config", "--type=bool", "--get", *walk->autostash_key});
            if (run_git(repo_path, ask).stdout != "true\n") return;
        }
        // git sets aside only a work tree or an index that differs from HEAD, submodules apart.
        std::vector<std::string> files = leading, staged = leading;
        files.insert(files.end(), {"diff-files", "--quiet", "--ignore-submodules"});
        staged.insert(staged.end(), {"diff-index", "--cached", "--quiet", "--ignore-submodules", "HEAD", "--"});
        if (run_git(repo_path, files, {.index_file = index_file}).exit_code == 0 &&
            run_git(repo_path, staged, {.index_file = index_file}).exit_code == 0)
            return;
    }
    if (walk->merged && !merge_moves(repo_path, leading, *walk->merged).value_or(false)) return;

    const std::string& op = command.name;
    // git reads no .gitignore in an ignored folder (nor in one inside it), whatever it lists. Asking
    // git whether a folder is ignored reads the .gitignore of each folder above it (down to an
    // ignored one), so the folders are asked from the top down, one at a time, and the first whose
    // .gitignore git reads is refused before any deeper one is asked about.
    std::vector<const Hazard*> rules;
    for (const Hazard& h : hazards)
        if (h.ignore_rules) rules.push_back(&h);
    std::stable_sort(rules.begin(), rules.end(), [](const Hazard* a, const Hazard* b) {
        return std::count(a->folder.begin(), a->folder.end(), '/') + !a->folder.empty() <
               std::count(b->folder.begin(), b->folder.end(), '/') + !b->folder.empty();
    });
    std::unordered_set<std::string> unread_rules;
    for (const Hazard* h : rules) {
        if (!h->folder.empty()) {
            std::vector<std::string> ask = leading;
            // (Named without its closing slash: with it, git would read the folder's own rules.)
            ask.insert(ask.end(), {"-C", top.string(), "check-ignore", "-q", "--no-index", "--end-of-options",
                                   h->folder});
            if (run_git(repo_path, ask).exit_code == 0) {
                unread_rules.insert(h->file);
                continue;
            }
        }
        throw AppError::git(fmt::format(
            "{} is not a regular file but {}. git {} reads the ignore rules there and would wait on it for ever, "
            "so it is not run; remove it.",
            h->file, h->kind, op)).keep(h->file);
    }
    std::erase_if(hazards, [&](const Hazard& h) { return h.ignore_rules && unread_rules.contains(h.file); });

    if (walk->untracked_from_config) {
        // The user's status.showUntrackedFiles (or the run's own -c) decides; "no" takes no walk.
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), {"config", "--get", "status.showUntrackedFiles"});
        const GitOutput config = run_git(repo_path, ask);
        std::string value = config.stdout;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        if (value == "no" || value == "false" || value == "off" || value == "0") return;
    }

    if (walk->unless_changed) {
        // Something to commit: git commits it and shows no status. Before a first commit a diff
        // against HEAD cannot be made, and the staged files are what counts.
        std::vector<std::string> ask = leading;
        ask.insert(ask.end(), walk->unless_changed->begin(), walk->unless_changed->end());
        const GitOutput head = run_git(repo_path, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
        if (head.exit_code != 0)
            std::replace(ask.begin() + static_cast<std::ptrdiff_t>(leading.size()), ask.end(), std::string("HEAD"),
                         std::string("--cached"));
        const GitOutput diff = run_git(repo_path, ask, {.index_file = index_file});
        if (diff.exit_code == 1) return;
    }

    if (walk->ignored != IgnoredFolders::All) {
        // Which folders git passes over as ignored, asked of git: an ignored folder (or, where git
        // looks into ignored folders one level, one inside an ignored folder) is never looked into.
        std::set<std::string> asked;
        for (const Hazard& h : hazards) {
            std::string judged = h.folder;
            if (walk->ignored == IgnoredFolders::Matching) {
                const std::size_t slash = judged.rfind('/');
                judged = slash == std::string::npos ? "" : judged.substr(0, slash);
            }
            // Named without the closing slash, with which git would read the folder's own rules
            // (the .gitignore of a repository's folder, which its walk never reads).
            if (!judged.empty()) asked.insert(judged);
        }
        std::set<std::string> ignored;
        if (!asked.empty()) {
            std::string input;
            for (const std::string& a : asked) input += a + '\0';
            std::vector<std::string> ask = leading;
            ask.insert(ask.end(), {"-C", top.string(), "check-ignore", "-z", "--stdin"});
            const GitOutput run = run_git(repo_path, ask, {.input = std::move(input)});
            std::string_view out = run.stdout;
            while (!out.empty()) {
                const std::size_t nul = out.find('\0');
                ignored.emplace(out.substr(0, nul));
                if (nul == std::string_view::npos) break;
                out.remove_prefix(nul + 1);
            }
        }
        std::erase_if(hazards, [&](const Hazard& h) {
            std::string judged = h.folder;
            if (walk->ignored == IgnoredFolders::Matching) {
                const std::size_t slash = judged.rfind('/');
                judged = slash == std::string::npos ? "" : judged.substr(0, slash);
            }
            return !judged.empty() && ignored.contains(judged);
        });
    }
    if (hazards.empty()) return;
    const Hazard& h = hazards.front();
    if (h.attributes)
        throw AppError::git(fmt::format(
            "{} is not a regular file but {}. git {} reads attributes there for the untracked files it adds in {} and "
            "would wait on it for ever, so it is not run; remove it.",
            h.file, h.kind, op, h.folder)).keep(h.file);
    throw AppError::git(fmt::format(
        "{} is not a regular file but {}. git {} looks into the untracked folder {} to tell whether it is a "
        "repository of its own and would wait on it for ever, so it is not run; remove it, or ignore the folder.",
        h.file, h.kind, op, h.folder)).keep(h.file);
}

}  // namespace qm::git
