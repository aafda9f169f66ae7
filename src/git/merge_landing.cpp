#include "git/merge_landing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>

#include <git2/sys/index.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string_view>
#include <tuple>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/utf8.hpp"
#include "git/branch_switch.hpp"
#include "git/conflict_labels.hpp"
#include "git/editor_scripts.hpp"
#include "git/fetch_head.hpp"
#include "git/filter_drivers.hpp"
#include "git/index_file.hpp"
#include "git/index_forms.hpp"
#include "git/index_lock.hpp"
#include "git/libgit2.hpp"
#include "git/replay_ops.hpp"
#include "git/ref_files.hpp"
#include "git/rerere.hpp"
#include "git/staging.hpp"
#include "git/sparse_checkout.hpp"
#include "git/stash.hpp"
#include "git/stash_through_git.hpp"
#include "git/submodule.hpp"
#include "git/tree_lookup.hpp"
#include "git/worktree_writer.hpp"

namespace qm::git {
namespace {

struct Ran {
    int code = -1;
    std::string out, err;
    bool ok() const { return code == 0; }
};

struct Child {
    std::optional<std::string> index_file;
    std::optional<std::string> input;
    std::map<std::string, std::string> env;
};

// A `git` child whose bytes are read as they are (names need not be UTF-8).
Ran git_raw(const std::string& workdir, const std::vector<std::string>& args, const Child& child = {}) {
    refuse_waiting_run(workdir, args, {.index_file = child.index_file, .input = child.input, .env = child.env});
    process::Command cmd;
    cmd.program = "git";
    cmd.args = args;
    cmd.env = git_child_env();
    if (child.index_file) cmd.env["GIT_INDEX_FILE"] = *child.index_file;
    for (const auto& [k, v] : child.env) cmd.env[k] = v;
    cmd.cwd = workdir;
    cmd.input = child.input;
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    return Ran{run->exit_code.value_or(-1), std::move(run->out), std::move(run->err)};
}

std::string line_of(const Ran& r) { return std::string(utf8::trim_white_space(r.out)); }

// A git step that must work: git's words when it does not.
std::string must(const std::string& workdir, const std::vector<std::string>& args, const Child& child = {}) {
    Ran r = git_raw(workdir, args, child);
    if (!r.ok()) {
        std::string said(utf8::trim_white_space(utf8::lossy(r.err)));
        throw AppError::git(said.empty() ? "git " + args.front() + " failed" : said);
    }
    return line_of(r);
}

std::vector<std::string> nul_split(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t nul = text.find('\0');
        parts.emplace_back(text.substr(0, nul));
        if (nul == std::string_view::npos) break;
        text.remove_prefix(nul + 1);
    }
    return parts;
}

// The lines of `text`, without their newlines.
std::vector<std::string> line_split(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// The repository's configuration as git reads it (every file, includes followed), read once
// for all the questions one merge or pull asks of it.
class GitConfig {
public:
    explicit GitConfig(const std::string& workdir) {
        const Ran r = git_raw(workdir, {"config", "--list", "-z"});
        if (!r.ok()) return;
        for (const std::string& entry : nul_split(r.out)) {
            if (entry.empty()) continue;
            const std::size_t nl = entry.find('\n');
            // A key without "=" in the file has no value: as a boolean it is true.
            add(entry.substr(0, nl), nl == std::string::npos ? std::optional<std::string>() : entry.substr(nl + 1));
        }
    }
    // Every entry in the order git reads them: the files in turn, includes where they stand.
    const std::vector<std::pair<std::string, std::optional<std::string>>>& in_order() const { return order_; }
    // The configuration as git has read it up to (not including) the entry at `count`: what it
    // has seen when it dies on that one.
    GitConfig first(std::size_t count) const {
        GitConfig read;
        for (std::size_t i = 0; i < count && i < order_.size(); ++i) read.add(order_[i].first, order_[i].second);
        return read;
    }
    // Of keys that name one setting, the one whose value git takes: the one set last.
    std::optional<std::string> set_last(std::initializer_list<std::string> keys) const {
        std::optional<std::string> last;
        std::size_t at = 0;
        for (const std::string& key : keys)
            if (auto it = set_at_.find(normal(key)); it != set_at_.end() && it->second > at) {
                at = it->second;
                last = key;
            }
        return last;
    }
    bool has(const std::string& key) const { return values_.contains(normal(key)); }
    // Every key that begins with `prefix` (a section and its dot, in lower case), as git lists it.
    std::vector<std::string> keys_under(const std::string& prefix) const {
        std::vector<std::string> keys;
        for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it)
            keys.push_back(it->first);
        return keys;
    }
    // Whether any key begins with `prefix` (a section and its dot, in lower case).
    bool any_under(const std::string& prefix) const {
        auto it = values_.lower_bound(prefix);
        return it != values_.end() && it->first.starts_with(prefix);
    }
    std::optional<std::string> get(const std::string& key) const {
        auto it = values_.find(normal(key));
        if (it == values_.end()) return std::nullopt;
        return it->second.value_or("");
    }
    // git's reading of a number (an int): strtoimax's with base 0 (white space first, a sign, a
    // hexadecimal "0x" or an octal leading 0), then a unit k, m or g in either case, the whole
    // within an int. `unsure` where git's versions read it otherwise: a unit without digits, a
    // "0b" that a C23 library reads as binary, and -2^31, which older versions refuse.
    enum class Read { number, refused, unsure };
    static Read read_int(std::string_view v, long long* number = nullptr) {
        std::size_t at = 0;
        while (at < v.size() && (v[at] == ' ' || (v[at] >= '\t' && v[at] <= '\r'))) ++at;
        const bool negative = at < v.size() && v[at] == '-';
        if (at < v.size() && (v[at] == '-' || v[at] == '+')) ++at;
        auto digit = [](char c, int base) {
            const int d = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : 99;
            return d < base ? d : -1;
        };
        int base = 10;
        if (at < v.size() && v[at] == '0') {
            base = 8;
            if (at + 2 < v.size() && (v[at + 1] == 'x' || v[at + 1] == 'X') && digit(v[at + 2], 16) >= 0) {
                base = 16;
                at += 2;
            } else if (at + 2 < v.size() && (v[at + 1] == 'b' || v[at + 1] == 'B') && (v[at + 2] == '0' || v[at + 2] == '1')) {
                return Read::unsure;
            }
        }
        const std::size_t digits_at = at;
        unsigned long long magnitude = 0;
        for (; at < v.size() && digit(v[at], base) >= 0; ++at)
            magnitude = std::min<unsigned long long>(magnitude * base + digit(v[at], base), 1ULL << 32);
        std::string unit(v.substr(at));
        for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const unsigned long long factor = unit.empty() ? 1 : unit == "k" ? 1ULL << 10 : unit == "m" ? 1ULL << 20
                                        : unit == "g" ? 1ULL << 30 : 0;
        if (!factor) return Read::refused;
        if (at == digits_at) return unit.empty() ? Read::refused : Read::unsure;
        const unsigned long long whole = magnitude * factor;
        if (negative && whole == 1ULL << 31) return Read::unsure;
        if (whole > 0x7fffffffULL) return Read::refused;
        if (number) *number = negative ? -static_cast<long long>(whole) : static_cast<long long>(whole);
        return Read::number;
    }
    // git's reading of a boolean (git_config_bool): true, yes, on, false, no, off or nothing in
    // any case, or a number, true where it is not 0.
    enum class Bool { no, yes, refused, unsure };
    static Bool read_bool(const std::optional<std::string>& value) {
        if (!value) return Bool::yes;
        std::string v = *value;
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (v == "true" || v == "yes" || v == "on") return Bool::yes;
        if (v.empty() || v == "false" || v == "no" || v == "off") return Bool::no;
        long long number = 0;
        switch (read_int(v, &number)) {
        case Read::number: return number != 0 ? Bool::yes : Bool::no;
        case Read::refused: return Bool::refused;
        case Read::unsure: break;
        }
        return Bool::unsure;
    }
    // git's reading of a value that may be a boolean: none when it is set to something else, or
    // to a number git's versions read otherwise.
    static std::optional<bool> maybe_bool(const std::optional<std::string>& value) {
        switch (read_bool(value)) {
        case Bool::yes: return true;
        case Bool::no: return false;
        default: return std::nullopt;
        }
    }
    // The value as it stands in the file (none for a key written without "=").
    std::optional<std::optional<std::string>> raw(const std::string& key) const {
        auto it = values_.find(normal(key));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    // Every value the key is set to, in git's order: git reads each in turn, and dies on the
    // first it cannot read though a later one would do.
    const std::vector<std::optional<std::string>>& every(const std::string& key) const {
        static const std::vector<std::optional<std::string>> none;
        auto it = every_.find(normal(key));
        return it == every_.end() ? none : it->second;
    }
    // Whether the key is written without "=" anywhere, whatever is set after.
    bool ever_without_value(const std::string& key) const { return without_value_.contains(normal(key)); }
    // git's reading of a boolean; a value it would refuse counts as false.
    bool is_true(const std::string& key) const {
        auto it = values_.find(normal(key));
        return it != values_.end() && read_bool(it->second) == Bool::yes;
    }

private:
    GitConfig() = default;
    void add(const std::string& key, const std::optional<std::string>& value) {
        values_[key] = value;
        every_[key].push_back(value);
        set_at_[key] = ++entries;
        if (!value) without_value_.insert(key);
        order_.emplace_back(key, value);
    }
    // git lists the section and the name in lower case; a subsection keeps its case.
    static std::string normal(const std::string& key) {
        std::string k = key;
        const std::size_t first = k.find('.'), last = k.rfind('.');
        auto lower = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to && i < k.size(); ++i)
                k[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(k[i])));
        };
        lower(0, first);
        lower(last + 1, k.size());
        return k;
    }
    std::map<std::string, std::optional<std::string>> values_;
    std::map<std::string, std::vector<std::optional<std::string>>> every_;
    std::map<std::string, std::size_t> set_at_;  // where each key was last set, in git's order
    std::set<std::string> without_value_;
    std::vector<std::pair<std::string, std::optional<std::string>>> order_;
    std::size_t entries = 0;
};

// A path in the Git folder as git finds it (core.hooksPath and the common folder heeded).
std::filesystem::path git_path(const std::string& workdir, const std::string& name) {
    std::filesystem::path p = must(workdir, {"rev-parse", "--git-path", name});
    return p.is_absolute() ? p : std::filesystem::path(workdir) / p;
}

bool lexists(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::string git_dir_of(git_repository* repo) { return git_repository_path(repo); }

// Whether an operation left its state in the Git folder: `git merge` refuses in its own words.
bool operation_in_progress(const std::string& git_dir) {
    for (const char* name : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "rebase-merge", "rebase-apply",
                             "sequencer", "MERGE_AUTOSTASH"})
        if (lexists(std::filesystem::path(git_dir) / name)) return true;
    return false;
}

// Whether no submodule lies within reach of a merge of `names` into HEAD (`head`): none in HEAD,
// the index, the work tree's .gitmodules, the commits named or their merge bases with HEAD.
// With submodule.recurse on, git's merge then does what it does without it. False where a
// name or a base cannot be read quietly.
bool submodules_clear_of(const std::string& workdir, const std::string& head, const std::vector<std::string>& names) {
    std::vector<std::string> commits;
    for (const std::string& name : names) {
        const GitOutput id = run_git(workdir, {"rev-parse", "-q", "--verify", "--end-of-options", name + "^{commit}"});
        if (id.exit_code != 0 || !id.stderr.empty()) return false;
        commits.emplace_back(utf8::trim_white_space(id.stdout));
        const GitOutput bases = run_git(workdir, {"merge-base", "--all", head, commits.back()});
        if (bases.exit_code > 1 || !bases.stderr.empty()) return false;
        for (std::string& base : line_split(bases.stdout))
            if (!base.empty()) commits.push_back(std::move(base));
    }
    return no_submodule_in_reach(workdir, commits);
}

// The gitlinks a tree records (`treeish`), or the index (`treeish` empty, every entry at stage
// 0): path -> commit. None where git cannot list them or the index holds a gitlink in conflict.
std::optional<std::map<std::string, std::string>> gitlinks_of(const std::string& at, const std::string& treeish) {
    const Ran listed = treeish.empty() ? git_raw(at, {"ls-files", "-s", "-z"})
                                       : git_raw(at, {"ls-tree", "-r", "-z", "--end-of-options", treeish});
    if (!listed.ok()) return std::nullopt;
    std::map<std::string, std::string> found;
    for (const std::string& record : nul_split(listed.out)) {
        if (!record.starts_with("160000 ")) continue;
        // "160000 commit <id>\t<path>" from ls-tree, "160000 <id> <stage>\t<path>" from ls-files.
        const std::size_t tab = record.find('\t');
        const std::size_t id = treeish.empty() ? 7 : record.find(' ', 7) + 1;
        if (tab == std::string::npos || id == 0 || id >= tab) return std::nullopt;
        std::size_t end = tab;
        if (treeish.empty()) {
            end = record.find(' ', id);
            if (end == std::string::npos || end > tab || record.substr(end, tab - end) != " 0") return std::nullopt;
        }
        found.emplace(record.substr(tab + 1), record.substr(id, end - id));
    }
    return found;
}

// git's merge whose strategy fails resets the work tree to HEAD before it puts the changes it
// set aside back, and with submodule.recurse on that reset resets each active submodule too, as
// a hard reset does (its index read anew from HEAD's commit, its HEAD detached there, even where
// it stands there already). Made here where the writer's hard reset of the submodules is (see
// submodule_resets) and the index records each submodule at HEAD's commit; false, with nothing
// written, otherwise.
bool submodules_reset_as_a_failed_strategy_leaves_them(git_repository* repo, const std::string& workdir,
                                                       const std::string& head) {
    const auto in_head = gitlinks_of(workdir, head), in_index = gitlinks_of(workdir, "");
    if (!in_head || !in_index || *in_head != *in_index) return false;
    const std::optional<std::vector<SubmoduleReset>> resets = submodule_resets(repo, head);
    if (!resets) return false;
    HeldSubmoduleResets held(workdir, *resets);
    if (!held.fit()) return false;
    held.carry_out();
    return true;
}

// Whether, with submodule.recurse on, the resolve strategy's read of the trees leaves every
// submodule as it stands, as its merge without the setting does, and cannot fail on one. Where
// HEAD, the index and the commit merged (`theirs`) record the same submodules at the same
// commits, that read moves none; it only tries, inside each submodule checked out in its
// folder, the move from its recorded commit to itself: its index checked for staged changes,
// then a read of that commit over its index that writes nothing. Those trials are run here as
// git's read runs them, in each folder holding a `.git` (a superset of those git tries: active
// or not); false where one refuses, or where a record differs or cannot be read.
bool submodules_pass_the_strategy_read(const std::string& workdir, const std::string& head, const std::string& name) {
    const auto in_head = gitlinks_of(workdir, head), in_index = gitlinks_of(workdir, "");
    if (!in_head || !in_index || *in_head != *in_index) return false;
    const Ran id = git_raw(workdir, {"rev-parse", "-q", "--verify", "--end-of-options", name + "^{commit}"});
    if (!id.ok() || !id.err.empty()) return false;
    const auto in_theirs = gitlinks_of(workdir, line_of(id));
    if (!in_theirs || *in_theirs != *in_head) return false;
    for (const auto& [path, commit] : *in_head) {
        // Folders all the way: a link on the way is git's.
        std::filesystem::path folder = workdir;
        bool absent = false;
        for (const std::filesystem::path& part : std::filesystem::path(path)) {
            folder /= part;
            struct stat st {};
            if (::lstat(folder.c_str(), &st) != 0) {
                if (errno != ENOENT) return false;
                absent = true;
                break;
            }
            if (!S_ISDIR(st.st_mode)) return false;
        }
        if (absent) continue;  // nothing checked out there: git's read passes it by
        struct stat st {};
        if (::lstat((folder / ".git").c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
        const Child inside{.env = {{"GIT_DIR", ".git"}}};
        const Ran staged = git_raw(folder.string(), {"diff-index", "--quiet", "--cached", "HEAD"}, inside);
        if (!staged.ok() || !staged.err.empty()) return false;
        const Ran tried = git_raw(folder.string(), {"read-tree", "--recurse-submodules", "-n", "-m", commit, commit}, inside);
        if (!tried.ok() || !tried.out.empty() || !tried.err.empty()) return false;
    }
    return true;
}

// The paths of HEAD's gitlinks that `theirs` holds as no gitlink (nothing, or another entry
// there). None where a tree cannot be read.
std::optional<std::set<std::string>> gitlinks_taken_away(const std::string& workdir, const std::string& head,
                                                         const std::string& theirs) {
    const auto ours = gitlinks_of(workdir, head);
    if (!ours) return std::nullopt;
    std::set<std::string> going;
    for (const auto& [path, commit] : *ours) going.insert(path);
    if (going.empty()) return going;
    const auto kept = gitlinks_of(workdir, theirs);
    if (!kept) return std::nullopt;
    for (const auto& [path, commit] : *kept) going.erase(path);
    return going;
}

// What a merge of `theirs` into `head` meets where it takes away a submodule: a gitlink of HEAD's
// that `theirs` holds as no gitlink. git's read of the trees takes an empty folder away there,
// and keeps anything else at the path (a folder holding anything, a file, a link), warning that
// it cannot remove it; anything but a folder above the path it passes by without a word.
enum class SubmodulePathsLeft {
    none,  // nothing kept: no such submodule, or nothing but an empty folder at its path
    kept,  // something kept at a path, with git's warning, as move_work_tree's submodules_left keeps it
    git,   // the trees cannot be read, `theirs` puts something at a path where anything is kept, or a
           // file stands above one (git's merge takes that for a local change, and the file is lost)
};

SubmodulePathsLeft submodule_paths_left(const std::string& workdir, const std::string& head, const std::string& theirs) {
    const Ran ours_tree = git_raw(workdir, {"ls-tree", "-r", "-z", head});
    if (!ours_tree.ok()) return SubmodulePathsLeft::git;
    std::vector<std::string> gitlinks;
    for (const std::string& record : nul_split(ours_tree.out)) {
        if (!record.starts_with("160000 ")) continue;
        const std::size_t tab = record.find('\t');
        if (tab == std::string::npos) return SubmodulePathsLeft::git;
        gitlinks.push_back(record.substr(tab + 1));
    }
    if (gitlinks.empty()) return SubmodulePathsLeft::none;
    // The branch's entries (files, links, gitlinks) by path.
    const Ran their_tree = git_raw(workdir, {"ls-tree", "-r", "-z", theirs});
    if (!their_tree.ok()) return SubmodulePathsLeft::git;
    std::map<std::string, std::string> theirs_has;
    for (const std::string& record : nul_split(their_tree.out)) {
        const std::size_t tab = record.find('\t');
        if (tab == std::string::npos) return SubmodulePathsLeft::git;
        theirs_has.emplace(record.substr(tab + 1), record.substr(0, 6));
    }
    // Whether the branch puts anything at `path`, under it or in place of a folder above it.
    const auto theirs_writes = [&](const std::string& path) {
        if (theirs_has.contains(path)) return true;
        const auto under = theirs_has.lower_bound(path + "/");
        if (under != theirs_has.end() && under->first.starts_with(path + "/")) return true;
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            if (theirs_has.contains(path.substr(0, slash))) return true;
        return false;
    };
    SubmodulePathsLeft left = SubmodulePathsLeft::none;
    for (const std::string& path : gitlinks) {
        const auto at_theirs = theirs_has.find(path);
        if (at_theirs != theirs_has.end() && at_theirs->second == "160000") continue;
        // The folders above, walked without following a link.
        std::filesystem::path at(workdir);
        bool reached = true;
        for (const auto& part : std::filesystem::path(path).parent_path()) {
            at /= part;
            struct stat st {};
            if (::lstat(at.c_str(), &st) != 0) {
                if (errno != ENOENT) return SubmodulePathsLeft::git;
                reached = false;
                break;
            }
            if (S_ISLNK(st.st_mode)) {
                reached = false;  // git's read goes no further: nothing of the path is there
                break;
            }
            if (!S_ISDIR(st.st_mode)) return SubmodulePathsLeft::git;
        }
        if (!reached) continue;
        struct stat st {};
        const std::filesystem::path folder = std::filesystem::path(workdir) / path;
        if (::lstat(folder.c_str(), &st) != 0) {
            if (errno != ENOENT) return SubmodulePathsLeft::git;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            std::error_code ec;
            const bool empty = std::filesystem::is_empty(folder, ec);
            if (ec) return SubmodulePathsLeft::git;
            if (empty) continue;
        }
        if (theirs_writes(path)) return SubmodulePathsLeft::git;
        left = SubmodulePathsLeft::kept;
    }
    return left;
}

// What stands at the path of a submodule a try of one of several strategies takes away, as that
// try's read of the trees meets it: git's warning for each of `going` (HEAD's gitlinks the branch
// holds as none) that the try's result does not keep (`kept`), in the index's order, where
// anything but an empty folder stands there, as leave_submodule_path words it where the move
// writes. Nothing is written.
std::string kept_by_a_try(git_repository* repo, const std::set<std::string>& going,
                          const std::function<bool(const std::string&)>& kept) {
    std::string said;
    WorktreeWriter look(repo);
    for (const std::string& p : going) {
        if (kept(p)) continue;
        const WorktreeWriter::Found f = look.look(p);
        if (!f.blocked_at.empty() || f.kind == WorktreeWriter::Kind::Missing ||
            (f.kind == WorktreeWriter::Kind::Folder && !f.holds_anything))
            continue;
        said += "warning: unable to rmdir '" + p + "': " +
                (f.kind == WorktreeWriter::Kind::Folder ? "Directory not empty" : "Not a directory") + "\n";
    }
    return said;
}

// Whether anything but a folder (a file, a link, a FIFO) stands at the path of one of `going`,
// reached through folders alone. git's rewind between two tries (its hard reset to HEAD, whose
// tree holds the gitlink) turns such a thing into an empty folder, losing the user's file, and
// the next try takes the folder away: not a loss the writer makes its own.
bool no_folder_at_a_submodule_path(git_repository* repo, const std::set<std::string>& going) {
    WorktreeWriter look(repo);
    for (const std::string& p : going) {
        const WorktreeWriter::Found f = look.look(p);
        if (f.blocked_at.empty() && f.kind != WorktreeWriter::Kind::Missing && f.kind != WorktreeWriter::Kind::Folder)
            return true;
    }
    return false;
}

// Whether the configuration asks for something the writer's merge does not do itself. The
// hooks around the commit are git's to run; --no-verify (`no_verify`) skips all but
// prepare-commit-msg. Signatures (merge.verifySignatures, commit.gpgSign) are git's unless
// `signatures_ours` (the caller weighs them). submodule.recurse is git's unless
// `submodules_clear`: the setting changes nothing of what git does there (no submodule within
// the merge's reach, see submodules_clear_of).
bool config_leaves_it_to_git(const std::string& workdir, const GitConfig& config, const std::string& branch,
                             bool no_verify, bool branch_options_read, bool hooks_ours, bool signatures_ours = false,
                             bool submodules_clear = false) {
    if (config.is_true("merge.renormalize")) return true;
    if (config.is_true("submodule.recurse") && !submodules_clear) return true;
    if (!signatures_ours)
        for (const char* key : {"merge.verifySignatures", "commit.gpgSign"})
            if (config.has(key) && GitConfig::maybe_bool(*config.raw(key)).value_or(true)) return true;
    // A comment character of one byte is the writer's, and so is "auto", which only a message an
    // editor opens on picks a character for: without one git's merge keeps '#'. Values git
    // refuses are git's.
    for (const std::optional<std::string>& c : config.every("core.commentChar"))
        if (!c || (c->size() != 1 && *c != "auto")) return true;
    if (config.has("core.commentString")) return true;
    if (!branch_options_read && config.has("branch." + branch + ".mergeOptions")) return true;
    const std::filesystem::path hooks_at = git_path(workdir, "hooks");
    if (hooks_ours) return false;
    if (lexists(hooks_at / "prepare-commit-msg")) return true;
    if (!no_verify)
        for (const char* hook : {"pre-merge-commit", "commit-msg"})
            if (lexists(hooks_at / hook)) return true;
    return false;
}

// Whether the index holds a skip-worktree bit set by hand (no sparse checkout: a sparse
// checkout's own bits are its patterns', git/sparse_checkout.hpp).
bool bits_set_by_hand(git_index* index, bool sparse) {
    if (sparse) return false;
    const std::size_t n = git_index_entrycount(index);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (e && (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return true;
    }
    return false;
}

// Whether the merge of `head` into `merged` changes (or leaves conflicted) an entry that carries a
// skip-worktree bit in `index`: git's merge then judges the entry's file by its record alone,
// refusing otherwise than a move does, or moves a conflicted one aside under a name of its own
// making. True where it cannot tell.
bool merge_touches_a_skipped_entry(const std::string& workdir, git_index* index, const std::string& head,
                                   const MergedTrees& merged) {
    std::vector<std::string> paths;
    for (const ConflictStage& c : merged.conflicts) paths.push_back(c.path);
    const Ran changed = git_raw(workdir, {"diff-tree", "-r", "--name-only", "-z", head + "^{tree}", merged.tree});
    if (!changed.ok()) return true;
    for (std::string& p : nul_split(changed.out)) paths.push_back(std::move(p));
    for (const std::string& p : paths) {
        if (p.empty()) continue;
        const git_index_entry* e = git_index_get_bypath(index, p.c_str(), 0);
        if (e && (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return true;
    }
    return false;
}

// A file of the program's own in the Git folder, as git writes it there: written whole under a
// temporary name beside it and renamed over it. The temporary is listed while it stands, so that
// an ending on a signal takes it away rather than leave it in the Git folder.
void write_git_file(const std::string& git_dir, const char* name, std::string_view bytes) {
    const std::string path = (std::filesystem::path(git_dir) / name).string();
    const std::string temp = path + ".qm-tmp";
    termination::HeldLockFile listed;
    auto make = [&] {
        return termination::HeldLockFile::make(listed, AT_FDCWD, temp, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    };
    auto made = make();
    if (!made) {
        // Left by a run that died before it could take it away.
        std::filesystem::remove(temp);
        made = make();
        if (!made) throw AppError::io_errno(made.error());
    }
    files::UniqueFd fd = std::move(*made);
    int failed = 0;
    if (auto w = files::write_all(fd.get(), bytes); !w) failed = w.error();
    else if (fd.close() != 0) failed = errno;
    listed.release([&] {
        if (failed == 0 && ::rename(temp.c_str(), path.c_str()) == 0) return;
        if (failed == 0) failed = errno;
        ::unlink(temp.c_str());
    });
    if (failed != 0) throw AppError::io_errno(failed);
}

bool is_ancestor(const std::string& workdir, const std::string& a, const std::string& b) {
    return git_raw(workdir, {"merge-base", "--is-ancestor", a, b}).code == 0;
}

std::string short_id(const std::string& workdir, const std::string& id) {
    return must(workdir, {"rev-parse", "--short", id});
}

// The summary `git merge` prints after moving the branch: the diffstat with renames found and
// the mode summary, unless --no-stat, merge.stat or -q says none.
std::string diffstat(const std::string& workdir, const GitConfig& config, const MergeRequest& request,
                     const std::string& from, const std::string& to) {
    if (request.verbosity < 0) return {};
    // merge.diffstat is the older name of merge.stat: git takes the one set last.
    const std::optional<std::string> setting = config.set_last({"merge.stat", "merge.diffstat"});
    if (request.stat ? !*request.stat : setting && !config.is_true(*setting)) return {};
    Ran r = git_raw(workdir, {"diff", "--stat", "--summary", "-M", from, to, "--"});
    return r.ok() ? utf8::lossy(r.out) : std::string();
}

// The repository at `path`, or none where the library finds none: git then says why in its words.
std::optional<Repository> repository_at(const std::string& path) {
    try {
        return open_repo(path);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

GitOutput answer(const std::vector<std::string>& command, int code, std::string out, std::string err) {
    GitOutput o;
    o.stdout = utf8::lossy(out);
    o.stderr = utf8::lossy(err);
    o.exit_code = code;
    o.command = command_label(command);
    return o;
}

// The character git begins a comment line of a message with (core.commentChar).
char comment_char(const GitConfig& config) {
    const std::optional<std::string> c = config.get("core.commentChar");
    return c && c->size() == 1 ? c->front() : '#';  // "auto" picks one for an editor's message alone
}

// How many commits' titles git's merge lists after its message (0: none): --log, or merge.log
// (merge.summary, its older name; true lists 20). None where the configuration says it in a way
// left to git (both names set, a value git refuses).
std::optional<int> log_length(const GitConfig& config, const MergeRequest& request) {
    if (request.log) return *request.log;
    const bool log = config.has("merge.log"), summary = config.has("merge.summary");
    if (log && summary) return std::nullopt;
    if (!log && !summary) return 0;
    const std::optional<std::optional<std::string>> raw = config.raw(log ? "merge.log" : "merge.summary");
    if (!*raw) return 20;
    std::string v = **raw;
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "true" || v == "yes" || v == "on") return 20;
    if (v.empty() || v == "false" || v == "no" || v == "off") return 0;
    // A count, read as git reads a number (an octal leading 0, a unit); a negative one git refuses.
    long long count = 0;
    if (GitConfig::read_int(v, &count) != GitConfig::Read::number || count < 0) return std::nullopt;
    return static_cast<int>(count);
}

// The merge's message before it is cleaned up, as git's merge makes it: the -m/-F text as it is,
// or git's title (or that text) followed by the titles of the commits taken in, without the
// final newline (MERGE_MSG holds it with one). `git fmt-merge-msg` credits the people of those
// commits in comment lines ("# By ...", "# Via ...") at the head of each merged head's titles,
// which git's merge keeps for an editor (--edit) and leaves out otherwise: there they go. What
// git says on its errors as it makes the message (a signed tag it could not check) goes to
// `said`; without one, such words leave it to git. None where the message cannot be told apart
// from the credits.
std::optional<std::string> merge_text(const std::string& workdir, const MergeRequest& request, const std::string& names,
                                      int log, char comment, std::string* said = nullptr) {
    if (request.message && log == 0) return *request.message;
    std::vector<std::string> args{"fmt-merge-msg"};
    if (request.message) args.insert(args.end(), {"-m", *request.message});
    if (request.into_name) args.insert(args.end(), {"--into-name", *request.into_name});
    args.push_back(log > 0 ? "--log=" + std::to_string(log) : "--no-log");
    std::string err;
    bool failed = false;
    auto fmt = [&] {
        Ran r = git_raw(workdir, args, {.input = names});
        failed = failed || !r.ok();
        err = std::move(r.err);
        return r.out;
    };
    std::string text = fmt();
    // A configuration git cannot read (a setting without the value it needs) ends git's merge
    // in its own words.
    if (failed || (!err.empty() && !said)) return std::nullopt;
    if (said) *said = err;
    if (log > 0 && !request.edit) {
        args.back() = "--no-log";
        const std::string plain = fmt();
        if (failed || !text.starts_with(plain)) return std::nullopt;
        // The credits of a head stand between the blank line that opens its titles and the
        // "* <name>:" line that leads them; a credit line anywhere else cannot be told apart.
        const std::string by = std::string(1, comment) + " By ", via = std::string(1, comment) + " Via ";
        std::string rest = plain;
        std::string_view left = std::string_view(text).substr(plain.size());
        bool credits = false;  // credit lines dropped since the last blank line
        while (!left.empty()) {
            const std::size_t nl = left.find('\n');
            const std::string_view line = left.substr(0, nl == std::string_view::npos ? left.size() : nl + 1);
            left.remove_prefix(line.size());
            if (line.starts_with(by) || line.starts_with(via)) {
                if (!rest.ends_with("\n\n") || nl == std::string_view::npos) return std::nullopt;
                credits = true;
                continue;
            }
            if (credits && !line.starts_with("* ")) return std::nullopt;
            credits = false;
            rest += line;
        }
        if (credits) return std::nullopt;
        text = std::move(rest);
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// How the message is cleaned up (--cleanup, or commit.cleanup) where no editor opens: the
// commit's text left as it is, its white space tidied, or its comment lines dropped too; and
// whether MERGE_MSG puts its "# Conflicts:" lines below a scissors line (git picks that as it
// would with an editor, for the commit that follows). None for a mode git refuses.
// An edited message (--edit) is stripped of its comments by default, and cut at a scissors line
// in the scissors mode.
enum class Cleanup { verbatim, space, strip, scissors };
struct CleanupMode {
    Cleanup commit = Cleanup::space;
    bool scissors = false;
};
std::optional<CleanupMode> cleanup_mode(const GitConfig& config, const MergeRequest& request) {
    std::optional<std::string> mode = request.cleanup;
    if (!mode) {
        const std::optional<std::optional<std::string>> raw = config.raw("commit.cleanup");
        if (raw && !*raw) return std::nullopt;  // git refuses a key without a value
        if (raw) mode = **raw;
    }
    if (!mode || *mode == "default") return CleanupMode{request.edit ? Cleanup::strip : Cleanup::space, false};
    if (*mode == "whitespace") return CleanupMode{};
    if (*mode == "verbatim") return CleanupMode{Cleanup::verbatim, false};
    if (*mode == "strip") return CleanupMode{Cleanup::strip, false};
    if (*mode == "scissors") return CleanupMode{request.edit ? Cleanup::scissors : Cleanup::space, true};
    return std::nullopt;
}

// Whether git reads every value of the yes/no, number and mode settings of the merge, commit and
// core sections that its merge reads as it starts, and each comment character, without dying on
// one: git reads each value a key is given in turn and dies on the first it cannot read, though a
// later one would do. Without `signature_switches` merge.verifySignatures and commit.gpgSign are
// left out (their words are worked out apart).
bool every_value_read_as_git_starts(const GitConfig& config, bool signature_switches = true) {
    for (const char* key : {"merge.autoStash", "merge.stat", "merge.diffstat", "merge.verifySignatures",
                            "merge.defaultToUpstream", "merge.branchdesc", "commit.gpgSign", "merge.renormalize"}) {
        if (!signature_switches && (key == std::string_view("merge.verifySignatures") || key == std::string_view("commit.gpgSign")))
            continue;
        for (const std::optional<std::string>& value : config.every(key))
            if (!GitConfig::maybe_bool(value)) return false;
    }
    // merge.log (and merge.summary) is a yes/no in words or a count, read as git reads a number
    // (so "08" is none); a negative count is taken as one git may refuse.
    for (const char* key : {"merge.log", "merge.summary"})
        for (const std::optional<std::string>& value : config.every(key)) {
            std::string v = value.value_or("true");
            for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            long long count = 0;
            if (v != "true" && v != "yes" && v != "on" && !v.empty() && v != "false" && v != "no" && v != "off" &&
                (GitConfig::read_int(v, &count) != GitConfig::Read::number || count < 0))
                return false;
        }
    for (const std::optional<std::string>& value : config.every("core.autocrlf"))
        if (value != "input" && !GitConfig::maybe_bool(value)) return false;
    for (const std::optional<std::string>& c : config.every("core.commentChar"))
        if (!c || (c->size() != 1 && *c != "auto")) return false;
    return true;
}

// Whether git reads every value of the diff and colour settings its merge reads as it starts
// (for the diffstat it may print) without dying or warning on one: yes/no settings, counts in
// plain digits, and the modes of those commonly set in the words git knows. Any other setting of
// the two sections git's merge reads (a colour of the diff, an order file, dirstat parameters,
// one not known here) is taken as one it may stop on; the colour settings of other commands it
// does not read.
bool diff_and_colour_read_as_git_starts(const GitConfig& config) {
    auto lower = [](std::string v) {
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return v;
    };
    auto one_of = [](const std::optional<std::string>& v, std::initializer_list<const char*> words) {
        return v && std::ranges::any_of(words, [&](const char* w) { return *v == w; });
    };
    // A count in plain digits that git reads as a number (not "08", which it reads as octal).
    auto count = [](const std::optional<std::string>& v) {
        return v && !v->empty() && v->size() <= 9 && v->find_first_not_of("0123456789") == std::string::npos &&
               GitConfig::read_int(*v) == GitConfig::Read::number;
    };
    // Whether each value of `key` reads as `read` says.
    auto each = [&](const std::string& key, const auto& read) {
        return std::ranges::all_of(config.every(key), [&](const std::optional<std::string>& v) { return read(v); });
    };
    auto yes_no = [](const std::optional<std::string>& v) { return GitConfig::maybe_bool(v).has_value(); };
    // never, always or auto, in any case, or a yes/no.
    auto colour_bool = [&](const std::optional<std::string>& v) {
        return (v && one_of(lower(*v), {"never", "always", "auto"})) || yes_no(v);
    };
    for (const std::string& key : config.keys_under("color.")) {
        const std::string name = key.substr(6);
        if (name == "ui" || name == "diff" || name == "advice") {
            if (!each(key, colour_bool)) return false;
        } else if (name == "pager") {
            if (!each(key, yes_no)) return false;
        } else if (!std::ranges::any_of(std::initializer_list<const char*>{"status", "branch", "interactive", "grep",
                                                                           "decorate", "transport", "showbranch",
                                                                           "remote", "push", "blame"},
                                        [&](std::string_view other) {
                                            return name == other || (name.starts_with(other) && name[other.size()] == '.');
                                        })) {
            return false;
        }
    }
    for (const std::string& key : config.keys_under("diff.")) {
        const std::string name = key.substr(5);
        const std::size_t dot = name.rfind('.');
        bool read = false;
        if (dot != std::string::npos) {
            // A driver's settings: its yes/no ones, and those that name a command or a pattern.
            const std::string part = name.substr(dot + 1);
            if (part == "binary" || part == "cachetextconv") read = each(key, yes_no);
            else if (part == "textconv" || part == "command" || part == "funcname" || part == "xfuncname" ||
                     part == "wordregex" || part == "algorithm")
                read = each(key, [](const std::optional<std::string>& v) { return v.has_value(); });
        } else if (name == "noprefix" || name == "mnemonicprefix" || name == "suppressblankempty" ||
                   name == "relative" || name == "indentheuristic" || name == "autorefreshindex") {
            read = each(key, yes_no);
        } else if (name == "renames") {
            read = each(key, [&](const std::optional<std::string>& v) {
                return (v && one_of(lower(*v), {"copies", "copy"})) || yes_no(v);
            });
        } else if (name == "renamelimit" || name == "context" || name == "interhunkcontext" || name == "statgraphwidth") {
            read = each(key, count);
        } else if (name == "algorithm") {
            read = each(key, [&](const std::optional<std::string>& v) {
                return v && one_of(lower(*v), {"myers", "default", "minimal", "patience", "histogram"});
            });
        } else if (name == "colormoved") {
            read = each(key, [&](const std::optional<std::string>& v) {
                return one_of(v, {"no", "default", "blocks", "zebra", "dimmed-zebra", "plain"}) || (v && yes_no(v));
            });
        } else if (name == "submodule") {
            read = each(key, [&](const std::optional<std::string>& v) { return one_of(v, {"short", "log", "diff"}); });
        } else if (name == "ignoresubmodules") {
            read = each(key, [&](const std::optional<std::string>& v) {
                return one_of(v, {"none", "untracked", "dirty", "all"});
            });
        } else if (name == "external" || name == "tool" || name == "guitool") {
            read = each(key, [](const std::optional<std::string>& v) { return v.has_value(); });
        }
        if (!read) return false;
    }
    return true;
}

// Whether git's merge reads its settings and the line's message options without dying before it
// reads the names (a boolean, a number or a mode it cannot read, a comment character of more than
// one byte; any setting of the diff or colour sections, of which it reads many, is taken as one
// it may die on). Where it is not, git's words are its own. `trust_level` counts any
// gpg.minTrustLevel among those, `cleanup` the cleanup mode and `signature_switches`
// merge.verifySignatures and commit.gpgSign.
bool settings_read_as_git_starts(const GitConfig& config, const MergeRequest& request, bool trust_level = true,
                                 bool cleanup = true, bool signature_switches = true) {
    if (config.any_under("diff.") || config.any_under("color.") || config.has("core.commentString")) return false;
    if (!every_value_read_as_git_starts(config, signature_switches)) return false;
    if (const auto format = config.raw("gpg.format");
        format && (!*format || (**format != "openpgp" && **format != "x509" && **format != "ssh")))
        return false;
    if (trust_level && config.has("gpg.minTrustLevel")) return false;
    const MergeRequest bare;
    if (!log_length(config, bare)) return false;
    return !cleanup || (cleanup_mode(config, bare) && cleanup_mode(config, request));
}

// The cleanup mode git's merge names as it dies on it ("Invalid cleanup mode"): --cleanup's, or
// else commit.cleanup's, where git knows no such mode. None where the mode is one it knows, or
// commit.cleanup is written without a value anywhere (git dies on that as it reads its settings).
std::optional<std::string> cleanup_refused(const GitConfig& config, const MergeRequest& request) {
    if (config.ever_without_value("commit.cleanup")) return std::nullopt;
    const std::optional<std::string> mode = request.cleanup ? request.cleanup : config.get("commit.cleanup");
    if (!mode || cleanup_mode(config, request)) return std::nullopt;
    return mode;
}

// The scissors line and its explanation, as comment lines.
std::string scissors(char comment) {
    const std::string c(1, comment);
    return c + " ------------------------ >8 ------------------------\n" + c +
           " Do not modify or remove the line above.\n" + c + " Everything below it will be ignored.\n";
}

// What git's merge adds to MERGE_MSG where it stops on conflicts: a scissors line first in the
// scissors mode (the commit that follows cuts the message there), then the paths left unmerged
// as comment lines.
std::string conflicts_hint(char comment, bool scissors_line, const std::set<std::string>& paths) {
    std::string hint;
    if (scissors_line) hint += "\n" + scissors(comment) + comment;
    hint += "\n" + std::string(1, comment) + " Conflicts:\n";
    for (const std::string& p : paths) hint += comment + std::string("\t") + p + "\n";
    return hint;
}

// White space as git's own character classes have it (no vertical tab or form feed).
bool git_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A line of words split as git splits an alias or branch.<name>.mergeOptions: at white space
// outside quotes, single quotes keeping everything up to the next, double quotes and bare text
// taking a backslash as keeping the character after it. None where git refuses the line, with
// git's reason in `why` (a quote left open, a backslash at the end). Empty words, which git's
// option parser passes over as no options, are left out unless `empty_kept` (a command's, where
// white space at either end leaves one there, and an empty line is one).
std::optional<std::vector<std::string>> split_like_git(std::string_view line, std::string* why = nullptr,
                                                       bool empty_kept = false) {
    std::vector<std::string> words(1);
    char quoted = 0;
    for (std::size_t at = 0; at < line.size();) {
        char c = line[at];
        if (!quoted && git_space(c)) {
            while (at < line.size() && git_space(line[at])) ++at;
            words.emplace_back();
        } else if (!quoted && (c == '\'' || c == '"')) {
            quoted = c;
            ++at;
        } else if (c == quoted) {
            quoted = 0;
            ++at;
        } else {
            if (c == '\\' && quoted != '\'') {
                if (++at == line.size()) {
                    if (why) *why = "cmdline ends with \\";
                    return std::nullopt;
                }
                c = line[at];
            }
            words.back() += c;
            ++at;
        }
    }
    if (quoted) {
        if (why) *why = "unclosed quote";
        return std::nullopt;
    }
    if (!empty_kept) std::erase_if(words, [](const std::string& w) { return w.empty(); });
    return words;
}

// Where the part of a message git reads for trailers ends: at a scissors line, or before the
// run of comment lines, blank lines and an old "Conflicts:" block (a tab-led path per line) that
// ends it. The length of what lies beyond, as git counts it (a run that begins on the first line
// does not count).
std::size_t non_trailer_tail(std::string_view buf, char comment) {
    const std::size_t len = buf.size();
    const std::string cut = std::string(1, comment) + " ------------------------ >8 ------------------------\n";
    std::size_t cutoff = len;
    if (buf.starts_with(cut)) cutoff = 0;
    else if (const std::size_t at = buf.find("\n" + cut); at != std::string_view::npos) cutoff = at + 1;
    std::size_t boc = 0, bol = 0;
    bool in_conflicts = false;
    while (bol < cutoff) {
        const std::size_t nl = buf.find('\n', bol);
        const std::size_t next = nl == std::string_view::npos ? len : nl + 1;
        if (buf[bol] == comment || buf[bol] == '\n') {
            if (!boc) boc = bol;
        } else if (buf.substr(bol).starts_with("Conflicts:\n")) {
            in_conflicts = true;
            if (!boc) boc = bol;
        } else if (in_conflicts && buf[bol] == '\t') {
        } else if (boc) {
            boc = 0;
            in_conflicts = false;
        }
        bol = next;
    }
    return boc ? len - boc : len - cutoff;
}

// What the trailer settings change in git's reading of a message's trailers: the characters that
// end a token (trailer.separators, ":" where unset), and the tokens of the trailers configured
// one by one (trailer.<token>.key, .where, ...), a line led by a prefix of one of which counts as
// a trailer git knows, as its own Signed-off-by does. trailer.where, trailer.ifExists and
// trailer.ifMissing only place the trailers `git interpret-trailers` adds: a sign-off is placed
// by its own rule.
struct TrailerRules {
    std::string separators = ":";
    std::vector<std::string> tokens;  // names and keys, in lower case
};

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The trailer settings as git reads them for a sign-off, in the order it reads them. None where
// git would say something of them (a value it does not know, a key or command given twice for
// one token: its warnings) or not read them as a value (a key written without "=").
std::optional<TrailerRules> trailer_rules(const std::string& workdir, const GitConfig& config) {
    TrailerRules rules;
    if (!config.any_under("trailer.")) return rules;
    const Ran listed = git_raw(workdir, {"config", "-z", "--get-regexp", "^trailer\\."});
    if (!listed.ok()) return std::nullopt;
    const auto one_of = [](const std::string& v, std::initializer_list<const char*> known) {
        const std::string l = lower_ascii(v);
        return std::ranges::any_of(known, [&](const char* k) { return l == lower_ascii(k); });
    };
    std::set<std::string> given_once;
    for (const std::string& entry : nul_split(listed.out)) {
        if (entry.empty()) continue;
        const std::size_t nl = entry.find('\n');
        if (nl == std::string::npos) return std::nullopt;
        const std::string key = entry.substr(0, nl), value = entry.substr(nl + 1);
        const std::string item = key.substr(std::string_view("trailer.").size());
        const std::size_t dot = item.rfind('.');
        if (dot == std::string::npos) {
            if (item == "where" && !one_of(value, {"after", "before", "end", "start"})) return std::nullopt;
            if (item == "ifexists" &&
                !one_of(value, {"addIfDifferentNeighbor", "addIfDifferent", "add", "replace", "doNothing"}))
                return std::nullopt;
            if (item == "ifmissing" && !one_of(value, {"doNothing", "add"})) return std::nullopt;
            if (item == "separators") rules.separators = value;
            continue;
        }
        const std::string name = item.substr(0, dot), var = item.substr(dot + 1);
        if (var == "key" || var == "command" || var == "cmd") {
            if (!given_once.insert(lower_ascii(name) + "\n" + var).second) return std::nullopt;
        } else if (var == "where") {
            if (!one_of(value, {"after", "before", "end", "start"})) return std::nullopt;
        } else if (var == "ifexists") {
            if (!one_of(value, {"addIfDifferentNeighbor", "addIfDifferent", "add", "replace", "doNothing"}))
                return std::nullopt;
        } else if (var == "ifmissing") {
            if (!one_of(value, {"doNothing", "add"})) return std::nullopt;
        } else {
            continue;  // not a setting of git's: no token
        }
        rules.tokens.push_back(lower_ascii(name));
        if (var == "key") rules.tokens.push_back(lower_ascii(value));
    }
    return rules;
}

// Whether the token of a trailer line (what stands before its separator at `sep`, trailing white
// space dropped) begins one of the configured tokens, in any case, as git matches them.
bool configured_token(std::string_view line, std::size_t sep, const TrailerRules& rules) {
    std::size_t len = sep;
    while (len > 0 && git_space(line[len - 1])) --len;
    const std::string token = lower_ascii(std::string(line.substr(0, len)));
    return std::ranges::any_of(rules.tokens, [&](const std::string& t) { return t.starts_with(token); });
}

// Where a trailer's token ends at a separator (a token of letters, digits and dashes, white space
// after it allowed), or npos for a line that is no trailer.
std::size_t trailer_separator(std::string_view line, const TrailerRules& rules) {
    bool spaced = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (rules.separators.find(c) != std::string::npos) return i;
        if (!spaced && (std::isalnum(static_cast<unsigned char>(c)) || c == '-') && static_cast<unsigned char>(c) < 0x80)
            continue;
        if (i > 0 && (c == ' ' || c == '\t')) {
            spaced = true;
            continue;
        }
        break;
    }
    return std::string_view::npos;
}

// The trailers of a message as git finds them: the last paragraph after the title, where each of
// its lines is a trailer (a continuation line, led by white space, going with the one before),
// or where a line git writes itself ("Signed-off-by: ", "(cherry picked from commit ") or one
// of a configured token is among them and at least a quarter of its lines are trailers. Each
// trailer with its continuation lines; none where the message has no such paragraph.
std::vector<std::string> trailers_of(std::string_view msg, char comment, const TrailerRules& rules) {
    const std::size_t end = msg.size() - non_trailer_tail(msg, comment);
    const std::string_view buf = msg.substr(0, end);
    auto next_line = [&](std::size_t at) {
        const std::size_t nl = msg.find('\n', at);
        return nl == std::string_view::npos ? msg.size() : nl + 1;
    };
    auto blank = [&](std::size_t at) {
        while (at < msg.size() && msg[at] != '\n' && git_space(msg[at])) ++at;
        return at >= msg.size() || msg[at] == '\n';
    };
    // The start of the line before `len`, -1 where there is none.
    auto last_line = [&](std::ptrdiff_t len) -> std::ptrdiff_t {
        if (len <= 0) return -1;
        if (len == 1) return 0;
        for (std::ptrdiff_t i = len - 2; i >= 0; --i)
            if (buf[static_cast<std::size_t>(i)] == '\n') return i + 1;
        return 0;
    };
    std::size_t title_end = 0;
    for (; title_end < buf.size(); title_end = next_line(title_end)) {
        if (buf[title_end] == comment) continue;
        if (blank(title_end)) break;
    }
    std::size_t start = buf.size();
    bool only_spaces = true, recognized = false;
    int trailer_lines = 0, other_lines = 0, continuations = 0;
    for (std::ptrdiff_t l = last_line(static_cast<std::ptrdiff_t>(buf.size()));
         l >= static_cast<std::ptrdiff_t>(title_end); l = last_line(l)) {
        const std::size_t bol = static_cast<std::size_t>(l);
        const std::string_view line = buf.substr(bol);
        if (line.front() == comment) {
            other_lines += continuations;
            continuations = 0;
            continue;
        }
        if (blank(bol)) {
            if (only_spaces) continue;
            other_lines += continuations;
            if ((recognized && trailer_lines * 3 >= other_lines) || (trailer_lines && !other_lines))
                start = next_line(bol);
            break;
        }
        only_spaces = false;
        if (line.starts_with("Signed-off-by: ") || line.starts_with("(cherry picked from commit ")) {
            ++trailer_lines;
            continuations = 0;
            recognized = true;
            continue;
        }
        const std::size_t sep = trailer_separator(line, rules);
        if (sep != std::string_view::npos && sep >= 1 && !git_space(line.front())) {
            ++trailer_lines;
            continuations = 0;
            if (!recognized && configured_token(line, sep, rules)) recognized = true;
        } else if (git_space(line.front())) {
            ++continuations;
        } else {
            other_lines += 1 + continuations;
            continuations = 0;
        }
    }
    std::vector<std::string> found;
    bool joins = false;  // whether a continuation line goes with the last trailer
    for (std::size_t at = start; at < buf.size();) {
        const std::size_t next = std::min(next_line(at), buf.size());
        const std::string_view line = buf.substr(at, next - at);
        if (joins && git_space(line.front())) {
            found.back() += line;
        } else {
            found.emplace_back(line);
            const std::size_t sep = trailer_separator(line, rules);
            joins = sep != std::string_view::npos && sep >= 1;
        }
        at = next;
    }
    return found;
}

// The message with the committer's Signed-off-by trailer, placed as git's merge places it: at the
// end of the part git reads for trailers (before a scissors line, trailing comment and blank
// lines, an old "Conflicts:" block), after a blank line unless the message ends in trailers
// already, and not at all where the last trailer is that one or the message is that trailer
// alone, trailers read as the trailer settings have them read. None where git would warn of those
// settings. `at_end`: placed at the very end, as git's sequencer signs off each commit it picks,
// the trailers still read without what ends the message.
std::optional<std::string> signed_off(const std::string& workdir, const GitConfig& config, std::string text,
                                      bool at_end = false) {
    const std::optional<TrailerRules> rules = trailer_rules(workdir, config);
    if (!rules) return std::nullopt;
    std::string ident = must(workdir, {"var", "GIT_COMMITTER_IDENT"});
    for (int field = 0; field < 2; ++field) {
        const std::size_t sp = ident.rfind(' ');
        if (sp == std::string::npos) return std::nullopt;
        ident.resize(sp);
    }
    const std::string sob = "Signed-off-by: " + ident + "\n";
    const char comment = comment_char(config);
    const std::size_t ignored = at_end ? 0 : non_trailer_tail(text, comment);
    if (ignored == 0 && !text.empty() && text.back() != '\n') text += '\n';
    const std::size_t len = text.size() - ignored;
    // 0: no trailers; 1: trailers without this one; 2: this one, not last; 3: this one last.
    int footer = 0;
    if (len == sob.size() && text.compare(0, sob.size(), sob) == 0) {
        footer = 3;
    } else {
        const std::vector<std::string> trailers = trailers_of(std::string_view(text).substr(0, len), comment, *rules);
        if (!trailers.empty()) footer = 1;
        for (std::size_t i = 0; i < trailers.size(); ++i)
            if (trailers[i].starts_with(sob)) footer = i + 1 == trailers.size() ? 3 : 2;
    }
    if (footer == 0) {
        const std::string gap = len == 0 ? "\n\n" : len == 1 || text[len - 2] != '\n' ? "\n" : "";
        text.insert(len, gap);
    }
    if (footer != 3) text.insert(text.size() - ignored, sob);
    return text;
}

// A message cleaned up as `cleanup` says (git's stripspace reads the comment character itself).
std::string cleaned_up(const std::string& workdir, const CleanupMode& cleanup, std::string text, char comment = '#') {
    if (cleanup.commit == Cleanup::verbatim) return text;
    if (cleanup.commit == Cleanup::scissors) {
        const std::string cut = std::string(1, comment) + " ------------------------ >8 ------------------------\n";
        if (text.starts_with(cut)) text.clear();
        else if (const std::size_t at = text.find("\n" + cut); at != std::string::npos) text.resize(at + 1);
    }
    std::vector<std::string> args{"stripspace"};
    if (cleanup.commit == Cleanup::strip) args.push_back("--strip-comments");
    const Ran cleaned = git_raw(workdir, args, {.input = text});
    if (!cleaned.ok()) throw AppError::git("git stripspace failed");
    return cleaned.out;
}

// The merge commit's message from the merge's text: signed off with --signoff, then cleaned up
// as the mode says. None where git must say (an empty message, which git's merge refuses to
// commit, and what signed_off leaves to it).
std::optional<std::string> commit_message(const std::string& workdir, const GitConfig& config,
                                          const MergeRequest& request, const CleanupMode& cleanup, std::string text) {
    if (request.signoff) {
        std::optional<std::string> signed_text = signed_off(workdir, config, std::move(text));
        if (!signed_text) return std::nullopt;
        text = std::move(*signed_text);
    }
    text = cleaned_up(workdir, cleanup, std::move(text));
    if (text.empty()) return std::nullopt;
    return text;
}

// The message a squash leaves for the commit that follows it (SQUASH_MSG): each commit it takes
// in, newest first, as git's merge lists them (the medium form, no mailmap, notes or decorations).
std::string squash_message(const std::string& workdir, const std::string& head, const std::vector<std::string>& theirs) {
    std::vector<std::string> args{"log", "--no-decorate", "--no-color", "--no-mailmap", "--no-notes",
                                  "--no-show-signature", "--date=default", "--no-abbrev-commit", "--format=medium"};
    args.insert(args.end(), theirs.begin(), theirs.end());
    args.insert(args.end(), {"^" + head, "--"});
    const Ran log = git_raw(workdir, args);
    if (!log.ok()) throw AppError::git("git log failed: " + std::string(utf8::trim_white_space(log.err)));
    return "Squashed commit of the following:\n\n" + log.out;
}

constexpr std::string_view kSquashed = "Squash commit -- not updating HEAD\n";
constexpr std::string_view kStopped = "Automatic merge went well; stopped before committing as requested\n";

// One of git's hooks run by name as git's merge runs it (`args`: the name, "--", its arguments),
// from the top of the work tree, seeing the merge's reflog action: what it says goes to the
// merge's standard error, and its exit status changes nothing. git hints once in a process that
// a hook it finds is not executable: `again` where the merge has run that hook before.
std::string hook_beside_merge(const std::string& workdir, const std::string& action, std::vector<std::string> args,
                              bool again = false) {
    args.insert(args.begin(), {"hook", "run", "--ignore-missing"});
    if (again) args.insert(args.begin(), {"-c", "advice.ignoredHook=false"});
    const Ran hook = git_raw(workdir, args, {.env = {{"GIT_REFLOG_ACTION", action}}});
    return hook.out + hook.err;
}

// The post-merge hook, as git's merge runs it once the branch has moved.
std::string post_merge_hook(const std::string& workdir, const std::string& action, bool squash = false) {
    return hook_beside_merge(workdir, action, {"post-merge", "--", squash ? "1" : "0"});
}

// One of the hooks around the merge's commit, run as git's merge runs it: from the top of the
// work tree, GIT_INDEX_FILE naming the index as git names it (in the Git folder as git names
// it, `git_dir_named`: ".git", or its whole path where it is elsewhere), GIT_EDITOR ":" where no
// editor opens (`editing` false)
// and the merge's reflog action, its output (standard output too) in the order it came going to
// the merge's standard error. Whether it went through, and what it said.
bool commit_hook(const std::string& workdir, const std::string& git_dir_named, const std::string& name,
                 const std::vector<std::string>& hook_args, const std::string& action, std::string& said,
                 bool editing = false) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"hook", "run", "--ignore-missing", name, "--"};
    cmd.args.insert(cmd.args.end(), hook_args.begin(), hook_args.end());
    refuse_waiting_run(workdir, cmd.args);
    cmd.env = git_child_env();
    cmd.env["GIT_INDEX_FILE"] = git_dir_named + "/index";
    if (!editing) cmd.env["GIT_EDITOR"] = ":";  // an edited message's hooks keep the editor git has
    cmd.env["GIT_REFLOG_ACTION"] = action;
    cmd.cwd = workdir;
    cmd.keep_per_stream = 0;
    cmd.on_output = [&](int, std::string_view chunk) { said += chunk; };
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    return run->exit_code.value_or(-1) == 0;
}

// The hooks around a merge's commit, run as git's merge runs them where there are any, and the
// merge's state they are handed: MERGE_HEAD's lines (`recorded`), the message before the
// sign-off and the cleanup (`merge_text_raw`) and MERGE_MSG as a stop leaves it (`merge_msg`).
// `said` gathers what the hooks said, for the merge's standard error.
struct CommitHooks {
    const std::string& workdir;
    const std::string& git_dir;
    const std::string& git_dir_named;  // as the hooks are handed the Git folder
    const GitConfig& config;
    const MergeRequest& request;
    const std::string& action;
    std::string recorded;
    const std::string& merge_msg;
    const std::string& merge_text_raw;
    const CleanupMode& cleanup;
    bool signing = false;  // a commit to sign, which may yet fail once the state is written
    std::string said;

    // Stopped before the commit with the merge's state written, `why` (after what the hooks
    // said) on the standard error and `out` on the standard output.
    GitOutput stop(const std::string& mode, const std::string& out, const std::string& warned, const std::string& why) {
        write_git_file(git_dir, "MERGE_HEAD", recorded);
        write_git_file(git_dir, "MERGE_MODE", mode);
        write_git_file(git_dir, "MERGE_MSG", merge_msg);
        return answer(request.command, 1, out,
                      warned + said + why + "Not committing merge; use 'git commit' to complete the merge.\n");
    }

    // The result's tree in AUTO_MERGE (`auto_merge`, where git's merge of the trees wrote one),
    // pre-merge-commit (what it stages stays staged, out of the commit), the message (signed off)
    // in MERGE_MSG with MERGE_HEAD and MERGE_MODE (`mode`) beside it, prepare-commit-msg and
    // commit-msg on that file, and the message read back and cleaned up into `text`. A hook that
    // fails, or a message left empty, stops before the commit with the merge's state written:
    // that answer, `out` its standard output. Nothing is written where there is no hook, no
    // editor and nothing to sign, but where a post-merge hook stands: git's merge writes that
    // state before its commit and takes it away only once post-merge has run, which sees it.
    std::optional<GitOutput> around(std::string& text, const std::string& mode, const std::string& out,
                                    const std::string& warned, const std::string* auto_merge) {
        const std::filesystem::path git_dir_path(git_dir);
        const std::filesystem::path hooks_at = git_path(workdir, "hooks");
        const bool pre = !request.no_verify && lexists(hooks_at / "pre-merge-commit");
        const bool prepare = lexists(hooks_at / "prepare-commit-msg");
        const bool check_msg = !request.no_verify && lexists(hooks_at / "commit-msg");
        // A commit to sign may yet fail there: git's merge has written what its commit goes on
        // from before it signs, hooks or none.
        const bool hooked = pre || prepare || check_msg || request.edit;
        if (!hooked && !signing && !lexists(hooks_at / "post-merge")) return std::nullopt;
        if (auto_merge) must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", *auto_merge});
        const bool editing = request.edit;
        if (pre && !commit_hook(workdir, git_dir_named, "pre-merge-commit", {}, action, said, editing))
            return stop(mode, out, warned, "");
        std::string message = merge_text_raw;
        if (editing) {
            // git's lines asking for a message, as comments after it (below a scissors line in
            // that mode).
            const char comment = comment_char(config);
            const std::string c(1, comment);
            message += "\n";
            if (cleanup.scissors) message += scissors(comment) + c + "\n";
            message += c + " Please enter a commit message to explain why this merge is necessary,\n" + c +
                       " especially if it merges an updated upstream into a topic branch.\n" + c + "\n";
            message += cleanup.scissors ? c + " An empty message aborts the commit.\n"
                                        : c + " Lines starting with '" + c + "' will be ignored, and an empty message aborts\n" +
                                              c + " the commit.\n";
        }
        if (request.signoff) {
            std::optional<std::string> signed_text = signed_off(workdir, config, message);
            if (!signed_text) throw AppError::git("the merge's message could not be signed off");
            message = std::move(*signed_text);
        }
        write_git_file(git_dir, "MERGE_HEAD", recorded);
        write_git_file(git_dir, "MERGE_MODE", mode);
        write_git_file(git_dir, "MERGE_MSG", message);
        if (!hooked) return std::nullopt;
        const std::string msg_file = git_dir_named + "/MERGE_MSG";
        if (prepare && !commit_hook(workdir, git_dir_named, "prepare-commit-msg", {msg_file, "merge"}, action, said, editing))
            return stop(mode, out, warned, "");
        if (editing) {
            // The editor every git child of the program is given (it keeps the message as it
            // is), run as git runs an editor: on the message file's whole path.
            const std::string editor = noop_editor_path();
            process::Command cmd_editor;
            cmd_editor.program = editor;
            cmd_editor.args = {std::filesystem::weakly_canonical(git_dir_path / "MERGE_MSG").string()};
            cmd_editor.env = git_child_env();
            cmd_editor.cwd = workdir;
            auto ran = process::run(cmd_editor);
            if (!ran || ran->exit_code.value_or(-1) != 0)
                return stop(mode, out, warned, "error: There was a problem with the editor '" + editor + "'.\n");
        }
        if (check_msg && !commit_hook(workdir, git_dir_named, "commit-msg", {msg_file}, action, said, editing))
            return stop(mode, out, warned, "");
        auto read = files::read_regular_file(git_dir_path / "MERGE_MSG", std::uint64_t{64} << 20, O_NOFOLLOW);
        if (!read) throw AppError::io_errno(read.error());
        text = cleaned_up(workdir, cleanup, std::move(*read), comment_char(config));
        if (text.empty()) return stop(mode, out, warned, "error: Empty commit message.\n");
        return std::nullopt;
    }
};

// The set-aside changes brought back once the merge is done, as git brings them back: applied
// ("Applied autostash."), or where they do not apply cleanly kept in the stash list as
// "autostash" with git's words; a merge stopped before its commit (on conflicts, by --no-commit,
// or a squash that was no fast-forward: `stopped`) keeps them set aside in MERGE_AUTOSTASH for
// git's own commit or abort to bring back, and says so.
void bring_back(const std::string& path, const std::string& git_dir, const SetAside& aside, GitOutput& done,
                bool stopped = false) {
    if (stopped || lexists(std::filesystem::path(git_dir) / "MERGE_HEAD")) {
        done.stdout += "When finished, apply stashed changes with `git stash pop`\n";
        return;
    }
    done.stderr += bring_back_set_aside(path, aside.id);
    ::unlink(aside.file.c_str());
    // A merge that went through then clears its state, the apply's AUTO_MERGE with it.
    if (done.exit_code == 0) ::unlink((std::filesystem::path(git_dir) / "AUTO_MERGE").c_str());
}

}  // namespace

std::optional<std::string> signed_off_as_picked(const std::string& workdir, std::string message) {
    return signed_off(workdir, GitConfig(workdir), std::move(message), true);
}

std::optional<std::string> set_aside(git_repository* repo, std::optional<LockedIndex>& locked, const std::string& head,
                                     const std::filesystem::path& file, std::optional<SetAside>& aside, std::string& out) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string held = locked->lock().index_file();
    const Ran unstaged = git_raw(workdir, {"diff-files", "--quiet", "--ignore-submodules"}, {.index_file = held});
    const Ran staged =
        git_raw(workdir, {"diff-index", "--cached", "--quiet", "--ignore-submodules", "HEAD", "--"}, {.index_file = held});
    if (unstaged.code == 0 && staged.code == 0) return std::nullopt;
    const Ran made = git_raw(workdir, {"stash", "create", "autostash"}, {.index_file = held});
    if (!made.ok() || line_of(made).empty()) return made.err + "fatal: Cannot autostash\n";
    aside = SetAside{line_of(made), file};
    if (!file.empty()) write_git_file(file.parent_path().string(), file.filename().c_str(), aside->id + "\n");
    out += "Created autostash: " + short_id(workdir, aside->id) + "\n";

    // git's hard reset in a sparse checkout keeps the entries left out without their files, their
    // bits on, as its patterns have them.
    IndexReset reset;
    if (!read_index_reset(repo, *locked, head, reset, true))
        throw AppError::git("cannot reset skip-worktree entries for the autostash");
    // An entry the index lacked (its removal staged) comes back as the patterns have it: outside
    // them, its file gone, with the bit and no file.
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo);
    std::optional<WorktreeWriter> look;
    const auto left_out_anew = [&](const IndexReset::Entry& e) {
        if (!patterns || reset.before.contains(e.path) || reset.unmerged.contains(e.path) ||
            patterns->includes(e.path, e.entry.mode == GIT_FILEMODE_COMMIT))
            return false;
        if (!look) look.emplace(repo);
        const WorktreeWriter::Found f = look->look(e.path);
        return f.kind == WorktreeWriter::Kind::Missing && f.blocked_at.empty();
    };
    std::vector<const IndexReset::Entry*> writes;
    std::vector<std::string> removals;
    std::set<std::string> in_head;
    for (IndexReset::Entry& e : reset.after) {
        in_head.insert(e.path);
        if ((reset.skipped.contains(e.path) && !reset.unmerged.contains(e.path)) || left_out_anew(e)) {
            e.entry.flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
            if (auto* at = const_cast<git_index_entry*>(git_index_get_bypath(locked->get(), e.path.c_str(), 0)))
                at->flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
            continue;
        }
        if (!reset.unchanged(e) || reset.stale.contains(e.path)) writes.push_back(&e);
    }
    for (const auto& [p, was] : reset.before)
        if (!in_head.contains(p) && !reset.skipped.contains(p)) removals.push_back(p);
    write_index_reset(repo, *locked, removals, std::move(writes));
    locked.reset();
    locked.emplace(repo);
    refresh_index_through_git(workdir, locked->lock());
    check(git_index_read(locked->get(), 1));
    return std::nullopt;
}

bool set_aside_in_sparse_landable(git_repository* repo, LockedIndex& locked, const std::string& head,
                                  const SparsePatterns& patterns) {
    const std::string workdir = git_repository_workdir(repo);
    const bool clears = clears_present_files(repo);
    std::optional<WorktreeWriter> look;
    auto found = [&](const std::string& p) {
        if (!look) look.emplace(repo);
        return look->look(p);
    };
    const Ran removed = git_raw(workdir, {"diff-index", "--cached", "--name-only", "--diff-filter=D", "-z", head, "--"},
                                {.index_file = locked.lock().index_file()});
    if (!removed.ok()) return false;
    for (const std::string& p : nul_split(removed.out)) {
        if (p.empty()) continue;
        if (patterns.includes(p)) return false;
        const WorktreeWriter::Found f = found(p);
        if (f.kind != WorktreeWriter::Kind::Missing || !f.blocked_at.empty()) return false;
    }
    for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(locked.get(), i);
        if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
        const WorktreeWriter::Found f = found(e->path);
        if (!f.blocked_at.empty()) return false;
        if (f.kind != WorktreeWriter::Kind::Missing && (clears || f.kind != WorktreeWriter::Kind::File)) return false;
    }
    return true;
}

// Whether a file outside the patterns is there without its bit (git's refresh cleared it): the
// reset git's ours strategy makes after setting changes aside takes it away again and leaves the
// entry out, where the writer's keeps it.
static bool left_out_file_there(git_repository* repo, git_index* index, const SparsePatterns& patterns) {
    std::optional<WorktreeWriter> look;
    for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e || (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) ||
            patterns.includes(e->path, e->mode == GIT_FILEMODE_COMMIT))
            continue;
        if (!look) look.emplace(repo);
        if (look->look(e->path).kind != WorktreeWriter::Kind::Missing) return true;
    }
    return false;
}

std::string bring_back_set_aside(const std::string& path, const std::string& id) {
    if (apply_set_aside(path, id)) return "Applied autostash.\n";
    const Ran stored = git_raw(path, {"stash", "store", "-m", "autostash", "-q", id});
    if (!stored.ok()) return utf8::lossy(stored.err) + "Cannot store " + id + "\n";
    return "Applying autostash resulted in conflicts.\nYour changes are safe in the stash.\nYou can run \"git stash "
           "pop\" or \"git stash drop\" at any time.\n";
}

std::expected<MergedTrees, std::string> merge_trees(const std::string& workdir, const std::string& ours,
                                                    const std::string& theirs,
                                                    const std::vector<std::string>& config, bool allow_unrelated,
                                                    const AttributesFrom* attributes_from) {
    std::vector<std::string> args;
    for (const std::string& setting : config) args.insert(args.end(), {"-c", setting});
    args.insert(args.end(), {"merge-tree", "--write-tree", "-z", "--messages"});
    if (allow_unrelated) args.push_back("--allow-unrelated-histories");
    args.insert(args.end(), {ours, theirs});
    // git's merge reads the .gitattributes of the folder it runs in as the work tree's.
    Child child;
    if (attributes_from)
        child.env = {{"GIT_DIR", attributes_from->git_dir}, {"GIT_WORK_TREE", attributes_from->folder}};
    const Ran r = git_raw(attributes_from ? attributes_from->folder : workdir, args, child);
    if (r.code != 0 && r.code != 1) {
        std::string said(utf8::trim_white_space(utf8::lossy(r.err)));
        return std::unexpected(said.empty() ? std::string("git merge-tree failed") : said);
    }
    MergedTrees merged;
    merged.clean = r.code == 0;
    // The tree, then (conflicted) one entry a NUL, then an empty part, then the messages, each
    // as its paths' count, the paths, a type and the text.
    std::vector<std::string> parts = nul_split(r.out);
    std::size_t at = 0;
    if (parts.empty()) return std::unexpected(std::string("git merge-tree gave no tree"));
    merged.tree = parts[at++];
    for (; at < parts.size() && !parts[at].empty(); ++at) {
        const std::string& e = parts[at];
        const std::size_t tab = e.find('\t');
        const std::size_t sp1 = e.find(' '), sp2 = e.find(' ', sp1 + 1);
        if (tab == std::string::npos || sp1 == std::string::npos || sp2 == std::string::npos || sp2 > tab)
            return std::unexpected("git merge-tree gave an entry it should not: " + utf8::lossy(e));
        ConflictStage c;
        c.mode = static_cast<std::uint32_t>(std::stoul(e.substr(0, sp1), nullptr, 8));
        c.id = e.substr(sp1 + 1, sp2 - sp1 - 1);
        c.stage = std::stoi(e.substr(sp2 + 1, tab - sp2 - 1));
        c.path = e.substr(tab + 1);
        merged.conflicts.push_back(std::move(c));
    }
    ++at;  // the empty part before the messages
    while (at < parts.size() && !parts[at].empty()) {
        std::size_t count = 0;
        try {
            count = std::stoul(parts[at]);
        } catch (const std::exception&) {
            break;
        }
        at += 1 + count + 1;  // the count, the paths, the type
        if (at >= parts.size()) break;
        merged.kinds.push_back(parts[at - 1]);
        merged.message_paths.emplace_back(parts.begin() + static_cast<std::ptrdiff_t>(at - 1 - count),
                                          parts.begin() + static_cast<std::ptrdiff_t>(at - 1));
        merged.texts.push_back(parts[at]);
        merged.messages += parts[at++];
    }
    // git's advice on submodules in conflict follows the messages as text of its own, printed
    // after them as git's merge prints it.
    if (at < parts.size() && !parts[at].empty() && !std::isdigit(static_cast<unsigned char>(parts[at].front())))
        merged.messages += parts[at];
    return merged;
}

namespace {

// Whether the writer's fold of a sparse index around conflicts (fold_sparse_index_around_conflicts)
// leaves it as git's merge does: every entry outside the patterns left out, and no file of one
// there. git's read clears the bit of a file that is there, unfolding the index to look, and its
// merge then takes the file away again but keeps the folder unfolded around the conflicts, where
// the fold would fold it. Anything else standing in such a folder keeps both unfolded alike: git
// folds no index while a folder it would fold is there.
bool sparse_index_folds_as_read(git_repository* repo, git_index* index, const SparsePatterns& patterns,
                                std::optional<WorktreeWriter>& look) {
    // A folder found missing holds no file: the entries under it need no look of their own.
    std::set<std::string> missing;
    const std::size_t n = git_index_entrycount(index);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (patterns.includes(e->path, e->mode == GIT_FILEMODE_COMMIT)) continue;
        if (!(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return false;
        if (!look) look.emplace(repo);
        const std::string p(e->path);
        bool gone = false;
        for (std::size_t at = p.find('/'); !gone && at != std::string::npos; at = p.find('/', at + 1)) {
            const std::string folder = p.substr(0, at);
            if (missing.contains(folder)) {
                gone = true;
            } else if (look->look(folder).kind == WorktreeWriter::Kind::Missing) {
                missing.insert(folder);
                gone = true;
            }
        }
        if (gone) continue;
        const WorktreeWriter::Found f = look->look(p);
        if (f.kind != WorktreeWriter::Kind::Missing || !f.blocked_at.empty()) return false;
    }
    return true;
}

}  // namespace

std::optional<SparseFoldsAsRead> sparse_folds_as_read(git_repository* repo, git_index* index,
                                                      const SparsePatterns& patterns, const std::string& index_file,
                                                      const std::string& merged_tree) {
    const std::string workdir = git_repository_workdir(repo);
    SparseFoldsAsRead read;
    // Told to expect files outside the patterns, git's read unfolds nothing to look for them.
    for (const std::string& line :
         nul_split(must(workdir, {"-c", "index.sparse=true", "-c", "sparse.expectFilesOutsideOfPatterns=true", "ls-files",
                                  "--sparse", "-s", "-z"},
                        {.index_file = index_file}))) {
        const std::size_t tab = line.find('\t');
        if (line.starts_with("040000 ") && tab != std::string::npos) read.folded.insert(line.substr(tab + 1));
    }
    WorktreeWriter look(repo);
    for (const std::string& f : read.folded) {
        const WorktreeWriter::Found found = look.look(f.substr(0, f.size() - 1));
        if (!found.blocked_at.empty()) return std::nullopt;
        if (found.kind == WorktreeWriter::Kind::Missing) continue;
        if (found.kind != WorktreeWriter::Kind::Folder) return std::nullopt;
        read.whole = true;
    }
    const std::size_t n = git_index_entrycount(index);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string p(git_index_get_byindex(index, i)->path);
        for (std::size_t at = p.find('/'); at != std::string::npos; at = p.find('/', at + 1))
            read.held.insert(p.substr(0, at));
        read.held.insert(p);
    }
    // A folder the merge brings in outside the patterns: git folds it where nothing stands at its
    // place. One holding paths inside them and outside them both is not the writer's to fold.
    std::map<std::string, std::pair<bool, bool>> new_folders;  // inside, outside
    for (const std::string& p : nul_split(must(workdir, {"ls-tree", "-r", "-z", "--name-only", merged_tree}))) {
        const std::string folder = read.new_folder_of(p);
        if (folder.empty()) continue;
        auto& [inside, outside] = new_folders[folder];
        (patterns.includes(p) ? inside : outside) = true;
    }
    for (const auto& [folder, holds] : new_folders) {
        if (!holds.second) continue;
        if (holds.first) return std::nullopt;
        const WorktreeWriter::Found found = look.look(folder);
        if (found.kind != WorktreeWriter::Kind::Missing || !found.blocked_at.empty()) return std::nullopt;
    }
    return read;
}

std::string SparseFoldsAsRead::new_folder_of(const std::string& path) const {
    for (std::size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
        if (!held.contains(path.substr(0, at))) return path.substr(0, at);
    return {};
}

bool sparse_conflicts_landable(git_repository* repo, git_index* index, const SparsePatterns& patterns,
                               const MergedTrees& merged, const std::set<std::string>* taken_away,
                               const SparseFoldsAsRead* as_read) {
    const bool sparse_index = sparse_index_on(repo);
    for (const std::string& kind : merged.kinds)
        if (kind != "Auto-merging" && kind != "CONFLICT (contents)") return false;
    std::set<std::string> paths;
    for (const ConflictStage& c : merged.conflicts) paths.insert(c.path);
    std::optional<WorktreeWriter> look;
    if (sparse_index && !as_read && !sparse_index_folds_as_read(repo, index, patterns, look)) return false;
    for (const std::string& p : paths) {
        const git_index_entry* e = git_index_get_bypath(index, p.c_str(), 0);
        if (!e || e->mode == GIT_FILEMODE_COMMIT) return false;
        if (taken_away && taken_away->contains(p)) continue;
        const bool skipped = (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0;
        if (skipped != !patterns.includes(p)) return false;
        if (!skipped) continue;
        if (!look) look.emplace(repo);
        const WorktreeWriter::Found f = look->look(p);
        if (f.kind != WorktreeWriter::Kind::Missing || !f.blocked_at.empty()) return false;
    }
    return true;
}

void fold_sparse_index_around_conflicts(const std::string& workdir, const SparsePatterns& patterns,
                                        const IndexLock& held, const SparseFoldsAsRead* as_read) {
    if (as_read && as_read->whole) return;
    const std::string unmerged =
        must(workdir, {"-c", "index.sparse=false", "ls-files", "-z", "-s", "-u"}, {.index_file = held.index_file()});
    std::set<std::string> paths;
    for (const std::string& line : nul_split(unmerged)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        paths.insert(line.substr(tab + 1));
    }
    for (const std::string& p : paths)
        if (!patterns.includes(p)) return;
    // The entries left out that lie in no folder git read folded, nor in a folder the merge
    // brought in, keep their folders unfolded: they lose their bit for the write that folds the
    // rest, and get it back once the unmerged entries keep git from folding anything.
    std::string unfolded;
    if (as_read) {
        for (const std::string& line : nul_split(must(workdir, {"-c", "index.sparse=false", "ls-files", "-z", "-s", "-t"},
                                                      {.index_file = held.index_file()}))) {
            const std::size_t tab = line.find('\t');
            if (!line.starts_with("S ") || tab == std::string::npos || !line.substr(0, tab).ends_with(" 0")) continue;
            const std::string p = line.substr(tab + 1);
            if (p.find('/') == std::string::npos || !as_read->new_folder_of(p).empty() ||
                patterns.includes(p, line.starts_with("S 160000 ")))
                continue;
            bool folded = false;
            for (const std::string& f : as_read->folded) folded = folded || p.starts_with(f);
            if (!folded) unfolded += p + '\0';
        }
    }
    if (!unfolded.empty())
        must(workdir, {"-c", "index.sparse=false", "update-index", "-z", "--no-skip-worktree", "--stdin"},
             {.index_file = held.index_file(), .input = unfolded});
    // git folds a full index as it writes one without unmerged entries: the conflicted paths go
    // for that write and come back at their stages after it, the folders staying folded. Taking
    // them away records their stages to undo a resolution, which git's stop has no record of.
    const bool undo_kept =
        !must(workdir, {"-c", "index.sparse=false", "ls-files", "-z", "--resolve-undo"}, {.index_file = held.index_file()})
             .empty();
    std::string removed;
    for (const std::string& p : paths) removed += "0 0000000000000000000000000000000000000000\t" + p + '\0';
    must(workdir, {"-c", "index.sparse=true", "update-index", "-z", "--index-info"},
         {.index_file = held.index_file(), .input = removed});
    if (!unmerged.empty())
        must(workdir, {"-c", "index.sparse=true", "update-index", "-z", "--index-info"},
             {.index_file = held.index_file(), .input = unmerged});
    if (!paths.empty() && !undo_kept)
        must(workdir, {"-c", "index.sparse=true", "update-index", "--clear-resolve-undo"},
             {.index_file = held.index_file()});
    if (!unfolded.empty())
        must(workdir, {"-c", "index.sparse=true", "update-index", "-z", "--skip-worktree", "--stdin"},
             {.index_file = held.index_file(), .input = unfolded});
}

std::optional<TreeMoveRefusal> land_merge_result(git_repository* repo, LockedIndex& index, const std::string& from_tree,
                                                 const MergedTrees& merged, bool apply_patterns, std::string* warnings,
                                                 const std::set<std::string>* expendable, std::string* submodules_left,
                                                 bool folders_stay) {
    if (from_tree != merged.tree) {
        if (auto refused = move_work_tree(repo, index, from_tree, merged.tree, "merge", warnings, apply_patterns,
                                          expendable, false, submodules_left, folders_stay))
            return refused;
    } else {
        index.save();
    }
    // A path rerere resolved and staged is written out as the conflicted ones are, and keeps its
    // file: its entry carries no bit.
    const bool sparse = apply_patterns && SparsePatterns::of(repo).has_value();
    if (sparse && !merged.staged.empty()) {
        WorktreeWriter writer(repo);
        for (const std::string& p : merged.staged) {
            auto* e = const_cast<git_index_entry*>(git_index_get_bypath(index.get(), p.c_str(), 0));
            if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
            e->flags_extended &= ~GIT_INDEX_ENTRY_SKIP_WORKTREE;
            const git_index_entry entry = *e;
            record_written(index.get(), entry, writer.write(entry));
        }
        index.save();
    }
    if (merged.conflicts.empty()) return std::nullopt;
    std::set<std::string> paths;
    for (const ConflictStage& c : merged.conflicts) paths.insert(c.path);
    // A conflicted path the sparse checkout left out is written out all the same (the user
    // resolves it in the work tree); its stages below carry no bit. Only the move's entries
    // outside the patterns carry one here.
    if (sparse) {
        std::optional<WorktreeWriter> writer;
        for (const std::string& p : paths) {
            const git_index_entry* e = git_index_get_bypath(index.get(), p.c_str(), 0);
            if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
            if (!writer) writer.emplace(repo);
            writer->write(*e);
        }
    }
    // The conflicted paths' entries as git's merge leaves them: every stage of the path gone,
    // then the stages merge-tree named. The files keep the result's content.
    std::string info;
    for (const std::string& p : paths) info += "0 0000000000000000000000000000000000000000\t" + p + '\0';
    for (const ConflictStage& c : merged.conflicts) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%06o", c.mode);
        info += std::string(mode) + " " + c.id + " " + std::to_string(c.stage) + "\t" + c.path + '\0';
    }
    const std::string workdir = git_repository_workdir(repo);
    // A plain index, which the library reads back (git makes a sparse one sparse again when it
    // next writes it).
    must(workdir, {"-c", "index.sparse=false", "-c", "core.hooksPath=/dev/null", "update-index", "-z", "--index-info"},
         {.index_file = index.lock().index_file(), .input = info});
    check(git_index_read(index.get(), 1));
    return std::nullopt;
}

std::string merge_refusal_words(const TreeMoveRefusal& refused) { return refusal_words(refused, "merge"); }

namespace {

// How the strategy options other than ours/theirs change the merge, as git's merge reads them:
// the white space its line merge ignores (each file git merged line by line is merged again
// ignoring it, where that can change it) and the settings git's merge of the trees is given.
// git's merge compares lines with the histogram algorithm whatever the options say, so the
// algorithm options change nothing; but a minimal diff is what its histogram falls back to where
// lines repeat many times, which changes a file only where the files are long (see
// merge_lines_again). A rename threshold git's merge of the trees takes no setting for: it is
// followed only where it pairs no file otherwise than git's own threshold (neither pairs any by
// similarity, threshold_pairs_as_without). None where an
// option is one this way does not do as git does: the subtree option beside others (one without
// a path, whose path git guesses, merge_in_place leaves to git), and anything git would refuse.
struct StrategyOptions {
    unsigned white_space = 0;         // GIT_MERGE_FILE_IGNORE_* flags
    bool cr_at_eol = false;           // ignore-cr-at-eol, which the library's line merge has no flag for
    bool minimal = false;             // diff-algorithm=minimal named
    bool rename_score = false;        // a rename threshold given, renames followed
    std::string threshold;            // the last threshold given, as spelled
    std::vector<std::string> config;  // for git's merge of the trees
    bool renormalize = false;
    // subtree[=<path>]: the path the branch's tree and the merge base's are shifted by to match
    // HEAD's (empty: guessed, as the subtree strategy guesses it), alone among the options.
    std::optional<std::string> subtree;
};

// A path git's shift of a tree reads as it is written: names joined by single slashes, none of
// them "." or "..". Other spellings are git's to read.
bool plain_tree_path(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string_view::npos) return false;
    for (std::size_t at = 0; at <= p.size();) {
        const std::size_t to = std::min(p.find('/', at), p.size());
        const std::string_view name = p.substr(at, to - at);
        if (name == "." || name == "..") return false;
        at = to + 1;
    }
    return true;
}

// A similarity as git reads it after find-renames= (30, 30%, 0.3): digits with at most one point
// among them, a percent sign at the end. git refuses other spellings in its own words.
bool rename_score_text(std::string_view v) {
    if (v.ends_with('%')) v.remove_suffix(1);
    const std::size_t point = v.find('.');
    const std::string_view whole = v.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? std::string_view() : v.substr(point + 1);
    auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(whole) && (point == std::string_view::npos || digits(part));
}

std::optional<StrategyOptions> strategy_options(const std::vector<std::string>& given) {
    bool threshold = false;
    std::optional<bool> renames, renormalize;
    StrategyOptions options;
    for (const std::string& o : given) {
        if (o == "patience" || o == "histogram") continue;
        if (o.starts_with("diff-algorithm=")) {
            // A minimal diff named once is looked at whatever is named after it.
            const std::string name = o.substr(15);
            if (name == "minimal") options.minimal = true;
            else if (name != "myers" && name != "default" && name != "patience" && name != "histogram") return std::nullopt;
        } else if (o == "ignore-space-change") options.white_space |= GIT_MERGE_FILE_IGNORE_WHITESPACE_CHANGE;
        else if (o == "ignore-all-space") options.white_space |= GIT_MERGE_FILE_IGNORE_WHITESPACE;
        else if (o == "ignore-space-at-eol") options.white_space |= GIT_MERGE_FILE_IGNORE_WHITESPACE_EOL;
        else if (o == "ignore-cr-at-eol") options.cr_at_eol = true;
        else if (o == "no-renames") renames = false;
        else if (o == "find-renames") renames = true;
        else if (o.starts_with("find-renames=") || o.starts_with("rename-threshold=")) {
            if (!rename_score_text(std::string_view(o).substr(o.find('=') + 1))) return std::nullopt;
            renames = true;
            threshold = true;
            options.threshold = o.substr(o.find('=') + 1);
        } else if (o == "renormalize") renormalize = true;
        else if (o == "no-renormalize") renormalize = false;
        else if (o == "subtree" && !options.subtree) options.subtree = "";
        else if (o.starts_with("subtree=") && !options.subtree && plain_tree_path(std::string_view(o).substr(8)))
            options.subtree = o.substr(8);
        else return std::nullopt;
    }
    if (options.subtree && given.size() != 1) return std::nullopt;
    options.rename_score = threshold && renames.value_or(false);
    if (renames) options.config.push_back(*renames ? "merge.renames=true" : "merge.renames=false");
    if (renormalize) {
        options.renormalize = *renormalize;
        options.config.push_back(*renormalize ? "merge.renormalize=true" : "merge.renormalize=false");
    }
    return options;
}

// The merge bases of `head` and `theirs` as `git merge-base --all` finds them: none where the
// histories have no commit in common (it then exits 1 saying nothing); nothing where it fails.
std::optional<std::vector<std::string>> merge_bases(const std::string& workdir, const std::string& head,
                                                    const std::string& theirs) {
    const Ran run = git_raw(workdir, {"merge-base", "--all", head, theirs});
    if (!run.ok() && !(run.code == 1 && run.out.empty() && run.err.empty())) return std::nullopt;
    std::vector<std::string> ids;
    for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
        end = std::min(run.out.find('\n', at), run.out.size());
        if (end > at) ids.push_back(run.out.substr(at, end - at));
    }
    return ids;
}

// Whether git's merge of `head` and `theirs` could pair a file one side deleted with a file the
// same side added (the only pairs its rename detection looks at): where neither side both
// deleted and added a file since the one merge base, no threshold finds a rename. Several merge
// bases are merged with renames looked for between them too: true.
bool renames_may_pair(const std::string& workdir, const std::string& head, const std::string& theirs) {
    const std::optional<std::vector<std::string>> bases = merge_bases(workdir, head, theirs);
    // With no common history git merges on an empty tree: each side adds all it has and deletes
    // nothing, so nothing can be paired.
    if (bases && bases->empty()) return false;
    if (!bases || bases->size() != 1) return true;
    const std::string& base = bases->front();
    for (const std::string& side : {head, theirs}) {
        const Ran changed = git_raw(workdir, {"diff-tree", "-r", "-z", "--no-renames", "--name-status", base, side});
        if (!changed.ok()) return true;
        const std::vector<std::string> parts = nul_split(changed.out);
        bool deleted = false, added = false;
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            deleted = deleted || parts[i] == "D";
            added = added || parts[i] == "A";
        }
        if (deleted && added) return true;
    }
    return false;
}

// Whether a rename threshold leaves git's merge as it is without one: where on each side, since
// the one merge base, neither that threshold nor git's own (50%) pairs any file with another by
// similarity (files of the same content are paired alike whatever the threshold), git's merge of
// the trees pairs the same files with it as without it. False where it cannot tell (several merge
// bases, a rename search git cuts short).
bool threshold_pairs_as_without(const std::string& workdir, const std::string& head, const std::string& theirs,
                                const std::string& threshold) {
    const std::optional<std::vector<std::string>> bases = merge_bases(workdir, head, theirs);
    if (bases && bases->empty()) return true;  // no common history: no file deleted to pair
    if (!bases || bases->size() != 1) return false;
    const std::string& base = bases->front();
    for (const std::string& side : {head, theirs})
        for (const std::string& score : {threshold, std::string("50%")}) {
            const Ran paired = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-status", "-l0", "-M" + score,
                                                 "--end-of-options", base, side});
            if (!paired.ok() || !paired.err.empty()) return false;
            const std::vector<std::string> parts = nul_split(paired.out);
            for (std::size_t i = 0; i < parts.size();) {
                const std::string& status = parts[i];
                if (status.empty()) break;
                if (status[0] == 'R' || status[0] == 'C') {
                    if (status != "R100") return false;
                    i += 3;
                } else {
                    i += 2;
                }
            }
        }
    return true;
}

// Whether attributes may speak of any path of the merge (merge drivers, marker sizes, line
// endings): a .gitattributes in one of the trees, the Git folder's own or a file of the
// configuration's.
bool attributes_may_speak(const std::string& workdir, const GitConfig& config, const std::vector<std::string>& trees) {
    if (config.has("core.attributesFile")) return true;
    for (const std::string& tip : trees) {
        const Ran names = git_raw(workdir, {"ls-tree", "-r", "-z", "--name-only", tip});
        if (!names.ok()) return true;
        for (const std::string& n : nul_split(names.out))
            if (n == ".gitattributes" || n.ends_with("/.gitattributes")) return true;
    }
    return lexists(git_path(workdir, "info/attributes"));
}

// Whether git's put-back of local changes it set aside (its hard reset to HEAD, then the stash
// applied again) may write a file otherwise than the work tree holds it: both check files out
// through the line ending conversions and filters, so core.autocrlf on or attributes anywhere
// (HEAD's, the index's, an untracked file's, the Git folder's or the configuration's) may turn
// the bytes of a file it writes back into others.
bool put_back_may_convert(const std::string& workdir, const GitConfig& config, const std::string& held,
                          const std::string& head) {
    if (config.has("core.autocrlf") && GitConfig::maybe_bool(*config.raw("core.autocrlf")) != std::optional<bool>(false))
        return true;
    if (attributes_may_speak(workdir, config, {head})) return true;
    const Ran listed = git_raw(workdir, {"ls-files", "-z", "--cached", "--others"}, {.index_file = held});
    if (!listed.ok()) return true;
    for (const std::string& p : nul_split(listed.out))
        if (p == ".gitattributes" || p.ends_with("/.gitattributes")) return true;
    return false;
}

// The entry at `path` in the tree of `commit`, where it is a regular file.
std::optional<ConflictStage> file_in(git_repository* repo, const std::string& commit, const std::string& path, int stage) {
    git_oid id{};
    if (!parse_oid_hex(commit, id)) return std::nullopt;
    // Each call on its own: a handle is set once the statement that fills it ends.
    Commit c;
    Tree tree;
    TreeEntry entry;
    int failed = git_commit_lookup(out(c), repo, &id);
    if (failed == 0) failed = git_commit_tree(out(tree), c.get());
    if (failed == 0) failed = git_tree_entry_bypath(out(entry), tree.get(), path.c_str());
    if (failed != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::uint32_t mode = git_tree_entry_filemode(entry.get());
    if (mode != 0100644 && mode != 0100755) return std::nullopt;
    return ConflictStage{mode, oid_hex(git_tree_entry_id(entry.get())), stage, path};
}

// Whether git's diff of two blobs is the same with the library's algorithm (myers) as with the
// one git's merge uses (histogram), white space ignored as `white_space` says: where it is, the
// library's line merge pairs the lines git's does.
bool same_lines_either_way(const std::string& workdir, const std::string& from, const std::string& to,
                           unsigned white_space) {
    std::vector<std::string> args{"diff", "--no-ext-diff", "--no-textconv", "--no-color", "--no-indent-heuristic",
                                  "-U0", "--inter-hunk-context=0"};
    if (white_space & GIT_MERGE_FILE_IGNORE_WHITESPACE) args.push_back("--ignore-all-space");
    if (white_space & GIT_MERGE_FILE_IGNORE_WHITESPACE_CHANGE) args.push_back("--ignore-space-change");
    if (white_space & GIT_MERGE_FILE_IGNORE_WHITESPACE_EOL) args.push_back("--ignore-space-at-eol");
    std::string said[2];
    int i = 0;
    for (const char* algorithm : {"--diff-algorithm=myers", "--diff-algorithm=histogram"}) {
        std::vector<std::string> run = args;
        run.insert(run.end(), {algorithm, from, to, "--"});
        const Ran r = git_raw(workdir, run);
        if (r.code != 0 && r.code != 1) return false;
        said[i++] = r.out;
    }
    return said[0] == said[1];
}

// An index in memory holding git's merged tree (its id in hex), for a content merge done again
// on top of it. False when the id is not one.
bool read_merged_tree(git_repository* repo, const std::string& hex, Index& index) {
    git_oid tree_id{};
    if (!parse_oid_hex(hex, tree_id)) return false;
    Tree result_tree;
    check(git_tree_lookup(out(result_tree), repo, &tree_id));
    check(git_index_new(out(index)));
    check(git_index_read_tree(index.get(), result_tree.get()));
    return true;
}

// A text's lines as git's line merge reads them, each with its newline (the last may have none).
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

// Whether ignoring white space as `white_space` and `cr_at_eol` say could make two different
// lines of these texts alike. Where it cannot, git's line merge with the options sorts their
// lines into the same classes, in the same order, as it does without them, so it pairs, merges
// and marks the file exactly as it does without. Judged by a sameness coarser than each option's
// own (all white space dropped; runs of it as one space and none at the end; none at the end),
// which finds every pair the option finds alike, and maybe more.
bool white_space_may_matter(const std::vector<std::string_view>& texts, unsigned white_space, bool cr_at_eol) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    std::map<std::string, std::string_view> seen;
    for (const std::string_view text : texts) {
        for (const std::string_view line : lines_of(text)) {
            std::string key;
            if (white_space & GIT_MERGE_FILE_IGNORE_WHITESPACE) {
                for (const char c : line)
                    if (!space(c)) key += c;
            } else if (white_space & GIT_MERGE_FILE_IGNORE_WHITESPACE_CHANGE) {
                bool gap = false;
                for (const char c : line) {
                    if (space(c)) {
                        gap = true;
                        continue;
                    }
                    if (gap) key += ' ';
                    gap = false;
                    key += c;
                }
            } else if (white_space || cr_at_eol) {
                std::string_view kept = line;
                while (!kept.empty() && space(kept.back())) kept.remove_suffix(1);
                key = kept;
            }
            const auto [at, fresh] = seen.emplace(std::move(key), line);
            if (!fresh && at->second != line) return true;
        }
    }
    return false;
}

// git's minimal diff differs from its default one only where a diff costs 256 edits or more,
// which two texts shorter than this cannot (each edit is a line of one of them).
constexpr std::size_t kLinesMinimalMayChange = 200;

// The files git's merge merged line by line, looked at again for the options that change how
// their lines are compared. A minimal diff: only where every version of each is short enough
// that it changes nothing. White space ignored: a file where ignoring it can make no two lines
// alike keeps git's merge of it as it is, conflicts and markers included; one where it can is
// merged again by the library's line merge ignoring it, and only where that merges clean (the
// result takes the merged file and git's conflict on it goes), no attributes could change the
// line merge, the merge has one base and the library's algorithm pairs the lines of both sides
// as git's does (a carriage return alone at the end, which the library has no flag for, is
// git's; with other white space ignored git finds lines alike with and without it). Throughout:
// git's merge did nothing but line merges (no renames, no other kind of conflict but a deletion
// against an edit), each file at one path in all three commits, on one merge base or several
// with one tree (git merges them into one first, with the options), or on none where the
// histories have no commit in common (a file both sides hold merged on an empty base, where no
// rename can be). False, `merged` as it was,
// where git's own merge must say.
bool merge_lines_again(git_repository* repo, const std::string& workdir, const GitConfig& config,
                       const std::string& head, const std::string& theirs, const StrategyOptions& options,
                       MergedTrees& merged) {
    // A deletion against an edit merges no lines.
    const auto merges_lines = [](const std::string& kind) {
        return kind == "Auto-merging" || kind == "CONFLICT (contents)";
    };
    for (const std::string& kind : merged.kinds)
        if (!merges_lines(kind) && kind != "CONFLICT (modify/delete)") return false;
    const std::optional<std::vector<std::string>> found_bases = merge_bases(workdir, head, theirs);
    if (!found_bases) return false;
    const std::vector<std::string>& base_ids = *found_bases;
    // With no common history (allowed on the line) git merges on an empty tree: each file both
    // sides hold is merged on an empty base, as one base.
    const bool no_base = base_ids.empty();
    const bool one_base = base_ids.size() <= 1;
    const std::string base = no_base ? std::string() : base_ids.front();
    if (!one_base) {
        const std::string tree = must(workdir, {"rev-parse", base + "^{tree}"});
        for (const std::string& other : base_ids)
            if (must(workdir, {"rev-parse", other + "^{tree}"}) != tree) return false;
    }

    std::set<std::string> merged_paths, kept_paths;  // merged line by line; in a conflict of another kind
    for (std::size_t i = 0; i < merged.kinds.size(); ++i) {
        if (merged.kinds[i] == "CONFLICT (modify/delete)") {
            kept_paths.insert(merged.message_paths[i].begin(), merged.message_paths[i].end());
            continue;
        }
        if (merged.kinds[i] != "Auto-merging") continue;
        if (merged.message_paths[i].size() != 1 || !merged_paths.insert(merged.message_paths[i].front()).second)
            return false;
    }
    for (const std::string& p : kept_paths)
        if (merged_paths.contains(p)) return false;
    for (const ConflictStage& c : merged.conflicts)
        if (!merged_paths.contains(c.path) && !kept_paths.contains(c.path)) return false;

    Index index;
    if (!read_merged_tree(repo, merged.tree, index)) return false;
    std::optional<bool> attributes;  // asked once, where a file is merged again
    std::set<std::string> again;     // the files merged again, clean
    for (const std::string& path : merged_paths) {
        const std::optional<ConflictStage> o = file_in(repo, head, path, 2), t = file_in(repo, theirs, path, 3);
        // The empty base of a file both sides added: its own empty text.
        const std::optional<ConflictStage> b =
            no_base ? std::optional<ConflictStage>(ConflictStage{o ? o->mode : 0100644u, {}, 1, path})
                    : file_in(repo, base, path, 1);
        if (!b || !o || !t) return false;
        Blob blobs[3];
        std::vector<std::string_view> texts;
        const ConflictStage* sides[3] = {&*b, &*o, &*t};
        for (int k = 0; k < 3; ++k) {
            if (k == 0 && no_base) {
                texts.emplace_back("", 0);
                continue;
            }
            git_oid id{};
            if (!parse_oid_hex(sides[k]->id, id)) return false;
            check(git_blob_lookup(out(blobs[k]), repo, &id));
            texts.emplace_back(static_cast<const char*>(git_blob_rawcontent(blobs[k].get())),
                               static_cast<std::size_t>(git_blob_rawsize(blobs[k].get())));
        }
        if (options.minimal)
            for (const std::string_view text : texts)
                if (lines_of(text).size() >= kLinesMinimalMayChange) return false;
        const unsigned white_space = options.white_space;
        if (!white_space && !options.cr_at_eol) continue;
        if (!white_space_may_matter(texts, white_space, options.cr_at_eol)) continue;  // git's merge of it stands
        if (!white_space || !one_base) return false;
        if (!attributes)
            attributes = attributes_may_speak(workdir, config,
                                              no_base ? std::vector<std::string>{head, theirs}
                                                      : std::vector<std::string>{head, theirs, base});
        if (*attributes) return false;
        // From an empty base each side is one addition, however its lines are paired.
        if (!no_base && (!same_lines_either_way(workdir, b->id, o->id, white_space) ||
                         !same_lines_either_way(workdir, b->id, t->id, white_space)))
            return false;
        const git_index_entry* was = git_index_get_bypath(index.get(), path.c_str(), 0);
        if (!was) return false;

        git_merge_file_input inputs[3] = {GIT_MERGE_FILE_INPUT_INIT, GIT_MERGE_FILE_INPUT_INIT, GIT_MERGE_FILE_INPUT_INIT};
        for (int k = 0; k < 3; ++k) {
            inputs[k].ptr = texts[static_cast<std::size_t>(k)].data();
            inputs[k].size = texts[static_cast<std::size_t>(k)].size();
            inputs[k].path = path.c_str();
            inputs[k].mode = sides[k]->mode;
        }
        git_merge_file_options file_options = GIT_MERGE_FILE_OPTIONS_INIT;
        file_options.flags = white_space;
        git_merge_file_result result{};
        if (git_merge_file(&result, &inputs[0], &inputs[1], &inputs[2], &file_options) != 0) {
            git_error_clear();
            return false;
        }
        const bool clean = result.automergeable != 0;
        git_oid blob{};
        const int made = clean ? git_blob_create_from_buffer(&blob, repo, result.ptr, result.len) : 0;
        git_merge_file_result_free(&result);
        // A conflict left is marked by git's refinement of it, which the library's does not follow.
        if (!clean) return false;
        check(made);
        git_index_entry entry = *was;
        entry.id = blob;
        check(git_index_add(index.get(), &entry));
        again.insert(path);
    }
    if (again.empty()) return true;
    git_oid written{};
    check(git_index_write_tree_to(&written, index.get(), repo));
    MergedTrees settled;
    settled.tree = oid_hex(&written);
    for (const ConflictStage& c : merged.conflicts)
        if (!again.contains(c.path)) settled.conflicts.push_back(c);
    settled.clean = settled.conflicts.empty();
    for (std::size_t i = 0; i < merged.kinds.size(); ++i) {
        const std::vector<std::string>& paths = merged.message_paths[i];
        if (merged.kinds[i] != "Auto-merging" && !paths.empty() && again.contains(paths.front())) continue;
        settled.kinds.push_back(merged.kinds[i]);
        settled.texts.push_back(merged.texts[i]);
        settled.message_paths.push_back(merged.message_paths[i]);
        settled.messages += merged.texts[i];
    }
    merged = std::move(settled);
    return true;
}

// Whether a side's text could be told apart from the markers git writes into it: no line that
// begins as a marker line does, no carriage return (git marks a CRLF file with CRLF markers),
// and a newline at the end (git adds one to a side's last line inside a conflict). Markers are
// `size` characters long (a file's conflict-marker-size attribute, 7 by default).
bool plainly_marked(std::string_view text, std::size_t size) {
    if (text.find('\r') != std::string_view::npos) return false;
    if (!text.empty() && text.back() != '\n') return false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = text.substr(pos, text.find('\n', pos) - pos);
        for (const char marker : {'<', '|', '=', '>'})
            if (line.size() >= size && line.substr(0, size).find_first_not_of(marker) == std::string_view::npos)
                return false;
        pos += line.size() + 1;
    }
    return true;
}

// The file git's merge marked, each conflict resolved to the favoured side's part: what git's
// line merge gives with that side favoured, as it finds the same conflicts and then takes the
// side's lines of each. None where the markers do not read as git writes them.
std::optional<std::string> favoured_text(std::string_view marked, Favour favour, std::size_t size) {
    const std::string opens(size, '<'), based(size, '|'), parts = std::string(size, '=') + "\n", closes(size, '>');
    enum class At { outside, ours, base, theirs } at = At::outside;
    std::string kept;
    std::size_t pos = 0;
    while (pos < marked.size()) {
        const std::size_t nl = marked.find('\n', pos);
        if (nl == std::string_view::npos) return std::nullopt;
        const std::string_view line = marked.substr(pos, nl + 1 - pos);
        pos = nl + 1;
        if (line.starts_with(opens)) {
            if (at != At::outside) return std::nullopt;
            at = At::ours;
        } else if (line.starts_with(based)) {
            if (at != At::ours) return std::nullopt;
            at = At::base;
        } else if (line == parts) {
            if (at != At::ours && at != At::base) return std::nullopt;
            at = At::theirs;
        } else if (line.starts_with(closes)) {
            if (at != At::theirs) return std::nullopt;
            at = At::outside;
        } else if (at == At::outside || (at == At::ours && favour == Favour::ours) ||
                   (at == At::theirs && favour == Favour::theirs)) {
            kept += line;
        }
    }
    if (at != At::outside) return std::nullopt;
    return kept;
}

// Whether git's two ways of pairing lines pair those of blob `from` and blob `to` alike: git's
// file merge pairs them as a plain diff does, git's merge of the trees by the histogram; where
// both pair every line alike, both find the same conflicts.
bool paired_alike(const std::string& workdir, const std::string& from, const std::string& to) {
    std::string shown[2];
    for (int k = 0; k < 2; ++k) {
        const Ran diff = git_raw(workdir, {"diff", "--no-ext-diff", "--no-textconv", "--no-color",
                                           "--no-indent-heuristic", "-U0",
                                           k == 0 ? "--diff-algorithm=histogram" : "--diff-algorithm=myers", from, to});
        if (!diff.ok()) return false;
        shown[k] = diff.out;
    }
    return shown[0] == shown[1];
}

// A private folder of the program's, gone with its value: the sides' texts for git's file merge.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-file-merge-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw AppError::io_errno(errno);
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Beside a hook on the index, where a strategy fails after git's merge set changes not staged
// aside (the `paths` of files edited or deleted in the work tree): the tree its stash makes of
// them (the held index `held`, `index` as the library holds it, with each of them staged as the
// work tree holds it, worked out on a copy before anything is written, its blobs kept) and their
// paths, for its reset to throw away (octopus_reset_beside_hooks) and its apply to bring back
// (set_aside_put_back_beside_hooks). Taken where that apply merges nothing but them: each a
// file (executable or not) or a link HEAD has, that none of `trees` (what the strategy wrote
// before it failed) changed, nor a folder or file on its way, and no conversion on the way out
// or in; else none, git's.
struct SetAsidePutBack {
    std::string tree;
    std::vector<std::string> paths;
};
std::optional<SetAsidePutBack> set_aside_put_back_of(git_index* index, const std::string& workdir,
                                                     const GitConfig& config, const std::string& held,
                                                     const std::string& head, std::vector<std::string> paths,
                                                     const std::vector<std::string>& trees) {
    if (paths.empty() || put_back_may_convert(workdir, config, held, head)) return std::nullopt;
    SetAsidePutBack back{.tree = {}, .paths = std::move(paths)};
    std::set<std::string> headed;
    for (const std::string& t : trees) {
        const Ran changed = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", head, t});
        if (!changed.ok()) return std::nullopt;
        for (const std::string& p : nul_split(changed.out)) headed.insert(p);
    }
    for (const std::string& p : back.paths) {
        const git_index_entry* e = git_index_get_bypath(index, p.c_str(), 0);
        if (!e || (e->mode != GIT_FILEMODE_BLOB && e->mode != GIT_FILEMODE_BLOB_EXECUTABLE &&
                   e->mode != GIT_FILEMODE_LINK))
            return std::nullopt;
        for (const std::string& t : headed)
            if (t == p || t.starts_with(p + "/") || p.starts_with(t + "/")) return std::nullopt;
    }
    ScratchFolder aside;
    const std::filesystem::path copy = aside.path / "index";
    std::error_code failed;
    std::filesystem::copy_file(held, copy, failed);
    if (failed) return std::nullopt;
    std::string listed;
    for (const std::string& p : back.paths) listed += p + '\0';
    const Child on_copy{.index_file = copy.string()};
    if (!git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-z", "--add", "--remove", "--stdin"},
                 {.index_file = copy.string(), .input = listed})
             .ok())
        return std::nullopt;
    const Ran tree = git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, on_copy);
    if (!tree.ok()) return std::nullopt;
    back.tree = line_of(tree);
    return back;
}

// The merge with -X ours / -X theirs, made from git's own merge without them: git's line merge
// finds the same conflicts with a side favoured and takes that side's lines of each, read from
// git's markers where they read for sure, or else made again by git's file merge of the three
// stages with that side favoured, where it pairs lines as git's merge does (the sides' texts,
// lines that read as markers or a marker size of the file's own, make no difference to it: it
// writes no markers); a binary file or a symbolic link both sides changed takes the favoured
// side's whole; every other kind of conflict (a deletion against an edit, a rename against a
// deletion, additions of different types) is left as git's merge leaves it, a side favoured or
// not. The merges of several bases into one are made without the option, so git's result for
// them (the base stage) stands. Files whose conflict the option resolves lose their conflict
// messages, "Auto-merging" kept. False, `merged` as it was, where git's own merge must say: a
// file's conflict beside another kind on the same path, a submodule, a merge driver the
// configuration knows but gives no command, a file whose lines git's two ways of pairing pair
// otherwise, a .gitattributes deleted in the work tree, or one edited there where the local
// changes are set aside first
// (`set_aside_first`: git's merge then reads the attributes without the edit).
// `renormalized`: git's merge of the trees renormalized each file before merging it, so only
// the merge it marked says what the favoured side's lines are: a file whose markers cannot be
// read for sure, one that merges as a whole, or one a filter or an encoding may make anew on the
// way in, is git's.
bool favour_side(git_repository* repo, const std::string& workdir, const GitConfig& config, const std::string& head,
                 const std::string& theirs, Favour favour, MergedTrees& merged, bool set_aside_first,
                 bool renormalized) {
    // Each path's messages: which are a line merge's.
    std::map<std::string, std::set<std::string>> kinds_of;
    for (std::size_t i = 0; i < merged.kinds.size(); ++i)
        for (const std::string& p : merged.message_paths[i]) kinds_of[p].insert(merged.kinds[i]);
    auto is_content = [](const std::string& kind) {
        return kind == "Auto-merging" || kind == "CONFLICT (contents)" || kind == "CONFLICT (binary)";
    };
    std::set<std::string> resolved;  // the paths whose conflict the favoured side settles
    for (const auto& [path, kinds] : kinds_of) {
        const bool any_content = std::any_of(kinds.begin(), kinds.end(), is_content);
        const bool all_content = std::all_of(kinds.begin(), kinds.end(), is_content);
        if (any_content && !all_content) return false;
        if (kinds.contains("CONFLICT (contents)") || kinds.contains("CONFLICT (binary)")) resolved.insert(path);
    }
    std::map<std::string, std::map<int, ConflictStage>> stages_of;
    for (const ConflictStage& c : merged.conflicts) {
        if (c.mode == 0160000) return false;
        stages_of[c.path][c.stage] = c;
    }
    for (const std::string& p : resolved)
        if (!stages_of.contains(p)) return false;
    if (resolved.empty()) return true;
    // The merge driver each file's attributes choose, read as git's merge of the trees reads
    // them (from the work tree's .gitattributes, edits included, as git's merge reads them where
    // nothing is set aside before it): the line merge, or a side's whole where a file does not merge by lines, as
    // the attribute or else merge.default names it. A driver of the configuration's takes no
    // side: its merge, conflict and all, stands as git's merge of the trees made it, and so does
    // the union merge, which keeps both sides' lines whatever side is favoured (a binary file's
    // conflict under it included). A name the configuration says nothing of is the line merge,
    // whether the attribute or merge.default names it, the empty name too; a driver the
    // configuration knows but gives no command (git stops on it) is git's.
    std::optional<std::string> default_driver;
    if (const auto named = config.raw("merge.default")) {
        if (!*named) return false;
        default_driver = **named;
    }
    const auto configured = [&](const std::string& name) {
        return config.has("merge." + name + ".driver") && config.get("merge." + name + ".driver").value_or("") != "";
    };
    // Any key of the driver's section makes it one git knows, its command or not (a subsection
    // holding a dot after the name is counted too, which only leaves more to git).
    const auto known = [&](const std::string& name) { return config.any_under("merge." + name + "."); };
    if (set_aside_first) {
        const Ran attributes_edited =
            git_raw(workdir, {"diff-files", "--quiet", "--", ":(glob,top)**/.gitattributes"});
        if (attributes_edited.code != 0) return false;
    }
    // Where a .gitattributes is deleted in the work tree git's merge reads none there, but
    // check-attr would read the index's in its place.
    const Ran attributes_deleted =
        git_raw(workdir, {"diff-files", "--quiet", "--diff-filter=D", "--", ":(glob,top)**/.gitattributes"});
    if (attributes_deleted.code != 0) return false;
    std::string attribute_input;
    for (const std::string& p : resolved) attribute_input += p + '\0';
    std::vector<std::string> attribute_args{"check-attr", "-z", "--stdin", "merge", "conflict-marker-size"};
    if (renormalized) attribute_args.insert(attribute_args.end(), {"filter", "working-tree-encoding"});
    const Ran attributes = git_raw(workdir, attribute_args, {.input = attribute_input});
    if (!attributes.ok()) return false;
    std::set<std::string> whole;       // the paths whose driver merges no lines
    std::set<std::string> driven;      // the paths a driver of the configuration's merged
    std::set<std::string> sized;       // the paths with a marker size git's file merge must be given
    std::map<std::string, std::size_t> marker_size;  // the paths with a marker size of their own
    {
        const std::vector<std::string> parts = nul_split(attributes.out);
        for (std::size_t i = 0; i + 2 < parts.size(); i += 3) {
            const std::string &path = parts[i], &name = parts[i + 1], &value = parts[i + 2];
            if ((name == "filter" || name == "working-tree-encoding") && value != "unspecified") return false;
            if (name == "conflict-marker-size" && value != "unspecified") {
                // git reads a size in digits; anything else it reads its own way.
                if (!value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos &&
                    std::stoi(value) > 0)
                    marker_size[path] = static_cast<std::size_t>(std::stoi(value));
                else
                    sized.insert(path);
            }
            if (name != "merge") continue;
            const std::string driver = value == "unspecified" && default_driver ? *default_driver : value;
            const bool by_default = value == "unspecified" && default_driver;
            // A driver's name, not the attribute merely set, unset or left out; one the
            // configuration knows stands before git's own of that name.
            const bool by_name = by_default || (value != "unspecified" && value != "set" && value != "unset");
            if (by_name && known(driver)) {
                if (!configured(driver)) return false;
                driven.insert(path);
            } else if (driver == "binary" || (!by_name && driver == "unset")) whole.insert(path);
            else if (driver == "union") driven.insert(path);
            // The rest merge by lines: git's line merge, the attribute set or left out, or a
            // name the configuration says nothing of, an empty one included (`merge=`, or
            // merge.default empty) unless a section `[merge ""]` makes it a driver of its own.
        }
    }
    for (const std::string& p : driven) resolved.erase(p);
    if (resolved.empty()) return true;

    Index index;
    if (!read_merged_tree(repo, merged.tree, index)) return false;
    auto blob_text = [&](const std::string& hex) -> std::optional<std::string> {
        git_oid id{};
        if (!parse_oid_hex(hex, id)) return std::nullopt;
        Blob blob;
        check(git_blob_lookup(out(blob), repo, &id));
        return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                           static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    };
    std::optional<ScratchFolder> scratch;  // the stages' texts for git's file merge
    for (const std::string& path : resolved) {
        const std::map<int, ConflictStage>& stages = stages_of[path];
        const auto side = stages.find(favour == Favour::ours ? 2 : 3);
        if (side == stages.end()) return false;
        const git_index_entry* was = git_index_get_bypath(index.get(), path.c_str(), 0);
        if (!was) return false;
        git_index_entry entry = *was;
        bool all_links = true, all_files = true;
        for (const auto& [stage, c] : stages) {
            all_links = all_links && c.mode == 0120000;
            all_files = all_files && (c.mode == 0100644 || c.mode == 0100755);
        }
        if (all_links || kinds_of[path].contains("CONFLICT (binary)") || whole.contains(path)) {
            if (!all_links && !all_files) return false;
            if (renormalized) return false;
            // The favoured side's whole, in the mode the merge settled on.
            if (!parse_oid_hex(side->second.id, entry.id)) return false;
        } else {
            if (!all_files) return false;
            // git's markers of the usual size around texts that cannot be mistaken for them.
            // The base's lines show only in a conflict style of its own (and the base git made
            // of several may hold markers of its own).
            const bool base_shown = config.get("merge.conflictStyle").value_or("merge") != "merge";
            const std::size_t size = marker_size.contains(path) ? marker_size.at(path) : 7;
            bool plain = !sized.contains(path);
            for (const auto& [stage, c] : stages) {
                if (!plain || (stage == 1 && !base_shown)) continue;
                const std::optional<std::string> text = blob_text(c.id);
                if (!text) return false;
                plain = plainly_marked(*text, size);
            }
            std::optional<std::string> kept;
            if (plain) {
                const std::optional<std::string> marked = blob_text(oid_hex(&was->id));
                if (!marked) return false;
                kept = favoured_text(*marked, favour, size);
            }
            if (!kept && renormalized) return false;
            if (!kept) {
                // git's file merge of the three stages, the base being the one git's merge made.
                if (!stages.contains(1) || !paired_alike(workdir, stages.at(1).id, stages.at(2).id) ||
                    !paired_alike(workdir, stages.at(1).id, stages.at(3).id))
                    return false;
                if (!scratch) scratch.emplace();
                std::vector<std::string> files;
                for (const int stage : {2, 1, 3}) {
                    const std::optional<std::string> text = blob_text(stages.at(stage).id);
                    if (!text) return false;
                    const std::filesystem::path f = scratch->path / ("stage" + std::to_string(stage));
                    if (auto w = files::write_file(f, *text, 0600, O_NOFOLLOW); !w) throw AppError::io_errno(w.error());
                    files.push_back(f.string());
                }
                const Ran remade = git_raw(workdir, {"merge-file", "-p", favour == Favour::ours ? "--ours" : "--theirs",
                                                     "--", files[0], files[1], files[2]});
                if (!remade.ok()) return false;  // a file git's file merge will not merge (binary, too large)
                kept = remade.out;
            }
            check(git_blob_create_from_buffer(&entry.id, repo, kept->data(), kept->size()));
        }
        check(git_index_add(index.get(), &entry));
    }
    git_oid written{};
    check(git_index_write_tree_to(&written, index.get(), repo));

    MergedTrees settled;
    settled.tree = oid_hex(&written);
    for (const ConflictStage& c : merged.conflicts)
        if (!resolved.contains(c.path)) settled.conflicts.push_back(c);
    settled.clean = settled.conflicts.empty();
    for (std::size_t i = 0; i < merged.kinds.size(); ++i) {
        const std::vector<std::string>& paths = merged.message_paths[i];
        const bool of_resolved = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return resolved.contains(p); });
        if (of_resolved && merged.kinds[i] != "Auto-merging") continue;
        settled.kinds.push_back(merged.kinds[i]);
        settled.texts.push_back(merged.texts[i]);
        settled.message_paths.push_back(paths);
        settled.messages += merged.texts[i];
    }
    merged = std::move(settled);
    return true;
}

// Whether the tree `tree` (an id) holds a folder at `path`.
bool folder_at(git_repository* repo, const std::string& tree, const std::string& path) {
    git_oid id{};
    Tree t;
    TreeEntry e;
    // Two statements: the handle owns the tree only once the first one ends.
    const bool found = parse_oid_hex(tree, id) && git_tree_lookup(out(t), repo, &id) == 0;
    if (!found || git_tree_entry_bypath(out(e), t.get(), path.c_str()) != 0) {
        git_error_clear();
        return false;
    }
    return git_tree_entry_filemode(e.get()) == GIT_FILEMODE_TREE;
}

// The tree `tree` with its folder at `path` replaced by the tree `put`, each folder on the way
// written anew (by git's own mktree, which keeps whatever names the trees hold). None where a
// folder on the way is missing or named twice.
std::optional<std::string> spliced_tree(const std::string& workdir, const std::string& tree, std::string_view path,
                                        const std::string& put) {
    const std::size_t slash = path.find('/');
    const std::string name(path.substr(0, slash));
    const Ran listed = git_raw(workdir, {"ls-tree", "-z", tree});
    if (!listed.ok()) return std::nullopt;
    std::string listing;
    bool found = false;
    for (const std::string& e : nul_split(listed.out)) {
        if (e.empty()) continue;
        const std::size_t tab = e.find('\t');
        if (tab == std::string::npos) return std::nullopt;
        if (e.compare(tab + 1, std::string::npos, name) != 0) {
            listing += e + '\0';
            continue;
        }
        if (found || !e.starts_with("040000 tree ")) return std::nullopt;
        found = true;
        std::optional<std::string> below = put;
        if (slash != std::string_view::npos)
            below = spliced_tree(workdir, e.substr(12, tab - 12), path.substr(slash + 1), put);
        if (!below) return std::nullopt;
        listing += "040000 tree " + *below + "\t" + name + '\0';
    }
    if (!found) return std::nullopt;
    return must(workdir, {"mktree", "-z", "--missing"}, {.input = listing});
}

// `other` (a tree id: the branch's, or the merge base's) shifted by `prefix` to match HEAD's
// tree `head`, as git's merge shifts it: where HEAD holds a folder there and `other` none,
// `other` takes that folder's place in HEAD's tree, HEAD's own entries all around it; where
// `other` holds one and HEAD none, `other` is that folder; where neither does, `other` stays.
// Where both hold one git weighs the trees against each other, and where the prefix is to be
// guessed (an empty one), it is git's: none.
std::optional<std::string> shifted_tree(git_repository* repo, const std::string& workdir, const std::string& head,
                                        const std::string& other, const std::string& prefix) {
    if (prefix.empty()) return std::nullopt;
    const bool in_head = folder_at(repo, head, prefix), in_other = folder_at(repo, other, prefix);
    if (in_head && in_other) return std::nullopt;
    if (in_head) return spliced_tree(workdir, head, prefix, other);
    if (in_other) return must(workdir, {"rev-parse", other + ":" + prefix});
    return other;
}

// Whether git's file merge as the recursive strategy runs it, which pairs lines as a plain diff
// does (ort's merge of the trees pairs them by the histogram), merges the file to `result`:
// the three texts (`base` empty for a file added on both sides) merged again by `git
// merge-file` with the labels and marker size ort's markers show, the side `favour` names
// favoured, and compared byte for byte. Where the two pair lines otherwise a file may merge
// clean under one and conflict under the other, or conflict in other lines.
bool merged_alike_by_plain_diff(const std::string& workdir, const ScratchFolder& scratch, const std::string& base,
                                const std::string& ours, const std::string& theirs, const std::string& result,
                                bool conflicted, Favour favour) {
    const Ran merged = git_raw(workdir, {"cat-file", "blob", result});
    if (!merged.ok()) return false;
    std::vector<std::string> files;
    int n = 0;
    for (const std::string* side : {&ours, &base, &theirs}) {
        std::string text;
        if (!side->empty()) {
            const Ran blob = git_raw(workdir, {"cat-file", "blob", *side});
            if (!blob.ok()) return false;
            text = blob.out;
        }
        const std::filesystem::path f = scratch.path / ("side" + std::to_string(n++));
        if (auto w = files::write_file(f, text, 0600, O_NOFOLLOW); !w) throw AppError::io_errno(w.error());
        files.push_back(f.string());
    }
    // The labels and the marker size, read from ort's first conflict.
    std::string labels[3] = {"ours", "base", "theirs"};
    std::size_t size = 7;
    if (conflicted) {
        bool found = false;
        for (std::size_t at = 0; at < merged.out.size();) {
            const std::size_t end = std::min(merged.out.find('\n', at), merged.out.size());
            const std::string_view line(merged.out.data() + at, end - at);
            const std::size_t run = line.find_first_not_of(line.empty() ? '<' : line.front());
            if (!found && line.starts_with("<<<<<<<") && run != std::string_view::npos && line[run] == ' ') {
                found = true;
                size = run;
                labels[0] = line.substr(run + 1);
            } else if (found && run == size && line.size() > size && line[size] == ' ' &&
                       (line.front() == '|' || line.front() == '>')) {
                labels[line.front() == '|' ? 1 : 2] = line.substr(size + 1);
                if (line.front() == '>') break;
            }
            at = end + 1;
        }
        if (!found) return false;
    }
    std::vector<std::string> args{"merge-file", "-p", "--marker-size=" + std::to_string(size)};
    if (favour != Favour::none) args.push_back(favour == Favour::ours ? "--ours" : "--theirs");
    for (const std::string& l : labels) args.insert(args.end(), {"-L", l});
    args.push_back("--");
    args.insert(args.end(), files.begin(), files.end());
    const Ran remade = git_raw(workdir, args);
    const bool as_merged = conflicted ? remade.code > 0 && remade.code < 128 : remade.code == 0;
    return as_merged && remade.out == merged.out;
}

// The words the recursive strategy says of merging `head` and `theirs`, where its result is
// certain to be the one ort made (`merged`, with the side `favour` names favoured): one merge
// base (or two whose own merge changes no path on both sides), ort's words only of files merged
// by lines ("Auto-merging", a conflict in their contents) or of links in conflict, each such
// file merging alike when its lines are paired as recursive pairs them, a type change only on a
// side whose path the other leaves alone, a file against a folder only where one side swapped
// one for the other and the other side left both alone, and renames only of one file on a side
// that deletes nothing else, whose folder that side keeps (no folder renamed), which the other
// side leaves as it was or edits (`renames_found` false where the configuration could change
// what either strategy pairs; `plain_pairing` false where recursive is told to pair lines by the
// histogram too). Recursive goes through the paths it could not settle in the index
// from the last to the first, saying "Auto-merging f" and then its conflict of each file or link
// changed on both sides (a renamed one at its new name; of one added on both sides the add/add
// conflict first), "Removing f" of each file, link or submodule the other side deleted and this
// one left as it was, and "Adding f" of each file added where a file and a folder traded places. With
// `plain` (a sparse checkout) only a clean merge deleting, swapping and renaming nothing is
// taken, changing no type and merging no link. None where recursive may merge otherwise.
// `merged_from` is given the base it merges from (the merge of two bases, where there are two).
std::optional<std::string> recursive_words(const std::string& workdir, const std::string& head, const std::string& theirs,
                                           const MergedTrees& merged, bool plain, bool renames_found, Favour favour,
                                           bool plain_pairing, std::string& merged_from) {
    if (plain && !merged.clean) return std::nullopt;
    std::map<std::string, std::vector<std::size_t>> said;  // path: its messages, in ort's order
    for (std::size_t i = 0; i < merged.kinds.size(); ++i) {
        if (merged.kinds[i] != "Auto-merging" && merged.kinds[i] != "CONFLICT (contents)") return std::nullopt;
        if (merged.message_paths[i].size() != 1) return std::nullopt;
        said[merged.message_paths[i].front()].push_back(i);
    }
    const Ran bases = git_raw(workdir, {"merge-base", "--all", head, theirs});
    if (!bases.ok()) return std::nullopt;
    std::string base = line_of(bases);
    if (base.empty()) return std::nullopt;
    if (const std::size_t nl = base.find('\n'); nl != std::string::npos) {
        // Two merge bases are merged into one first; where no path changed on both sides of
        // that merge, each strategy makes the same tree of them, and merges from it.
        const std::string one = base.substr(0, nl), two = base.substr(nl + 1);
        if (plain || two.find('\n') != std::string::npos) return std::nullopt;
        const Ran inner = git_raw(workdir, {"merge-base", "--all", one, two});
        if (!inner.ok() || line_of(inner).empty() || line_of(inner).find('\n') != std::string::npos) return std::nullopt;
        std::map<std::string, std::string> inner_changes;
        for (const std::string& side : {one, two}) {
            const Ran diff = git_raw(workdir, {"diff-tree", "-r", "-z", "-M", line_of(inner), side, "--"});
            if (!diff.ok()) return std::nullopt;
            const std::vector<std::string> parts = nul_split(diff.out);
            for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
                const std::string& raw = parts[k];
                if (raw.size() < 15 || raw.front() != ':') return std::nullopt;
                if (raw.back() != 'M' && raw.back() != 'A' && raw.back() != 'D') return std::nullopt;
                // the new mode and id, which a path changed alike on both sides shares
                const std::string now = raw.substr(8, 6) + raw.substr(raw.find(' ', 15) + 1, 40);
                const auto [at, fresh] = inner_changes.emplace(parts[k + 1], now);
                if (!fresh && at->second != now) return std::nullopt;
            }
        }
        for (const auto& [p, now] : inner_changes) {
            const auto under = inner_changes.lower_bound(p + "/");
            if (under != inner_changes.end() && under->first.starts_with(p + "/")) return std::nullopt;
        }
        const Ran virtual_base = git_raw(workdir, {"merge-tree", "--write-tree", "--no-messages", one, two});
        if (!virtual_base.ok()) return std::nullopt;
        base = line_of(virtual_base);
    }
    // Each side's changes since the base ("<old mode> <new mode> ... <status>" and the path).
    std::map<std::string, std::string> changed;  // path: the side ('h', 't') and status of each change
    std::map<std::string, std::string> modes;    // path: the modes its changes name
    std::set<std::string> deleted_here, deleted_there;
    struct Renamed {
        std::string from;
        char side;
        std::string was, is;  // the file's content at the base, and where the side renamed it
    };
    std::map<std::string, Renamed> renamed;  // a rename's new name: its old one and the side renaming
    std::map<std::string, std::string> now;  // path: the id each side's change leaves there
    for (const std::string& side : {head, theirs}) {
        const char s = side == head ? 'h' : 't';
        const Ran diff = git_raw(workdir, {"diff-tree", "-r", "-z", "-M", base, side, "--"});
        if (!diff.ok()) return std::nullopt;
        const std::vector<std::string> parts = nul_split(diff.out);
        bool renames = false, deletes = false;
        for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
            const std::string& raw = parts[k];
            if (raw.size() < 15 || raw.front() != ':') return std::nullopt;
            const char status = raw[raw.find_last_of(' ') + 1];
            if (status == 'R') {
                // One rename on the side, of a regular file keeping its mode, in a folder the
                // side keeps (no folder renamed), beside no other deletion (ort looks for
                // renames only of files the other side changed, which could pair another).
                if (k + 2 >= parts.size() || !renames_found || renames || plain) return std::nullopt;
                renames = true;
                const std::string& from = parts[k + 1];
                const std::string& to = parts[k + 2];
                if (raw.compare(1, 6, raw, 8, 6) != 0) return std::nullopt;
                if (const std::size_t slash = from.rfind('/');
                    slash != std::string::npos &&
                    git_raw(workdir, {"cat-file", "-e", side + ":" + from.substr(0, slash)}).code != 0)
                    return std::nullopt;
                renamed[to] = Renamed{from, s, raw.substr(15, 40), raw.substr(raw.find(' ', 15) + 1, 40)};
                changed[from] += std::string(1, s) + 'D';
                changed[to] += std::string(1, s) + 'A';
                modes[from] += raw.substr(1, 6);
                modes[to] += raw.substr(8, 6);
                ++k;  // the rename names two paths
                continue;
            }
            if (status != 'M' && status != 'A' && status != 'D' && status != 'T') return std::nullopt;
            const std::string& p = parts[k + 1];
            changed[p] += std::string(1, s) + status;
            modes[p] += raw.substr(1, 6) + raw.substr(8, 6);
            now[p] += raw.substr(raw.find(' ', 15) + 1, 40);
            if (status == 'D') {
                deletes = true;
                (side == head ? deleted_here : deleted_there).insert(p);
            }
        }
        if (renames && deletes) return std::nullopt;
    }
    // A renamed file the other side leaves as it was or edits, its new name left alone there.
    for (const auto& [to, r] : renamed) {
        const std::string& from_changes = changed[r.from];
        const std::string& to_changes = changed[to];
        if (to_changes.size() != 2) return std::nullopt;
        if (from_changes.size() == 4 && from_changes.substr(from_changes[0] == r.side ? 2 : 0, 2) !=
                                            std::string(1, r.side == 'h' ? 't' : 'h') + 'M')
            return std::nullopt;
        if (from_changes.size() > 4) return std::nullopt;
    }
    // The files it says anything of are regular ones on every side; `links` are links on every
    // side that has the path.
    auto only = [&](const std::string& p, std::initializer_list<const char*> kinds) {
        const std::string& m = modes[p];
        for (std::size_t at = 0; at + 6 <= m.size(); at += 6)
            if (m.compare(at, 6, "000000") != 0 &&
                std::none_of(kinds.begin(), kinds.end(), [&](const char* k) { return m.compare(at, 6, k) == 0; }))
                return false;
        return true;
    };
    auto regular = [&](const std::string& p) { return only(p, {"100644", "100755"}); };
    auto links = [&](const std::string& p) { return only(p, {"120000"}); };
    // A type change (a file made a link, a link a file) on one side alone, which the other side
    // leaves as it was: each strategy takes it as it stands, saying nothing.
    for (const auto& [p, what] : changed)
        if (what.find('T') != std::string::npos &&
            (plain || what.size() != 2 || !only(p, {"100644", "100755", "120000"})))
            return std::nullopt;
    std::map<std::string, std::string, std::greater<>> words;  // the last path first
    // A file standing where a tree has a folder leaves the index unmerged at each path of both,
    // which recursive goes through with the rest: where one side alone put the file in place of
    // the folder or the folder in place of the file, the other leaving all of it as it was, it
    // says "Adding" of each file added there and "Removing" of each file the other side deleted.
    // Only one side adding both (a tree naming one name twice) is let through besides, for the
    // writer to refuse as it refuses such a tree.
    for (const auto& [p, what] : changed) {
        const auto first = changed.lower_bound(p + "/");
        if (first == changed.end() || !first->first.starts_with(p + "/")) continue;
        bool named_twice = true, swapped = what.size() == 2 && (what[1] == 'A' || what[1] == 'D') && regular(p);
        std::vector<std::string> paths{p};
        for (auto under = first; under != changed.end() && under->first.starts_with(p + "/"); ++under) {
            named_twice = named_twice && what.size() == 2 && what == under->second && what[1] == 'A';
            swapped = swapped && under->second.size() == 2 && under->second[0] == what[0] &&
                      under->second[1] == (what[1] == 'A' ? 'D' : 'A') && regular(under->first);
            paths.push_back(under->first);
        }
        if (named_twice) continue;
        for (const auto& [to, r] : renamed)
            swapped = swapped && std::find(paths.begin(), paths.end(), to) == paths.end() &&
                      std::find(paths.begin(), paths.end(), r.from) == paths.end();
        if (!swapped || plain) return std::nullopt;
        for (const std::string& q : paths) {
            if (said.contains(q)) return std::nullopt;
            const char status = changed[q][1];
            if (status == 'A') words[q] = "Adding " + q + "\n";
            else if (changed[q][0] == 't') words[q] = "Removing " + q + "\n";
        }
    }
    if (plain && !(deleted_here.empty() && deleted_there.empty())) return std::nullopt;
    std::optional<ScratchFolder> scratch;
    // A link both sides changed, each otherwise, which recursive tells as a file it merges: a
    // conflict ort tells alone, or one the favoured side settled, of which ort says nothing.
    for (const auto& [p, what] : changed) {
        if (what.size() != 4 || what[1] != what[3] || !links(p) || now[p].substr(0, 40) == now[p].substr(40)) continue;
        if (plain || (what[1] != 'M' && what[1] != 'A')) return std::nullopt;
        const auto at = said.find(p);
        if (at == said.end()) {
            if (favour == Favour::none || what[1] == 'A') return std::nullopt;
            words[p] = "Auto-merging " + p + "\n";
            continue;
        }
        if (at->second.size() != 1 || merged.kinds[at->second[0]] == "Auto-merging") return std::nullopt;
        // Of a link added on both sides recursive says its conflict before the merge.
        const std::string& conflict = merged.texts[at->second[0]];
        words[p] = what[1] == 'A' ? conflict + "Auto-merging " + p + "\n" : "Auto-merging " + p + "\n" + conflict;
    }
    // A file renamed with edits that the other side edited too is merged by recursive, which
    // says so, where both sides made it alike (ort merges nothing there, and says nothing).
    for (const auto& [to, r] : renamed)
        if (r.is != r.was && changed[r.from].size() == 4 && now[r.from] != r.was && !said.contains(to))
            words[to] = "Auto-merging " + to + "\n";
    for (const auto& [p, at] : said) {
        if (links(p) && words.contains(p)) continue;
        if (!regular(p)) return std::nullopt;
        std::string text;
        bool conflicted = false;
        for (const std::size_t i : at) {
            text += merged.texts[i];
            conflicted = conflicted || merged.kinds[i] != "Auto-merging";
        }
        const auto move = renamed.find(p);
        const std::string old_name = move == renamed.end() ? p : move->second.from;
        if (move != renamed.end() && !regular(old_name)) return std::nullopt;
        // Of a file added on both sides recursive says its conflict before the merge of its lines.
        const bool added = git_raw(workdir, {"cat-file", "-e", base + ":" + old_name}).code != 0;
        if (added) {
            if (at.size() != 2 || merged.kinds[at[0]] != "Auto-merging") return std::nullopt;
            text = merged.texts[at[1]] + merged.texts[at[0]];
        }
        const bool here_renamed = move != renamed.end() && move->second.side == 'h';
        const bool there_renamed = move != renamed.end() && move->second.side == 't';
        if (!scratch) scratch.emplace();
        if (plain_pairing && !merged_alike_by_plain_diff(workdir, *scratch, added ? std::string() : base + ":" + old_name,
                                        head + ":" + (there_renamed ? old_name : p),
                                        theirs + ":" + (here_renamed ? old_name : p), merged.tree + ":" + p, conflicted,
                                        favour))
            return std::nullopt;
        words[p] = text;
    }
    // A submodule taken away is one more path it removes (and says so of), whatever stands there.
    auto gitlink = [&](const std::string& p) { return only(p, {"160000"}); };
    for (const std::string& p : deleted_there) {
        if (deleted_here.contains(p)) continue;  // deleted on both sides: nothing said
        if (said.contains(p) || !(regular(p) || links(p) || gitlink(p))) return std::nullopt;
        // ort says nothing of a file deleted there and left alone here; one changed here is a
        // conflict it names, and was refused above.
        words[p] = "Removing " + p + "\n";
    }
    std::string text;
    for (const auto& [p, w] : words) text += w;
    merged_from = base;
    return text;
}

// What the per-file step of merge_each_file left.
enum class FileStep {
    clean,       // every path merged and staged
    unhandled,   // some left unmerged, their stages staying and git's words said
    not_exact,   // a case not certain to end as git's does here
};

// A name of the form git gives the scratch files its per-file step merges (".merge_file_"
// and six characters of mkstemp's alphabet), which the conflict markers are labelled with.
std::string scratch_file_name() {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string name = ".merge_file_";
    for (int i = 0; i < 6; ++i) name += alphabet[pick(random)];
    return name;
}

// The id of the empty blob, which the per-file step reads as the base of a file added on both
// sides: where the object database lacks it git's step fails to read it and leaves our side's
// content in the file.
constexpr std::string_view kEmptyBlob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";

// The per-file step git's octopus and resolve strategies run over the index an aggressive
// `read-tree -m` left unmerged (`git merge-index -o git-merge-one-file -a`), on the steps' index
// `on_steps`: each file changed on both sides merged by git's file merge ("Auto-merging f") and
// staged where its lines merge and its modes agree. What git leaves unmerged keeps its stages and
// git's words go to `err`, "fatal: merge program failed" last: a conflict in a file's lines ("ERROR:
// content conflict in f", the file holding the markers, labelled with scratch names of git's
// form), modes that differ ("ERROR: permissions conflict: 100644->100644,100755 in f", the file
// holding the merged lines in our side's mode; "ERROR: File f added identically in both branches,"
// for a file added alike in two modes, left as our side has it), a file added on both sides but
// differently ("Added
// f in both, but differently.", merged from an empty base, always a content conflict; without the
// empty blob in the object database git cannot read that base and leaves our side's file), and a
// file deleted on one side and changed on the other ("ERROR: f: Not handling case ...", the file
// left as the other side has it), and a path on both sides that either side has as a link
// ("ERROR: l: Not merging symbolic link changes.", our side's entry left in the work tree), and a
// file the other side added alone under a file of ours ("Adding n/x", the index's refusal to
// stage it beside that file; nothing written for it). With `in_the_way_gone`, where the caller
// has seen that whatever stands on the way to a path in the work tree is a file or link a tree
// of the merge tracks, a file one side added alone where such a file stood at a folder of its
// path, taken away by now (in the step's index no entry at a folder of it, none under it), is
// staged as git's step stages it: ours saying nothing, the other side's "Adding h/x", nothing
// standing in its way by then.
// `left_files` gets the blob (written) of each file of the first three kinds, which the work tree
// takes in place of stage 2's. Not exact: a path of other stages (another file against a folder), a
// submodule on both sides, a link at the base alone, a link added alike on both sides as another
// type, or a file whose attributes or line-ending conversion change what is staged from the work
// tree.
// `turns` gets, in the step's order, each path whose file the step writes (merged and staged, or
// left with what it merged) or whose entry it stages as it stands (our file alone), and the
// length of `err` once its words are said: where git's words of its staging (a post-index-change
// hook's) go.
FileStep merge_each_file(const std::string& workdir, const ScratchFolder& scratch, const Child& on_steps,
                         std::string& out, std::string& err, std::map<std::string, std::string>* left_files = nullptr,
                         bool in_the_way_gone = false,
                         std::vector<std::pair<std::string, std::size_t>>* turns = nullptr) {
    const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"}, on_steps);
    if (!unmerged.ok()) return FileStep::not_exact;
    // Each path's stages, in the index's order.
    std::vector<std::string> order;
    std::map<std::string, std::map<int, std::pair<std::string, std::string>>> stages;  // mode, id
    for (const std::string& entry : nul_split(unmerged.out)) {
        if (entry.empty()) continue;
        const std::size_t tab = entry.find('\t');
        if (tab != 49) return FileStep::not_exact;
        const std::string p = entry.substr(tab + 1);
        const std::string mode = entry.substr(0, 6), blob = entry.substr(7, 40);
        const int stage = entry[tab - 1] - '0';
        if (!stages.contains(p)) order.push_back(p);
        stages[p][stage] = {mode, blob};
    }
    auto regular = [](const std::string& mode) { return mode == "100644" || mode == "100755"; };
    // A path on both sides is merged by lines (from an empty base where both added it); one
    // deleted on a side and changed on the other (a file or a link) is left as it is.
    auto by_lines = [&](const std::map<int, std::pair<std::string, std::string>>& s) {
        return s.contains(2) && s.contains(3);
    };
    std::string attribute_input;
    std::set<std::string> ours_alone;  // our files where the other side adds a folder
    std::set<std::string> theirs_added;  // their files added alone where what stood in the way is gone
    std::optional<std::set<std::string>> indexed;  // every path of the step's index, read where needed
    // Whether the step's index holds no entry at a folder of `p` or under it.
    auto index_clear = [&](const std::string& p) -> bool {
        if (!indexed) {
            const Ran listed = git_raw(workdir, {"ls-files", "-z"}, on_steps);
            if (!listed.ok()) return false;
            indexed.emplace();
            for (const std::string& q : nul_split(listed.out))
                if (!q.empty()) indexed->insert(q);
        }
        for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
            if (indexed->contains(p.substr(0, slash))) return false;
        const auto under = indexed->lower_bound(p + "/");
        return under == indexed->end() || !under->starts_with(p + "/");
    };
    // Whether git's step finds nothing at `p` and nothing of the step's index in its way: in the
    // work tree a folder at each folder of it down to a file or link on the way (one a tree
    // tracks, taken away) or to nothing, nothing at `p`.
    auto way_clear = [&](const std::string& p) -> bool {
        if (!index_clear(p)) return false;
        for (std::size_t slash = p.find('/');; slash = p.find('/', slash + 1)) {
            struct stat st;
            const std::string at = slash == std::string::npos ? p : p.substr(0, slash);
            if (::lstat((std::filesystem::path(workdir) / at).c_str(), &st) != 0) return errno == ENOENT;
            if (slash == std::string::npos) return false;  // something stands at the path itself
            if (!S_ISDIR(st.st_mode)) return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
        }
    };
    for (const std::string& p : order) {
        const auto& s = stages[p];
        if (by_lines(s)) {
            // A link on either side is not merged (a submodule, or a link only at the base, is git's).
            const bool link = s.at(2).first == "120000" || s.at(3).first == "120000";
            for (const auto& [stage, entry] : s)
                if (!regular(entry.first) && !(link && entry.first == "120000")) return FileStep::not_exact;
        } else if (s.size() == 1 && (s.contains(2) || s.contains(3))) {
            // One side's file, yet left unmerged: a file of ours (stage 2) where the other side
            // adds files in a folder of its name (stage 3 alone, each under such a file), or
            // either side's where a file at a folder of it is gone (in_the_way_gone).
            if (!regular(s.begin()->second.first)) return FileStep::not_exact;
            if (s.contains(2)) {
                const auto next = std::lower_bound(order.begin(), order.end(), p + "/");
                if (next == order.end() || !next->starts_with(p + "/")) {
                    // Ours alone where a file the other side tracks at a folder of it is gone:
                    // staged as it is.
                    if (!in_the_way_gone || p.find('/') == std::string::npos || !index_clear(p))
                        return FileStep::not_exact;
                } else {
                    ours_alone.insert(p);
                }
            } else {
                bool under_ours = false;
                for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
                    if (ours_alone.contains(p.substr(0, slash))) under_ours = true;
                if (!under_ours) {
                    if (!in_the_way_gone || p.find('/') == std::string::npos || !way_clear(p)) return FileStep::not_exact;
                    theirs_added.insert(p);
                    attribute_input += p + '\0';
                    continue;
                }
                // git's step would first refuse a file it finds there (`test -f`, through links too).
                struct stat st;
                if (::stat((std::filesystem::path(workdir) / p).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    return FileStep::not_exact;
            }
        } else {
            if (s.size() != 2 || !s.contains(1)) return FileStep::not_exact;
            for (const auto& [stage, entry] : s)
                if (!regular(entry.first) && entry.first != "120000") return FileStep::not_exact;
        }
        attribute_input += p + '\0';
    }
    // A file another path's folder needs (or one standing in a path's way) is git's to report,
    // but for our file where the other side adds a folder.
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        if (order[k + 1].starts_with(order[k] + "/") && !ours_alone.contains(order[k])) return FileStep::not_exact;
    const Ran attributes = git_raw(workdir, {"check-attr", "-z", "--stdin", "text", "eol", "filter", "ident",
                                             "working-tree-encoding", "crlf"},
                                   {.input = attribute_input});
    if (!attributes.ok()) return FileStep::not_exact;
    const std::vector<std::string> parts = nul_split(attributes.out);
    for (std::size_t k = 0; k + 2 < parts.size(); k += 3)
        if (parts[k + 2] != "unspecified") return FileStep::not_exact;
    FileStep step = FileStep::clean;
    std::vector<std::pair<std::string, std::string>> left;  // path, the file's content
    for (const std::string& p : order) {
        const auto& s = stages[p];
        auto id = [&](int stage) { return s.contains(stage) ? s.at(stage).second : std::string(); };
        auto mode = [&](int stage) { return s.contains(stage) ? s.at(stage).first : std::string(); };
        if (s.contains(2) && s.size() == 1) {
            // git's step stages our file as it is, saying nothing, writing nothing of it.
            if (!git_raw(workdir, {"update-index", "--add", "--cacheinfo", mode(2), id(2), p}, on_steps).ok())
                return FileStep::not_exact;
            if (turns) turns->emplace_back(p, err.size());
            continue;
        }
        if (s.size() == 1 && theirs_added.contains(p)) {
            // git's step stages it and writes it, nothing in its way.
            out += "Adding " + p + "\n";
            if (!git_raw(workdir, {"update-index", "--add", "--cacheinfo", mode(3), id(3), p}, on_steps).ok())
                return FileStep::not_exact;
            continue;
        }
        if (s.size() == 1) {
            // git's step stages it beside our file, which the index refuses in its words.
            out += "Adding " + p + "\n";
            const Ran add = git_raw(workdir, {"update-index", "--add", "--cacheinfo", mode(3), id(3), p}, on_steps);
            if (add.ok() || add.err.empty()) return FileStep::not_exact;
            err += add.err;
            step = FileStep::unhandled;
            continue;
        }
        if (!by_lines(s)) {
            err += "ERROR: " + p + ": Not handling case " + id(1) + " -> " + id(2) + " -> " + id(3) + "\n";
            step = FileStep::unhandled;
            continue;
        }
        const bool added = !s.contains(1);
        if (mode(2) == "120000" || mode(3) == "120000") {
            // git's step refuses to merge a link before it looks at anything else of the path
            // (one added alike but for its type is not known to go that way); the path keeps
            // its stages and our side's entry in the work tree.
            if (added && id(2) == id(3)) return FileStep::not_exact;
            err += "ERROR: " + p + ": Not merging symbolic link changes.\n";
            step = FileStep::unhandled;
            continue;
        }
        if (added && id(2) == id(3)) {
            // Added alike but for the mode: nothing to merge, our side's file stays.
            err += "ERROR: File " + p + " added identically in both branches,\nERROR: but permissions conflict " + mode(2) +
                   "->" + mode(3) + ".\n";
            step = FileStep::unhandled;
            continue;
        }
        out += added ? "Added " + p + " in both, but differently.\n" : "Auto-merging " + p + "\n";
        const std::string base_id = added ? std::string(kEmptyBlob) : id(1);
        std::string merged;
        int conflicts = 0;
        if (added && !git_raw(workdir, {"cat-file", "-e", base_id}).ok()) {
            // git's step cannot read the base, so its file merge has nothing to merge from.
            err += "fatal: unable to read blob object " + base_id + "\nerror: Could not stat : No such file or directory\n";
            const Ran ours = git_raw(workdir, {"cat-file", "blob", id(2)});
            if (!ours.ok()) return FileStep::not_exact;
            merged = ours.out;
            conflicts = 1;
        } else {
            std::vector<std::string> args{"merge-file", "-p"};
            const std::string ours_name = scratch_file_name(), base_name = scratch_file_name();
            std::string theirs_name = scratch_file_name();
            while (theirs_name == ours_name) theirs_name = scratch_file_name();
            for (const std::string& label : {ours_name, base_name, theirs_name}) args.insert(args.end(), {"-L", label});
            for (const auto& [stage, blob_id] : {std::pair<int, std::string>{2, id(2)}, {1, base_id}, {3, id(3)}}) {
                const Ran blob = git_raw(workdir, {"cat-file", "blob", blob_id});
                if (!blob.ok()) return FileStep::not_exact;
                const std::filesystem::path f = scratch.path / ("stage" + std::to_string(stage));
                if (auto w = files::write_file(f, blob.out, 0600, O_NOFOLLOW); !w) throw AppError::io_errno(w.error());
                args.push_back(f.string());
            }
            const Ran file_merge = git_raw(workdir, args);
            if (file_merge.code < 0 || file_merge.code > 127) return FileStep::not_exact;  // no merge made
            merged = file_merge.out;
            conflicts = file_merge.code;
        }
        std::string what = conflicts != 0 || added ? "content conflict" : "";
        if (mode(2) != mode(3))
            what += (what.empty() ? "" : ", ") + std::string("permissions conflict: ") + mode(1) + "->" + mode(2) + "," + mode(3);
        if (!what.empty()) {
            err += "ERROR: " + what + " in " + p + "\n";
            left.emplace_back(p, std::move(merged));
            if (turns) turns->emplace_back(p, err.size());
            step = FileStep::unhandled;
            continue;
        }
        const std::string blob = must(workdir, {"hash-object", "-w", "--no-filters", "--stdin"}, {.input = merged});
        must(workdir, {"update-index", "--cacheinfo", mode(2) + "," + blob + "," + p}, on_steps);
        if (turns) turns->emplace_back(p, err.size());
    }
    // git stages none of the files it leaves unmerged: their blobs are written once every path
    // is through, so that none stands in the object database before git's would.
    for (const auto& [p, content] : left) {
        const std::string blob = must(workdir, {"hash-object", "-w", "--no-filters", "--stdin"}, {.input = content});
        if (left_files) (*left_files)[p] = blob;
    }
    if (step != FileStep::clean) err += "fatal: merge program failed\n";
    return step;
}

// What the steps' index `on_steps` keeps to undo the resolutions made on it (the per-file step
// stages each file it merges cleanly as git's update-index stages it, recording the stages it
// replaces; a later step's read of the trees drops them), put in the held index in place of what
// it kept, as git's strategies leave them in the index they work on, and written to the lock.
void resolve_undo_from_steps(LockedIndex& locked, const std::string& workdir, const Child& on_steps) {
    std::map<std::string, std::array<std::pair<unsigned int, git_oid>, 3>> sides;
    for (const std::string& line : nul_split(must(workdir, {"ls-files", "-z", "--resolve-undo"}, on_steps))) {
        // "<mode> <id> <stage>\t<path>"
        const std::size_t tab = line.find('\t');
        if (tab != 49 || line[tab - 1] < '1' || line[tab - 1] > '3') continue;
        auto& side = sides[line.substr(tab + 1)][line[tab - 1] - '1'];
        if (!parse_oid_hex(line.substr(7, 40), side.second)) throw AppError::git("git listed a resolution it cannot read: " + line);
        side.first = static_cast<unsigned int>(std::stoul(line.substr(0, 6), nullptr, 8));
    }
    check(git_index_reuc_clear(locked.get()));
    for (const auto& [p, s] : sides)
        check(git_index_reuc_add(locked.get(), p.c_str(), static_cast<int>(s[0].first), &s[0].second,
                                 static_cast<int>(s[1].first), &s[1].second, static_cast<int>(s[2].first), &s[2].second));
    locked.save();
}

}  // namespace

void resolve_undo_of_replayed(LockedIndex& locked, const MergedTrees& merged, const MergedTrees& landed) {
    if (landed.staged.empty()) return;
    for (const std::string& p : landed.staged) {
        std::array<unsigned int, 3> modes{};
        std::array<git_oid, 3> ids{};
        for (const ConflictStage& c : merged.conflicts)
            if (c.path == p && c.stage >= 1 && c.stage <= 3 && parse_oid_hex(c.id, ids[c.stage - 1])) modes[c.stage - 1] = c.mode;
        check(git_index_reuc_add(locked.get(), p.c_str(), static_cast<int>(modes[0]), &ids[0], static_cast<int>(modes[1]),
                                 &ids[1], static_cast<int>(modes[2]), &ids[2]));
    }
    locked.save();
}

namespace {

// What the recursive strategy keeps to undo the resolutions its merge of `ours` and `theirs` from
// `base` makes: it reads the three trees into the index as read-tree's three-way merge reads them
// (a path one side alone deleted, or both changed, left unmerged), and each such path it then
// resolves, or takes away, or stages anew as its conflict of a file added on both sides, has its
// stages from that read recorded. A conflict left at the stages the read gave it (a file both
// sides changed, or one side deleted) records nothing. Written to the lock.
void resolve_undo_of_recursive(LockedIndex& locked, const std::string& workdir, const std::string& base,
                               const std::string& ours, const std::string& theirs, const MergedTrees& merged) {
    const ScratchFolder scratch;
    const Child read{.index_file = (scratch.path / "index").string()};
    // A read of its own, which runs no hook and leaves no shared index or sparse bits behind.
    const std::vector<std::string> plain{"-c", "core.hooksPath=/dev/null", "-c", "core.splitIndex=false",
                                         "-c", "core.sparseCheckout=false", "-c", "core.fsmonitor=false"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), plain.begin(), plain.end());
        return args;
    };
    must(workdir, with({"read-tree", ours}), read);
    must(workdir, with({"read-tree", "-m", "-i", base, ours, theirs}), read);
    MergedTrees unpacked;
    std::map<std::string, bool> based;  // each path left unmerged: whether the base has it
    const Ran unmerged = git_raw(workdir, with({"ls-files", "-u", "-z"}), read);
    if (!unmerged.ok()) throw AppError::git("git ls-files failed: " + std::string(utf8::trim_white_space(unmerged.err)));
    for (const std::string& entry : nul_split(unmerged.out)) {
        if (entry.empty()) continue;
        // "<mode> <id> <stage>\t<path>"
        const std::size_t tab = entry.find('\t');
        if (tab != 49 || entry[tab - 1] < '1' || entry[tab - 1] > '3')
            throw AppError::git("git listed a stage it cannot read: " + entry);
        ConflictStage c;
        c.mode = static_cast<std::uint32_t>(std::stoul(entry.substr(0, 6), nullptr, 8));
        c.id = entry.substr(7, 40);
        c.stage = entry[tab - 1] - '0';
        c.path = entry.substr(tab + 1);
        based[c.path] = based[c.path] || c.stage == 1;
        unpacked.conflicts.push_back(std::move(c));
    }
    std::set<std::string> left;
    for (const ConflictStage& c : merged.conflicts) left.insert(c.path);
    MergedTrees recorded;
    for (const auto& [p, has_base] : based)
        if (!left.contains(p) || !has_base) recorded.staged.push_back(p);
    resolve_undo_of_replayed(locked, unpacked, recorded);
}

// The result the per-file step left unmerged on the steps' index `on_steps`, as the strategies
// leave it: the index's stages, and a work tree where a path deleted by the other side keeps
// its file, one deleted by this side has none, and a file the per-file step merged (`left_files`)
// holds what it merged in our side's mode. None where a stage cannot be read.
std::optional<MergedTrees> unmerged_result(const std::string& workdir, const ScratchFolder& scratch,
                                           const Child& on_steps,
                                           const std::map<std::string, std::string>& left_files = {}) {
    const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"}, on_steps);
    if (!unmerged.ok()) return std::nullopt;
    MergedTrees result;
    result.clean = false;
    std::string info;
    std::map<std::string, int> stages_of;  // path: a bit for each stage it has
    for (const std::string& entry : nul_split(unmerged.out))
        if (const std::size_t tab = entry.find('\t'); tab == 49) stages_of[entry.substr(tab + 1)] |= 1 << (entry[tab - 1] - '0');
    for (const std::string& entry : nul_split(unmerged.out)) {
        if (entry.empty()) continue;
        const std::size_t tab = entry.find('\t');
        if (tab != 49) return std::nullopt;
        // A path of their side alone has nothing in the work tree.
        if (stages_of[entry.substr(tab + 1)] == 1 << 3)
            info += "0 0000000000000000000000000000000000000000\t" + entry.substr(tab + 1) + '\0';
        ConflictStage c;
        c.mode = static_cast<std::uint32_t>(std::stoul(entry.substr(0, 6), nullptr, 8));
        c.id = entry.substr(7, 40);
        c.stage = entry[tab - 1] - '0';
        c.path = entry.substr(tab + 1);
        if (c.stage == 1) info += "0 0000000000000000000000000000000000000000\t" + c.path + '\0';
        if (c.stage == 2) {
            const auto merged = left_files.find(c.path);
            info += merged == left_files.end() ? entry.substr(0, 48) + "0\t" + c.path + '\0'
                                               : entry.substr(0, 7) + merged->second + " 0\t" + c.path + '\0';
        }
        result.conflicts.push_back(std::move(c));
    }
    const std::filesystem::path work_index = scratch.path / "work-tree-index";
    std::filesystem::copy_file(*on_steps.index_file, work_index, std::filesystem::copy_options::overwrite_existing);
    // The steps' own settings (their hooks off) hold for this index of its own too.
    const Child on_work{.index_file = work_index.string(), .env = on_steps.env};
    must(workdir, {"update-index", "-z", "--index-info"}, {.index_file = work_index.string(), .input = info, .env = on_steps.env});
    const Ran written = git_raw(workdir, {"write-tree"}, on_work);
    if (!written.ok()) return std::nullopt;
    result.tree = line_of(written);
    return result;
}

// The files of the held index edited in the work tree, which git's strategies carry through a
// merge that leaves them alone. None where git is to say: a file deleted or turned into another
// kind, an entry added with intent-to-add, or edits git could not set aside before it merges.
// With `intent`, entries added with intent-to-add are named there instead, and whether the
// changes can be set aside is the caller's to find out (git cannot set such an entry aside).
std::optional<std::set<std::string>> edited_files(const std::string& workdir, LockedIndex& locked,
                                                  std::set<std::string>* deleted = nullptr,
                                                  std::set<std::string>* intent = nullptr,
                                                  const std::set<std::string>* gitlinks_going = nullptr) {
    const std::size_t entries = git_index_entrycount(locked.get());
    for (std::size_t i = 0; i < entries; ++i) {
        const git_index_entry* e = git_index_get_byindex(locked.get(), i);
        if (!(e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD)) continue;
        if (!intent) return std::nullopt;
        intent->insert(e->path);
    }
    const std::string& held = locked.lock().index_file();
    const Ran run = git_raw(workdir, {"diff-files", "--name-status", "-z"}, {.index_file = held});
    if (!run.ok()) return std::nullopt;
    std::set<std::string> edited;
    const std::vector<std::string> parts = nul_split(run.out);
    for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
        if (parts[k] == "D" && deleted) {
            deleted->insert(parts[k + 1]);
            continue;
        }
        if (parts[k] == "A" && intent && intent->contains(parts[k + 1])) continue;
        // git's read of the trees checks no submodule's path against the index: what stands
        // at the path of one it takes away is no edit in its way.
        if (parts[k] == "T" && gitlinks_going && gitlinks_going->contains(parts[k + 1])) continue;
        if (parts[k] != "M") return std::nullopt;
        edited.insert(parts[k + 1]);
    }
    if (intent && !intent->empty()) return edited;
    // Whether git's stash can save them, asked of a stash that runs no hook: git's own runs them
    // where its merge sets the changes aside, which the trial must not run ahead of.
    if (!edited.empty() &&
        !git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "stash", "create"}, {.index_file = held}).ok())
        return std::nullopt;
    return edited;
}

// One strategy's part in a merge given several, which git tries in turn. A try (`probe`) works
// out what the strategy makes without writing anything: whether the result is certain
// (`known`), whether it is clean, what the strategy says, and the count git weighs conflicted
// results by: each path left unmerged once, as its diff of the work tree names it, and again for
// each of its stages, or that it fails. `auto_merge` is the tree ort's try leaves in AUTO_MERGE
// where it conflicts.
struct StrategyTry {
    bool probe = false;
    bool known = false;
    bool failed = false;  // the strategy gives up, nothing merged
    bool clean = false;
    std::size_t left = 0;
    std::string out, err;
    std::string auto_merge;
    bool rewound = false;  // git rewound the tree before it: not the first try, or the one chosen after tries
    bool first_beside_hooks = false;  // the landing of the first of several, clean beside the hooks
    bool orig_head_moved = false;     // beside the hooks, ORIG_HEAD already moved by a try given up before
};

// git's count of what a conflicted result leaves: each unmerged path and each of its stages.
std::size_t left_by(const std::vector<ConflictStage>& conflicts) {
    std::set<std::string> paths;
    for (const ConflictStage& c : conflicts) paths.insert(c.path);
    return paths.size() + conflicts.size();
}

// Makes the merge's commit of a tree with a message, signed where asked: its id, or none with
// git's words in `failed` where the signature failed; `said` gets what the program signing it
// let through to the output.
using CommitMerge = std::function<std::string(const std::string& tree, const std::string& text, std::string& failed,
                                               std::string& said)>;

// Runs the hooks around the merge's commit on its message `text` (see around_commit), having
// written what git's commit goes on from where a hook, an editor or a signature may stop it:
// the answer of such a stop (`out` its standard output, `warned` the words before the hooks'),
// or none with the message to commit in `text` and what the hooks said in `said`.
using AroundCommit = std::function<std::optional<GitOutput>(std::string& text, const std::string& mode,
                                                            const std::string& out, const std::string& warned,
                                                            std::string& said)>;

// Whether a read of the trees refused no more than edits in its way: only "error: Entry '<path>'
// not uptodate. Cannot merge." lines.
bool only_entries_in_the_way(const std::string& text) {
    if (text.empty() || !text.ends_with('\n')) return false;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (!line.starts_with("error: Entry '") || !line.ends_with("' not uptodate. Cannot merge.")) return false;
    }
    return true;
}

// What git's error() prints of `text`: "error: " before it, each control character but a tab and
// a line break shown as '?', the whole cut at the 4,095 bytes git's message holds, then a line
// break.
std::string git_error_words(const std::string& text) {
    std::string said = "error: " + text;
    if (said.size() > 4095) said.resize(4095);
    for (char& c : said) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < ' ' && c != '\t' && c != '\n') || u == 0x7f) c = '?';
    }
    return said + "\n";
}

// The paths git's merge names where it refuses an index that is not HEAD's tree, on one line a
// space apart as its diff of the index against HEAD queues them: renames (and copies, where
// diff.renames asks for them) found as that diff finds them and named by their new path, every
// other path as it is, an entry added with intent-to-add among them. Its words for them follow
// as git_error_words. None where git's diff could not be read.
std::optional<std::string> staged_paths_line(const std::string& workdir, const GitConfig& config,
                                             const std::string& held, const std::string& head) {
    std::vector<std::string> args{"diff-index", "--cached", "--name-only", "-z"};
    const std::optional<std::optional<std::string>> renames = config.raw("diff.renames");
    std::string lowered = renames && *renames ? **renames : "";
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered == "copies" || lowered == "copy") args.emplace_back("-C");
    else if (!renames || GitConfig::maybe_bool(*renames).value_or(false)) args.emplace_back("-M");
    if (const std::optional<std::string> limit = config.get("diff.renameLimit")) {
        if (limit->empty() || limit->find_first_not_of("0123456789") != std::string::npos || limit->size() > 9)
            return std::nullopt;
        args.push_back("-l" + *limit);
    }
    args.insert(args.end(), {head, "--"});
    const Ran listed = git_raw(workdir, args, {.index_file = held});
    if (!listed.ok()) return std::nullopt;
    std::string line;
    for (const std::string& p : nul_split(listed.out))
        if (!p.empty()) line += (line.empty() ? "" : " ") + p;
    return line;
}

// The staged paths as the resolve and octopus strategies list them when they refuse an index that
// is not HEAD's (the plain diff of the index against HEAD, each name quoted as core.quotePath
// says), each on a line of its own after four spaces.
std::optional<std::string> staged_paths_listed(const std::string& workdir, const std::string& held,
                                               const std::string& head) {
    const Ran listed = git_raw(workdir, {"diff-index", "--cached", "--name-only", head, "--"}, {.index_file = held});
    if (!listed.ok()) return std::nullopt;
    std::string list;
    for (const std::string& line : line_split(listed.out))
        if (!line.empty()) list += "    " + line + "\n";
    return list;
}

// A step of resolve or of the octopus strategy that left paths to its per-file step, as the hooks
// beside it see it land: its read of the trees (`as_read`: the stages, and their files as the
// step before left them), then each file the step writes in its turn (merge_each_file's `turns`),
// those it merged cleanly (`staged`: path, mode and id) staged with an index of their own, those
// it could not merge holding what it merged (`left_files`). `words` are the step's own on the
// error output, which the turns cut where each staging's hook speaks.
struct FileStepTurns {
    MergedTrees as_read;
    std::vector<std::pair<std::string, std::size_t>> turns;
    std::map<std::string, std::pair<std::string, std::string>> staged;
    std::map<std::string, std::string> left_files;
    std::string words;
};

// The per-file step's writes landed in turn over the landed read of the trees, as git's
// merge-one-file makes them: each file written, each clean one staged (its stages kept to undo the
// resolution) by a write of the index of its own that runs post-index-change ("0 1"). What the
// step and the hooks said, in git's order; none where a turn names a path the step did not leave.
std::optional<std::string> file_turns_landed(git_repository* repo, const FileStepTurns& t, const std::string& action) {
    const std::string workdir = git_repository_workdir(repo);
    std::string said;
    std::size_t at = 0;
    for (const auto& [p, said_at] : t.turns) {
        said += t.words.substr(at, said_at - at);
        at = said_at;
        const auto left_file = t.left_files.find(p);
        const auto merged_entry = t.staged.find(p);
        if (left_file == t.left_files.end() && merged_entry == t.staged.end()) return std::nullopt;
        // Each write reads the index as it stands then: a hook's change to it stays.
        LockedIndex turn(repo);
        git_index_entry e{};
        e.path = p.c_str();
        std::string id;
        if (merged_entry != t.staged.end()) {
            e.mode = static_cast<std::uint32_t>(std::stoul(merged_entry->second.first, nullptr, 8));
            id = merged_entry->second.second;
        } else {
            // A file left unmerged holds what the step merged, in our side's mode.
            for (const ConflictStage& c : t.as_read.conflicts)
                if (c.path == p && c.stage == 2) e.mode = c.mode;
            id = left_file->second;
        }
        if (!parse_oid_hex(id, e.id) || e.mode == 0) return std::nullopt;
        // Our file alone (beside the head's folder of its name) is staged as it stands, its file
        // not written and its entry recording no file's status.
        const bool as_it_stands =
            std::ranges::none_of(t.as_read.conflicts, [&](const ConflictStage& c) { return c.path == p && c.stage != 2; });
        struct stat st {};
        if (!as_it_stands) st = WorktreeWriter(repo).write(e);
        if (merged_entry == t.staged.end()) continue;
        std::array<std::uint32_t, 3> modes{};
        std::array<git_oid, 3> ids{};
        for (const ConflictStage& c : t.as_read.conflicts)
            if (c.path == p && c.stage >= 1 && c.stage <= 3 && parse_oid_hex(c.id, ids[c.stage - 1])) modes[c.stage - 1] = c.mode;
        if (git_index_conflict_remove(turn.get(), p.c_str()) != 0) git_error_clear();
        check(git_index_reuc_add(turn.get(), p.c_str(), modes[0], &ids[0], modes[1], &ids[1], modes[2], &ids[2]));
        if (as_it_stands)
            check(git_index_add(turn.get(), &e));
        else
            record_written(turn.get(), e, st);
        turn.write();
        said += hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "1"});
    }
    return said + t.words.substr(at);
}

// The resolve strategy's merge of `theirs` into `head` (`recorded` in MERGE_HEAD: a tag object
// merged, else the commit itself), as `git merge -s resolve` makes it (and
// `-s octopus` of one commit, which goes no further than the trivial merge: past it, git's words
// that the strategy failed): with one merge base the really trivial in-index merge first
// (`read-tree --trivial`: each path changed on one side alone, or alike on both, "Wonderful.",
// the commit's reflog "In-index merge"), else ("Nope.") the aggressive `read-tree -m` of every
// base ("Trying simple merge.") and, where paths are left unmerged, the per-file step ("Simple
// merge failed, trying Automatic merge."). git runs these on the index and writes the work tree
// by name; here they run on an index of their own and the result lands from HEAD's tree through
// the one writer, then is committed with git's message (or left staged by a squash or
// --no-commit, which skip the trivial merge), or, where the per-file step left paths unmerged
// (conflicts in their lines, modes that differ, files added on both sides, files deleted on one
// side and changed on the other), stops with their stages, their files as git's step leaves
// them, and MERGE_HEAD, MERGE_MODE and MERGE_MSG as git's does. A commit runs the hooks around
// it through `around` (no AUTO_MERGE: the strategy writes none), a failing one stopping before it
// as git's merge stops. -q drops the summary after the
// strategy's words. Refused in git's words, nothing but ORIG_HEAD written: staged changes (by
// git's merge where the trivial merge is to be tried, the names as they are, else by the
// strategy, quoted as git's diff-index quotes them; an entry added with
// intent-to-add, which git cannot set aside, past the trivial merge by git's "fatal: stash
// failed"), an edit to a file git's read of the trees changes ("error: Entry 'f' not uptodate.
// Cannot merge."), strategy options past the trivial merge or with no merge base (read-tree's
// refusal of the first of them, the side favoured among them where it was given). A file
// deleted in the work tree is written anew where the merge changes its entry and stays deleted
// where it does not, as git's read of the trees leaves it.
// `patterns`: a sparse checkout's, whose entries left out the writer's move keeps so.
// `several`: one of several strategies, tried without the trivial merge; `tries` set to a try,
// nothing is written and what the strategy makes is told there. None, with nothing but
// ORIG_HEAD written (as git writes it too), where the result is not certain to be git's:
// set-aside changes, no merge base beside local changes of the octopus strategy's or that git
// cannot set aside, local changes beside a refusal git puts
// them back from (edits or deletions where the octopus strategy's trivial merge fails), a path
// the per-file step
// does not handle exactly (a file against a folder but for a file here where the branch adds a
// single file under its name, a submodule on both sides), a
// conflict with rerere on or in a squash, a file merge beside a changed .gitattributes or
// line-ending conversion, or an untracked file in the way.
Ran head_moved_beside_hooks(const std::string& workdir, const std::string& action, const std::string& made,
                            const std::string& commit, const std::string& head);

std::string reset_and_put_back_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked,
                                            const std::string& from, const std::string& head,
                                            const std::string& action, bool unmerged,
                                            const std::optional<SetAsidePutBack>& back);

std::optional<GitOutput> resolve_in_place(git_repository* repo, LockedIndex& locked, const std::string& workdir,
                                          const GitConfig& config, const MergeRequest& request,
                                          const std::string& strategy, const std::string& head,
                                          const std::string& theirs, const std::string& recorded,
                                          const std::optional<std::string>& commit_text,
                                          const std::string& merge_msg, const CleanupMode& cleanup, bool autostash,
                                          bool several, const CommitMerge& commit_merge, const AroundCommit& around,
                                          const SparsePatterns* patterns, StrategyTry* tries,
                                          const std::string& refreshed_past_trivial) {
    const char comment = comment_char(config);
    // In a sparse checkout git's reads of the trees leave each entry outside the patterns out,
    // its bit on and no file, as the writer's move does: one left out already, and one without
    // its bit (a file left out that is there, which git's read of the index unskips) whose file
    // is as the index has it or gone; one whose file has edits keeps its file and stays without
    // its bit, the reads saying so in their words, where the merge leaves its entry as it is.
    // Its per-file step writes out what it merges there. An entry that keeps its bit over a file
    // that is there (sparse.expectFilesOutsideOfPatterns) is one git's reads skip, file and
    // all: taken where the merge leaves the entry as it is.
    // Where the strategy fails (staged changes, an edit a read of the trees meets, its options,
    // no merge base, the octopus strategy of one commit) git puts back what it set aside: a hard
    // reset leaves out again each entry without its bit whose file is there as the index has it,
    // and the put-back of its stash deletes again the file of one whose file was gone, its entry
    // back without the bit (put_back). An edit to such a file the reset throws away, and the put-
    // back never brings it back: that is git's. Taken besides: a per-file step, if any, inside
    // the patterns (its conflicts without rerere), and local changes inside them where nothing
    // refuses them.
    std::set<std::string> unbitted;       // entries outside the patterns without their bit
    std::set<std::string> unbitted_gone;  // of those, the ones whose files are gone
    std::set<std::string> unbitted_edited;  // and the ones whose files hold edits
    std::set<std::string> kept_over;      // entries keeping their bit over a file that is there
    // A sparse index folds folders into single entries that git's reads of the trees unfold as
    // they go; git's merge, its put-back too, leaves it folded again around what it wrote. Taken
    // where every entry outside them is left out with no file (sparse_index_folds_as_read),
    // neither the really trivial merge nor the per-file step is made, and the strategy fails on
    // nothing but staged changes: past git's merge's refusal of staged changes, which writes
    // nothing, the rest is git's.
    const bool folded = patterns && sparse_index_on(repo);
    const auto folds_as_read = [&] {
        std::optional<WorktreeWriter> look;
        return !folded || sparse_index_folds_as_read(repo, locked.get(), *patterns, look);
    };
    // The held index put in place, as git's merge writes it.
    const auto settle = [&] {
        refresh_index_through_git(workdir, locked.lock());
        if (folded) fold_sparse_index_around_conflicts(workdir, *patterns, locked.lock());
        locked.commit();
    };
    // git's put-back after the strategy fails: the writer's move from HEAD to itself, which
    // leaves out each entry outside the patterns without its bit and keeps the rest of the index
    // and the work tree as they are, then the bit taken off again where the file was gone.
    const auto put_back = [&] {
        if (!unbitted_edited.empty()) return false;
        if (!folded && unbitted.size() == unbitted_gone.size()) return true;  // nothing there to leave out
        if (move_work_tree(repo, locked, head, head, "merge")) return false;
        for (const std::string& p : unbitted_gone)
            if (const git_index_entry* e = git_index_get_bypath(locked.get(), p.c_str(), 0))
                const_cast<git_index_entry*>(e)->flags_extended &= static_cast<std::uint16_t>(~GIT_INDEX_ENTRY_SKIP_WORKTREE);
        locked.save();
        settle();
        return true;
    };
    if (patterns) {
        if (several) return std::nullopt;
        WorktreeWriter look(repo);
        for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(locked.get(), i);
            if (!e || patterns->includes(e->path, e->mode == GIT_FILEMODE_COMMIT)) continue;
            const bool missing = look.look(e->path).kind == WorktreeWriter::Kind::Missing;
            if (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) {
                if (!missing) kept_over.insert(e->path);
                continue;
            }
            // A file's or a link's entry: a submodule left out is git's.
            if (e->mode != GIT_FILEMODE_BLOB && e->mode != GIT_FILEMODE_BLOB_EXECUTABLE && e->mode != GIT_FILEMODE_LINK)
                return std::nullopt;
            unbitted.insert(e->path);
            if (missing) unbitted_gone.insert(e->path);
        }
    }
    // A squash or --no-commit stops before the commit (and skips the trivial merge).
    const bool stops = request.squash || request.no_commit;
    // The strategy hands its options on to its read of the trees ("--ours"), which knows none of
    // them: past the really trivial merge, which takes no options, the strategy fails with
    // read-tree's refusal of the first, in the order given.
    std::vector<std::string> option_words;
    for (const std::string& o : request.strategy_options) option_words.push_back("--" + o);
    // Of a side named more than once the first and the last are placed: read-tree refuses the
    // first word it does not know, and never reads past it.
    for (const auto& [side, at] : {std::pair{request.favour, request.favour_at},
                                   std::pair{request.favour_first, request.favour_first_at}})
        if (side != Favour::none)
            option_words.insert(option_words.begin() + static_cast<std::ptrdiff_t>(std::min(at, option_words.size())),
                                side == Favour::ours ? "--ours" : "--theirs");
    if (request.strategy_ours || autostash || (!stops && !commit_text)) return std::nullopt;
    if (!option_words.empty() && ((several && !(tries && tries->probe)) || strategy != "resolve")) return std::nullopt;
    const std::string& held = locked.lock().index_file();
    if (git_raw(workdir, {"diff-index", "--cached", "--quiet", head, "--"}, {.index_file = held}).code != 0) {
        if (several) return std::nullopt;  // git goes on to the next strategy
        // An index that is not HEAD's is refused before anything is merged: where the really
        // trivial merge is to be tried, by git's merge itself, naming the staged paths on one
        // line; else by the strategy, one path a line, and git then puts back what it set aside,
        // resetting HEAD to itself.
        // Files deleted in the work tree are set aside and put back with the rest.
        std::set<std::string> deleted, intent;
        const bool resolving = strategy == "resolve";
        if (!resolving && strategy != "octopus") return std::nullopt;
        const std::optional<std::set<std::string>> edits =
            edited_files(workdir, locked, resolving ? &deleted : nullptr, resolving ? &intent : nullptr);
        if (!edits) return std::nullopt;
        const Ran staged = git_raw(workdir, {"diff-index", "--cached", "--name-only", "-z", head, "--"}, {.index_file = held});
        if (!staged.ok()) return std::nullopt;
        std::vector<std::string> names;
        for (const std::string& p : nul_split(staged.out)) {
            if (p.empty()) continue;
            // git's merge prints the names as they are (its message shows a control character but
            // a tab or a line break as '?'): bytes that are not text are its own to print.
            if (!utf8::is_valid(p)) return std::nullopt;
            names.push_back(p);
        }
        if (names.empty()) return std::nullopt;
        const Ran bases = git_raw(workdir, {"merge-base", "--all", head, theirs});
        if (!bases.ok() || bases.out.empty()) return std::nullopt;
        if (!stops && line_of(bases).find('\n') == std::string::npos) {
            // git's merge refuses before it writes anything, whatever lies outside the patterns:
            // what its read of the index unskipped stays in memory.
            const std::optional<std::string> line = staged_paths_line(workdir, config, held, head);
            if (!line) return std::nullopt;
            return answer(request.command, 2, "",
                          git_error_words("Your local changes to the following files would be overwritten by merge:\n  " + *line));
        }
        if (!folds_as_read()) return std::nullopt;
        // Past that refusal git sets the local changes aside before the strategy runs; an entry
        // added with intent-to-add cannot be, and git dies with the stash's words.
        if (!intent.empty()) {
            const Ran stash = git_raw(workdir, {"stash", "create"}, {.index_file = held});
            if (stash.ok()) return std::nullopt;
            return answer(request.command, 128, "", stash.err + "fatal: stash failed\n");
        }
        // Its put-back after the strategy fails writes each file set aside anew, through the
        // conversions.
        if (put_back_may_convert(workdir, config, held, head)) return std::nullopt;
        // The strategy lists them as git's diff-index does, quoted where core.quotePath says.
        const Ran listed = git_raw(workdir, {"diff-index", "--cached", "--name-only", head, "--"}, {.index_file = held});
        if (!listed.ok()) return std::nullopt;
        std::string list;
        for (std::size_t at = 0, end; at < listed.out.size(); at = end + 1) {
            end = listed.out.find('\n', at);
            if (end == std::string::npos) end = listed.out.size();
            list += "    " + listed.out.substr(at, end - at) + "\n";
        }
        for (const std::string& p : unbitted)
            if (edits->contains(p)) unbitted_edited.insert(p);
        if (!put_back()) return std::nullopt;
        must(workdir, {"update-ref", "-m", request.reflog_action + ": updating HEAD", "HEAD", head});
        // The octopus strategy given one commit fails before it looks at the index.
        if (strategy == "octopus") return answer(request.command, 2, "", "Merge with strategy octopus failed.\n");
        return answer(request.command, 2, "Error: Your local changes to the following files would be overwritten by merge\n" + list,
                      "Merge with strategy resolve failed.\n");
    }
    if (!folds_as_read()) return std::nullopt;
    // Edits in the work tree stay where the merge leaves their files alone (checked once the
    // result is known); so do files deleted there, which git's read of the trees takes as no
    // edit in its way.
    std::set<std::string> deleted;
    const std::optional<std::set<std::string>> gitlinks_going = gitlinks_taken_away(workdir, head, theirs);
    if (!gitlinks_going) return std::nullopt;
    const std::optional<std::set<std::string>> edited = edited_files(workdir, locked, &deleted, nullptr, &*gitlinks_going);
    if (!edited) return std::nullopt;
    if (!deleted.empty() && several && !tries) return std::nullopt;
    const std::set<std::string>& dirty = *edited;
    // Beside a hook on the index or refs (resolve_beside_hooks_is_ours), once the strategy gives
    // up, git's reset of the index to HEAD writes it and the work tree, in a process of its own;
    // where it set changes aside, the reset throws them away and its apply of the stash brings
    // them back, nothing but them merged onto HEAD. What the hooks said goes to `said`; false
    // where that is not sure.
    const auto reset_beside_hooks = [&](std::string& said) {
        if (patterns) return false;
        std::vector<std::string> set_aside(dirty.begin(), dirty.end());
        set_aside.insert(set_aside.end(), deleted.begin(), deleted.end());
        std::optional<SetAsidePutBack> back;
        if (!set_aside.empty() &&
            !(back = set_aside_put_back_of(locked.get(), workdir, config, locked.lock().index_file(), head,
                                           std::move(set_aside), {})))
            return false;
        settle();
        if (back) {
            std::optional<LockedIndex> reset_held;
            said = reset_and_put_back_beside_hooks(repo, reset_held, head, head, request.reflog_action, false, back);
        } else {
            said = hook_beside_merge(workdir, request.reflog_action, {"post-index-change", "--", "1", "0"});
        }
        return true;
    };
    // A file left out with edits is left in place by git's reads of the trees, in words of their
    // own, a line for each in the index's order: said where each read of the trees is made.
    std::string left_edited;
    for (const std::string& p : unbitted)
        if (dirty.contains(p)) {
            unbitted_edited.insert(p);
            left_edited += "error: Path '" + p + "' not uptodate; will not remove from working tree.\n";
        }
    // Whether the merge changes a path that holds an edit. A file deleted in the work tree is
    // none: git's read of the trees writes it anew where its entry changes (its per-file step
    // too, markers and all), and leaves it deleted where the entry stays HEAD's, as the one
    // writer does moving from HEAD's tree. An entry that keeps its bit over a file that is there
    // counts as one: git changes that entry alone, where the writer would take the file for a
    // local change in its way.
    std::set<std::string> held_as_is = dirty;
    held_as_is.insert(kept_over.begin(), kept_over.end());
    auto meets_an_edit = [&](const std::string& to, const std::vector<ConflictStage>& unmerged) {
        if (held_as_is.empty()) return false;
        for (const ConflictStage& c : unmerged)
            if (held_as_is.contains(c.path)) return true;
        const Ran changed = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", head, to});
        if (!changed.ok()) return true;
        for (const std::string& p : nul_split(changed.out))
            if (held_as_is.contains(p)) return true;
        return false;
    };
    const std::optional<std::vector<std::string>> found_bases = merge_bases(workdir, head, theirs);
    if (!found_bases) return std::nullopt;
    const std::vector<std::string>& bases = *found_bases;
    ScratchFolder scratch;
    // The steps on indexes of the writer's own run no hook: git's merge writes none of them.
    const std::map<std::string, std::string> hooks_off{
        {"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.hooksPath"}, {"GIT_CONFIG_VALUE_0", "/dev/null"}};
    const Child on_steps{.index_file = (scratch.path / "index").string(), .env = hooks_off};
    // read-tree's own words for the options, from a dry run on a copy of the index that stops
    // at them: only a refusal of its option parser (nothing read, nothing written) is taken.
    std::optional<std::string> options_refused;
    if (!option_words.empty()) {
        const std::filesystem::path probe_index = scratch.path / "options-index";
        std::filesystem::copy_file(held, probe_index, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> read{"read-tree", "-n", "-u", "-m", "--aggressive"};
        read.insert(read.end(), option_words.begin(), option_words.end());
        read.insert(read.end(), bases.begin(), bases.end());
        read.insert(read.end(), {head, theirs});
        const Ran probe = git_raw(workdir, read, {.index_file = probe_index.string(), .env = hooks_off});
        if (probe.code != 129 || !probe.err.starts_with("error: ")) return std::nullopt;
        options_refused = probe.err;
    }
    // With no common history (allowed on the line) the strategy gives up before it reads a
    // tree, and nothing but ORIG_HEAD is written: it reads its options as merge bases, and hands
    // them to its read of the trees, which refuses them. Local changes git sets aside first and
    // puts back as they were, edits and deletions alike, where it can set them aside (the octopus
    // strategy's are git's); the next strategy of several is git's.
    if (bases.empty()) {
        if (tries && tries->probe && dirty.empty() && deleted.empty() && option_words.empty()) {
            *tries = StrategyTry{.probe = true, .known = true, .failed = true};
            return std::nullopt;
        }
        if (several || folded) return std::nullopt;
        // (Asked of a stash that runs no hook: beside the hooks git's own ran as the merge landed.)
        if (!dirty.empty() || !deleted.empty()) {
            if (strategy != "resolve") return std::nullopt;
            const Ran stash = git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "stash", "create"}, {.index_file = held});
            if (!stash.ok() || line_of(stash).empty()) return std::nullopt;
        }
        if (!put_back()) return std::nullopt;
        // Beside a hook on the index or refs git's reset of the index to HEAD follows, after the
        // read's refusal of the options where they were given.
        std::string reset;
        if (request.index_or_ref_hooks && !reset_beside_hooks(reset)) return std::nullopt;
        return answer(request.command, 2, "",
                      options_refused.value_or("") + reset + "Merge with strategy " + strategy + " failed.\n");
    }
    // Tried among several, the strategy fails on the options it hands its read of the trees, in
    // read-tree's words alone, nothing read or written.
    if (options_refused && tries && tries->probe) {
        *tries = StrategyTry{.probe = true, .known = true, .failed = true, .err = *options_refused};
        return std::nullopt;
    }
    // Of several strategies, the first is tried without the really trivial merge.
    const bool trivial_first = bases.size() == 1 && !stops && !several;
    // git's really trivial merge takes a folder a sparse index folds whole, where that of the
    // full index goes file by file: git's.
    if (folded && trivial_first) return std::nullopt;
    // git's read-trees check the work tree against the index where they change an entry, and
    // name the first file whose edit is in the way: the same reads, dry runs on a copy of the
    // held index, say whether and how they refuse. Only that refusal is taken here.
    std::optional<std::string> trivial_refused;
    if (!dirty.empty() && strategy == "resolve") {
        const std::filesystem::path probe_index = scratch.path / "probe-index";
        std::filesystem::copy_file(held, probe_index, std::filesystem::copy_options::overwrite_existing);
        const Child on_probe{.index_file = probe_index.string(), .env = hooks_off};
        (void)git_raw(workdir, {"update-index", "-q", "--refresh"}, on_probe);
        if (trivial_first) {
            const Ran probe = git_raw(workdir, {"read-tree", "-n", "-u", "-m", "--trivial", bases.front(), head, theirs}, on_probe);
            if (!probe.ok()) {
                if (probe.err != "error: Merge requires file-level merging\n" && !only_entries_in_the_way(probe.err))
                    return std::nullopt;
                trivial_refused = probe.err;
            }
        }
        std::vector<std::string> read{"read-tree", "-n", "-u", "-m", "--aggressive"};
        read.insert(read.end(), bases.begin(), bases.end());
        read.insert(read.end(), {head, theirs});
        const Ran probe = options_refused ? Ran{.code = 0} : git_raw(workdir, read, on_probe);
        if (!probe.ok()) {
            if (!only_entries_in_the_way(probe.err)) return std::nullopt;
            // Tried among several, the strategy fails in read-tree's words alone.
            if (tries && tries->probe) {
                *tries = StrategyTry{.probe = true, .known = true, .failed = true, .err = probe.err};
                return std::nullopt;
            }
            if (several || folded || !put_back()) return std::nullopt;
            return answer(request.command, 2, trivial_first ? "Trying really trivial in-index merge...\nNope.\n" : "",
                          trivial_refused.value_or("") + probe.err + "Merge with strategy resolve failed.\n");
        }
    }
    must(workdir, {"read-tree", head}, on_steps);
    std::string out, err, made, tree;
    bool landed_by_turns = false;  // the per-file step's writes made one by one beside the hooks
    // git's read of the trees that writes the work tree warns there of what it keeps at the path
    // of a submodule taken away: `kept`, put in where that read's words end.
    std::size_t read_at = 0;
    std::string kept;
    // The same words of a try among several, which writes nothing: each of HEAD's gitlinks the
    // branch takes away that the read left no entry for.
    const auto kept_by_the_read = [&]() -> std::string {
        const Ran entries = git_raw(workdir, {"ls-files", "-z"}, on_steps);
        if (!entries.ok()) throw AppError::git("git ls-files failed: " + std::string(utf8::trim_white_space(entries.err)));
        const std::vector<std::string> listed = nul_split(entries.out);
        const std::set<std::string> left(listed.begin(), listed.end());
        return kept_by_a_try(repo, *gitlinks_going, [&](const std::string& p) { return left.contains(p); });
    };
    if (trivial_first) {
        out += "Trying really trivial in-index merge...\n";
        if (!trivial_refused &&
            git_raw(workdir, {"read-tree", "-m", "-i", "--trivial", bases.front(), head, theirs}, on_steps).ok()) {
            const Ran written = git_raw(workdir, {"write-tree"}, on_steps);
            if (!written.ok()) return std::nullopt;
            tree = line_of(written);
            err += left_edited;
            read_at = err.size();
            out += "Wonderful.\n";
            made = "In-index merge";
        } else {
            out += "Nope.\n";
            err = trivial_refused.value_or("error: Merge requires file-level merging\n") + refreshed_past_trivial;
            must(workdir, {"read-tree", head}, on_steps);
        }
    }
    // The octopus strategy merges two heads or more: of one it gives up, nothing written (git
    // then puts back the edits it set aside, resetting HEAD: that is git's).
    if (made.empty() && strategy == "octopus" && (!dirty.empty() || !deleted.empty() || folded)) return std::nullopt;
    if (made.empty() && strategy == "octopus") {
        if (!put_back()) return std::nullopt;
        return answer(request.command, 2, out, err + "Merge with strategy octopus failed.\n");
    }
    // git puts back the local changes it set aside, as they were.
    if (made.empty() && options_refused && (folded || !put_back())) return std::nullopt;
    if (made.empty() && options_refused) {
        std::string reset;
        if (request.index_or_ref_hooks && !reset_beside_hooks(reset)) return std::nullopt;
        return answer(request.command, 2, out, err + *options_refused + reset + "Merge with strategy resolve failed.\n");
    }
    if (made.empty()) {
        std::vector<std::string> read{"read-tree", "-m", "-i", "--aggressive"};
        read.insert(read.end(), bases.begin(), bases.end());
        read.insert(read.end(), {head, theirs});
        if (!git_raw(workdir, read, on_steps).ok()) return std::nullopt;
        err += left_edited;
        read_at = err.size();
        out += "Trying simple merge.\n";
        Ran written = git_raw(workdir, {"write-tree"}, on_steps);
        if (!written.ok()) {
            // In a sparse index git's per-file step reads an index it cannot fold with the paths
            // left unmerged, in words of its own: git's.
            if (folded) return std::nullopt;
            out += "Simple merge failed, trying Automatic merge.\n";
            // git's step reads the attributes the read-tree just wrote out, and stages each
            // merged file from the work tree through its conversion.
            if (!must(workdir, {"diff-tree", "-r", "--name-only", head, theirs, "--", ":(glob,top)**/.gitattributes"}).empty())
                return std::nullopt;
            if (config.has("core.autocrlf") &&
                GitConfig::maybe_bool(*config.raw("core.autocrlf")) != std::optional<bool>(false))
                return std::nullopt;
            if (patterns) {
                const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"}, on_steps);
                if (!unmerged.ok()) return std::nullopt;
                for (const std::string& line : nul_split(unmerged.out)) {
                    const std::size_t tab = line.find('\t');
                    if (tab == std::string::npos) continue;
                    if (!patterns->includes(line.substr(tab + 1), line.starts_with("160000 "))) return std::nullopt;
                }
            }
            // Beside a hook on the index or refs (see resolve_beside_hooks_is_ours) git's hooks see
            // each of the step's writes: the read of the trees' index, its stages standing and
            // their files as HEAD has them, then each file the step merges written in its turn,
            // and each it merges cleanly staged, the index written again for it.
            const bool each_write_seen = request.index_or_ref_hooks;
            std::optional<MergedTrees> as_read;
            if (each_write_seen && !(as_read = unmerged_result(workdir, scratch, on_steps))) return std::nullopt;
            std::vector<std::pair<std::string, std::size_t>> turns;
            std::map<std::string, std::string> left_files;
            const FileStep step = merge_each_file(workdir, scratch, on_steps, out, err, &left_files, false,
                                                  each_write_seen ? &turns : nullptr);
            if (step == FileStep::unhandled && patterns && rerere_enabled(repo)) return std::nullopt;
            if (step == FileStep::not_exact) return std::nullopt;
            if (each_write_seen && (rerere_enabled(repo) || (step == FileStep::unhandled && request.squash)))
                return std::nullopt;
            if (each_write_seen) {
                std::optional<MergedTrees> left;
                if (step == FileStep::unhandled) {
                    left = unmerged_result(workdir, scratch, on_steps, left_files);
                    if (!left || meets_an_edit(left->tree, left->conflicts)) return std::nullopt;
                } else {
                    written = git_raw(workdir, {"write-tree"}, on_steps);
                    if (!written.ok() || meets_an_edit(line_of(written), {})) return std::nullopt;
                }
                const Ran entries = git_raw(workdir, {"ls-files", "-s", "-z"}, on_steps);
                if (!entries.ok()) return std::nullopt;
                std::map<std::string, std::pair<std::string, std::string>> staged;  // path: mode, id
                for (const std::string& entry : nul_split(entries.out))
                    if (const std::size_t tab = entry.find('\t'); tab == 49 && entry[tab - 1] == '0')
                        staged[entry.substr(tab + 1)] = {entry.substr(0, 6), entry.substr(7, 40)};
                if (land_merge_result(repo, locked, must(workdir, {"rev-parse", head + "^{tree}"}), *as_read, true,
                                      nullptr, nullptr, &kept))
                    return std::nullopt;
                settle();
                std::string said = err.substr(0, read_at) + kept +
                                   hook_beside_merge(workdir, request.reflog_action, {"post-index-change", "--", "1", "0"});
                FileStepTurns landing{*as_read, {}, std::move(staged), left_files, err.substr(read_at)};
                for (const auto& [p, said_at] : turns) landing.turns.emplace_back(p, said_at - read_at);
                const std::optional<std::string> landed = file_turns_landed(repo, landing, request.reflog_action);
                if (!landed) return std::nullopt;
                err = said + *landed;
                if (step == FileStep::unhandled) {
                    std::set<std::string> paths;
                    for (const ConflictStage& c : left->conflicts) paths.insert(c.path);
                    const std::string git_dir = git_dir_of(repo);
                    write_git_file(git_dir, "MERGE_HEAD", recorded + "\n");
                    write_git_file(git_dir, "MERGE_MODE", request.ff == FastForward::Never ? "no-ff" : "");
                    write_git_file(git_dir, "MERGE_MSG", merge_msg + conflicts_hint(comment, cleanup.scissors, paths));
                    return answer(request.command, 1, out + "Automatic merge failed; fix conflicts and then commit the result.\n",
                                  err);
                }
                landed_by_turns = true;
            }
            if (step == FileStep::unhandled && tries && tries->probe) {
                const std::optional<MergedTrees> left = unmerged_result(workdir, scratch, on_steps, left_files);
                if (!left || meets_an_edit(left->tree, left->conflicts)) return std::nullopt;
                const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"}, on_steps);
                if (!unmerged.ok()) return std::nullopt;
                std::set<std::string> paths;
                std::size_t stages = 0;
                for (const std::string& line : nul_split(unmerged.out)) {
                    const std::size_t tab = line.find('\t');
                    if (tab == std::string::npos) continue;
                    paths.insert(line.substr(tab + 1));
                    ++stages;
                }
                err.insert(read_at, kept_by_the_read());
                *tries = StrategyTry{.probe = true, .known = true, .left = paths.size() + stages, .out = out, .err = err};
                return std::nullopt;
            }
            if (step == FileStep::unhandled && request.squash) return std::nullopt;
            if (step == FileStep::unhandled) {
                const std::optional<MergedTrees> left = unmerged_result(workdir, scratch, on_steps, left_files);
                if (!left || meets_an_edit(left->tree, left->conflicts)) return std::nullopt;
                // What git's rerere records of the conflicts left, or replays into them, with
                // the records an earlier stop left carried (set aside first, they are git's).
                std::optional<RerereStop> rerere;
                if (rerere_enabled(repo) && !(rerere = plan_rerere_stop(repo, *left, autostash ? nullptr : locked.get())))
                    return std::nullopt;
                if (rerere && request.rerere_autoupdate) rerere->auto_update = *request.rerere_autoupdate;
                if (rerere && rerere->auto_update && rerere->staging_guessed) return std::nullopt;
                const MergedTrees landing = rerere ? with_resolutions(repo, *left, *rerere) : *left;
                if (land_merge_result(repo, locked, must(workdir, {"rev-parse", head + "^{tree}"}), landing, true, nullptr,
                                      nullptr, &kept))
                    return std::nullopt;
                resolve_undo_from_steps(locked, workdir, on_steps);
                resolve_undo_of_replayed(locked, *left, landing);
                err.insert(read_at, kept);
                settle();
                std::set<std::string> paths;
                for (const ConflictStage& c : left->conflicts) paths.insert(c.path);
                const std::string message = merge_msg + conflicts_hint(comment, cleanup.scissors, paths);
                const std::string git_dir = git_dir_of(repo);
                write_git_file(git_dir, "MERGE_HEAD", recorded + "\n");
                write_git_file(git_dir, "MERGE_MODE", request.ff == FastForward::Never ? "no-ff" : "");
                write_git_file(git_dir, "MERGE_MSG", message);
                const std::string remembered = rerere ? record_rerere_stop(repo, *rerere) : std::string();
                return answer(request.command, 1, out + "Automatic merge failed; fix conflicts and then commit the result.\n",
                              err + remembered);
            }
            written = git_raw(workdir, {"write-tree"}, on_steps);
            if (!written.ok()) return std::nullopt;
        }
        tree = line_of(written);
        made = "Merge made by the 'resolve' strategy.";
        if (tries && tries->probe) {
            if (meets_an_edit(tree, {})) return std::nullopt;
            err.insert(read_at, kept_by_the_read());
            *tries = StrategyTry{.probe = true, .known = true, .clean = true, .out = out, .err = err};
            return std::nullopt;
        }
    }

    if (!landed_by_turns) {
        if (meets_an_edit(tree, {}) ||
            move_work_tree(repo, locked, head, tree, "merge", nullptr, true, nullptr, false, &kept))
            return std::nullopt;
        // What the per-file step kept to undo its resolutions stays where the merge stops before
        // its commit; git's commit of its tree writes the index once more without it.
        if (stops) {
            resolve_undo_from_steps(locked, workdir, on_steps);
        } else {
            check(git_index_reuc_clear(locked.get()));
            locked.save();
        }
        err.insert(read_at, kept);
        settle();
    }
    const std::string& action = request.reflog_action;
    if (landed_by_turns && !stops) {
        // git's merge writes the index once more as it takes its tree for the commit, what the
        // step kept to undo its resolutions dropped.
        (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh",
                                "--clear-resolve-undo", "--force-write-index"});
        err += hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"});
    } else if (request.index_or_ref_hooks && !landed_by_turns) {
        // Beside a hook on the index or refs (see resolve_beside_hooks_is_ours) git's read of the
        // trees writes the index and the work tree, and the write of its tree writes the index
        // once more: the really trivial merge's own, or the strategy's, whose words (the hook's
        // with them) it throws away.
        err += hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"});
        (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh", "--force-write-index"});
        const std::string written = hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"}, true);
        if (!stops && made == "In-index merge") err += written;
    }
    if (stops) {
        // The result staged, HEAD where it was: SQUASH_MSG for a squash, else what git's commit
        // goes on from.
        const std::string git_dir = git_dir_of(repo);
        if (request.squash) {
            write_git_file(git_dir, "SQUASH_MSG", squash_message(workdir, head, {theirs}));
            return answer(request.command, 0, out + std::string(kSquashed),
                          err + post_merge_hook(workdir, action, true) + std::string(kStopped));
        }
        write_git_file(git_dir, "MERGE_HEAD", recorded + "\n");
        write_git_file(git_dir, "MERGE_MODE", request.ff == FastForward::Never ? "no-ff" : "");
        write_git_file(git_dir, "MERGE_MSG", merge_msg);
        return answer(request.command, 0, std::move(out), err + std::string(kStopped));
    }
    // The hooks run once the result is in the index and the work tree, its tree already taken:
    // what pre-merge-commit stages stays staged, out of the commit.
    std::string text = *commit_text, said;
    if (auto held_back = around(text, request.ff == FastForward::Never ? "no-ff" : "", out, err, said)) return held_back;
    std::string failed;
    std::string signer_said;  // what the program signing the commit let through to the output
    const std::string commit = commit_merge(tree, text, failed, signer_said);
    out += signer_said;
    // A signature that failed leaves what git's commit goes on from as the hooks left it.
    if (commit.empty()) return answer(request.command, 128, std::move(out), err + said + failed);
    if (request.index_or_ref_hooks) {
        // A hook refusing HEAD's move ends the merge there, its state kept, as git's does.
        const Ran moved = head_moved_beside_hooks(workdir, action, made, commit, head);
        said += moved.err;
        if (!moved.ok())
            return answer(request.command, 128, out + (request.verbosity >= 0 ? made + "\n" : std::string()), err + said);
    } else {
        must(workdir, {"update-ref", "-m", action + ": " + made, "HEAD", commit, head});
    }
    // post-merge sees the merge's state before it goes, as git's does.
    const std::string post_merge = post_merge_hook(workdir, action);
    const std::filesystem::path git_dir_path(git_dir_of(repo));
    // A merge that ends drops what rerere kept of an earlier stop, as git's does.
    for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR", "AUTO_MERGE"})
        ::unlink((git_dir_path / name).c_str());
    // -q keeps the strategy's own words and drops the summary; -v adds nothing to them.
    if (request.verbosity >= 0) out += made + "\n" + diffstat(workdir, config, request, head, commit);
    return answer(request.command, 0, std::move(out), err + said + post_merge);
}

// The trust levels git names, least first: a value of gpg.minTrustLevel or %GT's word, read as
// git reads them (in any case). None for anything else.
std::optional<int> trust_rank(std::string level) {
    for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 5> levels{"undefined", "never", "marginal", "fully", "ultimate"};
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (level == levels[i]) return static_cast<int>(i);
    return std::nullopt;
}
constexpr int kTrustNever = 1, kTrustMarginal = 2;

// What git's merge makes of the signature of `commit` it is asked to check: the line it says of
// a good one (`good`), or the words it refuses any other with. None where git is to judge it: a
// signature other than OpenPGP's, X.509's or SSH's, one of a SHA-256 header, or a verdict other
// than good, bad, untrusted, uncheckable, expired or made by a key expired or revoked since (of
// X.509: good, bad, untrusted, by a certificate expired or one gpgsm does not have). SSH keys
// are judged by ssh-keygen as of the commit's time against their allowed signers' validity and
// the revocation file.
struct SignatureVerdict {
    bool good = false;
    std::string words;
    std::string warned;  // of a good one: what git says on the errors as it checks it
};
std::optional<SignatureVerdict> judge_signature(const std::string& workdir, const GitConfig& config,
                                                const std::string& commit) {
    const Ran object = git_raw(workdir, {"cat-file", "commit", commit});
    if (!object.ok()) return std::nullopt;
    const std::string header = "\n" + object.out.substr(0, object.out.find("\n\n")) + "\n";
    const std::string named = "Commit " + short_id(workdir, commit);
    const bool any = header.find("\ngpgsig ") != std::string::npos || header.find("\ngpgsig-sha256 ") != std::string::npos;
    if (!any) return SignatureVerdict{false, "fatal: " + named + " does not have a GPG signature.\n"};
    const bool ssh = header.find("\ngpgsig -----BEGIN SSH SIGNATURE-----\n") != std::string::npos;
    const bool x509 = header.find("\ngpgsig -----BEGIN SIGNED MESSAGE-----\n") != std::string::npos;
    if ((!ssh && !x509 && header.find("\ngpgsig -----BEGIN PGP SIGNATURE-----\n") == std::string::npos) ||
        header.find("\ngpgsig-sha256 ") != std::string::npos)
        return std::nullopt;
    // The least trust a good signature needs: gpg.minTrustLevel's (the caller has seen git
    // read it), else marginal, undefined being refused. A key trusted never is refused at
    // every level.
    int least = kTrustMarginal;
    const bool level_set = config.has("gpg.minTrustLevel");
    if (level_set) {
        const std::optional<int> rank = trust_rank(config.get("gpg.minTrustLevel").value_or(""));
        if (!rank) return std::nullopt;
        least = *rank;
    }
    // git's own reading of the signature (gpg.program or gpg.ssh.program run on it, its status
    // read), what git says on the way (a program that cannot be run, SSH's allowed signers not
    // named) said before the verdict as git's merge says it. The trust level is asked of a good
    // or untrusted one alone: git 2.39 cannot name it for a key that has expired.
    const auto shown = [&](const char* format) -> std::optional<Ran> {
        Ran r = git_raw(workdir, {"show", "-s", "--no-show-signature", std::string("--format=") + format, commit, "--"});
        if (!r.ok()) return std::nullopt;
        if (r.out.ends_with('\n')) r.out.pop_back();
        return r;
    };
    const std::optional<Ran> read = shown("%G?%x00%GS");
    if (!read || read->out.size() < 2 || read->out[1] != '\0') return std::nullopt;
    const char result = read->out.front();
    // An SSH signature that names no principal: git's words print the missing name as glibc does.
    const std::string signer = read->out.size() == 2 && ssh ? std::string("(null)") : read->out.substr(2);
    const std::string& said = read->err;
    const std::string untrusted = "fatal: " + named + " has an untrusted GPG signature, allegedly by " + signer + ".\n";
    const std::string unsigned_words = said + "fatal: " + named + " does not have a GPG signature.\n";
    const auto trusted = [&]() -> std::optional<bool> {
        const std::optional<Ran> trust = shown("%GT");
        if (!trust || trust->err != (ssh ? said : std::string())) return std::nullopt;
        const std::optional<int> rank = trust_rank(trust->out);
        if (!rank) return std::nullopt;
        return *rank != kTrustNever && *rank >= least;
    };
    // Of X.509 (gpgsm's reading) a good, a bad and an untrusted signature are weighed here, and
    // one git reads as none: by a certificate that has expired, or one gpgsm does not have.
    if (x509 && result != 'G' && result != 'B' && result != 'U' && result != 'Y' && result != 'N') return std::nullopt;
    switch (result) {
    case 'G': {
        // git's SSH check warns of a revocation file set but not there (once for each signature
        // it checks) and goes on to its verdict; anything else said of a good one is git's.
        static constexpr std::string_view kNoRevocations = "warning: ssh signing revocation file configured but not found: ";
        for (std::size_t at = 0; at < said.size(); at = said.find('\n', at) + 1)
            if (!ssh || said.compare(at, kNoRevocations.size(), kNoRevocations) != 0 ||
                said.find('\n', at) == std::string::npos)
                return std::nullopt;
        const std::optional<bool> ok = trusted();
        if (!ok) return std::nullopt;
        if (*ok) return SignatureVerdict{true, named + " has a good GPG signature by " + signer + "\n", said};
        return SignatureVerdict{false, said + untrusted};
    }
    case 'U': {
        // A trust level asked for may take in an OpenPGP key gpg itself calls untrusted; an SSH
        // signature no allowed signer has stays refused, and so does an X.509 one whose chain
        // gpgsm could not validate, as gpgsm fails its check on it.
        if (!level_set || ssh || x509) return SignatureVerdict{false, said + untrusted};
        const std::optional<bool> ok = trusted();
        if (!ok || (*ok && !said.empty())) return std::nullopt;
        if (*ok) return SignatureVerdict{true, named + " has a good GPG signature by " + signer + "\n"};
        return SignatureVerdict{false, said + untrusted};
    }
    case 'B': return SignatureVerdict{false, said + "fatal: " + named + " has a bad GPG signature allegedly by " + signer + ".\n"};
    case 'E':
    case 'N': return SignatureVerdict{false, unsigned_words};
    // A signature past its expiry, or made by a key expired or revoked since (an X.509
    // certificate expired since): git's merge calls it no signature at all, whatever trust is
    // asked for. (git reads an SSH signature as good, untrusted or bad alone.)
    case 'X':
    case 'Y':
    case 'R': return SignatureVerdict{false, unsigned_words};
    default: return std::nullopt;
    }
}

// Whether a tag's text carries a signature git's merge would copy into a mergetag header.
bool signed_tag_text(const std::string& text) {
    for (const std::string& line : line_split(text))
        for (const char* begin : {"-----BEGIN PGP SIGNATURE-----", "-----BEGIN PGP MESSAGE-----",
                                  "-----BEGIN SSH SIGNATURE-----", "-----BEGIN SIGNED MESSAGE-----"})
            if (line == begin) return true;
    return false;
}

// Whether `name` is an entry of a reflog, by its place or its date, or an ancestor of one spelt
// by carets and tildes: "<ref>@{<n>}", "@{<n>}", "HEAD@{1}", "b@{yesterday}", "b@{0}~1". What
// git's merge first spells out as a branch's name ("@{-1}", "@{upstream}", "@{push}",
// "@{-1}@{0}"), or anything else after the braces, is not one.
bool reflog_entry_name(const std::string& whole) {
    const std::size_t close = whole.find_last_not_of("~^0123456789");
    if (close == std::string::npos || whole[close] != '}') return false;
    if (close + 1 < whole.size() && whole[close + 1] != '~' && whole[close + 1] != '^') return false;
    const std::string name = whole.substr(0, close + 1);
    const std::size_t open = name.find("@{");
    if (open == std::string::npos || name.find("@{", open + 2) != std::string::npos) return false;
    const std::string ref = name.substr(0, open), entry = name.substr(open + 2, name.size() - open - 3);
    if (entry.empty() || entry.starts_with('-') || entry.find_first_of("{}") != std::string::npos) return false;
    std::string lower = entry;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "u" || lower == "upstream" || lower == "push") return false;
    return ref.find_first_of("@^~:?*[ ") == std::string::npos && ref.find("..") == std::string::npos;
}

// What git's merge reads a name as, where it begins with a branch spelled by its place or its
// tracking ("@{-1}", "@{upstream}", "@{u}", "@{push}", "b@{upstream}"): that part spelled out as
// the branch's short name, the rest kept after it ("@{u}~1" as "origin/b~1", "@{-1}@{0}" as
// "b@{0}", "@{-1}~0:sub" as "b~0:sub"). `spelled` tells whether the name began so; none where git
// may spell it otherwise (a short name git shortens one way or another as it checks for
// ambiguity, a rest other than carets, tildes and digits or one reflog entry, either perhaps
// followed by a path).
// Whether `name` begins with a branch's push destination ("@{push}", "b@{push}~1") where a
// push.default is set, which git's merge reads and its tree merge does not.
bool push_read_by_default(const std::string& workdir, const std::string& name) {
    if (name.starts_with("@{-")) return false;
    const std::size_t open = name.find("@{");
    if (open == std::string::npos) return false;
    const std::size_t close = name.find('}', open);
    if (close == std::string::npos) return false;
    std::string mark = name.substr(open + 2, close - open - 2);
    for (char& c : mark) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return mark == "push" && git_raw(workdir, {"config", "--get-all", "push.default"}).code != 1;
}

// `push_read` tells that the caller merges the trees by the commit the name reads as, not by the
// name: a push destination is then spelled out whatever push.default says.
std::optional<std::string> branch_spelled_out(const std::string& workdir, const std::string& name, bool& spelled,
                                              bool push_read = false) {
    spelled = false;
    std::size_t close = std::string::npos;
    bool prior = false;
    if (name.starts_with("@{-")) {
        close = name.find('}');
        const std::string count = name.substr(3, close == std::string::npos ? 0 : close - 3);
        if (close == std::string::npos || count.empty() || count.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        prior = true;
    } else {
        const std::size_t open = name.find("@{");
        if (open == std::string::npos) return name;
        close = name.find('}', open);
        if (close == std::string::npos) return name;
        std::string mark = name.substr(open + 2, close - open - 2);
        for (char& c : mark) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (mark != "u" && mark != "upstream" && mark != "push") return name;
        // git's tree merge reads no push.default: a tree merge by the name as given reads the push
        // destination alike only where no push.default is set at all.
        if (mark == "push" && !push_read && git_raw(workdir, {"config", "--get-all", "push.default"}).code != 1)
            return std::nullopt;
        const std::string branch = name.substr(0, open);
        if (branch.find_first_of("@{}~^:?*[ ") != std::string::npos || branch.find("..") != std::string::npos)
            return std::nullopt;
    }
    spelled = true;
    const std::string part = name.substr(0, close + 1), rest = name.substr(close + 1);
    const Ran full = git_raw(workdir, {"rev-parse", "--symbolic-full-name", part});
    const std::string ref = line_of(full);
    if (!full.ok() || !full.err.empty() || ref.find('\n') != std::string::npos) return std::nullopt;
    const std::string stripped = ref.starts_with("refs/heads/")     ? ref.substr(11)
                                 : ref.starts_with("refs/remotes/") ? ref.substr(13)
                                                                    : std::string();
    if (stripped.empty() || (prior && !ref.starts_with("refs/heads/"))) return std::nullopt;
    // The tracking branch is shortened as git shortens it, "remotes/origin/b" beside a tag
    // "origin/b"; a previous branch is named as it was checked out, which must then be the
    // branch's unambiguous name.
    std::string short_name;
    for (const char* mode : {"--abbrev-ref=loose", "--abbrev-ref=strict"}) {
        const Ran abbreviated = git_raw(workdir, {"rev-parse", mode, part});
        const std::string got = line_of(abbreviated);
        if (!abbreviated.ok() || !abbreviated.err.empty() || got.empty() || (!short_name.empty() && got != short_name))
            return std::nullopt;
        short_name = got;
    }
    if (prior && short_name != stripped) return std::nullopt;
    // What comes before a path: carets, tildes and digits, or one reflog entry (itself perhaps
    // followed by them), whose braces may hold a colon of their own ("@{2001-01-01 10:00}").
    std::size_t colon = 0;
    for (int depth = 0; colon < rest.size(); ++colon) {
        if (rest[colon] == '{') ++depth;
        else if (rest[colon] == '}' && depth > 0) --depth;
        else if (rest[colon] == ':' && depth == 0) break;
    }
    const std::string before = rest.substr(0, colon);
    const bool ancestry = !before.empty() && (before.front() == '~' || before.front() == '^') &&
                          before.find_first_not_of("~^0123456789") == std::string::npos;
    if (!before.empty() && !ancestry && !(before.starts_with("@{") && reflog_entry_name(short_name + before)))
        return std::nullopt;
    return short_name + rest;
}

// What a name given to git's merge stands for: the object it resolves to (`object`, what
// MERGE_HEAD records), the commit merged (`commit`, the same but for a tag object), and the line
// git's merge hands its message maker for it (`line`): a branch, a remote-tracking branch or a
// tag where the name finds one among the refs, named as given ("refs/heads/b" stays so); an
// ancestor of a branch spelled from its name ("b~1", "b^": "branch 'b' (early part)", "b~0" the
// branch itself); a tag object reached otherwise (its id, a ref of another kind, "v1^{tag}");
// else the commit as given ("b^0", "refs/notes/x", a reflog entry such as "b@{1}" or "b@{0}~1",
// a search ":/text", a commit at a path "b:sub", ":sub", "b@{0}:sub" or "b:./sub", a path read
// from the top, where the program runs git; a tag object at such a path is named as a tag). Where the object is an annotated tag, `tag_name` is the name its text gives it and
// `tag_text` that text; a tag of a tag is merged as the commit at its end, named by the outer
// tag. A name that is a tag and a branch at once is the tag, as git takes it; `said` is git's
// warning of that, or of a reflog read past its oldest entry ("b@{2001-01-01}", that entry
// merged), which its merge gives once as it reads the name and once more (`said_again`) as it
// names it in the message. Where git refuses the name as no commit (refusal_of), `refused` holds
// its words. None where git may read the name otherwise than rev-parse does (a line break in
// it, a path after an "@" form but a reflog entry, an ambiguous name with more to it
// than the ref's name, an "@" but in a reflog entry or in a branch spelt as
// "@{upstream}" or "@{-1}" at its start, which git first spells out as branch_spelled_out does
// and then names as it names what that makes, unless that spelling is ambiguous), where it names
// a tag of something other than a commit that git does not refuse so. A signed tag of a tag
// carries its own signature alone into the mergetag header, and a tag of a signed tag none.
struct NamedHead {
    std::string object, commit, line, tag_name, tag_text, said;
    // What git says again as it names the head in the message: the same words, but for a name
    // spelled out first, whose reflog git reads again under the branch's own name.
    std::string said_again;
    std::string refused;  // git's words where its merge refuses the name: nothing else is set
    int refused_code = 1;  // and its exit status: 128 where it dies reading the name
};

// rev-parse's one warning that a reflog asked for a date before its oldest entry gave that entry.
bool reflog_gone_back(const std::string& err) {
    return err.starts_with("warning: log for '") && err.find("' only goes back to ") != std::string::npos &&
           err.find('\n') == err.size() - 1;
}

// A name read as git's merge reads it, alone (a search takes all after ":/" for its pattern),
// then peeled to its commit. git warns of a reflog read past its oldest entry and of an ambiguous
// name as it reads it (the warning goes on `said`); of anything else rev-parse warns of, and of a
// name that names no commit, the name is git's (nothing).
std::optional<std::string> merged_name_commit(const std::string& workdir, const std::string& n, std::string& said) {
    const Ran named = git_raw(workdir, {"rev-parse", "--verify", "--end-of-options", n});
    if (!named.ok() || (!named.err.empty() && !reflog_gone_back(named.err) &&
                        named.err != "warning: refname '" + n + "' is ambiguous.\n"))
        return std::nullopt;
    said += named.err;
    const Ran id = git_raw(workdir, {"rev-parse", "-q", "--verify", line_of(named) + "^{commit}"});
    if (!id.ok()) return std::nullopt;
    return line_of(id);
}

// Whether `err` is git's one line as it dies reading a branch's upstream or push destination
// ("@{u}", "b@{push}") that it cannot find, or a reflog entry past its end ("b@{9}"): git's merge
// reads the name as rev-parse does and dies alike before it looks at anything else.
bool mark_unreadable(const std::string& err) {
    if (!err.starts_with("fatal: ") || err.find('\n') != err.size() - 1) return false;
    const std::string said = err.substr(7, err.size() - 8);
    const auto quoted_between = [&](const std::string& before, const std::string& after) {
        return said.starts_with(before) && said.ends_with(after) && said.size() >= before.size() + after.size();
    };
    return said == "HEAD does not point to a branch" ||
           said == "push has no destination (push.default is 'nothing')" ||
           said == "cannot resolve 'simple' push to a single destination" || quoted_between("no such branch: '", "'") ||
           quoted_between("no upstream configured for branch '", "'") ||
           quoted_between("upstream branch '", "' not stored as a remote-tracking branch") ||
           quoted_between("branch '", "' has no remote for pushing") ||
           (quoted_between("push refspecs for '", "'") && said.find("' do not include '") != std::string::npos) ||
           (quoted_between("push destination '", "' has no local tracking branch") &&
            said.find("' on remote '") != std::string::npos) ||
           (quoted_between("log for '", " entries") && said.find("' only has ") != std::string::npos);
}

// The refusal of a merge that git would make wait for ever on `file`, a named pipe (or a socket or
// a device: `kind`) among the references it reads.
[[noreturn]] void refuse_waiting_merge(const std::string& file, const char* kind) {
    throw AppError::git(file + " is not a regular file but " + kind +
                        ". git's merge reads it and would wait on it for ever, so nothing is merged; remove it or put "
                        "back the file Git wrote.").keep(file);
}

// What git says after refusing `name` as no commit: the remote-tracking branches whose last part
// is the name, by their shortest unambiguous names in the order of the refs, as refs it might
// have meant. None where the refs cannot be listed cleanly.
std::optional<std::string> suggestions_for(const std::string& workdir, const std::string& name) {
    // git's merge reads every reference here and waits on a FIFO among them for ever.
    const confine::GitFolders found = confine::git_folders(workdir);
    if (!found.git_dir.empty())
        if (const auto file = loose_reference_not_a_file(found.git_dir.string(), found.common_dir.string()))
            refuse_waiting_merge(file->path, file->kind);
    const Ran refs = git_raw(workdir, {"-c", "core.warnAmbiguousRefs=true", "for-each-ref",
                                       "--format=%(refname)%00%(refname:short)", "refs/remotes/"});
    if (!refs.ok() || !refs.err.empty()) return std::nullopt;
    std::vector<std::string> similar;
    for (const std::string& line : line_split(refs.out)) {
        const std::size_t nul = line.find('\0');
        if (nul == std::string::npos) return std::nullopt;
        const std::string ref = line.substr(0, nul);
        if (ref.substr(ref.rfind('/') + 1) == name) similar.push_back(line.substr(nul + 1));
    }
    if (similar.empty()) return std::string();
    std::string said = similar.size() == 1 ? "\nDid you mean this?\n" : "\nDid you mean one of these?\n";
    for (const std::string& s : similar) said += "\t" + s + "\n";
    return said;
}

// git's refusal of a name that is no commit: one that names nothing (rev-parse finding no single
// object, saying nothing else), or one that names a tree or a blob, by itself or through tags;
// either read through a reflog past its oldest entry too ("b@{2001-01-01}:f"), that warned of
// first, and either followed by the remote-tracking branches git suggests. A plain name that is
// a tag and a branch at once is read as the tag, warned of first. A branch's upstream or push
// destination git cannot find, or a reflog entry past its end, git dies on as it reads the name
// (`code` 128). None where the name is a commit, or where git may say more: where a tag's object
// is not of the type it says.
std::optional<std::string> refusal_of(const std::string& workdir, const std::string& name, int& code) {
    code = 1;
    const Ran resolved = git_raw(workdir, {"rev-parse", "--verify", "--end-of-options", name});
    if (resolved.code == 128 && mark_unreadable(resolved.err) && name.find("@{") != std::string::npos) {
        code = 128;
        return resolved.err;
    }
    // A reflog read past its oldest entry on the way is warned of as git reads the name, once,
    // before it refuses it; so is a plain name that is a tag and a branch at once (the tag read).
    const std::string warned = resolved.err.substr(0, resolved.err.find('\n') + 1);
    const bool ambiguous = resolved.ok() && warned == "warning: refname '" + name + "' is ambiguous.\n" &&
                           name.find_first_of(":@^~") == std::string::npos;
    const std::string gone_back = reflog_gone_back(warned) || ambiguous ? warned : std::string();
    const std::string refused = gone_back + "merge: " + name + " - not something we can merge\n";
    if (!resolved.ok()) {
        if (resolved.err != gone_back + "fatal: Needed a single revision\n") return std::nullopt;
        const std::optional<std::string> similar = suggestions_for(workdir, name);
        return similar ? std::optional<std::string>(refused + *similar) : std::nullopt;
    }
    if (resolved.err != gone_back) return std::nullopt;
    const Ran object = git_raw(workdir, {"cat-file", "-t", line_of(resolved)});
    if (!object.ok()) {
        // An id this repository lacks (a submodule's commit at a path, kept elsewhere, or an id
        // given in full) is no commit either.
        const Ran there = git_raw(workdir, {"cat-file", "-e", line_of(resolved)});
        if (there.code != 1 || !there.err.empty()) return std::nullopt;
        const std::optional<std::string> similar = suggestions_for(workdir, name);
        return similar ? std::optional<std::string>(refused + *similar) : std::nullopt;
    }
    std::string kind = line_of(object);
    // A tag is followed to what it tags, through tags of tags. One whose object this repository
    // lacks names no commit, and git refuses it alike; one whose object is not of the type it
    // says git tells of in more words.
    for (std::string at = line_of(resolved); kind == "tag";) {
        const Ran text = git_raw(workdir, {"cat-file", "tag", at});
        if (!text.ok()) return std::nullopt;
        const std::vector<std::string> lines = line_split(text.out);
        if (lines.size() < 2 || !lines[0].starts_with("object ") || !lines[1].starts_with("type ")) return std::nullopt;
        at = lines[0].substr(7);
        const std::string says = lines[1].substr(5);
        const Ran type = git_raw(workdir, {"cat-file", "-t", at});
        if (!type.ok()) {
            const Ran there = git_raw(workdir, {"cat-file", "-e", at});
            if (there.code != 1 || !there.err.empty()) return std::nullopt;
            const std::optional<std::string> similar = suggestions_for(workdir, name);
            return similar ? std::optional<std::string>(refused + *similar) : std::nullopt;
        }
        if (line_of(type) != says) return std::nullopt;
        kind = says;
    }
    if (kind != "tree" && kind != "blob") return std::nullopt;
    const std::optional<std::string> similar = suggestions_for(workdir, name);
    if (!similar) return std::nullopt;
    return gone_back + "error: " + name + ": expected commit type, but the object dereferences to " + kind + " type\n" +
           refused.substr(gone_back.size()) + *similar;
}

// `line_break` lets a name holding a line break through, for a caller that makes sure git's
// message maker, which stops on it, is not reached.
// `push_read` as branch_spelled_out takes it.
std::optional<NamedHead> named_head(const std::string& workdir, const std::string& name, bool line_break = false,
                                    bool push_read = false) {
    if (name.empty() || name.starts_with('-')) return std::nullopt;
    const bool search = name.starts_with(":/");
    // The name goes into the message maker's lines as it is: a line break in it ends git's merge
    // on a broken line. Quotes, backslashes and other control characters are taken as given.
    if (!line_break && name.find('\n') != std::string::npos) return std::nullopt;
    // A name that is no commit git refuses as it reads it, before anything else is looked at.
    int refused_code = 1;
    if (std::optional<std::string> refused = refusal_of(workdir, name, refused_code))
        return NamedHead{.refused = std::move(*refused), .refused_code = refused_code};
    // A commit named by a path in a tree or the index (a submodule's commit kept in this
    // repository) is merged as the commit as given, a tag object there as a tag; a path read
    // from where git runs ("b:./f") is read from the top, where the program runs git.
    const bool by_path = !search && name.find(':') != std::string::npos;
    // A path after a reflog entry ("b@{0}:sub") is the commit as given; after a branch spelled
    // by its place or its tracking ("@{-1}:sub", "@{u}:sub") git names it by the branch spelled
    // out ("feature:sub"), as below; after any other "@" form it is git's.
    bool spelled_path = false;
    if (by_path) {
        const std::string tree = name.substr(0, name.find(':'));
        spelled_path = tree.find('@') != std::string::npos && !reflog_entry_name(tree);
    }
    // A branch spelled by its place or its tracking is named as git spells it out first.
    bool spelled = false;
    const std::optional<std::string> read_as =
        search || (by_path && !spelled_path) ? name : branch_spelled_out(workdir, name, spelled, push_read);
    if (spelled_path && !spelled) return std::nullopt;
    if (!read_as) return std::nullopt;
    if (spelled) {
        std::optional<NamedHead> h = named_head(workdir, *read_as, line_break);
        if (!h || !h->refused.empty()) return std::nullopt;
        // git merges what the name as given reads as: the spelling must read as the same.
        const Ran as_given = git_raw(workdir, {"rev-parse", "-q", "--verify", "--end-of-options", name});
        if (!as_given.ok() || line_of(as_given) != h->object) return std::nullopt;
        if (h->said.empty()) return h;
        // A reflog read past its oldest entry is warned of under the name as given when git
        // reads it, and under the branch's own name when it names what that spelled out.
        if (!reflog_gone_back(h->said)) return std::nullopt;
        const Ran given = git_raw(workdir, {"rev-parse", "--verify", "--end-of-options", name});
        if (!given.ok() || !reflog_gone_back(given.err) || line_of(given) != h->object) return std::nullopt;
        h->said_again = h->said;
        h->said = given.err;
        return h;
    }
    // What rev-parse says on the way: that the name is ambiguous, or that a reflog does not go
    // back as far as the date asked for.
    const Ran resolved = git_raw(workdir, {"rev-parse", "--verify", "--end-of-options", name});
    if (!resolved.ok()) return std::nullopt;
    const std::string ambiguous = "warning: refname '" + name + "' is ambiguous.\n";
    // A reflog asked for a date before its oldest entry gives that entry, with a warning git's
    // merge gives as it gives the ambiguous name's.
    const bool gone_back = reflog_gone_back(resolved.err);
    if (!resolved.err.empty() && resolved.err != ambiguous && !gone_back) return std::nullopt;
    NamedHead h;
    h.said = h.said_again = resolved.err;
    h.object = h.commit = line_of(resolved);
    // A full id of an object this repository lacks is git's to refuse.
    const Ran typed = git_raw(workdir, {"cat-file", "-t", h.object});
    if (!typed.ok()) return std::nullopt;
    const std::string type = line_of(typed);
    if (type == "tag") {
        // The tags' own headers down to the commit at the end (a tag of another object is
        // git's); the outer tag names it.
        std::string at = h.object;
        for (int depth = 0;; ++depth) {
            const Ran text = git_raw(workdir, {"cat-file", "tag", at});
            if (!text.ok() || depth == 8) return std::nullopt;
            std::string object, kind, tag;
            for (const std::string& field : line_split(text.out.substr(0, text.out.find("\n\n")))) {
                if (field.starts_with("object ") && object.empty()) object = field.substr(7);
                else if (field.starts_with("type ") && kind.empty()) kind = field.substr(5);
                else if (field.starts_with("tag ") && tag.empty()) tag = field.substr(4);
            }
            if (depth == 0) {
                h.tag_text = text.out;
                h.tag_name = tag;
            }
            if (object.empty() || object == at) return std::nullopt;
            if (kind == "commit") {
                h.commit = object;
                break;
            }
            if (kind != "tag") return std::nullopt;
            at = object;
        }
        if (h.tag_name.empty() || must(workdir, {"cat-file", "-t", h.commit}) != "commit") return std::nullopt;
    } else if (type != "commit") {
        return std::nullopt;
    }
    const bool tag_object = h.object != h.commit;
    // An ambiguous name, which rev-parse refuses to spell out, is the ref git finds first in its
    // order, taken where that is a tag (or, beside a remote-tracking branch, the branch) holding
    // a commit or a tag object; the early part of one, or any other spelling of it, is git's.
    std::string ref;
    if (h.said.empty() || gone_back) {
        const Ran full = git_raw(workdir, {"rev-parse", "--symbolic-full-name", name});
        ref = line_of(full);
        if (!full.ok() || full.err != h.said || ref.find('\n') != std::string::npos) return std::nullopt;
    } else {
        for (const std::string& candidate : {"refs/" + name, "refs/tags/" + name, "refs/heads/" + name,
                                             "refs/remotes/" + name, "refs/remotes/" + name + "/HEAD"}) {
            const Ran found = git_raw(workdir, {"show-ref", "--verify", "-s", candidate});
            if (!found.ok()) continue;
            if (line_of(found) != h.object) return std::nullopt;
            ref = candidate;
            break;
        }
        if (ref != "refs/tags/" + name && ref != "refs/heads/" + name) return std::nullopt;
    }
    const bool branch = ref.starts_with("refs/heads/"), remote = ref.starts_with("refs/remotes/");
    if (by_path) {
        if (!ref.empty()) return std::nullopt;
        h.line = tag_object ? h.object + "\t\ttag '" + name + "'\n" : h.commit + "\t\tcommit '" + name + "'\n";
        return h;
    }
    if (name.find('@') != std::string::npos && !search) {
        // A reflog entry is a commit as given; anything else with an "@" is git's.
        if (tag_object || !ref.empty() || !reflog_entry_name(name)) return std::nullopt;
        h.line = h.commit + "\t\tcommit '" + name + "'\n";
        return h;
    }
    if (branch || remote) {
        // A remote-tracking branch may hold a tag object (fetched so by a refspec), and a branch
        // one written there by hand (git's own commands refuse to): the tag is merged as one,
        // under the branch's name.
        h.line = h.object + "\t\t" + (branch ? "branch '" : "remote-tracking branch '") + name + "' of .\n";
        return h;
    }
    if (ref.starts_with("refs/tags/")) {
        h.line = h.object + "\t\ttag '" + name + "' of .\n";
        return h;
    }
    // "<branch>" followed by carets, or by a tilde and digits (none is one): an ancestor of the
    // branch, its early part unless the count is zero.
    std::size_t cut = 0;
    bool early = false;
    const std::size_t carets = name.size() - std::min(name.size(), name.find_last_not_of('^') + 1);
    if (carets > 0) {
        cut = carets;
        early = true;
    } else if (const std::size_t tilde = name.rfind('~'); tilde != std::string::npos) {
        const std::string count = name.substr(tilde + 1);
        if (count.find_first_not_of("0123456789") == std::string::npos) {
            cut = name.size() - tilde;
            early = count.find_first_not_of('0') != std::string::npos || count.empty();
        }
    }
    if (cut > 0 && cut < name.size()) {
        const std::string stem = name.substr(0, name.size() - cut);
        if (git_raw(workdir, {"show-ref", "--verify", "-q", "refs/heads/" + stem}).ok()) {
            h.line = h.commit + "\t\tbranch '" + stem + "'" + (early ? " (early part)" : "") + " of .\n";
            return h;
        }
    }
    h.line = tag_object ? h.object + "\t\ttag '" + name + "'\n" : h.commit + "\t\tcommit '" + name + "'\n";
    return h;
}

// The tag object merged in, as git's merge commit carries it in a "mergetag" header where the tag
// is signed (an unsigned one leaves no trace in the commit); "" where it carries none.
std::string mergetag_header(const NamedHead& h) {
    if (h.tag_text.empty() || !signed_tag_text(h.tag_text)) return "";
    std::string header = "mergetag ";
    for (std::size_t at = 0; at < h.tag_text.size();) {
        std::size_t end = h.tag_text.find('\n', at);
        if (end == std::string::npos) end = h.tag_text.size();
        if (at > 0) header += " ";
        header += h.tag_text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return header;
}

// The text of the commit `made` with `headers` (mergetag ones) after its other headers, as git
// writes them.
std::string text_with_headers(const std::string& workdir, const std::string& made, const std::string& headers) {
    const Ran read = git_raw(workdir, {"cat-file", "commit", made});
    std::string object = read.out;
    const std::size_t headers_end = object.find("\n\n");
    if (!read.ok() || headers_end == std::string::npos) throw AppError::git("git cat-file could not read " + made);
    object.insert(headers_end + 1, headers);
    return object;
}

// The commit `made` again with `headers` after its other headers: its id.
std::string with_headers(const std::string& workdir, const std::string& made, const std::string& headers) {
    if (headers.empty()) return made;
    return must(workdir, {"hash-object", "-t", "commit", "-w", "--stdin"},
                {.input = text_with_headers(workdir, made, headers)});
}

// The program git runs by `name` to sign (a setting's value, else its default): its path, or in
// `refused` git's words where git cannot start it (an empty name, one found nowhere, a path to a
// folder or to a file none may run). None where git is to say: a name relative to where git
// runs, one the work tree could plant (a path into the work tree or the repository's folders) or
// that is found on the PATH but may not be run.
struct SigningProgram {
    std::string path, refused;
};
std::optional<SigningProgram> signing_program(const std::string& workdir, const std::string& name) {
    if (name.empty()) return SigningProgram{.refused = "error: cannot run : No such file or directory\n"};
    if (name.find('/') == std::string::npos) {
        const std::string path = process::search_path();
        if (const auto found = process::find_program_outside(name, path, std::filesystem::path(workdir)))
            return SigningProgram{.path = found->string()};
        // git looks in its own folder of programs first, then on its PATH: where neither holds
        // anything by that name (and no entry of the PATH is relative to where it runs) it
        // cannot start it.
        const Ran exec_path = git_raw(workdir, {"--exec-path"});
        if (!exec_path.ok()) return std::nullopt;
        std::string folders = line_of(exec_path) + ":" + path;
        for (std::size_t at = 0; at <= folders.size();) {
            std::size_t next = folders.find(':', at);
            if (next == std::string::npos) next = folders.size();
            if (next == at || folders[at] != '/') return std::nullopt;
            at = next + 1;
        }
        // A file of that name none may run is passed over as git passes it over; anything else
        // found (a folder, one the work tree could plant) is git's to judge.
        for (std::size_t at = 0; at <= folders.size();) {
            std::size_t next = folders.find(':', at);
            if (next == std::string::npos) next = folders.size();
            const std::string candidate = folders.substr(at, next - at) + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && !(S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0))
                return std::nullopt;
            if (::lstat(candidate.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::nullopt;
            at = next + 1;
        }
        return SigningProgram{.refused = "error: cannot run " + name + ": No such file or directory\n"};
    }
    if (!name.starts_with('/')) return std::nullopt;
    // A program inside the work tree or the repository's folders is one the work tree could
    // plant: git's to run.
    if (const auto real = confine::real_path(name)) {
        const Ran folders = git_raw(workdir, {"rev-parse", "--path-format=absolute", "--show-toplevel",
                                              "--absolute-git-dir", "--git-common-dir"});
        const std::vector<std::string> roots = line_split(folders.out);
        if (!folders.ok() || roots.size() != 3) return std::nullopt;
        for (const std::string& folder : roots) {
            const auto root = confine::real_path(folder);
            if (!root || confine::is_within(*root, *real)) return std::nullopt;
        }
    }
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode) && ::access(name.c_str(), X_OK) == 0) return SigningProgram{.path = name};
        // A folder, or a file none may run: the child git starts cannot run it, and says why.
        if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0))
            return SigningProgram{.refused = "fatal: cannot exec '" + name + "': Permission denied\n"};
        return std::nullopt;
    }
    if (errno == ENOTDIR) return SigningProgram{.refused = "fatal: cannot exec '" + name + "': Not a directory\n"};
    // Not there at all: the child git starts fails to run it and says so.
    if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
        return SigningProgram{.refused = "fatal: cannot run " + name + ": No such file or directory\n"};
    return std::nullopt;
}

// The real path of `path` as git makes it where a name is to be read from the home folder: every
// link followed, a last name that is not there kept as it is after its folder's real path. A
// folder on the way that is not there, or a file standing for one, ends git there: its words in
// `refused` (and "" returned). None for anything else (a name relative to where git runs, a link
// that leads nowhere).
std::optional<std::string> real_path_as_git(const std::string& path, std::string& refused) {
    namespace fs = std::filesystem;
    if (!path.starts_with('/')) return std::nullopt;
    std::error_code failed;
    const fs::path real = fs::canonical(path, failed);
    if (!failed) return real.string();
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t next = std::min(path.find('/', at), path.size());
        if (const std::string part = path.substr(at, next - at); !part.empty() && part != ".") parts.push_back(part);
        at = next + 1;
    }
    fs::path resolved = "/";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        const fs::path next = resolved / parts[i];
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            const int why = errno;
            if (why == ENOENT && i + 1 == parts.size() && !path.ends_with('/')) return next.string();
            if (why != ENOENT && why != ENOTDIR) return std::nullopt;
            refused = "fatal: Invalid path '" + next.string() + "': " +
                      (why == ENOENT ? "No such file or directory" : "Not a directory") + "\n";
            return std::string();
        }
        resolved = fs::canonical(next, failed);
        if (failed) return std::nullopt;
    }
    return std::nullopt;
}

// What signs a commit whose headers git's commit-tree cannot be handed (a mergetag), as git's
// commit signs one. In OpenPGP the program is gpg.program or gpg.openpgp.program, whichever is
// set last, else "gpg"; in X.509 gpg.x509.program, else "gpgsm"; either is handed the key: the
// line's, else user.signingKey (empty too), else the committer's name and address. In SSH
// (gpg.format=ssh) gpg.ssh.program, else "ssh-keygen", is handed the line's key, else
// user.signingKey's, else the first line gpg.ssh.defaultKeyCommand prints: a key file, or a
// public key given as text ("key::" and what follows, or a line starting "ssh-"); the command is
// split into words as git splits it and run with no shell. A key file named from the home folder
// ("~/"), another user's ("~user/") or git's own ("%(prefix)/") is named as git names it. The
// `refused` fields hold git's words where it fails before anything signs: a program that cannot
// start, an SSH key set empty or not at all, a key command git cannot split, an empty home
// folder or one below a folder that is not there. None where git is to sign it: a program or key
// set without a value (git's reading of the configuration refuses it before), a program named
// relative to where git runs or that the work tree could plant, a home folder named relative to
// where git runs or reached through a link that leads nowhere.
struct CommitSigner {
    bool ssh = false;
    std::string program, program_refused;
    std::string key, key_refused;
    bool key_unnamed = false;              // a key file git names none of: the program given "-f" last
    std::vector<std::string> key_command;  // gpg.ssh.defaultKeyCommand, its program found
    std::string key_command_refused;       // git's words where that program cannot start
};
std::optional<CommitSigner> commit_signer(const std::string& workdir, const GitConfig& config, const std::string& format,
                                          const std::optional<std::string>& line_key) {
    CommitSigner signer;
    signer.ssh = format == "ssh";
    std::string setting = "gpg.ssh.program", fallback = "ssh-keygen";
    if (format == "x509") {
        setting = "gpg.x509.program";
        fallback = "gpgsm";
    } else if (format == "openpgp") {
        setting = config.set_last({"gpg.program", "gpg.openpgp.program"}).value_or("gpg.program");
        fallback = "gpg";
    } else if (!signer.ssh) {
        return std::nullopt;
    }
    std::string program = fallback;
    if (const auto set = config.raw(setting)) {
        if (!*set) return std::nullopt;
        program = **set;
    }
    const std::optional<SigningProgram> found = signing_program(workdir, program);
    if (!found) return std::nullopt;
    signer.program = found->path;
    if (!found->refused.empty())
        signer.program_refused = found->refused + (signer.ssh ? "error: \n" : "error: gpg failed to sign the data\n");
    if (line_key && !line_key->empty()) {
        signer.key = *line_key;
    } else if (const auto set = config.raw("user.signingKey")) {
        if (!*set) return std::nullopt;
        signer.key = **set;
    } else if (signer.ssh) {
        const auto command = config.raw("gpg.ssh.defaultKeyCommand");
        if (!command) {
            // git ends there.
            signer.key_refused = "fatal: either user.signingkey or gpg.ssh.defaultKeyCommand needs to be configured\n";
            return signer;
        }
        // Split as git splits it, with no shell; a line it cannot split ends git there.
        if (!*command) return std::nullopt;
        std::string why;
        const std::optional<std::vector<std::string>> words = split_like_git(**command, &why, true);
        if (!words) {
            signer.key_refused = "fatal: malformed build-time gpg.ssh.defaultKeyCommand: " + why + "\n";
            return signer;
        }
        signer.key_command = *words;
        const std::optional<SigningProgram> runs = signing_program(workdir, signer.key_command.front());
        if (!runs) return std::nullopt;
        signer.key_command.front() = runs->path;
        signer.key_command_refused = runs->refused;
    } else {
        const Ran ident = git_raw(workdir, {"var", "GIT_COMMITTER_IDENT"});
        const std::string line = line_of(ident);
        const std::size_t close = line.rfind('>');
        if (!ident.ok() || close == std::string::npos || line.find('\n') != std::string::npos) return std::nullopt;
        signer.key = line.substr(0, close + 1);
    }
    if (signer.ssh && signer.key_command.empty()) {
        if (signer.key.empty()) signer.key_refused = "error: user.signingKey needs to be set for ssh signing\n";
        if (signer.key == "~" || signer.key.starts_with("~/")) {
            // A key file under the home folder: git names it from the home folder's real path. A
            // home folder that is not set names none; an empty one ends git there.
            const char* home = std::getenv("HOME");
            if (!home) {
                signer.key_unnamed = true;
            } else if (!*home) {
                signer.key_refused = "fatal: The empty string is not a valid path\n";
            } else {
                const std::optional<std::string> real = real_path_as_git(home, signer.key_refused);
                if (!real) return std::nullopt;
                if (signer.key_refused.empty()) signer.key = *real + signer.key.substr(1);
            }
        } else if (signer.key.starts_with('~') || signer.key.starts_with("%(prefix)/")) {
            // Another user's home folder, or git's own: git's reading of a path names it (none
            // for a user there is none of).
            const Ran named = git_raw(workdir, {"config", "--type=path", "qm.signing-key"},
                                      {.env = {{"GIT_CONFIG_COUNT", "1"},
                                               {"GIT_CONFIG_KEY_0", "qm.signing-key"},
                                               {"GIT_CONFIG_VALUE_0", signer.key}}});
            if (named.ok() && named.out.ends_with('\n') && named.out.starts_with('/')) {
                signer.key = named.out.substr(0, named.out.size() - 1);
            } else if (named.code == 128 && named.err == "fatal: failed to expand user dir in: '" + signer.key + "'\n") {
                signer.key_unnamed = true;
            } else {
                return std::nullopt;
            }
        }
    }
    return signer;
}

// `text` as git reports it after `prefix` ("error: "): cut at a NUL, the whole line cut to 4,095
// bytes, every control character but a tab or a line feed shown as "?", and a line feed after.
std::string reported(const std::string& prefix, std::string text) {
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    std::string line = prefix + text;
    if (line.size() > 4095) line.resize(4095);
    for (char& c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f) c = '?';
    return line + "\n";
}

// A file of git's name for it (`stem` and six characters) in the folder git makes its temporary
// files in, holding `bytes`, readable by its owner alone; "" where it cannot be made.
std::string scratch_file(const std::string& stem, const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    bool written = true;
    for (std::size_t at = 0; at < bytes.size() && written;) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) at += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || !written) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// The signature of `object` in SSH, as git's commit makes it: the key asked of the key command
// where there is one, the text in a temporary file (and a key given as text in another) handed
// to the program as "-Y sign -n git -f <key> <file>" in the work tree, the signature read back
// from "<file>.sig" and every temporary file taken away (git leaves the key's behind). What the
// program writes on its standard output goes to `said`, as git lets it through. None with git's
// words in `failed`.
std::optional<std::string> ssh_signature(const std::string& workdir, const CommitSigner& signer, const std::string& object,
                                         std::string& failed, std::string& said) {
    std::string given = signer.key;
    if (!signer.key_command.empty()) {
        // The key command's first line, its line feed kept, where it is a key given as text;
        // else git warns with what the command said and signs with no key.
        std::string line;
        if (signer.key_command_refused.empty()) {
            process::Command cmd;
            cmd.program = signer.key_command.front();
            cmd.args.assign(signer.key_command.begin() + 1, signer.key_command.end());
            cmd.env = git_child_env();
            cmd.cwd = workdir;
            const auto ran = process::run(cmd);
            const auto cut = [](std::string text) {
                if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
                return text;
            };
            const std::string err = ran ? cut(ran->err) : std::string(), out = ran ? cut(ran->out) : std::string();
            if (ran && ran->success()) {
                line = out.substr(0, out.find('\n') == std::string::npos ? out.size() : out.find('\n') + 1);
                if (!line.starts_with("key::") && !line.starts_with("ssh-")) {
                    failed = reported("warning: ", "gpg.ssh.defaultKeyCommand succeeded but returned no keys: " + err + " " + out);
                    line.clear();
                }
            } else {
                failed = reported("warning: ", "gpg.ssh.defaultKeyCommand failed: " + err + " " + out);
            }
        } else {
            failed = signer.key_command_refused + "warning: gpg.ssh.defaultKeyCommand failed:  \n";
        }
        if (line.empty()) {
            failed += "error: user.signingKey needs to be set for ssh signing\n";
            return std::nullopt;
        }
        given = std::move(line);
    }
    if (!signer.program_refused.empty()) {
        failed += signer.program_refused;
        return std::nullopt;
    }
    const bool literal = given.starts_with("key::") || given.starts_with("ssh-");
    if (given.starts_with("key::")) given.erase(0, 5);
    const std::string buffer = scratch_file(".git_signing_buffer_tmp", object);
    if (buffer.empty()) throw AppError::io_errno(errno);
    const std::string key = literal ? scratch_file(".git_signing_key_tmp", given) : given;
    const std::string sig = buffer + ".sig";
    const auto clean_up = [&] {
        ::unlink(buffer.c_str());
        ::unlink(sig.c_str());
        if (literal && !key.empty()) ::unlink(key.c_str());
    };
    if (key.empty()) {
        clean_up();
        throw AppError::io_errno(errno);
    }
    process::Command cmd;
    cmd.program = signer.program;
    cmd.args = {"-Y", "sign", "-n", "git", "-f", key, buffer};
    if (signer.key_unnamed) cmd.args.resize(5);  // git's list of arguments ends at the key it has none of
    cmd.env = git_child_env();
    cmd.cwd = workdir;
    const auto ran = process::run(cmd);
    if (ran) said = ran->out;
    if (!ran || !ran->success()) {
        const std::string err = ran ? ran->err : std::string();
        if (err.find("usage:") != std::string::npos)
            failed += "error: ssh-keygen -Y sign is needed for ssh signing (available in openssh version 8.2p1+)\n";
        failed += reported("error: ", err);
        clean_up();
        return std::nullopt;
    }
    auto read = files::read_regular_file(sig, std::uint64_t{1} << 20, O_NOFOLLOW);
    clean_up();
    if (!read) {
        failed = reported("error: ", "failed reading ssh signing data buffer from '" + sig + "': " +
                                         std::string(std::strerror(read.error())));
        return std::nullopt;
    }
    return std::move(*read);
}

// The commit of text `object` signed as git's commit signs one: in OpenPGP or X.509 the program
// run on the text with git's arguments in the work tree, its signature taken where its status
// says it made one; in SSH as ssh_signature makes it. The signature (carriage returns taken out)
// goes in a gpgsig header after the other headers. Its id, or "" with git's words in `failed`;
// `said` gets what the program let through to the output.
std::string signed_commit(const std::string& workdir, const CommitSigner& signer, std::string object, std::string& failed,
                          std::string& said) {
    if (!signer.key_refused.empty() || (!signer.ssh && !signer.program_refused.empty())) {
        failed = signer.key_refused.empty() ? signer.program_refused : signer.key_refused;
        return {};
    }
    std::string raw;
    if (signer.ssh) {
        std::optional<std::string> made = ssh_signature(workdir, signer, object, failed, said);
        if (!made) return {};
        raw = std::move(*made);
    } else {
        process::Command cmd;
        cmd.program = signer.program;
        cmd.args = {"--status-fd=2", "-bsau", signer.key};
        cmd.env = git_child_env();
        cmd.cwd = workdir;
        cmd.input = object;
        const auto ran = process::run(cmd);
        bool made = ran && ran->success();
        if (made) {
            const std::string& status = ran->err;
            made = false;
            for (std::size_t at = 0; (at = status.find("[GNUPG:] SIG_CREATED ", at)) != std::string::npos; ++at)
                if (at == 0 || status[at - 1] == '\n') {
                    made = true;
                    break;
                }
        }
        if (!made) {
            failed = "error: gpg failed to sign the data\n";
            return {};
        }
        raw = ran->out;
    }
    std::string signature;
    for (const char c : raw)
        if (c != '\r') signature += c;
    std::string header;
    for (std::size_t at = 0; at < signature.size();) {
        std::size_t next = signature.find('\n', at);
        next = next == std::string::npos ? signature.size() : next + 1;
        header += (at == 0 ? "gpgsig " : " ") + signature.substr(at, next - at);
        at = next;
    }
    object.insert(object.find("\n\n") + 1, header);
    return must(workdir, {"hash-object", "-t", "commit", "-w", "--stdin"}, {.input = object});
}

// The signing settings git reads as any of its commands that sign or check starts, each a text
// it cannot take without a value, as git names them when it dies on one.
constexpr std::array<std::pair<const char*, const char*>, 9> kSigningSettings{{
    {"user.signingKey", "'user.signingkey'"},
    {"gpg.program", "'gpg.program'"},
    {"gpg.openpgp.program", "'gpg.openpgp.program'"},
    {"gpg.x509.program", "'gpg.x509.program'"},
    {"gpg.ssh.program", "'gpg.ssh.program'"},
    {"gpg.ssh.defaultKeyCommand", "'gpg.ssh.defaultkeycommand'"},
    {"gpg.ssh.allowedSignersFile", "'gpg.ssh.allowedsignersfile'"},
    {"gpg.ssh.revocationFile", "'gpg.ssh.revocationfile'"},
    {"gpg.minTrustLevel", "'gpg.mintrustlevel'"},
}};

// Whether git reads every gpg.minTrustLevel set, if any, and every signing setting written
// without a value is none: git's merge and pull die on those as they read their configuration,
// signing or not, on the first such value though a later one would do.
bool signing_settings_readable(const GitConfig& config) {
    for (const auto& [key, named] : kSigningSettings)
        if (config.ever_without_value(key)) return false;
    for (const std::optional<std::string>& level : config.every("gpg.minTrustLevel"))
        if (!trust_rank(level.value_or(""))) return false;
    return true;
}

// The words git dies with on the signing setting it cannot read, as any git command that reads
// the signing settings says them (the file and line named as from the top of the work tree,
// where git goes before it reads them). None where that git dies on another setting first.
std::optional<std::string> signing_settings_refusal(const std::string& workdir, const std::string& rev) {
    const Ran refused = git_raw(workdir, {"show", "-s", "--format=%H", rev, "--"});
    bool named = refused.err.find("'gpg.format'") != std::string::npos;
    for (const auto& [key, words] : kSigningSettings) named = named || refused.err.find(words) != std::string::npos;
    if (refused.ok() || refused.code != 128 || !named) return std::nullopt;
    return refused.err;
}

// Whether git's merge may die on its settings as it starts, before it reads its options: a
// signing setting it cannot read, a format it does not know, or any value of the merge's own
// settings or of the diff and colour ones it reads that it may not read.
bool settings_may_end_merge(const GitConfig& config) {
    if (!signing_settings_readable(config)) return true;
    for (const std::optional<std::string>& format : config.every("gpg.format"))
        if (!format || (*format != "openpgp" && *format != "x509" && *format != "ssh")) return true;
    return !every_value_read_as_git_starts(config) || !diff_and_colour_read_as_git_starts(config);
}

// Where git's merge dies on a signing setting as it reads its settings, in git's order: the first
// value of merge.verifySignatures or commit.gpgSign that it reads neither as a boolean nor as a
// number (`words` those it dies with), or the first signing setting written without a value or
// gpg.minTrustLevel it cannot read (`words` empty: any git reading them says them), and how many
// entries it has read before it. None where there is none; `unsure` where a value of the two
// before it is one git's versions read otherwise.
struct SwitchRefused {
    std::size_t at = 0;
    std::string words;
};
std::optional<SwitchRefused> switch_refused(const GitConfig& config, bool& unsure) {
    unsure = false;
    const auto& entries = config.in_order();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [key, value] = entries[i];
        if (key == "gpg.mintrustlevel" && !trust_rank(value.value_or(""))) return SwitchRefused{i, ""};
        if (!value && std::ranges::any_of(kSigningSettings, [&](const auto& setting) {
                std::string named = setting.first;
                for (char& c : named) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return named == key;
            }))
            return SwitchRefused{i, ""};
        if (key != "merge.verifysignatures" && key != "commit.gpgsign") continue;
        switch (GitConfig::read_bool(value)) {
        case GitConfig::Bool::yes:
        case GitConfig::Bool::no: continue;
        case GitConfig::Bool::unsure: unsure = true; return std::nullopt;
        case GitConfig::Bool::refused:
            return SwitchRefused{i, "fatal: bad boolean config value '" + value.value_or("") + "' for '" + key + "'\n"};
        }
    }
    return std::nullopt;
}

// git's answer where its merge dies on a signing setting as it reads its settings, with nothing
// it would die on read before it (see switch_refused). None where it does not, or where that is
// not certain (`unsure` too where it does not know).
std::optional<GitOutput> signing_refused(const std::string& workdir, const GitConfig& config, const MergeRequest& request,
                                         const std::string& head, bool& unsure) {
    const std::optional<SwitchRefused> refused = switch_refused(config, unsure);
    if (!refused) return std::nullopt;
    unsure = true;
    if (!settings_read_as_git_starts(config.first(refused->at), request, false)) return std::nullopt;
    std::string words = refused->words;
    if (words.empty()) {
        const std::optional<std::string> named = signing_settings_refusal(workdir, head);
        if (!named) return std::nullopt;
        words = *named;
    }
    unsure = false;
    return answer(request.command, 128, "", words);
}

// What the line, else the configuration, asks of signatures: the heads' to check and the
// commit's to make. `refused` holds git's answer where a gpg.minTrustLevel it cannot read or a
// signing setting without a value ends the merge as git reads its configuration, before anything
// else, checked or signed or not (its words those of any git reading it). None where git's result
// is not certain: a value git refuses to read as a boolean, that refusal in other words.
struct SignaturesAsked {
    bool verify = false, sign = false;
    std::optional<GitOutput> refused;
};
std::optional<SignaturesAsked> signatures_asked(const std::string& workdir, const GitConfig& config,
                                                const MergeRequest& request, const std::string& head) {
    SignaturesAsked asked;
    // git's merge dies on the first signing setting it cannot read: where none it would die on
    // is read before that one, the words are git's own here (for merge.verifySignatures and
    // commit.gpgSign, read as booleans), or any git's that reads the others.
    bool unsure = false;
    if (const std::optional<GitOutput> refused = signing_refused(workdir, config, request, head, unsure)) {
        asked.refused = *refused;
        return asked;
    }
    if (unsure) return std::nullopt;
    std::optional<bool> verify = request.verify_signatures, sign = request.sign;
    for (const auto& [key, value] : {std::pair{"merge.verifySignatures", &verify}, {"commit.gpgSign", &sign}}) {
        if (!config.has(key)) continue;
        const std::optional<bool> set = GitConfig::maybe_bool(*config.raw(key));
        if (!set) return std::nullopt;
        if (!*value) *value = set;
    }
    asked.verify = verify.value_or(false);
    asked.sign = sign.value_or(false);
    return asked;
}

// Whether git, looking for a strategy it does not know, finds none of its own beside those it
// ships: no "git-merge-" program other than its own in its folder of programs or on the PATH a
// git child gets (its absolute entries). Unsure (a folder that cannot be read) is no.
bool no_custom_strategies(const std::string& workdir) {
    const Ran exec_path = git_raw(workdir, {"--exec-path"});
    if (!exec_path.ok()) return false;
    static constexpr std::string_view kOwn[] = {"base",    "file",   "index",     "octopus", "one-file",
                                                "ours",    "recursive", "resolve", "subtree", "tree"};
    const std::string folders = line_of(exec_path) + ":" + process::search_path();
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t next = std::min(folders.find(':', at), folders.size());
        const std::string folder = folders.substr(at, next - at);
        at = next + 1;
        if (folder.empty() || folder.front() != '/') continue;
        std::error_code ec;
        std::filesystem::directory_iterator it(folder, ec);
        if (ec) {
            if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) continue;
            return false;
        }
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with("git-merge-") &&
                std::find(std::begin(kOwn), std::end(kOwn), std::string_view(name).substr(10)) == std::end(kOwn))
                return false;
        }
        if (ec) return false;
    }
    return true;
}

// The merge of merge_through_writer, the index lock held until it returns; `aside` tells what it
// set aside, for the caller to bring back once the lock is gone, and `stopped` whether the merge
// stopped before a commit with no MERGE_HEAD to say so (a squash that was no fast-forward), which
// keeps it set aside as git keeps it. `notes` tells the rest the caller is to know.
struct MergeNotes {
    std::string said_first;   // what goes before the rest of the output: a good signature's line
    std::string said_before;  // what goes before the rest of the errors: git's warnings of the name
    bool died = false;        // git's merge would end there, what it set aside kept, nothing said of it
};
std::optional<GitOutput> merge_in_place(const std::string& path, const MergeRequest& request,
                                        std::optional<SetAside>& aside, bool& stopped, MergeNotes& notes,
                                        StrategyTry* tries = nullptr);

// A merge given several strategies, as git's merge tries them: each in turn on HEAD as it is
// ("Trying merge strategy X...", the tree rewound between two, "Rewinding the tree to
// pristine..."), the first that merges cleanly taken; where none does, the one whose result
// leaves the fewest unmerged paths and stages (the later of two that leave as many), made again
// where it is not the last tried ("Using the X strategy to prepare resolving by hand."). Here
// each try is worked out without writing anything and only the one chosen lands, from HEAD as
// it is, with what the tries before it said. Where another strategy's result stops uncommitted,
// AUTO_MERGE keeps what git's tries last left there: the tree of ort's conflicted try, or, where
// local edits (`edits_tree`: HEAD's tree with them) were put back at a rewind since, the tree
// that putting them back merged. None where a try's result is not certain (git's then).
std::optional<GitOutput> tries_in_turn(const std::string& path, const MergeRequest& request,
                                       const std::vector<std::string>& tried, std::optional<SetAside>& aside,
                                       bool& stopped, MergeNotes& notes, const std::string& workdir,
                                       const std::string& head, const std::string& edits_tree) {
    const bool ours_listed = std::ranges::find(tried, "ours") != tried.end();
    auto one = [&](const std::string& strategy) {
        MergeRequest single = request;
        single.strategy = strategy == "ours" ? "" : strategy;
        single.strategy_ours = strategy == "ours";
        // The ours strategy among them rules out a fast-forward, and git's state says so.
        if (ours_listed) single.ff = FastForward::Never;
        return single;
    };
    // What the tries said, on either stream; a try's words before what it made itself.
    std::string said, said_err, before_out, before_err;
    std::string auto_merge;  // what the tries left in AUTO_MERGE
    bool rewound = false;    // whether git has rewound the tree since the first try
    // The landing of the strategy chosen, after what was said before it.
    auto land = [&](const std::string& strategy, const std::string& out, const std::string& err) {
        // What the tries left in AUTO_MERGE is there as the hooks around the commit run; ort's
        // landing writes its own, and a commit made takes it away.
        const bool left_there = !auto_merge.empty() && strategy != "ort";
        const std::string before = left_there ? line_of(git_raw(workdir, {"rev-parse", "-q", "--verify", "AUTO_MERGE"})) : "";
        if (left_there) must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", auto_merge});
        StrategyTry landing{.rewound = rewound};  // not a try: the strategy chosen, written
        std::optional<GitOutput> done = merge_in_place(path, one(strategy), aside, stopped, notes, &landing);
        if (!done) {
            if (left_there && before.empty()) must(workdir, {"update-ref", "-d", "--no-deref", "AUTO_MERGE"});
            else if (left_there) must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", before});
            return done;
        }
        done->stdout = out + done->stdout;
        done->stderr = err + done->stderr;
        if (left_there) {
            if (must(workdir, {"rev-parse", "-q", "--verify", "HEAD"}) == head)
                must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", auto_merge});
            else
                (void)git_raw(workdir, {"update-ref", "-d", "--no-deref", "AUTO_MERGE"});
        }
        return done;
    };
    std::optional<std::size_t> best;
    std::size_t best_left = 0;
    for (std::size_t i = 0; i < tried.size(); ++i) {
        if (i > 0) {
            rewound = true;
            said += "Rewinding the tree to pristine...\n";
            if (!edits_tree.empty()) auto_merge = edits_tree;
        }
        said += "Trying merge strategy " + tried[i] + "...\n";
        StrategyTry probe{.probe = true, .rewound = rewound};
        if (tried[i] == "ours") {
            probe.known = probe.clean = true;
        } else if (merge_in_place(path, one(tried[i]), aside, stopped, notes, &probe) || !probe.known) {
            return std::nullopt;
        }
        if (probe.clean) return land(tried[i], said, said_err);
        if (probe.failed) {
            said += probe.out;
            said_err += probe.err;
            continue;
        }
        before_out = said;
        before_err = said_err;
        said += probe.out;
        said_err += probe.err;
        if (!probe.auto_merge.empty()) auto_merge = probe.auto_merge;
        if (!best || probe.left <= best_left) {
            best = i;
            best_left = probe.left;
        }
    }
    // None merged at all: the tree rewound, nothing else written.
    if (!best) {
        if (!edits_tree.empty()) must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", edits_tree});
        return answer(request.command, 2, said, said_err + "No merge strategy handled the merge.\n");
    }
    // None merged cleanly: the last one tried stands where it is the one chosen, else the one
    // chosen is made again.
    if (*best + 1 == tried.size()) return land(tried.back(), before_out, before_err);
    if (!edits_tree.empty()) auto_merge = edits_tree;
    return land(tried[*best],
                said + "Rewinding the tree to pristine...\nUsing the " + tried[*best] +
                    " strategy to prepare resolving by hand.\n",
                said_err);
}

// Whether every untracked file (an ignored one too) lies where no try of several strategies
// writes, so that each try, and git's rewinds between them, leave it as it is: at a path that
// neither HEAD, the branch nor a merge base names, under none of their files, beside no rename
// on either side (ort follows a folder renamed to paths no tree names), none that ort gives a
// file it moves aside (a "~" in it), no attributes file (read from the work tree as the files
// merge) and no repository of its own.
bool untracked_out_of_every_way(const std::string& workdir, const std::string& held, const std::string& head,
                                const std::string& theirs) {
    const Ran listed = git_raw(workdir, {"ls-files", "-o", "-z"}, {.index_file = held});
    const std::optional<std::vector<std::string>> bases = merge_bases(workdir, head, theirs);
    if (!listed.ok() || !bases || bases->empty()) return false;
    std::map<std::string, bool> named;  // each path of the trees: whether it is a folder
    std::vector<std::string> commits = *bases;
    commits.insert(commits.end(), {head, theirs});
    for (const std::string& c : commits) {
        const Ran tree = git_raw(workdir, {"ls-tree", "-r", "-t", "-z", "--full-tree", c});
        if (!tree.ok()) return false;
        for (const std::string& entry : nul_split(tree.out)) {
            const std::size_t tab = entry.find('\t');
            if (tab == std::string::npos) continue;
            named[entry.substr(tab + 1)] |= entry.substr(0, tab).find(" tree ") != std::string::npos;
        }
    }
    for (const std::string& b : *bases)
        for (const std::string& side : {head, theirs}) {
            const Ran renamed = git_raw(workdir, {"diff-tree", "-r", "-z", "-M", "--name-only", "--diff-filter=R", b, side});
            if (!renamed.ok() || !renamed.out.empty()) return false;
        }
    for (const std::string& p : nul_split(listed.out)) {
        if (p.empty()) continue;
        const std::string_view leaf = std::string_view(p).substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
        if (p.ends_with('/') || p.find('~') != std::string::npos || leaf == ".gitattributes" || named.contains(p))
            return false;
        for (std::size_t at = p.find('/'); at != std::string::npos; at = p.find('/', at + 1))
            if (const auto folder = named.find(p.substr(0, at)); folder != named.end() && !folder->second) return false;
    }
    return true;
}

// Whether git's put back of the local changes it set aside before a strategy that failed leaves
// them as they were (its reset to HEAD, then the stash applied with its index): the tree it merges
// back (what AUTO_MERGE is left naming) where it does. It rewrites each changed file through the
// line ending conversions and filters, so none may apply (no attributes anywhere, core.autocrlf
// off); it takes away a folder that a file deleted in the work tree leaves empty, so a deletion is
// of a file at the top; an edit that turns a file into another kind, a submodule changed, or a
// path that is a file on one side of HEAD and the index and a folder on the other is git's to
// put back, and so is a staged removal with anything but a file (or nothing) in the work tree.
std::optional<std::string> put_back_is_exact(git_repository* repo, const GitConfig& config, LockedIndex& locked,
                                             const std::string& head) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string& held = locked.lock().index_file();
    if (put_back_may_convert(workdir, config, held, head)) return std::nullopt;
    // ":<mode> <mode> <id> <id> <status>" then the path, each NUL-ended.
    const auto raw = [&](const std::vector<std::string>& args) -> std::optional<std::vector<std::pair<std::string, std::string>>> {
        const Ran r = git_raw(workdir, args, {.index_file = held});
        if (!r.ok()) return std::nullopt;
        std::vector<std::pair<std::string, std::string>> rows;
        const std::vector<std::string> parts = nul_split(r.out);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].empty()) break;
            if (parts[i].find("160000") != std::string::npos) return std::nullopt;
            rows.emplace_back(parts[i], parts[i + 1]);
        }
        return rows;
    };
    const auto status = [](const std::string& row) { return row.substr(row.rfind(' ') + 1); };
    const auto unstaged = raw({"diff-files", "--raw", "-z"});
    const auto staged = raw({"diff-index", "--cached", "--raw", "-z", "--no-renames", head, "--"});
    if (!unstaged || !staged) return std::nullopt;
    for (const auto& [row, p] : *unstaged)
        if (status(row) != "M" && (status(row) != "D" || p.find('/') != std::string::npos)) return std::nullopt;
    std::optional<WorktreeWriter> look;
    for (const auto& [row, p] : *staged) {
        const std::string st = status(row);
        if (st == "A") {
            // Each folder above it a folder of HEAD's too, or none of HEAD's at all.
            for (std::size_t at = p.find('/'); at != std::string::npos; at = p.find('/', at + 1)) {
                const Ran kind = git_raw(workdir, {"cat-file", "-t", head + ":" + p.substr(0, at)});
                if (kind.ok() && line_of(kind) != "tree") return std::nullopt;
            }
        } else if (st == "D") {
            if (!look) look.emplace(repo);
            const WorktreeWriter::Found there = look->look(p);
            if (!there.blocked_at.empty() ||
                (there.kind != WorktreeWriter::Kind::Missing && there.kind != WorktreeWriter::Kind::File))
                return std::nullopt;
            const Ran under = git_raw(workdir, {"ls-files", "-z", "--", p + "/"}, {.index_file = held});
            if (!under.ok() || !under.out.empty()) return std::nullopt;
        } else if (st != "M" && st != "T") {
            return std::nullopt;
        }
    }
    const Ran stash = git_raw(workdir, {"stash", "create"}, {.index_file = held});
    if (!stash.ok() || line_of(stash).empty()) return std::nullopt;
    return must(workdir, {"rev-parse", line_of(stash) + "^{tree}"});
}

// Whether git's put-back of staged changes between its tries (the index and the work tree read
// anew from HEAD, over whatever untracked stands in the way, then the changes applied again)
// leaves the work tree as it was: nothing at all where a staged removal took a file away (an
// empty folder there goes too), and, with `untracked`, every untracked file, an ignored one and
// a repository of its own too, at a path that neither HEAD nor the index names, under no file,
// link or submodule of either.
bool untracked_clear_of_put_back(git_repository* repo, const std::string& workdir, const std::string& held,
                                 const std::string& head, bool untracked) {
    const Ran removed = git_raw(workdir, {"diff-index", "--cached", "--name-only", "-z", "--diff-filter=D", head, "--"},
                                {.index_file = held});
    if (!removed.ok()) return false;
    WorktreeWriter look(repo);
    for (const std::string& p : nul_split(removed.out)) {
        if (p.empty()) continue;
        const WorktreeWriter::Found there = look.look(p);
        if (!there.blocked_at.empty() || there.kind != WorktreeWriter::Kind::Missing) return false;
    }
    if (!untracked) return true;
    const Ran listed = git_raw(workdir, {"ls-files", "-o", "-z"}, {.index_file = held});
    const Ran tree = git_raw(workdir, {"ls-tree", "-r", "-t", "-z", "--full-tree", head});
    const Ran cached = git_raw(workdir, {"ls-files", "-z", "--cached"}, {.index_file = held});
    if (!listed.ok() || !tree.ok() || !cached.ok()) return false;
    std::map<std::string, bool> named;  // each path of HEAD's tree and of the index: whether a folder
    for (const std::string& entry : nul_split(tree.out)) {
        const std::size_t tab = entry.find('\t');
        if (tab != std::string::npos) named[entry.substr(tab + 1)] |= entry.substr(0, tab).find(" tree ") != std::string::npos;
    }
    for (const std::string& p : nul_split(cached.out))
        if (!p.empty()) named.try_emplace(p, false);
    for (std::string p : nul_split(listed.out)) {
        if (p.ends_with('/')) p.pop_back();
        if (p.empty()) continue;
        if (named.contains(p)) return false;
        for (std::size_t at = p.find('/'); at != std::string::npos; at = p.find('/', at + 1))
            if (const auto folder = named.find(p.substr(0, at)); folder != named.end() && !folder->second) return false;
    }
    return true;
}

// A merge given several strategies beside staged changes, which each strategy refuses before it
// merges anything: ort and recursive in git's merge's words (the paths on one line, as
// staged_paths_line names them), resolve in its own (one path a line, quoted as git quotes them,
// on the output), ours saying nothing; then "No merge strategy handled the merge.". git sets the
// changes aside before its first try and puts them back after each (its put-back of staged
// changes resets HEAD to itself, one reflog entry each), leaving in AUTO_MERGE the tree that
// putting them back merged. A list of resolve alone with one merge base, no squash and a commit
// to make first tries the really trivial merge, whose refusal names the paths on one line and
// ends there. An entry added with intent-to-add is what git's setting aside cannot save: past
// that refusal the merge dies naming the first whose file is there, nothing changed. None where
// git may say or do otherwise: such entries whose files are all gone (git's put-back drops
// them), a file deleted in a folder or turned into another kind in the work tree, no merge
// base, changes git could not set aside.
std::optional<GitOutput> each_refuses_staged(git_repository* repo, const GitConfig& config, const MergeRequest& request,
                                             const std::vector<std::string>& tried, LockedIndex& locked,
                                             const std::string& workdir, const std::string& head,
                                             const std::string& theirs, bool untracked) {
    const std::string& held = locked.lock().index_file();
    const std::optional<std::vector<std::string>> bases = merge_bases(workdir, head, theirs);
    if (!bases || bases->empty()) return std::nullopt;
    // git prints the paths as they are: bytes that are not text are its own to print.
    const std::optional<std::string> line = staged_paths_line(workdir, config, held, head);
    if (!line || line->empty() || !utf8::is_valid(*line)) return std::nullopt;
    const std::string refusal =
        git_error_words("Your local changes to the following files would be overwritten by merge:\n  " + *line);
    if (std::ranges::all_of(tried, [](const std::string& t) { return t == "resolve"; }) && bases->size() == 1 &&
        !request.squash && !request.no_commit)
        return answer(request.command, 2, "", refusal);
    std::vector<std::string> intended;  // entries added with intent-to-add, in the index's order
    for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i)
        if (const git_index_entry* e = git_index_get_byindex(locked.get(), i);
            e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD)
            intended.emplace_back(e->path);
    if (!intended.empty()) {
        // git's stash stops at the first whose file is there, before it looks at anything else;
        // one whose file is gone it passes over.
        WorktreeWriter look(repo);
        for (const std::string& p : intended) {
            const WorktreeWriter::Found there = look.look(p);
            if (!there.blocked_at.empty()) return std::nullopt;
            if (there.kind == WorktreeWriter::Kind::Missing) continue;
            if (there.kind != WorktreeWriter::Kind::File) return std::nullopt;
            return answer(request.command, 128, "",
                          git_error_words("Entry '" + p + "' not uptodate. Cannot merge.") +
                              "Cannot save the current worktree state\nfatal: stash failed\n");
        }
        return std::nullopt;
    }
    // git's put-back resets the work tree to HEAD first, over anything untracked in the way, and
    // writes back each file it set aside through the conversions.
    if (put_back_may_convert(workdir, config, held, head)) return std::nullopt;
    if (!untracked_clear_of_put_back(repo, workdir, held, head, untracked)) return std::nullopt;
    // The put-back brings back edits to files as they were, but takes away a folder that a file
    // deleted in the work tree leaves empty; other kinds of change are git's.
    const Ran edits = git_raw(workdir, {"diff-files", "--name-status", "-z"}, {.index_file = held});
    if (!edits.ok()) return std::nullopt;
    const std::vector<std::string> words = nul_split(edits.out);
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        if (words[i] != "M" && (words[i] != "D" || words[i + 1].find('/') != std::string::npos)) return std::nullopt;
    const std::optional<std::string> list = staged_paths_listed(workdir, held, head);
    if (!list || !utf8::is_valid(*list)) return std::nullopt;
    const Ran stash = git_raw(workdir, {"stash", "create"}, {.index_file = held});
    if (!stash.ok() || line_of(stash).empty()) return std::nullopt;
    const std::string edits_tree = must(workdir, {"rev-parse", line_of(stash) + "^{tree}"});
    std::string out, err;
    for (std::size_t i = 0; i < tried.size(); ++i) {
        if (i > 0) out += "Rewinding the tree to pristine...\n";
        out += "Trying merge strategy " + tried[i] + "...\n";
        if (tried[i] == "resolve") out += "Error: Your local changes to the following files would be overwritten by merge\n" + *list;
        else if (tried[i] != "ours") err += refusal;
        must(workdir, {"update-ref", "-m", request.reflog_action + ": updating HEAD", "HEAD", head});
    }
    must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", edits_tree});
    return answer(request.command, 2, out, err + "No merge strategy handled the merge.\n");
}

// ORIG_HEAD moved to `head` as git's merge moves it beside a reference-transaction hook: given no
// old value, in a transaction the hook is told of under the reflog action `action`, while the
// index's lock is let go (git takes it only afterwards). The lock is taken again and the index
// read anew; `locked` is left empty where the index is no longer the one the merge was decided
// on. False, with git's words in `said`, where the update failed (a hook refused it); what
// the hook says goes to `said` in any case.
bool orig_head_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked, const std::string& head,
                            const std::string& action, std::string& said) {
    const std::string workdir = git_repository_workdir(repo);
    std::string index_file = locked->lock().index_file();
    index_file.resize(index_file.size() - std::string_view(".lock").size());
    const auto before = files::read_file(index_file);
    locked.reset();
    const Ran moved = git_raw(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head},
                              {.env = {{"GIT_REFLOG_ACTION", action}}});
    said += moved.err;
    if (!moved.ok()) return false;
    locked.emplace(repo);
    const auto after = files::read_file(index_file);
    if (!before || !after || *before != *after) {
        locked.reset();
        return true;
    }
    refresh_index_through_git(workdir, locked->lock());
    check(git_index_read(locked->get(), 1));
    return true;
}

// Whether git's rerere, at a stop on `merged`'s conflicts beside a hook on the index, is the
// writer's: no record of an earlier stop in MERGE_RR (an empty one, as git's commit leaves, or
// none) nor its lock, rr-cache a folder of its own (or none), each conflicted file's markers
// read, and each conflict either met for the first time (nothing
// in rr-cache for it) or resolved once before, the resolution of its first variant replaying into
// it; staged where rerere.autoUpdate (or `autoupdate`) says so, by git's staging as the writer
// reads it. A link standing for a conflict's folder in rr-cache, which git's rerere would read
// and write through wherever it leads, or a file there, refuses the merge (rerere_folder_refused):
// `refused` then holds its words, nothing written yet.
bool rerere_stop_beside_hooks_is_ours(git_repository* repo, const MergedTrees& merged, git_index* index,
                                      std::optional<bool> autoupdate, std::string& refused) {
    const std::string common = git_repository_commondir(repo);
    const std::string git_dir = git_repository_path(repo);
    struct stat st {};
    if (::lstat((git_dir + "MERGE_RR.lock").c_str(), &st) == 0 || errno != ENOENT) return false;
    const bool cache = ::lstat((common + "rr-cache").c_str(), &st) == 0;
    if (cache ? !S_ISDIR(st.st_mode) : errno != ENOENT) return false;
    if (const std::optional<std::string> folder = rerere_folder_refused(repo, merged)) {
        refused = "fatal: " + *folder + "; nothing was merged\n";
        return false;
    }
    std::optional<RerereStop> plan = plan_rerere_stop(repo, merged, index);
    if (!plan || (plan->merge_rr && !plan->merge_rr->empty()) || !plan->dropped.empty() || !plan->unparsed.empty() ||
        plan->read_through_link || plan->paths.empty())
        return false;
    if (autoupdate) plan->auto_update = *autoupdate;
    if (plan->auto_update && plan->staging_guessed) return false;
    for (const RerereStop::Path& p : plan->paths) {
        if (p.carried || p.variant != 0 || p.stray_postimage || !p.unopened.empty() || p.unwritable) return false;
        const bool found = cache && ::lstat((common + "rr-cache/" + p.id).c_str(), &st) == 0;
        if (p.postimage ? !found || !S_ISDIR(st.st_mode) || p.tried != std::vector<int>{0}
                        : !p.tried.empty() || (cache && (found || errno != ENOENT)))
            return false;
    }
    return true;
}

// Whether a real merge beside a hook on the index or refs is the writer's: git's merge runs
// the hooks again inside its setting aside of local changes (`git stash create` writes indexes of
// its own) and its rerere may stage resolutions, so only a merge with nothing to set aside and
// no rerere is taken (`rerere_idle`: the caller knows rerere has nothing to do there).
bool real_merge_beside_hooks_is_ours(git_repository* repo, const LockedIndex& locked, const std::string& head,
                                     bool rerere_idle = false) {
    if (!rerere_idle && rerere_enabled(repo)) return false;
    const std::string workdir = git_repository_workdir(repo);
    const std::string held = locked.lock().index_file();
    return git_raw(workdir, {"diff-files", "--quiet", "--ignore-submodules"}, {.index_file = held}).code == 0 &&
           git_raw(workdir, {"diff-index", "--cached", "--quiet", "--ignore-submodules", head, "--"},
                   {.index_file = held})
                   .code == 0;
}

// The sides a merge with the subtree shift `prefix` merges, as scratch commits: HEAD's tree and
// the branch's shifted one, each on the shifted merge base. None where there is not one merge
// base alone (several are merged with the shift inside, which is git's) or the shift is git's.
std::optional<std::pair<std::string, std::string>> subtree_sides(git_repository* repo, const std::string& head,
                                                                 const std::string& theirs, const std::string& prefix) {
    const std::string workdir = git_repository_workdir(repo);
    const Ran bases = git_raw(workdir, {"merge-base", "--all", head, theirs});
    const std::string base = line_of(bases);
    if (!bases.ok() || base.empty() || base.find('\n') != std::string::npos) return std::nullopt;
    const std::string head_tree = must(workdir, {"rev-parse", head + "^{tree}"});
    const std::optional<std::string> base_shifted =
        shifted_tree(repo, workdir, head_tree, must(workdir, {"rev-parse", base + "^{tree}"}), prefix);
    const std::optional<std::string> theirs_shifted =
        shifted_tree(repo, workdir, head_tree, must(workdir, {"rev-parse", theirs + "^{tree}"}), prefix);
    if (!base_shifted || !theirs_shifted) return std::nullopt;
    const std::string b = scratch_commit(repo, *base_shifted, {});
    return std::pair{scratch_commit(repo, head_tree, {b}), scratch_commit(repo, *theirs_shifted, {b})};
}

// Whether a real merge by ort or recursive beside a hook on the index or refs whose work tree
// holds changes not staged is the writer's: git's merge sets them aside with `git stash create`
// before its strategy runs (set_aside_beside_hooks says what that runs), and takes them up again
// only where the strategy fails, by a hard reset and an apply of the stash that run the hooks
// again in their own ways. So the changes must be sure to stay out of the strategy's way: none
// staged (the strategy then fails), no entry only meant to be added (git's stash cannot save it),
// none at a path the merge changes or leaves conflicted, nothing untracked (ignored or not) at
// such a path or a folder of one, nothing beyond a link, and the temporary index named as git's
// stash names it beside the index of a Git folder at the work tree's top. `allow_unrelated` as
// the merge is asked. The ours strategy (`keeps_tree`) never writes the work tree: only what its
// stash cannot save is git's there. With a subtree shift (`subtree`) the paths are those of the
// shifted merge.
bool set_aside_beside_hooks_is_ours(git_repository* repo, const LockedIndex& locked, const std::string& head,
                                    const std::string& theirs, const std::vector<std::string>& config,
                                    bool allow_unrelated, bool keeps_tree = false, bool rerere_idle = false,
                                    const std::optional<std::string>& subtree = std::nullopt) {
    if (!rerere_idle && rerere_enabled(repo)) return false;
    const std::string workdir = git_repository_workdir(repo);
    if (git_repository_is_worktree(repo) || std::string(git_repository_path(repo)) != workdir + ".git/") return false;
    const std::string held = locked.lock().index_file();
    if (git_raw(workdir, {"diff-index", "--cached", "--quiet", "--ignore-submodules", head, "--"}, {.index_file = held})
            .code != 0)
        return false;
    for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(locked.get(), i);
        if (!e || git_index_entry_stage(e) != 0 || (e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD)) return false;
    }
    const Ran edits = git_raw(workdir, {"diff-files", "--name-only", "-z", "--ignore-submodules"}, {.index_file = held});
    if (!edits.ok()) return false;
    const std::vector<std::string> edited = nul_split(edits.out);
    WorktreeWriter look(repo);
    for (const std::string& p : edited)
        if (!p.empty() && !look.look(p).blocked_at.empty()) return false;
    if (keeps_tree) return true;
    const std::optional<std::pair<std::string, std::string>> sides =
        subtree ? subtree_sides(repo, head, theirs, *subtree) : std::pair{head, theirs};
    if (!sides) return false;
    const std::expected<MergedTrees, std::string> merged =
        merge_trees(workdir, sides->first, sides->second, config, allow_unrelated && !subtree);
    if (!merged) return false;
    const Ran changed = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", head, merged->tree});
    const Ran untracked = git_raw(workdir, {"ls-files", "-o", "-z"}, {.index_file = held});
    if (!changed.ok() || !untracked.ok()) return false;
    std::vector<std::string> touched = nul_split(changed.out);
    for (const ConflictStage& c : merged->conflicts) touched.push_back(c.path);
    const auto meets = [](const std::string& a, const std::string& b) {
        return !a.empty() && !b.empty() && (a == b || a.starts_with(b + "/") || b.starts_with(a + "/"));
    };
    for (const std::string& p : edited) {
        if (p.empty()) continue;
        for (const std::string& t : touched)
            if (meets(p, t)) return false;
    }
    for (std::string u : nul_split(untracked.out)) {
        if (u.ends_with('/')) u.pop_back();
        for (const std::string& t : touched)
            if (meets(u, t)) return false;
    }
    return true;
}

// git's `git stash create` as git's merge runs it beside a post-index-change hook to set changes
// not staged aside (set_aside_beside_hooks_is_ours), in a process of its own: the index refreshed
// and written ("0 0"), written again where working out its tree writes it; then its own index,
// `.git/index.stash.<number>` (StashIndexName), written with the index's entries ("1 0"), the
// changed files staged into it by `git update-index` under that name (which runs the hook itself,
// handed it), and written once more where its tree is worked out anew; then taken away. No lock
// is held on the index meanwhile: it is taken again afterwards and read anew, `locked` left empty
// where the index is then not the one written. What the hooks said goes to `said`.
void set_aside_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked, const std::string& action,
                            std::string& said) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string index_file = workdir + ".git/index";
    const auto stat_of = [](const std::string& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) throw AppError::io_errno(errno);
        return st;
    };
    const auto rewritten = [](const struct stat& before, const struct stat& after) {
        return after.st_ino != before.st_ino || after.st_size != before.st_size ||
               after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    };
    const auto hook = [&](const char* updated_workdir, bool again) {
        said += hook_beside_merge(workdir, action, {"post-index-change", "--", updated_workdir, "0"}, again);
    };
    (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh", "--force-write-index"},
                  {.index_file = locked->lock().index_file()});
    locked->commit();
    locked.reset();
    hook("0", false);
    const struct stat unwritten = stat_of(index_file);
    (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"});
    if (rewritten(unwritten, stat_of(index_file))) hook("0", true);
    const auto written = files::read_file(index_file);

    const StashIndexName name(".git/");
    const std::string temp = name.file(workdir);
    struct Gone {
        std::string file;
        ~Gone() { ::unlink(file.c_str()); }
    } gone{temp};
    ::unlink(temp.c_str());
    std::error_code ec;
    std::filesystem::copy_file(index_file, temp, ec);
    if (ec) throw AppError::io("cannot copy the index: " + ec.message());
    hook("1", true);
    const Ran edited = git_raw(workdir, {"diff-index", "--name-only", "-z", "--ignore-submodules", "HEAD", "--"},
                               {.index_file = name.name()});
    if (!edited.ok()) throw AppError::git("git diff-index failed: " + std::string(utf8::trim_white_space(edited.err)));
    if (!edited.out.empty()) {
        const Ran staged =
            git_raw(workdir, {"update-index", "--ignore-skip-worktree-entries", "-z", "--add", "--remove", "--stdin"},
                    {.index_file = name.name(), .input = edited.out, .env = {{"GIT_REFLOG_ACTION", action}}});
        said += staged.out + staged.err;
        if (!staged.ok()) throw AppError::git("git update-index failed: " + std::string(utf8::trim_white_space(staged.err)));
    }
    const struct stat temp_unwritten = stat_of(temp);
    (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, {.index_file = name.name()});
    if (rewritten(temp_unwritten, stat_of(temp))) hook("0", true);
    ::unlink(temp.c_str());

    locked.emplace(repo);
    const auto now = files::read_file(index_file);
    if (!written || !now || *written != *now) {
        locked.reset();
        return;
    }
    refresh_index_through_git(workdir, locked->lock());
    check(git_index_read(locked->get(), 1));
}

// How often git's merge writes back the refresh of the index it read before a real merge (see
// index_refreshed_beside_hooks): twice where the refresh changed an entry of the held index
// (refreshed already), once where an entry is racily clean, else never. None where the index
// cannot be read.
std::optional<int> refresh_writes_beside_hooks(const LockedIndex& locked) {
    const std::string held = locked.lock().index_file();
    const std::string index_file = held.substr(0, held.size() - std::string_view(".lock").size());
    struct stat st {};
    const auto before = files::read_file(index_file);
    const auto refreshed = files::read_file(held);
    if (::stat(index_file.c_str(), &st) != 0 || !before || !refreshed) return std::nullopt;
    if (*before != *refreshed) return 2;
    for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(locked.get(), i);
        if (e->mode != GIT_FILEMODE_COMMIT && st.st_mtime != 0 && e->mtime.seconds >= st.st_mtime) return 1;
    }
    return 0;
}

// git's merge drops what the index keeps to undo resolutions staged before it as it reads the
// index for a real merge, before any strategy runs: the held index (its lock file, and the
// library's copy) loses those records, so that every write-back of its refresh
// writes none, and the refresh counts as one that changed an entry (refresh_writes_beside_hooks),
// as git's merge then writes the index back twice. Nothing is written where there are none.
// False where the lock file could not be written so: the merge is then git's.
bool undo_records_dropped_beside_hooks(git_repository* repo, LockedIndex& locked) {
    if (git_index_reuc_entrycount(locked.get()) == 0) return true;
    const Ran dropped = git_raw(git_repository_workdir(repo),
                                {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--clear-resolve-undo"},
                                {.index_file = locked.lock().index_file()});
    if (!dropped.ok()) return false;
    check(git_index_reuc_clear(locked.get()));
    return true;
}

// Whether a merge by the resolve strategy named beside a hook on the index or refs is the
// writer's, decided before ORIG_HEAD moves (its hook sees the choice made): git's writes of the
// index are then known beforehand: with one merge base the really trivial merge committed (tried
// before git's merge refreshes the index, which it then never writes back), or else (and always
// under --no-commit or --squash, or with several merge bases, which skip it: `skips_trivial` set
// then) the strategy's read of the trees, every base given. Before that read git's merge writes
// back its refresh (see index_refreshed_beside_hooks), and the strategy's own refresh writes the
// index again where an entry is racily clean by then: taken where the write-back writes nothing
// or no entry is dated in the second this begins or later (so that none can be). Where the trivial merge was tried first and failed, the write-back comes once
// its words are said: `past_trivial` is set then. Then, where the read leaves paths
// unmerged, its per-file step where each of them is on both sides or deleted on one, or is our
// file alone where the other side adds one file in a folder of its name (the step writing the index
// once for each file it merges cleanly or stages as it stands) and it handles them exactly, a squash
// leaving nothing unmerged. Nothing untracked may stand at a path the merge changes, and no
// change not staged (`edited`, which git's merge sets aside once past the really trivial merge)
// at a path the merge changes or leaves to the per-file step, nor at a folder of one: there the
// really trivial merge or the strategy's read of the trees fails, and git puts them back.
// `options_refused`: strategy options were given, which the really trivial merge reads none of
// and the strategy hands its read of the trees, which refuses them: past that merge git's reset
// of the index to HEAD runs the hook, then its apply of the stash brings back what it set aside,
// taken where it merges nothing but those changes onto HEAD; with no merge base too, where the
// strategy refreshes the index before that read, taken as past that merge.
bool resolve_beside_hooks_is_ours(git_repository* repo, const LockedIndex& locked, const std::string& head,
                                  const std::string& theirs, bool stops, bool squash, bool& past_trivial,
                                  bool& skips_trivial, const std::vector<std::string>& edited = {},
                                  bool options_refused = false) {
    past_trivial = false;
    skips_trivial = stops;
    const std::optional<int> refresh_writes = refresh_writes_beside_hooks(locked);
    if (!refresh_writes) return false;
    const std::time_t now = std::time(nullptr);
    const auto refreshes_again = [&] {
        if (*refresh_writes == 0) return false;
        for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(locked.get(), i);
            if (e->mode != GIT_FILEMODE_COMMIT && e->mtime.seconds >= now) return true;
        }
        return false;
    };
    const std::string workdir = git_repository_workdir(repo);
    const std::optional<std::vector<std::string>> bases = merge_bases(workdir, head, theirs);
    if (!bases) return false;
    // With no common history the strategy gives up before it reads a tree, and git resets the
    // index to HEAD, then its apply of the stash brings back what it set aside: taken where that
    // apply merges nothing but those changes onto HEAD (set_aside_put_back_of).
    const auto puts_back_exactly = [&] {
        return edited.empty() || set_aside_put_back_of(locked.get(), workdir, GitConfig(workdir),
                                                       locked.lock().index_file(), head, edited, {})
                                     .has_value();
    };
    // Handed options, it takes them for merge bases and goes on: its refresh, then its read of
    // the trees, which refuses them.
    if (bases->empty()) {
        skips_trivial = true;
        return !(options_refused && refreshes_again()) && puts_back_exactly();
    }
    skips_trivial = stops || bases->size() > 1;
    ScratchFolder scratch;
    const Child on_scratch{.index_file = (scratch.path / "index").string(),
                           .env = {{"GIT_CONFIG_COUNT", "1"},
                                   {"GIT_CONFIG_KEY_0", "core.hooksPath"},
                                   {"GIT_CONFIG_VALUE_0", "/dev/null"}}};
    const auto run = [&](std::vector<std::string> args) { return git_raw(workdir, args, on_scratch); };
    if (!run({"read-tree", head}).ok()) return false;
    if (skips_trivial || !run({"read-tree", "-m", "-i", "--trivial", bases->front(), head, theirs}).ok()) {
        past_trivial = !skips_trivial;
        // (The strategy's refresh comes before its read refuses the options, as before any read.)
        if (options_refused) return !refreshes_again() && puts_back_exactly();
        std::vector<std::string> read{"read-tree", "-m", "-i", "--aggressive"};
        read.insert(read.end(), bases->begin(), bases->end());
        read.insert(read.end(), {head, theirs});
        if (refreshes_again() || !run({"read-tree", head}).ok() || !run(read).ok()) return false;
    }
    std::vector<std::string> changed;
    if (const Ran tree = run({"write-tree"}); tree.ok()) {
        const Ran listed = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", head, line_of(tree)});
        if (!listed.ok()) return false;
        changed = nul_split(listed.out);
    } else {
        // The per-file step, as resolve_in_place runs it: no attributes or line-ending conversion
        // changing what it stages, and a dry run of it on the scratch index handling every path.
        if (!must(workdir, {"diff-tree", "-r", "--name-only", head, theirs, "--", ":(glob,top)**/.gitattributes"}).empty())
            return false;
        const GitConfig config(workdir);
        if (config.has("core.autocrlf") && GitConfig::maybe_bool(*config.raw("core.autocrlf")) != std::optional<bool>(false))
            return false;
        const Ran unmerged = run({"ls-files", "-u", "-z"});
        if (!unmerged.ok()) return false;
        std::map<std::string, int> stages;  // path: a bit for each stage
        for (const std::string& entry : nul_split(unmerged.out))
            if (const std::size_t tab = entry.find('\t'); tab == 49) stages[entry.substr(tab + 1)] |= 1 << (entry[tab - 1] - '0');
        for (const auto& [p, bits] : stages) {
            // A file alone on a side is one beside a folder of its name: merge_each_file takes our
            // file where the other side adds one file in that folder (staged as it stands, theirs
            // refused beside it) and leaves the rest to git.
            if (bits != 0b1100 && bits != 0b1110 && bits != 0b0110 && bits != 0b1010 && bits != 0b0100 && bits != 0b1000)
                return false;
            changed.push_back(p);
        }
        std::string out, err;
        std::map<std::string, std::string> left_files;
        const FileStep step = merge_each_file(workdir, scratch, on_scratch, out, err, &left_files);
        if (step == FileStep::not_exact || (squash && step == FileStep::unhandled)) return false;
        const Ran listed = run({"diff-index", "--cached", "-z", "--name-only", "--no-renames", head, "--"});
        if (!listed.ok()) return false;
        for (const std::string& c : nul_split(listed.out)) changed.push_back(c);
    }
    const Ran untracked = git_raw(workdir, {"ls-files", "-z", "-o"}, {.index_file = locked.lock().index_file()});
    if (!untracked.ok()) return false;
    std::vector<std::string> standing = nul_split(untracked.out);
    standing.insert(standing.end(), edited.begin(), edited.end());
    for (const std::string& u : standing) {
        if (u.empty()) continue;
        for (const std::string& c : changed)
            if (!c.empty() && (u == c || u.starts_with(c + "/") || c.starts_with(u + "/"))) return false;
    }
    return true;
}

// A folder of git's cache of trees as its two-way read of a tree (a fast-forward) keeps it in
// memory: a folder whose entries changed has no count, and keeps the id it had (all zero where it
// had none, as read back from a file) until a tree is found for it again.
struct CachedFolder {
    std::string name;
    std::int64_t entries = -1;
    git_oid id{};
    bool used = false;
    std::size_t covered = 0;                           // index entries below it, as last counted
    std::vector<std::unique_ptr<CachedFolder>> down;   // by the name's length, then its bytes
};

// An index entry as the cache of trees is made of.
struct CachedEntry {
    std::string path;
    git_oid id{};
    std::uint32_t mode = 0;
    bool intent_to_add = false;  // in no tree: its folders have no count
};

const git_oid& empty_tree_id() {
    static const git_oid id = [] {
        git_oid made;
        git_oid_fromstr(&made, "4b825dc642cb6eb9a060e54bf8d69288fbee4904");
        return made;
    }();
    return id;
}

// Whether the repository has the object `id`, as git asks: the empty tree it always has.
bool has_object(git_odb* odb, const git_oid* id) { return git_oid_equal(id, &empty_tree_id()) || git_odb_exists(odb, id); }

// The sub-folder `name` of `folder`, made where `create` and it is not there yet.
CachedFolder* cached_folder(CachedFolder& folder, std::string_view name, bool create) {
    const auto before = [](const std::unique_ptr<CachedFolder>& f, std::string_view n) {
        return f->name.size() != n.size() ? f->name.size() < n.size() : std::string_view(f->name) < n;
    };
    const auto at = std::lower_bound(folder.down.begin(), folder.down.end(), name, before);
    if (at != folder.down.end() && (*at)->name == name) return at->get();
    if (!create) return nullptr;
    auto made = std::make_unique<CachedFolder>();
    made->name = std::string(name);
    return folder.down.insert(at, std::move(made))->get();
}

// The cache of trees an index file keeps, as git reads it (a damaged one as none).
void read_cached_folders(const CacheTree& tree, std::size_t at, CachedFolder& into) {
    const CacheTreeNode& node = tree.nodes[at];
    into.entries = node.entries;
    if (node.id) git_oid_fromraw(&into.id, node.id->data());
    for (std::size_t child : node.children)
        read_cached_folders(tree, child, *cached_folder(into, tree.nodes[child].name, true));
}

// git's mark of a path changed: every folder above it loses its count, and a folder of its name
// goes (a file stands there now).
void invalidate_cached_path(CachedFolder& folder, std::string_view path) {
    folder.entries = -1;
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) {
        const auto gone = std::find_if(folder.down.begin(), folder.down.end(),
                                       [&](const std::unique_ptr<CachedFolder>& f) { return f->name == path; });
        if (gone != folder.down.end()) folder.down.erase(gone);
        return;
    }
    if (CachedFolder* down = cached_folder(folder, path.substr(0, slash), false))
        invalidate_cached_path(*down, path.substr(slash + 1));
}

// git's repair of the cache of trees after its read of a tree: each folder without a count gets
// the tree its entries make where the repository has that tree (none is written), folders the
// index no longer has go, and a folder whose sub-folder has no tree known ends the whole repair
// there (what is not reached yet stays as it is). An entry marked to be added is in no tree and
// leaves its folders without a count, their trees found all the same (a folder of such entries
// alone, whose tree is empty, left out of the one above). The entries `folder` covers, -1 for
// that end.
std::int64_t repair_cached_folder(git_odb* odb, CachedFolder& folder, std::span<const CachedEntry> entries,
                                  const std::string& base) {
    if (folder.entries >= 0 && has_object(odb, &folder.id)) return folder.entries;
    const auto below = [&](const CachedEntry& e) {
        return e.path.size() > base.size() && e.path.compare(0, base.size(), base) == 0;
    };
    for (auto& down : folder.down) down->used = false;
    std::size_t i = 0;
    while (i < entries.size() && below(entries[i])) {
        const std::string_view rest = std::string_view(entries[i].path).substr(base.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            ++i;
            continue;
        }
        CachedFolder* down = cached_folder(folder, rest.substr(0, slash), true);
        const std::int64_t covered =
            repair_cached_folder(odb, *down, entries.subspan(i), base + std::string(rest.substr(0, slash + 1)));
        if (covered < 0) return covered;
        i += static_cast<std::size_t>(covered);
        down->covered = static_cast<std::size_t>(covered);
        down->used = true;
    }
    std::erase_if(folder.down, [](const std::unique_ptr<CachedFolder>& f) { return !f->used; });
    std::string tree;
    bool unknown = false;
    i = 0;
    while (i < entries.size() && below(entries[i])) {
        const std::string_view rest = std::string_view(entries[i].path).substr(base.size());
        const std::size_t slash = rest.find('/');
        const git_oid* id = &entries[i].id;
        std::uint32_t mode = entries[i].mode;
        std::string_view name = rest;
        bool sub_unknown = false;
        const bool intent_to_add = slash == std::string_view::npos && entries[i].intent_to_add;
        if (slash != std::string_view::npos) {
            name = rest.substr(0, slash);
            const CachedFolder* down = cached_folder(folder, name, false);
            i += down->covered;
            id = &down->id;
            mode = 040000;
            sub_unknown = down->entries < 0;
        } else {
            ++i;
        }
        unknown = unknown || sub_unknown;
        if (git_oid_is_zero(id) || (mode != GIT_FILEMODE_COMMIT && !has_object(odb, id))) return -1;
        if (intent_to_add) {
            unknown = true;
            continue;
        }
        if (sub_unknown && git_oid_equal(id, &empty_tree_id())) continue;
        char octal[16];
        std::snprintf(octal, sizeof octal, "%o ", mode);
        tree += octal;
        tree += name;
        tree += '\0';
        tree.append(reinterpret_cast<const char*>(id->id), GIT_OID_RAWSZ);
    }
    git_oid made;
    check(git_odb_hash(&made, tree.data(), tree.size(), GIT_OBJECT_TREE));
    if (has_object(odb, &made))
        folder.id = made;
    else
        unknown = true;
    folder.entries = unknown ? -1 : static_cast<std::int64_t>(i);
    return static_cast<std::int64_t>(i);
}

// The cache of trees as the index file's "TREE" extension holds it.
void put_cached_folder(const CachedFolder& folder, std::string& out) {
    out += folder.name;
    out += '\0';
    out += std::to_string(folder.entries) + " " + std::to_string(folder.down.size()) + "\n";
    if (folder.entries >= 0) out.append(reinterpret_cast<const char*>(folder.id.id), GIT_OID_RAWSZ);
    for (const auto& down : folder.down) put_cached_folder(*down, out);
}

// The index's entries as the cache of trees is made of; none where it holds an entry of a stage
// but 0 (a fast-forward leaves none).
std::optional<std::vector<CachedEntry>> cached_entries(git_index* index) {
    std::vector<CachedEntry> entries;
    for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e || git_index_entry_stage(e) != 0) return std::nullopt;
        entries.push_back({e->path, e->id, e->mode, (e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) != 0});
    }
    return entries;
}

// The index file's bytes at `path` with where their parts lie; none where they do not read as a
// plain index with its checksum.
std::optional<std::pair<IndexListing, IndexLayout>> plain_index_file(const std::string& path) {
    auto read = files::read_file(path, O_NOFOLLOW | O_NONBLOCK);
    if (!read) return std::nullopt;
    std::pair<IndexListing, IndexLayout> file;
    file.first.owned = std::make_shared<const std::string>(std::move(*read));
    if (!parse_index_layout(file.first, &file.second) || file.second.split || file.second.sparse ||
        file.second.skip_hash)
        return std::nullopt;
    return file;
}

// The index file at `path` as git reads it where it is a plain index, a split one (its shared
// index's entries merged with its own, its cache of trees that of the split file) or one without
// its hash; none for a sparse index, whose cache of trees counts its folded folders as entries.
std::optional<std::pair<IndexListing, IndexLayout>> index_file_as_read(const std::string& path) {
    auto read = files::read_file(path, O_NOFOLLOW | O_NONBLOCK);
    if (!read) return std::nullopt;
    std::pair<IndexListing, IndexLayout> file;
    file.first.owned = std::make_shared<const std::string>(std::move(*read));
    if (!parse_index_layout(file.first, &file.second) || file.second.sparse) return std::nullopt;
    if (!file.second.split && !file.second.skip_hash) return file;
    std::shared_ptr<const std::string> plain;
    try {
        plain = library_index_bytes(path);
    } catch (const AppError&) {
        return std::nullopt;  // (its shared index gone since the index was read: no cache of trees known)
    }
    if (!plain) return std::nullopt;
    file = {};
    file.first.owned = std::move(plain);
    if (!parse_index_layout(file.first, &file.second)) return std::nullopt;
    return file;
}

// The held lock file replaced by `bytes` as git writes an index there: through "index.lock.lock"
// renamed over it, so that the lock never disappears, in one step against an ending on a signal,
// which must not find either back once it has taken them away.
void replace_held_index(const IndexLock& lock, std::string_view bytes) {
    const std::string& held = lock.index_file();
    const std::string made = held + ".lock";
    int failed = 0;
    lock.write_by_name([&] {
        if (auto written = files::write_file(made, bytes, 0666, O_EXCL); !written) {
            failed = written.error();
            return;
        }
        if (::rename(made.c_str(), held.c_str()) == 0) return;
        failed = errno;
        ::unlink(made.c_str());
    });
    if (failed != 0) throw AppError::io_errno(failed);
}

// git's fast-forward reads the branch's tree into the index it read (`before`, its entries; the
// cache of trees as its file kept it, or, where local changes were set aside first, as the hard
// reset of that leaves it: whole), marks the paths it changed, and repairs the cache of trees
// from the trees the repository has, writing no object (repair_cached_folder). The held index
// (the library's, written to the lock and refreshed) is given that cache of trees; left as it is
// where the index read is a sparse one, or either holds a conflict's entries.
void cache_tree_as_fast_forward_leaves(git_repository* repo, const LockedIndex& locked,
                                       const std::optional<std::vector<CachedEntry>>& before, bool reset_before) {
    if (!before) return;
    const std::optional<std::vector<CachedEntry>> after = cached_entries(locked.get());
    if (!after || after->empty()) return;
    Odb odb;
    check(git_repository_odb(out(odb), repo));
    const std::string& held = locked.lock().index_file();
    CachedFolder top;
    if (reset_before) {
        if (repair_cached_folder(odb.get(), top, *before, "") < 0) return;
    } else if (const std::string index_file = held.substr(0, held.size() - std::string_view(".lock").size());
               ::access(index_file.c_str(), F_OK) == 0 || errno != ENOENT) {
        // (No index file: git starts with no cache of trees.)
        const auto read = index_file_as_read(index_file);
        if (!read) return;
        if (read->first.cache_tree && !read->first.cache_tree->nodes.empty())
            read_cached_folders(*read->first.cache_tree, 0, top);
    }
    // The paths changed: added, taken away, or of another id or mode.
    std::map<std::string_view, const CachedEntry*> was;
    for (const CachedEntry& e : *before) was.emplace(e.path, &e);
    for (const CachedEntry& e : *after) {
        const auto found = was.find(e.path);
        if (found == was.end() || !git_oid_equal(&found->second->id, &e.id) || found->second->mode != e.mode)
            invalidate_cached_path(top, e.path);
        if (found != was.end()) was.erase(found);
    }
    for (const auto& [path, e] : was) invalidate_cached_path(top, path);
    (void)repair_cached_folder(odb.get(), top, *after, "");

    auto file = plain_index_file(held);
    if (!file) return;
    const auto& [listing, layout] = *file;
    std::string tree;
    put_cached_folder(top, tree);
    const std::string_view bytes = listing.bytes();
    std::string next(bytes.substr(0, layout.extensions_at));
    next += "TREE";
    const auto size = static_cast<std::uint32_t>(tree.size());
    for (int shift = 24; shift >= 0; shift -= 8) next += static_cast<char>((size >> shift) & 0xff);
    next += tree;
    for (const IndexLayout::Extension& ext : layout.extensions)
        if (ext.tag != "TREE") next.append(bytes.substr(ext.at, 8 + ext.size));
    next += digest::sha1(next);
    // Through a file of its own renamed over the lock, so that the lock never disappears.
    replace_held_index(locked.lock(), next);
}

// git's really trivial merge, tried and failed, drops the cache of trees of the index it holds:
// what its merge writes back of it afterwards keeps none. The held index's lock file made so,
// through a file of its own renamed over it as git writes it, so that the lock never disappears.
void cache_tree_dropped(const LockedIndex& locked) {
    const std::string& held = locked.lock().index_file();
    const std::optional<std::string> bytes = index_without_cache_tree(held);
    if (!bytes) throw AppError::git("the index cannot be read");
    replace_held_index(locked.lock(), *bytes);
}

// git's merge refreshes the index it read before a real merge and writes it back where the
// refresh changed an entry or an entry is racily clean (modified in the second the index file
// was written, or later), running post-index-change with "0 0" once it is in place; where the
// refresh changed an entry, the strategy's own refresh before it merges writes the index (and
// runs the hook) once more. The held index (refreshed already) is written so there, the lock let
// go while the hook runs and taken again; `locked` is left empty where the index is then not the
// one written. How often the hook ran. Where git's merge sets local changes aside it does so
// between those two writes: `last` 1 makes the first alone (index_written_again_beside_hooks
// makes the other). `trees_dropped`: written with no cache of trees (cache_tree_dropped).
int index_refreshed_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked,
                                 const std::string& action, std::string& said, int last = 2,
                                 bool trees_dropped = false) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string held = locked->lock().index_file();
    const std::string index_file = held.substr(0, held.size() - std::string_view(".lock").size());
    const std::optional<int> counted = refresh_writes_beside_hooks(*locked);
    if (!counted) {
        locked.reset();
        return 0;
    }
    const int writes = std::min(*counted, last);
    for (int run = 0; run < writes; ++run) {
        if (trees_dropped) cache_tree_dropped(*locked);
        (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh", "--force-write-index"},
                      {.index_file = locked->lock().index_file()});
        locked->commit();
        const auto written = files::read_file(index_file);
        locked.reset();
        said += hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"}, run > 0);
        locked.emplace(repo);
        const auto now = files::read_file(index_file);
        if (!written || !now || *written != *now) {
            locked.reset();
            return writes;
        }
    }
    return writes;
}

// The strategy's own write of the refreshed index after git's merge set local changes aside,
// where the merge's refresh changed an entry (index_refreshed_beside_hooks): the held index
// written as it stands, post-index-change run with "0 0" once it is in place, the merge having
// run it before. `locked` is left empty where the index is then not the one written.
std::string index_written_again_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked,
                                             const std::string& action) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string held = locked->lock().index_file();
    const std::string index_file = held.substr(0, held.size() - std::string_view(".lock").size());
    (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh", "--force-write-index"},
                  {.index_file = held});
    locked->commit();
    const auto written = files::read_file(index_file);
    locked.reset();
    std::string said = hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"}, true);
    locked.emplace(repo);
    const auto now = files::read_file(index_file);
    if (!written || !now || *written != *now) locked.reset();
    return said;
}

// HEAD and its branch moved from `head` to the merge's `commit` in one transaction as git's merge
// moves them beside a reference-transaction hook, the hook told of it under the reflog action
// `action` (what it says in the update's words); ORIG_HEAD's move ran the hook first, so git's
// hint that it is not executable is not given again.
Ran head_moved_beside_hooks(const std::string& workdir, const std::string& action, const std::string& made,
                            const std::string& commit, const std::string& head) {
    return git_raw(workdir, {"-c", "advice.ignoredHook=false", "update-ref", "-m", action + ": " + made, "HEAD", commit, head},
                   {.env = {{"GIT_REFLOG_ACTION", action}}});
}

// git's reset of the index to HEAD after a strategy refused the merge, where nothing was
// written and nothing is set aside: what the refused landing left in the held index dropped, the
// index written anew as it stands (`git read-tree --reset -u` keeps each entry's record), the
// lock let go, then post-index-change told the work tree was written, as the reset's own write
// runs it. What the hook said.
std::string index_reset_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked, const std::string& action,
                                     bool again) {
    const std::string workdir = git_repository_workdir(repo);
    locked.reset();
    locked.emplace(repo);
    (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh", "--force-write-index"},
                  {.index_file = locked->lock().index_file()});
    locked->commit();
    locked.reset();
    return hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"}, again);
}

// The octopus strategy's steps landed beside a hook on the index or refs as git's merge lands
// them, from the index as the merge holds it (refreshed): ORIG_HEAD moved
// (orig_head_beside_hooks); the refresh written back as git's merge writes it (`refresh_writes`
// times: once where an entry is racily clean, twice where the refresh changed one,
// index_refreshed_beside_hooks); with `sets_aside`, changes not staged set aside by git's
// `git stash create` between the merge's write-back and the strategy's own, which writes the
// index again where the refresh changed an entry (set_aside_beside_hooks); the strategy's first write of HEAD's tree, which
// writes the index where its cache of trees is incomplete; then each step's tree (`trees`, in
// turn from HEAD's) read into the index and the work tree by the one writer and post-index-change
// told the work tree was written ("1 0"), told again ("0 0") where the step's write of its tree
// wrote the index (`written`). git's strategy sends the errors of those writes of a merged tree
// nowhere, the hook's words with them; a fast-forward's it keeps (`fast_forwarded`). Each write is
// a process of its own in git's merge, each hinting anew of a hook that is not executable. What
// the hooks said goes to `said`, git's words with them where a hook refused ORIG_HEAD's move.
// A step that left paths to the per-file step (`by_turns`, beside `trees`) lands its read of the
// trees and then the step's writes in turn (file_turns_landed), the next step's read dropping
// what the step kept to undo its resolutions, as git's read of the trees drops it; `stop`, the
// last step, which left paths unmerged, lands so after the rest, its stages staying.
// Left to git where the index was not the one the merge was decided on once ORIG_HEAD moved.
// `locked` is left empty.
enum class Landed { done, refused, to_git };
Landed octopus_landed_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked, const std::string& head,
                                 int refresh_writes, bool sets_aside, const std::vector<std::string>& trees,
                                 const std::vector<bool>& written,
                                 const std::vector<bool>& fast_forwarded, const std::string& action,
                                 std::string& said, const std::vector<std::optional<FileStepTurns>>& by_turns = {},
                                 const std::optional<FileStepTurns>& stop = std::nullopt) {
    const std::string workdir = git_repository_workdir(repo);
    const auto tree_writes = [&](const std::string& index_file) {
        const auto before = files::read_file(index_file);
        (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, {.index_file = index_file});
        return before != files::read_file(index_file);
    };
    if (!orig_head_beside_hooks(repo, locked, head, action, said)) return Landed::refused;
    if (!locked) return Landed::to_git;
    // (The index read anew keeps what the merge dropped to undo earlier resolutions: it goes again.)
    if (!undo_records_dropped_beside_hooks(repo, *locked)) return Landed::to_git;
    if (refresh_writes > 0) {
        (void)index_refreshed_beside_hooks(repo, locked, action, said, sets_aside ? 1 : 2);
        if (!locked) return Landed::to_git;
    }
    if (sets_aside) {
        set_aside_beside_hooks(repo, locked, action, said);
        if (locked && refresh_writes == 2) said += index_written_again_beside_hooks(repo, locked, action);
        if (!locked) return Landed::to_git;
    }
    // Judged on the index as the strategy finds it: the stash's own write of its tree may have
    // made its cache of trees whole.
    bool first_writes = false;
    {
        ScratchFolder scratch;
        const std::filesystem::path copy = scratch.path / "index";
        std::filesystem::copy_file(locked->lock().index_file(), copy);
        first_writes = tree_writes(copy.string());
    }
    // The index written once more as the strategy's write of the tree writes it. git's read of a
    // step's trees takes each folder's tree it finds among the objects into the cache of trees as
    // it writes the files, so its write of the tree writes (and touches) none of them; the
    // writer's landing of the step records the files it wrote after git's read of the trees,
    // which drops those folders from the cache: a read of the step's tree over itself, which
    // keeps every entry and writes no object, takes them in again first (`step`; none for
    // HEAD's tree, whose write git makes on the index as the merge found it, nor past a per-file
    // step, whose records to undo its resolutions such a read would drop).
    const auto tree_written = [&](bool keep_words, const std::string& step = "") {
        if (!locked) locked.emplace(repo);
        if (!step.empty())
            (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "read-tree", "-m", "-i", step, step},
                          {.index_file = locked->lock().index_file()});
        (void)tree_writes(locked->lock().index_file());
        locked->commit();
        locked.reset();
        const std::string words = hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"});
        if (keep_words) said += words;
    };
    if (first_writes) tree_written(true);
    std::string from = head;
    bool undo_kept = false;  // what a step before kept to undo its resolutions
    const auto step_landed = [&](std::size_t i, const std::string& to, const FileStepTurns* turns) -> std::optional<Landed> {
        if (!locked) {
            locked.emplace(repo);
            refresh_index_through_git(workdir, locked->lock());
            check(git_index_read(locked->get(), 1));
        }
        if (undo_kept) check(git_index_reuc_clear(locked->get()));
        undo_kept = false;
        const std::optional<TreeMoveRefusal> refused =
            turns ? land_merge_result(repo, *locked, from, turns->as_read, true, nullptr, nullptr, nullptr)
                  : move_work_tree(repo, *locked, from, to, "merge");
        if (refused) {
            // Seen clear of the user's files before anything moved: only a write racing the merge
            // meets one, the steps so far kept as they stand.
            if (i == 0) {
                locked.reset();
                return Landed::to_git;
            }
            throw AppError::git("the octopus merge's step " + std::to_string(i + 1) +
                                " was refused: " + refused->message);
        }
        refresh_index_through_git(workdir, locked->lock());
        locked->commit();
        locked.reset();
        said += hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"});
        if (turns) {
            const std::optional<std::string> words = file_turns_landed(repo, *turns, action);
            if (!words) throw AppError::git("the octopus merge's step " + std::to_string(i + 1) + " lost a file it merged");
            said += *words;
            undo_kept = !turns->staged.empty();
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const FileStepTurns* turns = i < by_turns.size() && by_turns[i] ? &*by_turns[i] : nullptr;
        if (const std::optional<Landed> ended = step_landed(i, trees[i], turns)) return *ended;
        if (written[i]) tree_written(fast_forwarded[i], turns ? std::string() : trees[i]);
        from = trees[i];
    }
    if (stop)
        if (const std::optional<Landed> ended = step_landed(trees.size(), stop->as_read.tree, &*stop)) return *ended;
    return Landed::done;
}

// git's reset of the index and the work tree to HEAD after the octopus strategy refused a step
// beside a hook on the index or refs (`git read-tree --reset -u`): the steps that stood before it
// (`from`, the last one's tree, or HEAD itself) taken back by the one writer, the index written
// anew as it stands where none stood, post-index-change told the work tree was written; what a
// per-file step kept to undo its resolutions goes, as git's reset drops it. With
// `unmerged` (a step that gave up on paths its per-file step could not merge), `from` is the tree
// of the work tree as that step left it, its files holding what it merged: the index is taken as
// that tree first, its stages gone as git's reset drops them.
// With `set_aside` (the paths of changes not staged git's merge set aside before its strategy
// ran), each of those files is written again as HEAD has it (an edit thrown away, a deletion
// undone), as the reset finds them unlike the index; git's read of one tree makes the index's
// cache of trees whole, and so does a write of its tree here (git's apply of the changes goes on
// from it: set_aside_put_back_beside_hooks).
// What the hook said.
std::string octopus_reset_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked,
                                       const std::string& from, const std::string& head, const std::string& action,
                                       bool unmerged = false, const std::vector<std::string>& set_aside = {}) {
    if (from == head && !unmerged && set_aside.empty()) return index_reset_beside_hooks(repo, locked, action, false);
    const std::string workdir = git_repository_workdir(repo);
    locked.emplace(repo);
    if (unmerged)
        must(workdir, {"-c", "core.hooksPath=/dev/null", "read-tree", from}, {.index_file = locked->lock().index_file()});
    refresh_index_through_git(workdir, locked->lock());
    check(git_index_read(locked->get(), 1));
    check(git_index_reuc_clear(locked->get()));
    if (from != head || unmerged)
        if (const std::optional<TreeMoveRefusal> refused = move_work_tree(repo, *locked, from, head, "merge"))
            throw AppError::git("the octopus merge's steps could not be taken back: " + refused->message);
    if (!set_aside.empty()) {
        WorktreeWriter writer(repo);
        for (const std::string& p : set_aside) {
            const git_index_entry* held_entry = git_index_get_bypath(locked->get(), p.c_str(), 0);
            if (!held_entry) throw AppError::git("the octopus merge's reset lost " + p);
            const git_index_entry entry = *held_entry;
            const std::string path = entry.path;
            git_index_entry written = entry;
            written.path = path.c_str();
            record_written(locked->get(), written, writer.write(written));
        }
        locked->save();
    }
    refresh_index_through_git(workdir, locked->lock());
    if (!set_aside.empty())
        (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, {.index_file = locked->lock().index_file()});
    locked->commit();
    locked.reset();
    return hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"});
}

// git's apply of the changes not staged its merge set aside (`git stash apply --index --quiet`
// of what its `git stash create` made, which staged nothing) once its reset after the octopus
// strategy failed threw them away (octopus_reset_beside_hooks given their `paths`), beside a
// hook on the index: a process of its own, which refreshes the index and writes it ("0 0"), its
// cache of trees whole after the reset; then lands its merge of the stash onto HEAD, which holds
// the stash's tree `aside` at those paths alone: each file written as `aside` holds it or taken
// away and staged so, AUTO_MERGE naming `aside` ("1 0"); then unstages the changes, each path's
// entry HEAD's again with no file's status recorded ("0 0"). Each write takes the index as it
// stands then. What the hooks said.
std::string set_aside_put_back_beside_hooks(git_repository* repo, const std::string& head, const std::string& aside,
                                            const std::vector<std::string>& paths, const std::string& action) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string head_tree = must(workdir, {"rev-parse", head + "^{tree}"});
    // The entry of `tree` at `p`, none where it has nothing there.
    const auto entry_in = [&](const std::string& tree, const std::string& p) -> std::optional<git_index_entry> {
        git_oid id{};
        if (!parse_oid_hex(tree, id)) throw AppError::git("not a tree: " + tree);
        Tree t;
        check(git_tree_lookup(out(t), repo, &id));
        TreeEntry e;
        if (git_tree_entry_bypath(out(e), t.get(), p.c_str()) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        git_index_entry entry{};
        entry.mode = git_tree_entry_filemode(e.get());
        entry.id = *git_tree_entry_id(e.get());
        return entry;
    };
    std::string said;
    {
        LockedIndex refreshed(repo);
        (void)git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh", "--force-write-index"},
                      {.index_file = refreshed.lock().index_file()});
        refreshed.commit();
    }
    said += hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"});
    {
        LockedIndex merged(repo);
        WorktreeWriter writer(repo);
        for (const std::string& p : paths) {
            if (std::optional<git_index_entry> e = entry_in(aside, p)) {
                e->path = p.c_str();
                record_written(merged.get(), *e, writer.write(*e));
            } else {
                writer.remove(p);
                if (git_index_remove(merged.get(), p.c_str(), 0) != 0) git_error_clear();
            }
        }
        write_git_file(git_dir_of(repo), "AUTO_MERGE", aside + "\n");
        merged.write();
    }
    said += hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"}, true);
    {
        LockedIndex unstaged(repo);
        for (const std::string& p : paths) {
            std::optional<git_index_entry> e = entry_in(head_tree, p);
            if (!e) throw AppError::git("HEAD has no " + p + " to unstage the set-aside change to");
            e->path = p.c_str();
            check(git_index_add(unstaged.get(), &*e));
        }
        unstaged.write();
    }
    said += hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"}, true);
    return said;
}

// git's reset after a strategy failed from `from` (octopus_reset_beside_hooks), then its apply of
// the changes set aside (`back`, set_aside_put_back_beside_hooks): a write that fails once the
// reset threw them away names the tree that keeps them. What the hooks said.
std::string reset_and_put_back_beside_hooks(git_repository* repo, std::optional<LockedIndex>& locked,
                                            const std::string& from, const std::string& head,
                                            const std::string& action, bool unmerged,
                                            const std::optional<SetAsidePutBack>& back) {
    if (!back) return octopus_reset_beside_hooks(repo, locked, from, head, action, unmerged);
    try {
        std::string said = octopus_reset_beside_hooks(repo, locked, from, head, action, unmerged, back->paths);
        return said + set_aside_put_back_beside_hooks(repo, head, back->tree, back->paths, action);
    } catch (const AppError& e) {
        throw AppError::git(std::string(e.what()) + "; the changes set aside are kept in the tree " + back->tree);
    }
}

// The first of several strategies beside a hook on the index or refs, where it merges cleanly:
// worked out first as a try that writes nothing, then landed as the strategy named alone with
// the line git's merge says before it. None (git's) where the branch is not a real merge from
// HEAD as it is, with nothing staged, changed or untracked, or the try is not certain and clean.
std::optional<GitOutput> first_of_several_beside_hooks(const std::string& path, const MergeRequest& request,
                                                       const std::vector<std::string>& tried,
                                                       std::optional<SetAside>& aside, bool& stopped,
                                                       MergeNotes& notes) {
    const std::string& first = tried.front();
    std::optional<Repository> opened = repository_at(path);
    if (!opened || git_repository_is_bare(opened->get()) || !git_repository_workdir(opened->get())) return std::nullopt;
    const std::string workdir = git_repository_workdir(opened->get());
    opened.reset();
    const Ran head = git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    const Ran theirs =
        git_raw(workdir, {"rev-parse", "-q", "--verify", "--end-of-options", request.theirs + "^{commit}"});
    if (!head.ok() || !theirs.ok()) return std::nullopt;
    if (is_ancestor(workdir, line_of(theirs), line_of(head)) || is_ancestor(workdir, line_of(head), line_of(theirs)))
        return std::nullopt;
    // (Reads that write no index: the hooks see nothing of them.)
    if (git_raw(workdir, {"diff-index", "--cached", "--quiet", line_of(head), "--"}).code != 0 ||
        git_raw(workdir, {"diff-files", "--quiet"}).code != 0)
        return std::nullopt;
    const Ran untracked = git_raw(workdir, {"ls-files", "-o", "-z"});
    if (!untracked.ok() || !untracked.out.empty()) return std::nullopt;
    // Whether `strategy`, tried without the hooks and writing nothing, merges cleanly from HEAD.
    const auto clean_try = [&](const std::string& strategy) {
        MergeRequest unhooked = request;
        unhooked.strategy = strategy;
        unhooked.index_or_ref_hooks = false;
        StrategyTry probe{.probe = true, .first_beside_hooks = true};
        std::optional<SetAside> none;
        bool unused = false;
        MergeNotes quiet = notes;
        return !merge_in_place(path, unhooked, none, unused, quiet, &probe) && !none && probe.known &&
               probe.clean && !probe.failed;
    };
    MergeRequest single = request;
    single.strategy = first;
    if (!clean_try(first)) {
        // resolve gives up on a history of its own before it writes anything, as it does named
        // alone: git's merge has moved ORIG_HEAD and resets the index to HEAD as it gives up
        // ("1 0"), rewinds the tree, then tries the next. Where that one is ort and merges cleanly,
        // the rest is what git's merge makes of it named alone, ORIG_HEAD moved once.
        // (A name git warns of is git's: its warnings would be said twice.)
        const std::optional<std::vector<std::string>> bases =
            merge_bases(workdir, line_of(head), line_of(theirs));
        if (first != "resolve" || !request.allow_unrelated || !bases || !bases->empty() ||
            tried[1] != "ort" || !theirs.err.empty() ||
            (request.names_read && !request.names_read->empty()) || !clean_try(tried[1]))
            return std::nullopt;
        std::optional<GitOutput> given_up = merge_in_place(path, single, aside, stopped, notes);
        if (!given_up || aside) return given_up;
        constexpr std::string_view kFailed = "Merge with strategy resolve failed.\n";
        if (given_up->exit_code != 2 || !given_up->stdout.empty() || !given_up->stderr.ends_with(kFailed))
            return given_up;  // a hook refused ORIG_HEAD: git's merge ends there too
        const std::string said = notes.said_before + given_up->stderr.substr(0, given_up->stderr.size() - kFailed.size());
        MergeRequest next = request;
        next.strategy = tried[1];
        StrategyTry landing{.rewound = true, .first_beside_hooks = true, .orig_head_moved = true};
        std::optional<GitOutput> done = merge_in_place(path, next, aside, stopped, notes, &landing);
        if (!done) throw AppError::git("git's merge by " + tried[1] + " after resolve gave up could not be made");
        notes.said_before = said + notes.said_before;
        done->stdout = "Trying merge strategy resolve...\nRewinding the tree to pristine...\nTrying merge strategy " +
                       tried[1] + "...\n" + done->stdout;
        return done;
    }
    StrategyTry landing{.first_beside_hooks = true};
    std::optional<GitOutput> done = merge_in_place(path, single, aside, stopped, notes, &landing);
    // (git says it once its move of ORIG_HEAD has gone through: a hook refusing that ends it before.)
    if (done && landing.known) done->stdout = "Trying merge strategy " + first + "...\n" + done->stdout;
    return done;
}

std::optional<GitOutput> merge_in_place(const std::string& path, const MergeRequest& request,
                                        std::optional<SetAside>& aside, bool& stopped, MergeNotes& notes,
                                        StrategyTry* tries) {
    // A name git would read as an option (rev-parse below is given it as it is) is left to git.
    if (request.theirs.empty() || request.theirs.starts_with('-')) return std::nullopt;
    // The ours strategy reads none of the strategy options git hands it, even those no other
    // strategy knows: it keeps HEAD's tree whatever they say, as the merge without them does.
    if (request.strategy_ours && (request.favour != Favour::none || !request.strategy_options.empty())) {
        MergeRequest plain = request;
        plain.favour = Favour::none;
        plain.strategy_options.clear();
        return merge_in_place(path, plain, aside, stopped, notes, tries);
    }
    std::optional<Repository> opened = repository_at(path);
    if (!opened) return std::nullopt;
    Repository& repo = *opened;
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return std::nullopt;
    const std::string workdir = workdir_text;
    const std::string git_dir = git_dir_of(repo.get());
    const std::filesystem::path git_dir_path(git_dir);

    // On a detached HEAD git's merge moves HEAD alone, its reflog the only one written, and its
    // message merges "into HEAD": the writer's update of HEAD and git's message maker do the
    // same, a pull's merge too, changes set aside around it and several strategies tried in turn.
    const Ran branch_ref = git_raw(workdir, {"symbolic-ref", "-q", "HEAD"});
    const bool detached = branch_ref.code == 1;
    if (!branch_ref.ok() && !detached) return std::nullopt;
    const std::string branch_full = detached ? std::string() : line_of(branch_ref);
    if (!detached && !branch_full.starts_with("refs/heads/")) return std::nullopt;
    const std::string branch = detached ? std::string() : branch_full.substr(11);
    const Ran head_run = git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    if (!head_run.ok()) return std::nullopt;  // unborn
    const std::string head = line_of(head_run);
    const GitConfig config(workdir);
    // git's merge reads its settings before anything else, a fast-forward's and a merge already
    // up to date's too: a value it dies on is left to git to say so, but for the first of
    // merge.verifySignatures and commit.gpgSign it cannot read, whose words signatures_asked
    // gives: what git reads before that one is judged here.
    {
        bool unsure = false;
        const std::optional<SwitchRefused> refused = switch_refused(config, unsure);
        const GitConfig read = refused ? config.first(refused->at) : config;
        if (unsure || !every_value_read_as_git_starts(read) || !diff_and_colour_read_as_git_starts(read))
            return std::nullopt;
    }
    // The strategy git's merge runs: the one named, or else pull.twohead's, or ort. Of several
    // (named, or the setting's list) git tries each in turn: see tries_in_turn, which takes
    // them where each is ort, recursive, resolve or ours; anything else is git's.
    std::string strategy = request.strategy;
    bool from_setting = false;
    if (strategy.empty() && !request.strategy_ours && config.has("pull.twohead")) {
        const std::optional<std::string> named = config.get("pull.twohead");
        if (!named) return std::nullopt;
        strategy = *named;
        from_setting = true;
    }
    // git splits the list at each space: an empty name between two (or at an end) it cannot find.
    std::vector<std::string> tried;
    // The first name in pull.twohead's list that git has no strategy by (an empty one too): git
    // refuses it in its own words once it has read the branch and checked its signature, unless
    // the branch is already merged, where no program on its PATH could be a strategy of that
    // name. Until then the merge is checked as ort's would be.
    std::optional<std::string> unknown;
    if (!strategy.empty() || from_setting) {
        for (std::size_t at = 0;;) {
            const std::size_t to = std::min(strategy.find(' ', at), strategy.size());
            const std::string one = strategy.substr(at, to - at);
            if (one != "ort" && one != "recursive" && one != "resolve" && one != "octopus" && one != "ours" &&
                one != "subtree") {
                if (!from_setting) return std::nullopt;
                unknown = one;
                break;
            }
            tried.push_back(one);
            if (to == strategy.size()) break;
            at = to + 1;
        }
    }
    if (unknown) {
        if (tries || !request.merge_names.empty() || !request.reflog_action.starts_with("merge") ||
            !no_custom_strategies(workdir))
            return std::nullopt;
        tried.clear();
    }
    if (tried.size() == 1 && tried.front() == "ours" && !request.strategy_ours) {
        // The setting naming the ours strategy: the merge -s ours makes.
        MergeRequest as_ours = request;
        as_ours.strategy.clear();
        as_ours.strategy_ours = true;
        return merge_in_place(path, as_ours, aside, stopped, notes);
    }
    // Beside a hook on the index or refs, the merge of ort's, recursive's, resolve's or the ours
    // strategy's alone, tried once, is the writer's (named, or read from pull.twohead: git's merge
    // runs the one strategy as it runs it named; resolve's as resolve_beside_hooks_is_ours says),
    // a pull's as a merge's. Strategy options change what ort and recursive merge, not when they
    // write the index or move the refs: theirs with them too, a shift of the trees by a path named
    // and a renormalization among them. Resolve's read of the trees refuses them
    // (resolve_beside_hooks_is_ours).
    const bool named_alone =
        tried.empty() ||
        (tried.size() == 1 && (tried.front() == "ort" || tried.front() == "recursive" || tried.front() == "resolve"));
    const bool options_given = request.favour != Favour::none || !request.strategy_options.empty();
    // Of several strategies beside those hooks, the first that merges cleanly into a real merge
    // from HEAD as it is (nothing staged, changed or untracked), no strategy option given to
    // any, is what git's merge makes of it named alone, but for its "Trying merge strategy" line
    // and the really trivial merge it skips: each write of the index and each move of a ref is
    // the same, its stash of nothing included.
    if (request.index_or_ref_hooks && !tries && !unknown && tried.size() > 1 && !request.strategy_ours &&
        !request.squash && request.ff != FastForward::Only && !options_given &&
        std::ranges::all_of(tried, [](const std::string& t) { return t == "ort" || t == "recursive" || t == "resolve"; }) &&
        !std::ranges::all_of(tried, [](const std::string& t) { return t == "resolve"; }))
        return first_of_several_beside_hooks(path, request, tried, aside, stopped, notes);
    if (request.index_or_ref_hooks && ((tries && !tries->first_beside_hooks) || !named_alone || unknown))
        return std::nullopt;
    const std::optional<StrategyOptions> options = strategy_options(request.strategy_options);
    if (!options) return std::nullopt;
    // A line merge that would renormalize the files it merges is git's: the library's does not.
    if ((options->white_space || options->cr_at_eol) && options->renormalize) return std::nullopt;
    const bool several = tried.size() > 1;
    bool ours_listed = false;
    if (several) {
        if (tries || request.strategy_ours) return std::nullopt;
        for (const std::string& t : tried) {
            if (t != "ort" && t != "recursive" && t != "resolve" && t != "ours") return std::nullopt;
            ours_listed = ours_listed || t == "ours";
        }
        // Strategy options go to each try; the ours strategy reads none of them.
    }
    strategy = tried.empty() ? "ort" : tried.front();
    if (several && strategy == "ours") strategy = "ort";  // the checks of a two-head merge
    if (strategy != "ort" && strategy != "recursive" && strategy != "resolve" && strategy != "octopus")
        return std::nullopt;
    const bool recursive = strategy == "recursive";
    // The path the branch's tree and the merge base's are shifted by to match HEAD's, of ort's or
    // recursive's merge alike, the shift alone among the options. A path to be guessed (the
    // subtree strategy's, or -X subtree without one) stays git's: its guess weighs the trees in
    // ways not matched here.
    const std::optional<std::string> subtree = options->subtree;
    if (subtree && (subtree->empty() || several || request.favour != Favour::none)) return std::nullopt;
    // The octopus strategy given one commit merges it only where git's in-index merge does.
    const bool resolve = strategy == "resolve" || strategy == "octopus";
    // The hooks around the commit are run here for a two-head merge of one strategy, and of
    // several for the one chosen once the tries are done, whichever strategies were tried.
    // The hooks around the commit are handed the files in the Git folder as git names it: from
    // the top of the work tree ".git/...", or by its whole path where it lies elsewhere (a linked
    // work tree's, one a ".git" file names).
    const std::string git_dir_named = git_dir_path == std::filesystem::path(workdir) / ".git/"
                                          ? std::string(".git")
                                          : must(workdir, {"rev-parse", "--absolute-git-dir"});
    // git's merge itself reads no submodule.recurse: its ort and recursive strategies, run inside
    // it, leave each submodule as it stands, whatever commit the merge records for it, as without
    // the setting. What reads it is git's pull, which updates the submodules after its merge, the
    // read-tree the resolve and octopus strategies run, and the recursive reset a failing
    // strategy ends on (the refusal of local changes in the way, or of strategies tried in turn),
    // which moves each active submodule back to HEAD's commit; changes set aside are put back by
    // a stash of git's. Those stay git's where a submodule lies within the merge's reach, but for
    // a pull that updates the submodules itself after the merge (PullSubmoduleUpdate), the
    // refusals below, which reset the submodules as git's reset does where the writer can, and
    // the resolve strategy's read where it leaves them as they stand.
    const bool recurse = config.is_true("submodule.recurse");
    const bool submodules_in_reach = recurse && !submodules_clear_of(workdir, head, {request.theirs});
    // The ours strategy reads no tree: only its refusal of staged changes resets the submodules,
    // as ort's refusals do. The resolve strategy's read of the trees leaves them as they stand
    // where it moves none and each passes its trial there (submodules_pass_the_strategy_read),
    // and where nothing makes the strategy fail and git's reset run after it: an index that is
    // HEAD's, no change to a tracked file of the work tree, a merge base, no option handed to
    // its read. Its failure on anything else it meets (an untracked file in its way) is git's.
    const auto resolve_leaves_submodules = [&] {
        if (strategy != "resolve" || !request.strategy_options.empty() || request.favour != Favour::none ||
            request.favour_first != Favour::none || !request.reflog_action.starts_with("merge"))
            return false;
        const std::optional<std::vector<std::string>> bases = merge_bases(workdir, head, request.theirs);
        if (!bases || bases->empty()) return false;
        if (git_raw(workdir, {"diff-index", "--cached", "--quiet", head, "--"}).code != 0) return false;
        const Ran edits = git_raw(workdir, {"diff-files", "--ignore-submodules=all", "--name-only", "-z"});
        if (!edits.ok() || !edits.out.empty()) return false;
        return submodules_pass_the_strategy_read(workdir, head, request.theirs);
    };
    const bool recursion_idle =
        (request.reflog_action.starts_with("merge") || request.submodules_updated_after) && !tries && !several &&
        !request.autostash.value_or(config.is_true("merge.autoStash")) &&
        ((request.strategy_ours && request.reflog_action.starts_with("merge")) ||
         (!request.strategy_ours && (strategy == "ort" || strategy == "recursive")) ||
         (submodules_in_reach && !request.strategy_ours && resolve_leaves_submodules()));
    const bool submodules_clear = recurse && (!submodules_in_reach || recursion_idle);
    if (operation_in_progress(git_dir) || config_leaves_it_to_git(workdir, config, branch, request.no_verify,
                                                                        request.branch_options_read, true, true,
                                                                        submodules_clear))
        return std::nullopt;
    // A pull refuses a gpg.minTrustLevel git cannot read, or a signing setting without a value,
    // before it fetches; its merge meeting one all the same leaves it to git.
    if (!request.reflog_action.starts_with("merge") && !signing_settings_readable(config)) return std::nullopt;
    const std::optional<SignaturesAsked> asked = signatures_asked(workdir, config, request, head);
    if (!asked || (asked->refused && unknown)) return std::nullopt;
    if (asked->refused) return asked->refused;
    const bool verify = asked->verify, sign = asked->sign;
    // recursive pairs lines as a plain diff does unless the histogram is named, the last
    // algorithm named counting; any other strategy option beside it is git's.
    bool plain_pairing = true;
    if (recursive) {
        if (request.strategy_ours) return std::nullopt;
        for (const std::string& o : request.strategy_options) {
            if (o == "histogram" || o == "diff-algorithm=histogram") plain_pairing = false;
            else if (o == "diff-algorithm=myers" || o == "diff-algorithm=default") plain_pairing = true;
            else if (subtree && o.starts_with("subtree")) continue;  // the shift, taken above
            else return std::nullopt;
        }
    }

    // What is merged, what MERGE_HEAD records of it (a tag object itself, its commit merged) and
    // how git's message names it; a pull names what it fetched in its own words.
    std::optional<NamedHead> named;
    // A push destination read by push.default is merged by its commit, its name put back on the
    // markers and in the messages, by each strategy tried in turn alike (a merge in the index,
    // resolve's or octopus', takes the commit alone and labels its markers by no name; a shift of
    // the trees merges by the commit already).
    const bool by_push_default = request.merge_names.empty() && push_read_by_default(workdir, request.theirs);
    if (request.merge_names.empty()) {
        named = named_head(workdir, request.theirs, true, by_push_default);
        if (!named) return std::nullopt;
        if (!named->refused.empty()) {
            // git refuses --squash beside --no-ff before it reads the name.
            if (!settings_read_as_git_starts(config, request) || (request.squash && request.ff == FastForward::Never))
                return std::nullopt;
            return answer(request.command, named->refused_code, "", named->refused);
        }
    } else {
        const Ran resolved = git_raw(workdir, {"rev-parse", "-q", "--verify", "--end-of-options", request.theirs});
        if (!resolved.ok()) return std::nullopt;
        const std::string object = line_of(resolved);
        // A full id reads as itself whether or not the object is here: one this repository lacks
        // is git's to refuse.
        const Ran typed = git_raw(workdir, {"cat-file", "-t", object});
        if (!typed.ok()) return std::nullopt;
        const std::string type = line_of(typed);
        if (type == "tag") {
            // A tag a fetch marked for merging (`git merge FETCH_HEAD`, a pull's merge) is merged
            // as the tag named by its id, under the fetch's words.
            named = named_head(workdir, object, true);
            if (!named || !named->refused.empty() || named->object != object || !named->said.empty())
                return std::nullopt;
            named->line = request.merge_names;
        } else {
            named.emplace(NamedHead{.object = object, .commit = object, .line = request.merge_names});
            if (type != "commit") return std::nullopt;
        }
    }
    const std::string theirs = named->commit;
    const SubmodulePathsLeft paths_left =
        is_ancestor(workdir, theirs, head) ? SubmodulePathsLeft::none : submodule_paths_left(workdir, head, theirs);
    if (paths_left == SubmodulePathsLeft::git) return std::nullopt;
    const std::string recorded = named->object;
    // git's warning that the name is ambiguous, given as it reads the name and again as it names
    // it in a message, which a merge already up to date does not make, nor one given a message
    // to take in place of that (but with the log of what it merges beside it). Where the name
    // was one of several read, each of them warned of as git read it comes first.
    const std::optional<int> log_asked = log_length(config, request);
    if (!log_asked) return std::nullopt;
    const bool named_again = !is_ancestor(workdir, theirs, head) && !(request.message && *log_asked == 0);
    notes.said_before = request.names_read.value_or(named->said) + (named_again ? named->said_again : std::string());
    // A name holding a line break breaks the lines git's message maker reads, and git's merge
    // ends there, on the first line it cannot read, before it looks at anything else: that
    // message maker's own words, where git has read its settings and the index cleanly, and
    // neither a pull nor strategies tried in turn are in it.
    if (named_again && request.theirs.find('\n') != std::string::npos) {
        if (tries || !request.merge_names.empty() || !request.reflog_action.starts_with("merge") ||
            (request.squash && request.ff == FastForward::Never) || operation_in_progress(git_dir) ||
            config_leaves_it_to_git(workdir, config, branch, request.no_verify, request.branch_options_read, true,
                                    true, submodules_clear) ||
            !settings_read_as_git_starts(config, request))
            return std::nullopt;
        const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"});
        if (!unmerged.ok() || !unmerged.out.empty()) return std::nullopt;
        const Ran made = git_raw(workdir, {"fmt-merge-msg", "--no-log"}, {.input = named->line});
        if (made.code != 128 || !made.out.empty() || !made.err.starts_with("fatal: error in line ") ||
            made.err.find('\n') != made.err.size() - 1)
            return std::nullopt;
        return answer(request.command, 128, "", made.err);
    }
    const std::string& names = named->line;
    const bool tag_object = recorded != theirs;
    // A tag object that is not the one kept under its own name in refs/tags (named by its id, or
    // kept under another name) is taken for one a contributor handed over to be merged: git makes
    // a merge of it, keeping the tag, even where the branch would fast-forward, unless only a
    // fast-forward is asked for.
    const bool handed_over =
        tag_object && line_of(git_raw(workdir, {"show-ref", "--verify", "-s", "refs/tags/" + named->tag_name})) != recorded;
    // The ours strategy among several rules out a fast-forward over any rule asked for, --ff-only
    // too: git tries the strategies all the same.
    const FastForward ff =
        (handed_over && request.ff == FastForward::Allow) || ours_listed ? FastForward::Never : request.ff;
    const std::string mergetag = mergetag_header(*named);
    // Unrelated histories are git's to refuse, in its words, unless the caller allows them.
    if (!request.allow_unrelated && git_raw(workdir, {"merge-base", head, theirs}).code != 0) return std::nullopt;
    // A quiet merge ("-q") says nothing of how it moved the branch.
    const bool quiet = request.verbosity < 0;

    // In a sparse checkout the writer's move applies the patterns, to a fast-forward and a real
    // merge alike; what of a conflict outside them to write is decided once the trees are merged.
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo.get());
    const bool sparse = patterns.has_value();
    const bool up_to_date = is_ancestor(workdir, theirs, head);
    const bool fast_forward = !up_to_date && ff != FastForward::Never && !request.strategy_ours && !ours_listed &&
                              is_ancestor(workdir, head, theirs);
    // What goes in the message, and how it is cleaned up; a squash keeps no message of its own.
    const std::optional<int> log = log_length(config, request);
    const std::optional<CleanupMode> cleanup = cleanup_mode(config, request);
    if (!log || !cleanup) return std::nullopt;
    std::string merge_msg;                    // MERGE_MSG, before any "# Conflicts:" lines
    std::optional<std::string> commit_text;   // the commit's message, where one may be made
    std::string merge_text_raw;               // the message before the sign-off and the cleanup
    if (!request.squash && !up_to_date && !fast_forward && (ff != FastForward::Only || request.strategy_ours)) {
        std::string said;
        const std::optional<std::string> text = merge_text(workdir, request, names, *log, comment_char(config), &said);
        if (!text) return std::nullopt;
        notes.said_before += said;
        merge_text_raw = *text;
        merge_msg = *text + "\n";
        if (!request.no_commit && !(commit_text = commit_message(workdir, config, request, *cleanup, *text)))
            return std::nullopt;
    }
    // Switched on without a patterns file the checkout is not sparse to git either: its merge
    // applies no patterns. What it reads of the skip-worktree bits then is left to git.
    const bool switched_on_bare = config.is_true("core.sparseCheckout") && !sparse;

    // The lock is taken again after the local changes are set aside: git resets on its own.
    std::optional<LockedIndex> locked(std::in_place, repo.get());
    refresh_index_through_git(workdir, locked->lock());
    check(git_index_read(locked->get(), 1));
    // git's read of the index clears the bit of a file left out that is there whether or not its
    // refresh wrote the index: what the merge decides must not hang on which it did.
    if (sparse) unskip_present_files(repo.get(), locked->get());
    if (git_index_has_conflicts(locked->get())) return std::nullopt;
    // Skip-worktree bits set by hand stay on their entries through the move, whose files it
    // writes as git's merge writes them.
    const bool by_hand = bits_set_by_hand(locked->get(), sparse);
    if (switched_on_bare && by_hand) return std::nullopt;
    const bool autostash = request.autostash.value_or(config.is_true("merge.autoStash"));
    // Changes set aside, a squash, a stop before the commit or another strategy beside bits set
    // by hand are git's.
    if (by_hand && (autostash || request.squash || request.no_commit || request.strategy_ours || strategy != "ort" ||
                    request.favour != Favour::none || !request.strategy_options.empty()))
        return std::nullopt;
    // The resolve and octopus strategies in a sparse checkout: see resolve_in_place.
    if (sparse && (subtree || several)) return std::nullopt;
    // What stands at the path of a submodule the merge takes away is kept by a fast-forward and
    // by the merges of ort and resolve, with git's warning, and by recursive's, unsaid (see
    // land_merge_result), each try of several strategies tried in turn warning in its own turn.
    // A file, link or FIFO there that git's rewind between two tries would lose is git's, and so
    // are a sparse checkout's warnings beside it. The ours strategy reads no tree, and takes
    // nothing away.
    if (paths_left == SubmodulePathsLeft::kept && !request.strategy_ours) {
        if (sparse || !(fast_forward || strategy == "ort" || strategy == "recursive" || strategy == "resolve"))
            return std::nullopt;
        if (tries && tries->rewound) {
            const std::optional<std::set<std::string>> going = gitlinks_taken_away(workdir, head, theirs);
            if (!going || no_folder_at_a_submodule_path(repo.get(), *going)) return std::nullopt;
        }
    }
    // Changes set aside in a sparse checkout are the writer's where each entry left out has no
    // file, or keeps its bit over the file that is there (sparse.expectFilesOutsideOfPatterns):
    // where git's read of the index clears that bit, its hard reset makes its own of the file. A
    // removal staged outside the patterns, its file gone, is taken back by that reset as an entry
    // left out; one inside them, or whose file is there, is git's.
    // Files left out that are there and keep their bits (sparse.expectFilesOutsideOfPatterns).
    std::vector<std::string> kept_over_files;
    if (sparse && !clears_present_files(repo.get())) {
        WorktreeWriter look(repo.get());
        for (std::size_t i = 0, n = git_index_entrycount(locked->get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(locked->get(), i);
            if (e && (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) &&
                look.look(e->path).kind != WorktreeWriter::Kind::Missing)
                kept_over_files.push_back(e->path);
        }
    }
    if (sparse && autostash &&
        (!set_aside_in_sparse_landable(repo.get(), *locked, head, *patterns) ||
         (request.strategy_ours && left_out_file_there(repo.get(), locked->get(), *patterns))))
        return std::nullopt;
    // A merge that changes the entry of such a file is git's: git changes the entry alone, where
    // the writer would take the file for a local change in the way.
    const auto leaves_kept_files = [&](const std::string& tree_ish) {
        if (kept_over_files.empty()) return true;
        Object object;
        Tree tree;
        // Two statements: the handle owns the object only once the first one ends.
        const bool found = git_revparse_single(out(object), repo.get(), (tree_ish + "^{tree}").c_str()) == 0;
        if (!found || git_tree_lookup(out(tree), repo.get(), git_object_id(object.get())) != 0) {
            git_error_clear();
            return false;
        }
        for (const std::string& p : kept_over_files) {
            const git_index_entry* e = git_index_get_bypath(locked->get(), p.c_str(), 0);
            TreeEntry now;
            if (!e || git_tree_entry_bypath(out(now), tree.get(), p.c_str()) != 0) {
                git_error_clear();
                return false;
            }
            if (git_tree_entry_filemode(now.get()) != e->mode || !git_oid_equal(git_tree_entry_id(now.get()), &e->id))
                return false;
        }
        return true;
    };
    // A squash refuses --no-ff (and merge.ff=false) in git's words, and one with a message is
    // git's. One with --ff-only (a rebasing pull's fast-forward hands its merge that rule) is a
    // squash as any other where the branch fast-forwards, and refused as a merge is where not.
    // Among several strategies the ours strategy rules out a fast-forward only after that
    // refusal: each try, and the strategy chosen, squashes as any other. The ours strategy never
    // fast-forwards, so --ff-only lets it make its commit, signed as any other.
    if (request.squash && ((request.ff == FastForward::Never && !tries) || request.message)) return std::nullopt;
    // A commit to sign is signed by git's commit-tree, as git's merge signs it: in OpenPGP the
    // line's key, else user.signingKey, else the committer's identity, handed to gpg.program with
    // git's arguments and its status read; in SSH (gpg.format=ssh) the key file or "key::"
    // literal of the line or of user.signingKey, else gpg.ssh.defaultKeyCommand's, handed to
    // gpg.ssh.program (a merging pull's merge alike). The line's key goes to commit-tree joined
    // to its -S, as git's merge hands it on: an empty one names none, one that starts with "-"
    // is only a key's name to gpg, which fails on it. In X.509 (gpg.format=x509) the key is
    // named to gpg.x509.program alike. A merge that makes no commit signs nothing.
    std::vector<std::string> signing;
    std::optional<CommitSigner> tag_signer;
    if (sign && !up_to_date && !fast_forward && !request.squash && !request.no_commit &&
        (ff != FastForward::Only || request.strategy_ours)) {
        // The resolve strategy beside an editor signs as git's.
        if (resolve && request.edit) return std::nullopt;
        const std::optional<std::string> format = config.get("gpg.format");
        if (format && *format != "openpgp" && *format != "ssh" && *format != "x509") return std::nullopt;
        signing.push_back("-S" + request.sign_key.value_or(""));
        // A commit that carries a signed tag is signed here, the mergetag header inside what
        // is signed and the signature after it.
        if (!mergetag.empty() &&
            !(tag_signer = commit_signer(workdir, config, format.value_or("openpgp"), request.sign_key)))
            return std::nullopt;
    }
    // The signature of the commit merged in, checked where the branch is not up to date (git
    // has nothing to check there) before anything is written: a good one said on the output,
    // any other refused in git's words.
    if (verify && !up_to_date) {
        const std::optional<SignatureVerdict> verdict = judge_signature(workdir, config, theirs);
        if (!verdict) return std::nullopt;
        if (!verdict->good) return answer(request.command, 128, "", verdict->words);
        notes.said_before += verdict->warned;
        if (!quiet) notes.said_first = verdict->words;
    }

    const std::string& action = request.reflog_action;
    const std::vector<std::string>& cmd = request.command;
    if (unknown && !up_to_date) {
        // What git might say of the branch's name or signature first is left to it.
        if (!notes.said_before.empty() || !notes.said_first.empty()) return std::nullopt;
        return answer(cmd, 1, "",
                      "Could not find merge strategy '" + *unknown +
                          "'.\nAvailable strategies are: octopus ours recursive resolve subtree.\n");
    }
    // Staged changes make the ours strategy fail, and git then puts the local changes back from
    // where it set them aside: the tree that merges back, where that leaves them as they were.
    std::optional<std::string> ours_put_back;
    if (request.strategy_ours && !autostash && !up_to_date) {
        const Ran staged = git_raw(workdir, {"diff-index", "--cached", "--quiet", head, "--"},
                                   {.index_file = locked->lock().index_file()});
        if (staged.code == 1 && !(ours_put_back = put_back_is_exact(repo.get(), config, *locked, head)))
            return std::nullopt;
        // git's reset back to HEAD after the strategy fails resets the submodules too.
        if (staged.code == 1 && submodules_in_reach &&
            !submodules_reset_as_a_failed_strategy_leaves_them(repo.get(), workdir, head))
            return std::nullopt;
    }
    // Beside a hook on the index or refs, git's merge moves ORIG_HEAD in a transaction of its
    // own before it takes the index's lock, its hooks told of the heads left once those HEAD has
    // are dropped ("merge" alone where none is left); a hook refusing it ends the merge there.
    const bool index_hooks = request.index_or_ref_hooks;
    int index_hook_runs = 0;  // of post-index-change, before the merge's own write of the index
    // Changes not staged that git's merge by ort or recursive sets aside beside the hooks, which
    // its `git stash create` runs (set_aside_beside_hooks_is_ours).
    bool sets_aside = false;
    std::optional<int> refresh_writes;  // how often git's merge writes back its refresh
    // A commit by resolve past its really trivial merge: the refresh's write-back, and what its
    // hook said there, after that merge's words.
    bool past_trivial = false, skips_trivial = false;
    std::string refreshed_past_trivial;
    // Changes not staged beside a merge by resolve: the really trivial merge, where it commits,
    // keeps them as they are; past it (or where it is skipped) git's merge sets them aside with
    // its `git stash create` before the strategy runs, as a merge by ort's does.
    bool resolve_sets_aside = false;
    std::vector<std::string> unstaged;
    if (index_hooks) {
        const bool real_merge = !up_to_date && !fast_forward;
        // git's rerere runs only where the strategy stops on its conflicts: a merge by ort or
        // recursive that merges cleanly, or the ours strategy's, runs the hooks as with rerere off.
        // A stop by ort alone with no record of an earlier one in MERGE_RR runs them as with
        // rerere off too: git's rerere then records each conflict met for the first time, and
        // replays a resolution rr-cache holds into its file, staging it (the index written again,
        // its hook told "0 0") where rerere.autoUpdate says so. That is judged here, before
        // ORIG_HEAD moves, as a hand-over after it would run the hooks twice.
        bool rerere_stops_plainly = false;
        std::string rerere_refused;
        const bool rerere_idle =
            real_merge && ff != FastForward::Only && !several && !tries && !subtree &&
            (strategy == "ort" || recursive || request.strategy_ours) && rerere_enabled(repo.get()) && [&] {
                if (request.strategy_ours) return true;
                const std::expected<MergedTrees, std::string> trial =
                    merge_trees(workdir, "HEAD", theirs, options->config, request.allow_unrelated);
                if (!trial) return false;
                if (trial->clean) return true;
                rerere_stops_plainly = strategy == "ort" && !recursive && request.favour == Favour::none &&
                                       !request.squash &&
                                       rerere_stop_beside_hooks_is_ours(repo.get(), *trial, locked->get(),
                                                                        request.rerere_autoupdate, rerere_refused);
                return false;
            }();
        if (!rerere_refused.empty()) return answer(request.command, 128, "", rerere_refused);
        // What the index keeps to undo earlier resolutions goes before a real merge's strategy
        // (undo_records_dropped_beside_hooks); --ff-only refuses one before that, keeping it.
        if (real_merge && ff != FastForward::Only && !undo_records_dropped_beside_hooks(repo.get(), *locked))
            return std::nullopt;
        // (The paths the merge changes are read from git's merge of the trees without the line
        // options, which may merge a file otherwise; a side favoured settles conflicts alone.)
        if (real_merge && ff != FastForward::Only && (strategy == "ort" || recursive || request.strategy_ours) &&
            !several && !tries && !options->white_space && !options->cr_at_eol && !options->minimal &&
            !real_merge_beside_hooks_is_ours(repo.get(), *locked, head, rerere_idle))
            sets_aside = set_aside_beside_hooks_is_ours(repo.get(), *locked, head, theirs, options->config,
                                                        request.allow_unrelated, request.strategy_ours, rerere_idle,
                                                        subtree) &&
                         (refresh_writes = refresh_writes_beside_hooks(*locked)).has_value();
        if (real_merge && ff != FastForward::Only && strategy == "resolve" && !several && !tries &&
            !real_merge_beside_hooks_is_ours(repo.get(), *locked, head) &&
            set_aside_beside_hooks_is_ours(repo.get(), *locked, head, theirs, {}, false, true)) {
            const Ran edits = git_raw(workdir, {"diff-files", "--name-only", "-z", "--ignore-submodules"},
                                      {.index_file = locked->lock().index_file()});
            if (!edits.ok()) return std::nullopt;
            unstaged = nul_split(edits.out);
            resolve_sets_aside = true;
        }
        if ((!real_merge && !(up_to_date || (fast_forward && leaves_kept_files(theirs)))) ||
            (real_merge && !sets_aside && !resolve_sets_aside &&
             !real_merge_beside_hooks_is_ours(repo.get(), *locked, head, rerere_idle || rerere_stops_plainly)) ||
            (real_merge && (submodules_in_reach || (request.strategy_ours && ff == FastForward::Only))) || autostash ||
            sparse || by_hand || switched_on_bare)
            return std::nullopt;
        // (--ff-only refuses a real merge before any strategy runs.)
        if (real_merge && strategy == "resolve" && ff != FastForward::Only &&
            !resolve_beside_hooks_is_ours(repo.get(), *locked, head, theirs,
                                          request.squash || request.no_commit || tries != nullptr,
                                          request.squash, past_trivial, skips_trivial, unstaged, options_given))
            return std::nullopt;
        // Where the stash sets them aside it runs between the refresh's first write-back and its
        // second, as beside a merge by ort.
        resolve_sets_aside = resolve_sets_aside && (past_trivial || skips_trivial);
        if (resolve_sets_aside && !(refresh_writes = refresh_writes_beside_hooks(*locked))) return std::nullopt;
        std::string said;
        // (A pull's merge runs under the pull's words throughout.)
        const bool merged = request.reflog_action.starts_with("merge");
        if (!(tries && tries->orig_head_moved) &&
            !orig_head_beside_hooks(repo.get(), locked, head, up_to_date && merged ? "merge" : request.reflog_action,
                                    said))
            return answer(request.command, 128, "", said);
        if (tries && tries->first_beside_hooks) tries->known = true;
        if (!locked) return std::nullopt;  // another wrote the index meanwhile: git's to read anew
        // (The index read anew keeps the records dropped before: they go again.)
        if (real_merge && ff != FastForward::Only && !undo_records_dropped_beside_hooks(repo.get(), *locked))
            return std::nullopt;
        // --ff-only refuses a real merge before the index is read again. Of a commit by resolve
        // on one merge base the really trivial merge comes first: the refresh is written back
        // only where it fails, its hook's words after the failure's (resolve_beside_hooks_is_ours).
        const int first_writes = sets_aside || resolve_sets_aside ? 1 : 2;
        if (real_merge && ff != FastForward::Only && (strategy != "resolve" || skips_trivial))
            index_hook_runs = index_refreshed_beside_hooks(repo.get(), locked, action, said, first_writes);
        else if (past_trivial)
            index_hook_runs =
                index_refreshed_beside_hooks(repo.get(), locked, action, refreshed_past_trivial, first_writes, true);
        if (!locked) return std::nullopt;
        if (resolve_sets_aside) {
            // (Past the really trivial merge its hooks' words follow that merge's.)
            std::string& words = past_trivial ? refreshed_past_trivial : said;
            set_aside_beside_hooks(repo.get(), locked, action, words);
            // (The strategy's write-back is of the index git's merge held, read before the stash.)
            if (locked && refresh_writes == std::optional<int>(2)) {
                if (past_trivial) cache_tree_dropped(*locked);
                words += index_written_again_beside_hooks(repo.get(), locked, action);
                ++index_hook_runs;
            }
            if (!locked) return std::nullopt;
        }
        notes.said_before += said;
    } else if (!(tries && tries->probe && tries->first_beside_hooks)) {
        // (A try worked out ahead of a landing beside the hooks moves nothing: the landing does.)
        // A stop whose rerere would write a conflict's records through a link in rr-cache, or
        // fail to write them there, is refused before ORIG_HEAD moves: judged on the merge of the
        // trees, whose conflicts are the strategy's.
        if (!up_to_date && !fast_forward && ff != FastForward::Only && !several && !request.strategy_ours &&
            rerere_enabled(repo.get()) && rerere_cache_holds_other_than_folders(repo.get())) {
            const std::expected<MergedTrees, std::string> trial =
                merge_trees(workdir, "HEAD", theirs, options->config, request.allow_unrelated);
            if (trial && !trial->clean)
                if (const std::optional<std::string> folder = rerere_folder_refused(repo.get(), *trial))
                    return answer(request.command, 128, "", "fatal: " + *folder + "; nothing was merged\n");
        }
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
    }

    // A merge that ends without stopping (up to date, fast-forwarded or committed) drops what
    // rerere kept of an earlier stop, as git's does; a squash keeps it.
    const auto drop_records = [&] { ::unlink((git_dir_path / "MERGE_RR").c_str()); };
    if (up_to_date) {
        if (!request.squash) drop_records();
        return answer(cmd, 0,
                      quiet           ? ""
                      : request.squash ? "Already up to date. (nothing to squash)\n"
                                       : "Already up to date.\n",
                      "");
    }

    CommitHooks hooks{.workdir = workdir,
                      .git_dir = git_dir,
                      .git_dir_named = git_dir_named,
                      .config = config,
                      .request = request,
                      .action = request.reflog_action,
                      .recorded = recorded + "\n",
                      .merge_msg = merge_msg,
                      .merge_text_raw = merge_text_raw,
                      .cleanup = *cleanup,
                      // Beside a reference-transaction hook HEAD's move may yet be refused: git's
                      // merge has written what its commit goes on from before it moves HEAD.
                      .signing = !signing.empty() || index_hooks};
    std::string& hooks_said = hooks.said;
    // A hook's stop (or a message left empty) ends git's merge there: what it set aside stays set
    // aside, and nothing is said of it.
    auto around_commit = [&](std::string& text, const std::string& mode, const std::string& out,
                             const std::string& warned, const std::string* auto_merge) {
        std::optional<GitOutput> held_back = hooks.around(text, mode, out, warned, auto_merge);
        if (held_back) notes.died = true;
        return held_back;
    };

    // The merge's commit of `tree` with the message `text`, signed where asked. Where the
    // signature fails (gpg's refusal, a key it does not have) git's words go to `failed` and no
    // commit is made: the merge's state is left as around_commit wrote it, as git's merge leaves it.
    std::string signer_said;  // what the SSH program signing the commit let through to the output
    auto commit_merge = [&](const std::string& tree, const std::string& text, std::string& failed) -> std::string {
        std::vector<std::string> args{"commit-tree", tree, "-p", head, "-p", theirs};
        if (!tag_signer) args.insert(args.end(), signing.begin(), signing.end());
        args.insert(args.end(), {"-F", "-"});
        if (signing.empty()) return with_headers(workdir, must(workdir, args, {.input = text}), mergetag);
        if (tag_signer) {
            const std::string object = text_with_headers(workdir, must(workdir, args, {.input = text}), mergetag);
            const std::string made = signed_commit(workdir, *tag_signer, object, failed, signer_said);
            if (!made.empty()) return made;
        }
        const Ran made = tag_signer ? Ran{.code = 1, .err = failed} : git_raw(workdir, args, {.input = text});
        if (made.ok()) return line_of(made);
        // commit-tree says why it could not sign (gpg's refusal, a gpg.program that cannot be
        // run); git's merge then says it made no commit, unless it ended there itself, its last
        // words fatal (no SSH key to sign with).
        failed = made.err;
        const std::size_t last = failed.rfind('\n', failed.size() >= 2 ? failed.size() - 2 : 0);
        if (!failed.substr(last == std::string::npos ? 0 : last + 1).starts_with("fatal: "))
            failed += "fatal: failed to write commit object\n";
        notes.died = true;
        return {};
    };

    // Beside the hooks git's stash runs them as it sets changes not staged aside before the
    // strategy, and the strategy's refresh writes the index again after it where the merge's
    // refresh changed an entry.
    const auto set_aside_beside_the_hooks = [&] {
        if (!sets_aside) return;
        set_aside_beside_hooks(repo.get(), locked, action, notes.said_before);
        if (locked && refresh_writes == std::optional<int>(2)) {
            notes.said_before += index_written_again_beside_hooks(repo.get(), locked, action);
            ++index_hook_runs;
        }
        if (!locked) throw AppError::git("the index was written by another while the merge set local changes aside");
    };

    if (request.strategy_ours) {
        // HEAD's tree as it is, with the branch as a second parent: the work tree is not touched,
        // and git's merge refuses an index that is not HEAD's. Local changes set aside first
        // leave it HEAD's, and come back once the commit is made.
        std::string created;  // "Created autostash: ..." comes before the merge's own words
        set_aside_beside_the_hooks();
        if (autostash)
            if (auto failed = set_aside(repo.get(), locked, head, git_dir_path / "MERGE_AUTOSTASH", aside, created))
                return answer(cmd, 128, created, *failed);
        const Ran staged = git_raw(workdir, {"diff-index", "--cached", "--quiet", head, "--"},
                                   {.index_file = locked->lock().index_file()});
        if (staged.code == 1) {
            // git puts the changes back from where it set them aside, resetting HEAD to itself.
            if (!ours_put_back && !(ours_put_back = put_back_is_exact(repo.get(), config, *locked, head)))
                return std::nullopt;
            must(workdir, {"update-ref", "-m", action + ": updating HEAD", "HEAD", head});
            must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", *ours_put_back});
            return answer(cmd, 2, created, "Merge with strategy ours failed.\n");
        }
        if (!staged.ok()) throw AppError::git("git diff-index failed: " + std::string(utf8::trim_white_space(staged.err)));
        // git's merge writes the index it read: in a sparse checkout a file left out that is
        // there after all loses its bit, and what it kept to undo earlier resolutions goes.
        if (sparse || git_index_reuc_entrycount(locked->get()) > 0) {
            if (sparse) unskip_present_files(repo.get(), locked->get());
            check(git_index_reuc_clear(locked->get()));
            locked->save();
            refresh_index_through_git(workdir, locked->lock());
            locked->commit();
        }
        // The index stays as it is: its lock goes before the hooks run (pre-merge-commit may
        // stage). The strategy never fast-forwards: MERGE_MODE says so to the hooks' stop, and
        // to the commit a stop before it leaves for git.
        locked.reset();
        if (request.squash) {
            // HEAD stays, its tree staged: SQUASH_MSG lists what the branch brings.
            write_git_file(git_dir, "SQUASH_MSG", squash_message(workdir, head, {theirs}));
            stopped = true;
            return answer(cmd, 0, created + std::string(kSquashed),
                          post_merge_hook(workdir, action, true) + std::string(kStopped));
        }
        if (request.no_commit) {
            write_git_file(git_dir, "MERGE_HEAD", recorded + "\n");
            write_git_file(git_dir, "MERGE_MODE", "no-ff");
            write_git_file(git_dir, "MERGE_MSG", merge_msg);
            stopped = true;
            return answer(cmd, 0, created, std::string(kStopped));
        }
        std::string text = *commit_text;
        if (auto held_back = around_commit(text, "no-ff", created, "", nullptr)) return held_back;
        std::string failed;
        const std::string commit = commit_merge(head + "^{tree}", text, failed);
        if (commit.empty()) return answer(cmd, 128, created + signer_said, hooks_said + failed);
        const std::string made = "Merge made by the 'ours' strategy.";
        if (index_hooks) {
            const Ran moved = head_moved_beside_hooks(workdir, action, made, commit, head);
            if (!moved.ok())
                return answer(cmd, 128, created + signer_said + (quiet ? std::string() : made + "\n"),
                              hooks_said + moved.err);
            std::string out = created + signer_said;
            if (!quiet) out += made + "\n" + diffstat(workdir, config, request, head, commit);
            const std::string post_merge = post_merge_hook(workdir, action);
            for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR"})
                ::unlink((git_dir_path / name).c_str());
            return answer(cmd, 0, std::move(out), hooks_said + moved.err + post_merge);
        }
        must(workdir, {"update-ref", "-m", action + ": " + made, "HEAD", commit, head});
        const std::string post_merge = post_merge_hook(workdir, action);  // seeing the merge's state
        for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR"}) ::unlink((git_dir_path / name).c_str());
        return answer(cmd, 0,
                      created + signer_said +
                          (quiet ? std::string()
                                 : "Merge made by the 'ours' strategy.\n" + diffstat(workdir, config, request, head, commit)),
                      hooks_said + post_merge);
    }

    if (fast_forward) {
        if (!leaves_kept_files(theirs)) return std::nullopt;
        std::string out = quiet ? "" : "Updating " + short_id(workdir, head) + ".." + short_id(workdir, theirs) + "\n";
        std::string warned;  // of paths a sparse checkout's patterns left as they are
        if (autostash)
            if (auto failed = set_aside(repo.get(), locked, head, git_dir_path / "MERGE_AUTOSTASH", aside, out))
                return answer(cmd, 128, out, *failed);
        const bool reset_before = autostash && aside.has_value();
        const std::optional<std::vector<CachedEntry>> before = cached_entries(locked->get());
        std::string left;  // git's warnings of what it keeps at the paths of submodules taken away
        if (auto refused = move_work_tree(repo.get(), *locked, head, theirs, "merge", &warned, true, nullptr, false,
                                          &left))
            return answer(cmd, 1, out, merge_refusal_words(*refused));
        refresh_index_through_git(workdir, locked->lock());
        cache_tree_as_fast_forward_leaves(repo.get(), *locked, before, reset_before);
        locked->commit();
        // A message given for a merge commit that is not made is said to be ignored.
        const std::string moved =
            request.message ? "Fast-forward (no commit created; -m option ignored)" : "Fast-forward";
        if (!quiet) out += moved + "\n";
        if (request.squash) {
            // The index and the work tree take the branch's tree; HEAD stays. Beside the hooks
            // git runs post-index-change once the index is in place, before SQUASH_MSG is there.
            const std::string said =
                index_hooks ? hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"}) : std::string();
            write_git_file(git_dir, "SQUASH_MSG", squash_message(workdir, head, {theirs}));
            out += std::string(kSquashed) + diffstat(workdir, config, request, head, theirs);
            return answer(cmd, 0, std::move(out), left + said + post_merge_hook(workdir, action, true));
        }
        std::string said;
        if (index_hooks) {
            // git runs post-index-change once the index is in place, telling it the work tree was
            // written, then moves HEAD and its branch in one transaction, from the value it read.
            said = hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"});
            // (ORIG_HEAD's move ran the reference-transaction hook first: git's hint that it is
            // not executable is given once.)
            const Ran head_moved = git_raw(workdir,
                                           {"-c", "advice.ignoredHook=false", "update-ref", "-m", action + ": " + moved,
                                            "HEAD", theirs, head},
                                           {.env = {{"GIT_REFLOG_ACTION", action}}});
            said += head_moved.err;
            if (!head_moved.ok()) return answer(cmd, 128, std::move(out), left + warned + said);
        } else {
            must(workdir, {"update-ref", "-m", action + ": " + moved, "HEAD", theirs, head});
        }
        drop_records();
        out += diffstat(workdir, config, request, head, theirs);
        return answer(cmd, 0, std::move(out), left + warned + said + post_merge_hook(workdir, action));
    }
    if (ff == FastForward::Only) return answer(cmd, 128, "", "fatal: Not possible to fast-forward, aborting.\n");
    if (several) {
        // git sets local changes aside before its first try and puts them back after each try it
        // rewinds, so each starts from HEAD as it is with them: edits to files no side changes
        // are carried through every try alike (and count alike in each), and so are untracked
        // files where no try writes; each try refuses edits to files its result changes, and
        // each strategy refuses staged changes before it merges. Anything untracked a try may
        // meet, set-aside changes and rerere's stop are git's.
        const std::string held = locked->lock().index_file();
        if (autostash || rerere_enabled(repo.get()) || by_hand) return std::nullopt;
        const Ran staged = git_raw(workdir, {"diff-index", "--cached", "--name-only", "-z", head, "--"}, {.index_file = held});
        if (!staged.ok()) return std::nullopt;
        const bool untracked = !git_raw(workdir, {"ls-files", "-o", "-z"}, {.index_file = held}).out.empty();
        if (!staged.out.empty()) {
            return each_refuses_staged(repo.get(), config, request, tried, *locked, workdir, head, theirs, untracked);
        }
        if (untracked && !untracked_out_of_every_way(workdir, held, head, theirs)) return std::nullopt;
        // Of resolve alone with one merge base and a commit to make git first tries the really
        // trivial in-index merge, before it sets anything aside.
        bool trivial_first = false;
        if (std::ranges::all_of(tried, [](const std::string& t) { return t == "resolve"; }) && !request.squash &&
            !request.no_commit) {
            const std::optional<std::vector<std::string>> bases = merge_bases(workdir, head, theirs);
            if (!bases) return std::nullopt;
            trivial_first = bases->size() == 1;
        }
        const Ran edits = git_raw(workdir, {"diff-files", "--name-status", "-z"}, {.index_file = held});
        if (!edits.ok()) return std::nullopt;
        std::string edits_tree;  // HEAD's tree with the edits, as putting them back merges it
        // A file, link or FIFO at the path of a submodule the merge takes away is none of the
        // edits git sets aside (its stash takes in nothing of it): each try keeps it, and warns.
        std::vector<std::string> words;
        if (!edits.out.empty()) {
            const std::optional<std::set<std::string>> going = gitlinks_taken_away(workdir, head, theirs);
            if (!going) return std::nullopt;
            const std::vector<std::string> listed = nul_split(edits.out);
            for (std::size_t i = 0; i + 1 < listed.size(); i += 2) {
                const git_index_entry* e = git_index_get_bypath(locked->get(), listed[i + 1].c_str(), 0);
                if (listed[i] == "T" && going->contains(listed[i + 1]) && e && e->mode == GIT_FILEMODE_COMMIT) continue;
                words.insert(words.end(), {listed[i], listed[i + 1]});
            }
        }
        if (!words.empty()) {
            std::set<std::string> deleted;
            for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
                // A file deleted in a folder is git's: putting the deletion back takes away the
                // folder it leaves empty.
                if (words[i] != "M" && (words[i] != "D" || words[i + 1].find('/') != std::string::npos))
                    return std::nullopt;
                const git_index_entry* e = git_index_get_bypath(locked->get(), words[i + 1].c_str(), 0);
                if (!e || (e->mode != GIT_FILEMODE_BLOB && e->mode != GIT_FILEMODE_BLOB_EXECUTABLE)) return std::nullopt;
                // An edit a try meets is that try's to refuse; a name git quotes is its to print.
                for (const unsigned char c : words[i + 1])
                    if (c <= ' ' || c >= 0x7f || c == '"' || c == '\\') return std::nullopt;
                if (words[i] == "D") deleted.insert(words[i + 1]);
            }
            const std::optional<std::vector<std::string>> base_ids = merge_bases(workdir, head, theirs);
            if (!base_ids || base_ids->empty()) return std::nullopt;
            for (const std::string& b : *base_ids)
                for (const std::string& side : {head, theirs}) {
                    const Ran changed = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", b, side});
                    if (!changed.ok()) return std::nullopt;
                    for (const std::string& p : nul_split(changed.out))
                        if (deleted.contains(p)) return std::nullopt;
                }
            // Each rewind writes the edited files anew, through the conversions.
            if (put_back_may_convert(workdir, config, held, head)) return std::nullopt;
            // git's merge stops where it cannot set them aside.
            const Ran stash = git_raw(workdir, {"stash", "create"}, {.index_file = held});
            if (!stash.ok() || line_of(stash).empty()) return std::nullopt;
            edits_tree = must(workdir, {"rev-parse", line_of(stash) + "^{tree}"});
        }
        std::string trivial_said, trivial_err;  // what the really trivial merge said, where it failed
        if (trivial_first) {
            // A dry run of it on a copy of the index says whether it merges: where it does, the
            // merge is the one -s resolve makes; where it fails ("Nope.", its own words of why:
            // the merge needs the per-file step, or an edit is in its way) the tries follow.
            ScratchFolder scratch;
            const std::filesystem::path probe_index = scratch.path / "index";
            std::filesystem::copy_file(held, probe_index, std::filesystem::copy_options::overwrite_existing);
            const Child on_probe{.index_file = probe_index.string()};
            (void)git_raw(workdir, {"update-index", "-q", "--refresh"}, on_probe);
            const std::vector<std::string> base_ids = merge_bases(workdir, head, theirs).value_or(std::vector<std::string>{});
            if (base_ids.size() != 1) return std::nullopt;
            const Ran probe =
                git_raw(workdir, {"read-tree", "-n", "-u", "-m", "--trivial", base_ids.front(), head, theirs}, on_probe);
            if (probe.ok()) {
                locked.reset();
                MergeRequest single = request;
                single.strategy = "resolve";
                return merge_in_place(path, single, aside, stopped, notes);
            }
            if (probe.err != "error: Merge requires file-level merging\n" && !only_entries_in_the_way(probe.err))
                return std::nullopt;
            trivial_said = "Trying really trivial in-index merge...\nNope.\n";
            trivial_err = probe.err;
        }
        locked.reset();
        std::optional<GitOutput> done = tries_in_turn(path, request, tried, aside, stopped, notes, workdir, head, edits_tree);
        if (done) {
            done->stdout = trivial_said + done->stdout;
            done->stderr = trivial_err + done->stderr;
        }
        return done;
    }
    if (resolve) {
        const AroundCommit around = [&](std::string& text, const std::string& mode, const std::string& out,
                                        const std::string& warned, std::string& said) {
            std::optional<GitOutput> held_back = around_commit(text, mode, out, warned, nullptr);
            said = hooks_said;
            return held_back;
        };
        // A tag handed over is merged with a commit of its own, and MERGE_MODE says so.
        MergeRequest as_merged = request;
        as_merged.ff = ff;
        return resolve_in_place(repo.get(), *locked, workdir, config, as_merged, strategy, head, theirs, recorded,
                                commit_text, merge_msg, *cleanup, autostash, several || tries,
                                [&](const std::string& tree, const std::string& text, std::string& failed, std::string& said) {
                                    const std::string made = commit_merge(tree, text, failed);
                                    said = signer_said;
                                    return made;
                                },
                                around, sparse ? &*patterns : nullptr,
                                tries, refreshed_past_trivial);
    }

    // git's merge of the trees takes no rename threshold: one that could change what it pairs
    // (a side that deleted and added files some of which it or git's own threshold pairs by
    // similarity) is git's.
    if (options->rename_score && renames_may_pair(workdir, head, theirs) &&
        !threshold_pairs_as_without(workdir, head, theirs, options->threshold))
        return std::nullopt;
    // With a subtree shift the trees are merged as scratch commits: HEAD's tree and the branch's
    // shifted one on the shifted merge base (one merge base alone: several are merged with the
    // shift inside, which is git's), the markers and messages then naming the sides as git's.
    std::string merged_ours = head, merged_theirs = theirs;
    std::expected<MergedTrees, std::string> merged = std::unexpected(std::string());
    if (subtree) {
        const std::optional<std::pair<std::string, std::string>> sides =
            subtree_sides(repo.get(), head, theirs, *subtree);
        if (!sides) return std::nullopt;
        std::tie(merged_ours, merged_theirs) = *sides;
        merged = merge_trees(workdir, merged_ours, merged_theirs, options->config);
        if (!merged) return std::nullopt;
        if (!merged->clean) {
            // A conflict style that shows the base names it by a commit git's merge never made; a
            // path set aside under a side's name, or rerere's stop, are git's.
            if (config.get("merge.conflictStyle").value_or("merge") != "merge" || rerere_enabled(repo.get()))
                return std::nullopt;
            std::vector<std::string> paths;
            for (const ConflictStage& c : merged->conflicts) {
                if (c.path.find(merged_ours) != std::string::npos || c.path.find(merged_theirs) != std::string::npos)
                    return std::nullopt;
                if (paths.empty() || paths.back() != c.path) paths.push_back(c.path);
            }
            const std::vector<MarkerLabel> sides{{merged_ours, "HEAD"}, {merged_theirs, request.theirs}};
            git_oid tree{};
            if (!parse_oid_hex(merged->tree, tree)) return std::nullopt;
            const git_oid relabelled = relabel_conflicted_tree(repo.get(), tree, paths, sides);
            merged->tree = oid_hex(&relabelled);
            for (const MarkerLabel& side : sides)
                for (std::size_t at = 0; (at = merged->messages.find(side.written, at)) != std::string::npos;
                     at += side.label.size())
                    merged->messages.replace(at, side.written.size(), side.label);
            for (std::string& text : merged->texts)
                for (const MarkerLabel& side : sides)
                    for (std::size_t at = 0; (at = text.find(side.written, at)) != std::string::npos; at += side.label.size())
                        text.replace(at, side.written.size(), side.label);
        }
    } else if (by_push_default) {
        merged = merge_trees(workdir, "HEAD", theirs, options->config, request.allow_unrelated);
        if (!merged) return std::nullopt;
        // A path holding the id is git's. rerere reads the markers once relabelled, as git's.
        for (const std::vector<std::string>& paths : merged->message_paths)
            for (const std::string& p : paths)
                if (p.find(theirs) != std::string::npos) return std::nullopt;
        if (!merged->clean) {
            std::vector<std::string> paths;
            for (const ConflictStage& c : merged->conflicts) {
                if (c.path.find(theirs) != std::string::npos) return std::nullopt;
                if (paths.empty() || paths.back() != c.path) paths.push_back(c.path);
            }
            git_oid tree{};
            if (!parse_oid_hex(merged->tree, tree)) return std::nullopt;
            const git_oid relabelled = relabel_conflicted_tree(repo.get(), tree, paths, {{theirs, request.theirs}});
            merged->tree = oid_hex(&relabelled);
        }
        for (std::string* text : [&] {
                 std::vector<std::string*> all{&merged->messages};
                 for (std::string& t : merged->texts) all.push_back(&t);
                 return all;
             }())
            for (std::size_t at = 0; (at = text->find(theirs, at)) != std::string::npos; at += request.theirs.size())
                text->replace(at, theirs.size(), request.theirs);
    } else {
        merged = merge_trees(workdir, "HEAD", request.theirs, options->config, request.allow_unrelated);
    }
    if (!merged) return std::nullopt;
    if (!leaves_kept_files(merged->tree)) return std::nullopt;
    // The recursive strategy writes a file it merges line by line into the work tree whatever the
    // patterns say (ort leaves it out with its bit), and its entry loses the bit. Such a file
    // outside them is written here where it was left out or is there as the index has it, and
    // merges to other content than HEAD's; one left out stays left out where it merges to HEAD's
    // own. A file there with edits, or with its bit kept, is git's.
    std::vector<std::string> written_outside, merged_to_head;
    if (recursive && sparse) {
        git_oid tree_id{};
        Tree result;
        if (!parse_oid_hex(merged->tree, tree_id) || git_tree_lookup(out(result), repo.get(), &tree_id) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        std::optional<WorktreeWriter> look;
        for (std::size_t i = 0; i < merged->kinds.size(); ++i)
            for (const std::string& p : merged->message_paths[i]) {
                const git_index_entry* e = git_index_get_bypath(locked->get(), p.c_str(), 0);
                if (!e || merged->kinds[i] != "Auto-merging") return std::nullopt;
                const bool skipped = (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0;
                const bool inside = patterns->includes(p);
                if (inside) {
                    if (skipped) return std::nullopt;
                    continue;
                }
                if (!look) look.emplace(repo.get());
                const WorktreeWriter::Found f = look->look(p);
                if (!f.blocked_at.empty()) return std::nullopt;
                // A file left out that is there as the index has it is tracked as any other once
                // git's read clears its bit: the strategy writes it as it writes a file inside.
                const bool there =
                    f.kind == WorktreeWriter::Kind::File && (!skipped || clears_present_files(repo.get()));
                if (!there && (f.kind != WorktreeWriter::Kind::Missing || !skipped)) return std::nullopt;
                if (there && git_raw(workdir, {"diff-files", "--quiet", "--", p}, {.index_file = locked->lock().index_file()})
                                     .code != 0)
                    return std::nullopt;
                TreeEntry now;
                if (git_tree_entry_bypath(out(now), result.get(), p.c_str()) != 0) {
                    git_error_clear();
                    return std::nullopt;
                }
                if (git_tree_entry_filemode(now.get()) != e->mode) return std::nullopt;
                // Merged to HEAD's own content, the file stays left out: its entry is made anew,
                // the bit kept, without the times the index had.
                if (git_oid_equal(git_tree_entry_id(now.get()), &e->id)) {
                    if (there) return std::nullopt;
                    merged_to_head.push_back(p);
                    continue;
                }
                written_outside.push_back(p);
            }
    }
    // The line options first, then the favoured side settles the conflicts they leave: a file
    // they merge clean has no conflict for it to settle.
    if ((options->white_space || options->cr_at_eol || options->minimal) &&
        !merge_lines_again(repo.get(), workdir, config, head, theirs, *options, *merged))
        return std::nullopt;
    if (request.favour != Favour::none && !merged->clean &&
        !favour_side(repo.get(), workdir, config, head, theirs, request.favour, *merged, autostash, options->renormalize))
        return std::nullopt;
    std::string recursive_base;  // what recursive merges from, which its records name
    if (recursive) {
        // recursive's own words, in its order, of the merge as the favoured side settled it; it
        // leaves no AUTO_MERGE, and rerere's stop after it is git's.
        std::optional<std::string> words =
            recursive_words(workdir, merged_ours, merged_theirs, *merged, sparse,
                            !config.has("merge.renames") && !config.has("diff.renames"), request.favour, plain_pairing,
                            recursive_base);
        if (!words || (!merged->clean && rerere_enabled(repo.get()))) return std::nullopt;
        merged->messages = std::move(*words);
    }
    // What git's rerere records of the conflicts left, or replays into them (in a sparse checkout
    // too, where the conflicted files are written out whatever the patterns). Records an earlier
    // stop left in MERGE_RR are carried into this one's, their files read as the merge leaves them
    // in the work tree: where local changes are set aside first, as the hard reset to HEAD leaves
    // them.
    std::optional<RerereStop> rerere;
    if (!merged->clean && rerere_enabled(repo.get())) {
        Index reset_to;
        if (autostash && !read_merged_tree(repo.get(), must(workdir, {"rev-parse", head + "^{tree}"}), reset_to))
            return std::nullopt;
        if (!(rerere = autostash ? plan_rerere_stop(repo.get(), *merged, reset_to.get(), nullptr, locked->get())
                                 : plan_rerere_stop(repo.get(), *merged, locked->get())))
            return std::nullopt;
        // In a sparse checkout git's merge takes a clean file outside the patterns away before
        // its rerere reads it: a record's file there is the writer's only where it is left out
        // already (nothing to open) or untracked. A file read through a link may be one of those.
        if (sparse) {
            if (rerere->read_through_link) return std::nullopt;
            std::set<std::string> conflicted;
            for (const ConflictStage& c : merged->conflicts) conflicted.insert(c.path);
            for (const RerereStop::Path& p : rerere->paths) {
                if (!p.carried || conflicted.contains(p.path) || patterns->includes(p.path)) continue;
                const git_index_entry* e = git_index_get_bypath(locked->get(), p.path.c_str(), 0);
                if (e && (!(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) || p.unopened.empty())) return std::nullopt;
            }
        }
    }
    if (rerere && request.rerere_autoupdate) rerere->auto_update = *request.rerere_autoupdate;
    if (rerere && rerere->auto_update && rerere->staging_guessed) return std::nullopt;
    // A squash's stop runs the post-merge hook before rerere reads the files. A resolution
    // replayed would be in the file while the hook runs, where git's hook sees the markers, and a
    // file read through a link may be one the hook changes: git's.
    const bool hook_first = rerere && request.squash && lexists(git_path(workdir, "hooks") / "post-merge");
    if (hook_first && (rerere->replays() || rerere->read_through_link)) return std::nullopt;
    // Conflicts in a sparse checkout are written here only where they are git's way; beside bits
    // set by hand a merge that changes an entry with the bit, or rerere's stop, is git's.
    const bool fold = sparse && sparse_index_on(repo.get());
    // git's merge lands its conflicts in the index as it read it, folded or not; after changes
    // set aside it reads the one its reset wrote, which the writer folds as git's reset does.
    std::optional<SparseFoldsAsRead> as_read;
    if (fold && !merged->clean && !autostash) {
        std::string read_from = locked->lock().index_file();
        read_from.resize(read_from.size() - std::string_view(".lock").size());
        if (!(as_read = sparse_folds_as_read(repo.get(), locked->get(), *patterns, read_from, merged->tree)))
            return std::nullopt;
    }
    if (sparse && !merged->clean &&
        !sparse_conflicts_landable(repo.get(), locked->get(), *patterns, *merged, nullptr, as_read ? &*as_read : nullptr))
        return std::nullopt;
    if (by_hand && (rerere || merge_touches_a_skipped_entry(workdir, locked->get(), head, *merged))) return std::nullopt;

    if (tries && tries->probe) {
        // Tried among several, the strategy refuses edits to files its result changes, naming
        // each, before it writes or says anything else; an edit to a conflicted file it leaves
        // as HEAD has it is git's.
        const Ran edits = git_raw(workdir, {"diff-files", "--name-only", "-z"}, {.index_file = locked->lock().index_file()});
        if (!edits.ok()) return std::nullopt;
        if (!edits.out.empty()) {
            const std::vector<std::string> names = nul_split(edits.out);
            const std::set<std::string> edited(names.begin(), names.end());
            const Ran changed = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", head, merged->tree});
            if (!changed.ok()) return std::nullopt;
            std::set<std::string> in_the_way;
            for (const std::string& p : nul_split(changed.out))
                if (edited.contains(p)) in_the_way.insert(p);
            for (const ConflictStage& c : merged->conflicts)
                if (edited.contains(c.path) && !in_the_way.contains(c.path)) return std::nullopt;
            if (!in_the_way.empty()) {
                std::string words = "error: Your local changes to the following files would be overwritten by merge:\n";
                for (const std::string& p : in_the_way) words += "\t" + p + "\n";
                *tries = StrategyTry{.probe = true,
                                     .known = true,
                                     .failed = true,
                                     .err = words + "Please commit your changes or stash them before you merge.\nAborting\n"};
                return std::nullopt;
            }
        }
        // What the try keeps at the path of a submodule it takes away, with its warning;
        // recursive's unlinks the path, unsaid.
        std::string kept;
        if (!recursive) {
            const std::optional<std::set<std::string>> going = gitlinks_taken_away(workdir, head, theirs);
            if (!going) return std::nullopt;
            std::set<std::string> conflicted;
            for (const ConflictStage& c : merged->conflicts) conflicted.insert(c.path);
            kept = kept_by_a_try(repo.get(), *going, [&](const std::string& p) {
                return conflicted.contains(p) ||
                       git_raw(workdir, {"rev-parse", "-q", "--verify", merged->tree + ":" + p}).ok();
            });
        }
        *tries = StrategyTry{.probe = true,
                             .known = true,
                             .clean = merged->clean,
                             .left = left_by(merged->conflicts),
                             .out = merged->messages,
                             .err = kept,
                             .auto_merge = merged->clean || recursive ? std::string() : merged->tree};
        return std::nullopt;
    }
    std::string created;  // "Created autostash: ..." comes before the merge's own words
    bool nothing_set_aside = false;
    if (autostash) {
        if (auto failed = set_aside(repo.get(), locked, head, git_dir_path / "MERGE_AUTOSTASH", aside, created))
            return answer(cmd, 128, created, *failed);
    } else {
        set_aside_beside_the_hooks();
        // git sets the local changes aside (as a stash it does not list) before a real merge, and
        // stops where it cannot: a tracked file beyond a symbolic link, say.
        const Ran stash = index_hooks ? git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "stash", "create"},
                                                {.index_file = locked->lock().index_file()})
                                      : git_raw(workdir, {"stash", "create"}, {.index_file = locked->lock().index_file()});
        if (!stash.ok()) return answer(cmd, 128, "", stash.err + "fatal: stash failed\n");
        nothing_set_aside = line_of(stash).empty();
    }
    const std::string held = locked->lock().index_file();

    // git's merge starts from an index that is HEAD's tree.
    const Ran staged = git_raw(workdir, {"diff-index", "--cached", "--name-only", "-z", head, "--"}, {.index_file = held});
    if (!staged.ok()) throw AppError::git("git diff-index failed: " + std::string(utf8::trim_white_space(staged.err)));
    if (!staged.out.empty()) {
        const std::optional<std::string> list = staged_paths_line(workdir, config, held, head);
        if (!list) return std::nullopt;
        // Where its stash took in none of them (a submodule's entry staged without its folder),
        // git's reset before the put back loses them and puts back nothing: git's.
        if (nothing_set_aside) return std::nullopt;
        // The reset before the put-back resets the submodules too; a pull holds the indexes of
        // those it updates after the merge: git's.
        if (submodules_in_reach &&
            (request.submodules_updated_after ||
             !submodules_reset_as_a_failed_strategy_leaves_them(repo.get(), workdir, head)))
            return std::nullopt;
        // Its put-back writes each file set aside anew, through the conversions.
        if (put_back_may_convert(workdir, config, held, head)) return std::nullopt;
        // Putting the staged changes back, git's merge resets HEAD to itself.
        must(workdir, {"update-ref", "-m", action + ": updating HEAD", "HEAD", head});
        return answer(cmd, 2, created,
                      git_error_words("Your local changes to the following files would be overwritten by merge:\n  " + *list) +
                          "Merge with strategy " + strategy + " failed.\n");
    }

    const std::string head_tree = must(workdir, {"rev-parse", head + "^{tree}"});
    std::string warned;  // of paths a sparse checkout's patterns left as they are
    std::string left;    // git's warnings of what it keeps at the paths of submodules taken away
    // git's merge reads the trees into an index of its own, which keeps nothing of what the index
    // kept to undo earlier resolutions.
    check(git_index_reuc_clear(locked->get()));
    // Beside a hook on the index the stop lands the merge's own files and index, which the hook
    // sees before rerere replays a resolution into them (record_rerere_stop).
    const MergedTrees landing = rerere && !index_hooks ? with_resolutions(repo.get(), *merged, *rerere) : *merged;
    // recursive unlinks the path of a submodule taken away: a folder there stays, empty or not,
    // unsaid. A file, link or FIFO there it would unlink too, the user's own: the writer keeps it
    // as ort and resolve keep it.
    if (auto refused = land_merge_result(repo.get(), *locked, head_tree, landing, true, &warned, nullptr, &left, recursive)) {
        // git's strategy fails and its reset back to HEAD resets the submodules too (a pull's:
        // git's, as above).
        if (submodules_in_reach &&
            (request.submodules_updated_after ||
             !submodules_reset_as_a_failed_strategy_leaves_them(repo.get(), workdir, head)))
            return std::nullopt;
        // git's reset back to HEAD after the strategy fails writes the index anew (`git read-tree
        // --reset -u`), which runs post-index-change.
        const std::string reset =
            index_hooks ? index_reset_beside_hooks(repo.get(), locked, action, index_hook_runs > 0) : std::string();
        return answer(cmd, 2, created,
                      merge_refusal_words(*refused) + reset + "Merge with strategy " + strategy + " failed.\n");
    }
    resolve_undo_of_replayed(*locked, *merged, landing);
    if (recursive) resolve_undo_of_recursive(*locked, workdir, recursive_base, merged_ours, merged_theirs, *merged);
    // git's read of the trees warns as it writes the work tree, before anything after it.
    warned.insert(0, left);
    if (!written_outside.empty()) {
        WorktreeWriter writer(repo.get());
        for (const std::string& p : written_outside) {
            auto* e = const_cast<git_index_entry*>(git_index_get_bypath(locked->get(), p.c_str(), 0));
            if (!e) continue;
            e->flags_extended &= ~GIT_INDEX_ENTRY_SKIP_WORKTREE;
            const git_index_entry entry = *e;
            record_written(locked->get(), entry, writer.write(entry));
        }
        locked->save();
    }
    if (!merged_to_head.empty()) {
        for (const std::string& p : merged_to_head) {
            auto* e = const_cast<git_index_entry*>(git_index_get_bypath(locked->get(), p.c_str(), 0));
            if (!e) continue;
            e->ctime = {};
            e->mtime = {};
            e->dev = e->ino = e->uid = e->gid = 0;
            e->file_size = 0;
        }
        locked->save();
    }
    refresh_index_through_git(workdir, locked->lock());
    if (fold && !merged->clean)
        fold_sparse_index_around_conflicts(workdir, *patterns, locked->lock(), as_read ? &*as_read : nullptr);
    locked->commit();
    // git's merge commits the tree of the index it landed, not the merge's own: where a side's
    // folder is taken whole and names one entry twice (a link and a folder "a"), the index holds
    // only what the writer could land, and so does the commit. Read before any hook may stage.
    const std::string landed_tree =
        merged->clean && !request.squash && !request.no_commit
            ? must(workdir, index_hooks ? std::vector<std::string>{"-c", "core.hooksPath=/dev/null", "write-tree"}
                                        : std::vector<std::string>{"write-tree"})
            : std::string();
    // Beside a hook on the index or refs: ort's merge of the trees writes AUTO_MERGE as a plain
    // file (no ref update the hook is told of), clean or not (recursive's writes none), and then
    // the index, which runs post-index-change once it is in place, telling it the work tree was
    // written. A commit of recursive's result writes the index once more as it takes its tree
    // (the trees of its folders recorded there, which ort's landing has already), before the
    // hooks around the commit; so does a commit of ort's where the index holds another tree than
    // the merge's (a folder taken whole naming one entry twice), whose folders' trees ort's
    // landing could not record.
    if (index_hooks) {
        if (!recursive) write_git_file(git_dir, "AUTO_MERGE", merged->tree + "\n");
        warned += hook_beside_merge(workdir, action, {"post-index-change", "--", "1", "0"}, index_hook_runs > 0);
        if (!landed_tree.empty() && (recursive || landed_tree != merged->tree))
            warned += hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"}, true);
    }

    // ort's merge of the trees writes AUTO_MERGE where it stops before a commit (on its
    // conflicts, or by --squash or --no-commit): a squash's post-merge hook sees it.
    if (!recursive && !index_hooks && (!merged->clean || request.squash || request.no_commit))
        must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", merged->tree});
    // A squash names no second parent and keeps no message of its own: only SQUASH_MSG.
    std::string squashed, hook;
    if (request.squash) {
        write_git_file(git_dir, "SQUASH_MSG", squash_message(workdir, head, {theirs}));
        squashed = kSquashed;
        hook = post_merge_hook(workdir, action, true);
        stopped = true;
    }
    if (!merged->clean) {
        std::set<std::string> conflicted;
        for (const ConflictStage& c : merged->conflicts) conflicted.insert(c.path);
        const std::string msg = merge_msg + conflicts_hint(comment_char(config), cleanup->scissors, conflicted);
        if (!request.squash) {
            write_git_file(git_dir, "MERGE_HEAD", recorded + "\n");
            write_git_file(git_dir, "MERGE_MODE", ff == FastForward::Never ? "no-ff" : "");
        }
        write_git_file(git_dir, "MERGE_MSG", msg);
        // Where the hook left a file rerere reads otherwise than the plan read it, git's rerere
        // reads what the hook left (and writes what it replays there), as git's merge runs it.
        std::string remembered;
        if (rerere && (hook_first || index_hooks) && !rerere_reads_as_planned(repo.get(), *rerere)) {
            const Ran own = git_raw(workdir, {"rerere", rerere->auto_update ? "--rerere-autoupdate" : "--no-rerere-autoupdate"});
            remembered = own.out + own.err;
        } else if (rerere && index_hooks && rerere->replays()) {
            // git's rerere writes each resolution into its file and, staging them, the index once
            // more, its hook run while MERGE_RR's lock is held.
            remembered = record_rerere_stop(repo.get(), *rerere, [&]() -> std::string {
                if (!rerere->auto_update) return {};
                locked.reset();
                locked.emplace(repo.get());
                for (const RerereStop::Path& p : rerere->paths)
                    if (p.postimage) stage_worktree_file(repo.get(), *locked, workdir, p.path);
                locked->write();
                locked.reset();
                return hook_beside_merge(workdir, action, {"post-index-change", "--", "0", "0"}, true);
            });
        } else if (rerere) {
            remembered = record_rerere_stop(repo.get(), *rerere);
        }
        return answer(cmd, 1,
                      created + merged->messages + squashed +
                          "Automatic merge failed; fix conflicts and then commit the result.\n",
                      warned + hook + remembered);
    }
    if (request.squash || request.no_commit) {
        // Stopped before the commit: the result staged, what git's commit goes on from written.
        if (!request.squash) {
            write_git_file(git_dir, "MERGE_HEAD", recorded + "\n");
            write_git_file(git_dir, "MERGE_MODE", ff == FastForward::Never ? "no-ff" : "");
            write_git_file(git_dir, "MERGE_MSG", merge_msg);
        }
        return answer(cmd, 0, created + merged->messages + squashed,
                      (index_hooks ? warned : left) + hook + std::string(kStopped));
    }
    std::string text = *commit_text;
    if (auto held_back = around_commit(text, ff == FastForward::Never ? "no-ff" : "", created + merged->messages,
                                       warned, recursive || index_hooks ? nullptr : &merged->tree))
        return held_back;
    std::string failed;
    const std::string commit = commit_merge(landed_tree, text, failed);
    if (commit.empty()) return answer(cmd, 128, created + merged->messages + signer_said, warned + hooks_said + failed);
    const std::string made = "Merge made by the '" + strategy + "' strategy.";
    const auto drop_state = [&] {
        for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR", "AUTO_MERGE"})
            ::unlink((git_dir_path / name).c_str());
    };
    if (index_hooks) {
        // HEAD and its branch move in one transaction from the value read, the hook told of it
        // under the merge's reflog action; its refusal ends the merge there, the merge's state
        // left for git's commit. The post-merge hook still sees that state, as git's does.
        std::string out = created + merged->messages + signer_said + (quiet ? std::string() : made + "\n");
        const Ran head_moved = head_moved_beside_hooks(workdir, action, made, commit, head);
        if (!head_moved.ok()) return answer(cmd, 128, std::move(out), warned + hooks_said + head_moved.err);
        if (!quiet) out += diffstat(workdir, config, request, head, commit);
        const std::string post_merge = post_merge_hook(workdir, action);
        drop_state();
        return answer(cmd, 0, std::move(out), warned + hooks_said + head_moved.err + post_merge);
    }
    must(workdir, {"update-ref", "-m", action + ": " + made, "HEAD", commit, head});
    const std::string post_merge = post_merge_hook(workdir, action);  // seeing the merge's state
    drop_state();
    std::string out = created + merged->messages + signer_said;
    if (!quiet) out += made + "\n" + diffstat(workdir, config, request, head, commit);
    return answer(cmd, 0, std::move(out), warned + hooks_said + post_merge);
}

// What a try of the octopus strategy among several would leave, worked out with nothing written
// but ORIG_HEAD (which git's merge writes before any strategy runs): its words, and whether it
// merged cleanly or left conflicts for the last head; neither where it failed.
struct OctopusTry {
    bool clean = false, conflicted = false;
};

// What a merge of several heads tells its reflog and its hook it is: a pull's own words in a
// pull, as git's pull hands them to its merge; else "merge" and the names merged.
std::string pull_or_merge_action(const MergeRequest& request, const std::vector<std::string>& names) {
    if (request.reflog_action.starts_with("pull")) return request.reflog_action;
    std::string action = "merge";
    for (const std::string& n : names) action += " " + n;
    return action;
}

// The strategies pull.octopus names from `from` on, split at single spaces as git splits them;
// none where one is not a strategy git has (git's to refuse or to look for elsewhere).
std::optional<std::vector<std::string>> strategies_named(const std::string& named, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t at = from; at <= named.size();) {
        const std::size_t to = std::min(named.find(' ', at), named.size());
        const std::string one = named.substr(at, to - at);
        if (one != "ort" && one != "recursive" && one != "resolve" && one != "octopus" && one != "ours" && one != "subtree")
            return std::nullopt;
        out.push_back(one);
        at = to + 1;
    }
    return out;
}

// The merge of several commits at once, as git's octopus strategy makes it: each head in turn
// merged into the result so far by the index alone (`git read-tree -m --aggressive` on an index
// of its own, never the work tree), a file changed on both sides merged by git's file merge as
// the strategy's per-file step merges it ("Auto-merging f"), the result landed on the work tree
// by the one writer and committed with every head as a parent (HEAD too under --no-ff), staged
// under --squash (SQUASH_MSG) or left for the commit under --no-commit. A head another head or
// HEAD already has is dropped, so is a commit named again, and the first heads ahead of HEAD are
// fast-forwarded to ("Fast-forwarding to: a", HEAD then no parent), as git drops and
// fast-forwards them; --ff-only is refused in git's words, and so is a cleanup mode git knows
// not (nothing written, ORIG_HEAD neither). A step that meets a file with edits it
// changes or something untracked where it brings a path in, or a conflict before the last head,
// makes the strategy fail with nothing written ("Merge with strategy octopus failed."); the paths
// the last head leaves unmerged stay so (their files as the per-file step leaves them, markers
// and all), with every head in MERGE_HEAD (none under --squash) and git's rerere run on them. The
// message is made as a merge of one commit makes it (--log, merge.log, --into-name, --cleanup,
// commit.cleanup, core.commentChar, the scissors line before the conflicts in MERGE_MSG), and so
// is the diffstat after the commit. The hooks around the commit, a
// sign-off, the editor, a commit to sign and the heads' signatures are met as a merge of one
// commit meets them. Entries added with intent to add
// are refused as git's setting aside refuses them. Only where that is certain to be git's result:
// every head recorded named as git's message names it (a tag object recorded in MERGE_HEAD as
// it is, a signed one carried in a mergetag header of the commit), two heads or more left, an
// index that is HEAD's (staged changes are refused in git's words), every file merge free of attributes and line ending conversion. A
// refusal and everything else stay with git's own merge. Under the ours strategy the same heads
// are merged by HEAD's tree alone, nothing written to the work tree or the index: committed with
// HEAD and every head as parents (under --ff-only too), squashed or stopped before the commit,
// its message made as the octopus strategy's is, local changes set aside first where asked
// (`aside`, for the caller to bring back: where it stops before the commit they stay set aside,
// said so where `stopped`, silently where `kept`). With `probe` the octopus strategy's steps are
// a try among several: worked out and told there, nothing landed.
std::optional<GitOutput> octopus_steps(const std::string& path, const std::vector<std::string>& heads,
                                       const MergeRequest& request, std::string& said_first, std::string& said_before,
                                       std::optional<SetAside>& aside, bool& stopped, bool& kept,
                                       OctopusTry* probe = nullptr) {
    for (const std::string& h : heads)
        if (h.empty() || h.starts_with('-')) return std::nullopt;
    std::optional<Repository> opened = repository_at(path);
    if (!opened) return std::nullopt;
    Repository& repo = *opened;
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return std::nullopt;
    const std::string workdir = workdir_text;
    const std::string git_dir = git_dir_of(repo.get());

    // On a detached HEAD the merge moves HEAD alone, which the update of HEAD below does, and
    // git's message maker merges "into HEAD"; no branch's settings are read.
    const Ran branch_ref = git_raw(workdir, {"symbolic-ref", "-q", "HEAD"});
    const bool detached = branch_ref.code == 1;
    if (!detached && (!branch_ref.ok() || !line_of(branch_ref).starts_with("refs/heads/"))) return std::nullopt;
    const std::string branch = detached ? std::string() : line_of(branch_ref).substr(11);
    const Ran head_run = git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    if (!head_run.ok()) return std::nullopt;
    const std::string head = line_of(head_run);
    const GitConfig config(workdir);
    // The ours strategy, asked for by name here; pull.octopus naming it is read further on, where
    // the options and settings read before then are left to git as for the octopus strategy.
    bool ours = request.strategy_ours;
    // The message is made as the two-head merge makes it, whichever the strategy (the titles of
    // the commits taken in, the name merged into, the cleanup and the comment character), and so
    // is the diffstat after it (the ours strategy's, HEAD's tree against itself, empty whatever
    // is asked). The ours strategy leaves nothing unmerged, so rerere has nothing to stage:
    // --rerere-autoupdate changes nothing of it; the octopus strategy's stop runs git's rerere.
    if (operation_in_progress(git_dir) ||
        config_leaves_it_to_git(workdir, config, branch, request.no_verify, request.branch_options_read, true, true,
                                config.is_true("submodule.recurse") && submodules_clear_of(workdir, head, heads)))
        return std::nullopt;
    // git dies on the first signing setting it cannot read as it reads its settings, before
    // anything else: in its words where nothing it may die on is read before it.
    {
        bool unsure = false;
        if (std::optional<GitOutput> refused = signing_refused(workdir, config, request, head, unsure)) return refused;
        if (unsure) return std::nullopt;
    }
    // A cleanup mode git knows not ends its merge once its settings are read and the index is
    // seen to hold nothing unmerged, before a name is read, a strategy looked for or a file
    // written (ORIG_HEAD neither).
    if (const std::optional<std::string> refused = cleanup_refused(config, request)) {
        if (!settings_read_as_git_starts(config, request, false, false)) return std::nullopt;
        const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"});
        if (!unmerged.ok() || !unmerged.out.empty()) return std::nullopt;
        return answer(request.command, 128, "", "fatal: Invalid cleanup mode " + *refused + "\n");
    }
    if (!settings_read_as_git_starts(config, request, false)) return std::nullopt;
    const std::optional<SignaturesAsked> asked = signatures_asked(workdir, config, request, head);
    if (!asked) return std::nullopt;
    if (asked->refused) return asked->refused;
    const bool verify = asked->verify, sign = asked->sign;
    // A two-head strategy given several heads (named, or pull.octopus naming it) refuses them in
    // git's words before it merges anything. pull.octopus naming the ours strategy alone merges
    // as -s ours does; a list of strategies led by it merges so too once git has said it tries
    // it, the rest never tried (but where a staged change makes each fail in turn).
    std::string tried_first, tried_err;  // what the tries before the ours strategy said
    std::vector<std::string> listed;  // the strategies of pull.octopus's list, where it names several
    // pull.octopus's list led by another strategy, each tried in turn for the heads.
    std::vector<std::string> in_turn;
    std::string refusing = request.strategy == "octopus" ? "" : request.strategy;
    if (request.strategy.empty() && !ours && config.has("pull.octopus")) {
        const std::optional<std::string> named = config.get("pull.octopus");
        if (!named) return std::nullopt;
        if (*named == "ours") {
            ours = true;
        } else if (named->starts_with("ours ")) {
            const std::optional<std::vector<std::string>> rest = strategies_named(*named, 5);
            if (!rest) return std::nullopt;
            listed.push_back("ours");
            listed.insert(listed.end(), rest->begin(), rest->end());
            ours = true;
            tried_first = "Trying merge strategy ours...\n";
        } else if (named->find(' ') != std::string::npos && !probe) {
            // The two-head strategies refuse several heads and the octopus strategy's try is
            // worked out here, the ours strategy after it taken where that try does not merge
            // cleanly. Named twice, git weighs the octopus strategy's tries against each other.
            const std::optional<std::vector<std::string>> all = strategies_named(*named, 0);
            if (!all) return std::nullopt;
            in_turn = *all;
            if (std::ranges::count(in_turn, "octopus") > 1) return std::nullopt;
        } else if (*named != "octopus") {
            refusing = *named;
        }
    }
    if (!refusing.empty() && refusing != "resolve" && refusing != "ort" && refusing != "recursive" && refusing != "subtree")
        return std::nullopt;
    // Beside a hook on the index or refs only the octopus strategy's own merge is the writer's
    // (see octopus_landed_beside_hooks): a list of strategies, the ours strategy, a two-head one's
    // refusal, a fast-forward alone asked and, with no strategy named (-s octopus reads none),
    // pull.octopus naming anything but octopus alone are git's.
    const bool hooks = request.index_or_ref_hooks;
    if (hooks && (ours || probe || !in_turn.empty() || !listed.empty() || !refusing.empty() ||
                  request.ff == FastForward::Only ||
                  (request.strategy.empty() && config.has("pull.octopus") &&
                   config.get("pull.octopus") != std::optional<std::string>("octopus"))))
        return std::nullopt;
    // The ours strategy merges no file: line endings and attributes are nothing to it.
    if (!ours && config.has("core.autocrlf") &&
        GitConfig::maybe_bool(*config.raw("core.autocrlf")) != std::optional<bool>(false))
        return std::nullopt;
    // In a sparse checkout the ours strategy writes nothing to the work tree: only what git's
    // merge makes of the index it read. Switched on without a patterns file, git's.
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo.get());
    const bool sparse = patterns.has_value();
    if ((sparse && !ours) || (!sparse && config.is_true("core.sparseCheckout"))) return std::nullopt;
    // Local changes set aside are the ours strategy's to set aside and bring back.
    const bool autostash = request.autostash.value_or(config.is_true("merge.autoStash"));
    if (autostash && !ours) return std::nullopt;
    // A squash refuses --no-ff (merge.ff=false too) before it reads the heads, once it has seen
    // that the index holds nothing unmerged.
    if (request.squash && request.ff == FastForward::Never) {
        const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"});
        if (!unmerged.ok() || !unmerged.out.empty()) return std::nullopt;
        return answer(request.command, 128, "", "fatal: options '--squash' and '--no-ff.' cannot be used together\n");
    }

    // Each head's commit, what MERGE_HEAD records of it (a tag object itself), the mergetag
    // header of a signed tag and the line git's message names it by (none where git may name it
    // otherwise).
    std::vector<std::string> ids, objects, mergetags, lines, said_again;
    std::string said_reading;
    for (const std::string& h : heads) {
        // A reflog read past its oldest entry, or a name that is a tag and a branch, git warns of
        // as it reads each name given, and again as it names each head it keeps; a name
        // rev-parse warns of otherwise is git's.
        const Ran resolved = git_raw(workdir, {"rev-parse", "--verify", "--end-of-options", h});
        if (!resolved.ok()) return std::nullopt;
        // A line break is let through: git's message maker, which stops on it, is reached
        // before anything else below, or not at all.
        const std::optional<NamedHead> named = named_head(workdir, h, true);
        // A name git refuses (a full id of an object this repository lacks) is git's to refuse.
        if (named && !named->refused.empty()) return std::nullopt;
        if (!resolved.err.empty() && (!named || named->said != resolved.err)) return std::nullopt;
        said_reading += resolved.err;
        said_again.push_back(named ? named->said_again : std::string());
        const std::string id = named ? named->commit : line_of(resolved);
        // A full id reads as itself whether or not the object is here: git refuses one it lacks.
        if (!named && line_of(git_raw(workdir, {"cat-file", "-t", id})) != "commit") return std::nullopt;
        objects.push_back(named ? named->object : id);
        mergetags.push_back(named ? mergetag_header(*named) : std::string());
        lines.push_back(named ? named->line : std::string());
        // The per-file step reads attributes from the work tree as earlier steps left it: a
        // head that changes them is git's.
        if (!ours &&
            !must(workdir, {"diff-tree", "-r", "--name-only", head, id, "--", ":(glob,top)**/.gitattributes"}).empty())
            return std::nullopt;
        ids.push_back(id);
    }
    // git merges the heads none of the others (HEAD among them) reaches, in the order named: a
    // head HEAD already has is dropped, and HEAD itself where a head reaches it (the merge then
    // fast-forwards through that head and HEAD is no parent). Where that leaves fewer than two
    // heads it is a merge of one commit, git's.
    std::vector<std::string> names_kept;
    std::string names;
    bool head_subsumed = true;
    {
        // A commit named again is merged once, under the name it was first given.
        std::vector<std::string> once_ids, once_heads, once_lines, once_objects, once_tags, once_again;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == head) return std::nullopt;
            if (std::find(once_ids.begin(), once_ids.end(), ids[i]) != once_ids.end()) continue;
            once_ids.push_back(ids[i]);
            once_heads.push_back(heads[i]);
            once_lines.push_back(lines[i]);
            once_objects.push_back(objects[i]);
            once_tags.push_back(mergetags[i]);
            once_again.push_back(said_again[i]);
        }
        ids = std::move(once_ids);
        lines = std::move(once_lines);
        objects.clear();
        mergetags.clear();
        std::vector<std::string> args{"merge-base", "--independent", head};
        args.insert(args.end(), ids.begin(), ids.end());
        const Ran independent = git_raw(workdir, args);
        if (!independent.ok()) return std::nullopt;
        std::size_t at = 0;
        auto take = [&](const std::string& id) {
            if (independent.out.compare(at, id.size() + 1, id + "\n") != 0) return false;
            at += id.size() + 1;
            return true;
        };
        head_subsumed = !take(head);
        std::vector<std::string> kept_ids;
        std::string naming;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (take(ids[i])) {
                if (lines[i].empty()) return std::nullopt;
                kept_ids.push_back(ids[i]);
                names_kept.push_back(once_heads[i]);
                names += lines[i];
                objects.push_back(once_objects[i]);
                mergetags.push_back(once_tags[i]);
                naming += once_again[i];
            }
        if (at != independent.out.size() || kept_ids.size() < 2) return std::nullopt;
        ids = std::move(kept_ids);
        // Said before anything else the merge says, whatever comes of it.
        // A message given takes the place of the one git makes of the names (but with the log of
        // what it merges beside it): none is named.
        const std::optional<int> log_asked = log_length(config, request);
        if (!log_asked) return std::nullopt;
        said_before = said_reading + (request.message && *log_asked == 0 ? std::string() : naming);
        // The heads of a fetch are named by its own lines, all of them, as git hands its message
        // maker the whole file; that maker drops those not marked for merging and those merged
        // already.
        if (!request.merge_names.empty()) names = request.merge_names;
        // A head kept whose name holds a line break breaks the lines git's message maker reads,
        // and git's merge ends there, on the first line it cannot read, once it has named the
        // heads: the message maker's own words. Given a message without the log, none is made.
        else if (static_cast<std::size_t>(std::count(names.begin(), names.end(), '\n')) != ids.size()) {
            // The names are not read as lines: the merge goes on as git's does, left to it.
            if (request.message && *log_asked == 0) return std::nullopt;
            const Ran made = git_raw(workdir, {"fmt-merge-msg", "--no-log"}, {.input = names});
            if (made.code != 128 || !made.out.empty() || !made.err.starts_with("fatal: error in line ") ||
                made.err.find('\n') != made.err.size() - 1)
                return std::nullopt;
            return answer(request.command, 128, "", made.err);
        }
    }
    // The message, made before anything is written and whatever comes of the merge after it (a
    // squash, a refused fast-forward or signature too): a signed tag it could not check, its
    // program missing or no allowed signers, has git say why on the errors, the signature left
    // in the message as comment lines; a configuration git cannot read ends git's merge there
    // (git's). Signed off and cleaned up as the commit takes it where no hook changes it (what
    // git would warn of in the trailer settings is git's).
    std::string said;
    const std::optional<int> log = log_length(config, request);
    if (!log) return std::nullopt;
    const std::optional<std::string> text = merge_text(workdir, request, names, *log, comment_char(config), &said);
    const std::optional<CleanupMode> cleanup = cleanup_mode(config, request);
    if (!text || !cleanup) return std::nullopt;
    said_before += said;
    std::string commit_text = *text;
    if (request.squash || request.no_commit) {
        commit_text.clear();  // no commit is made, so there is nothing to sign off
    } else {
        if (request.signoff) {
            std::optional<std::string> signed_text = signed_off(workdir, config, commit_text);
            if (!signed_text) return std::nullopt;
            commit_text = std::move(*signed_text);
        }
        commit_text = cleaned_up(workdir, *cleanup, std::move(commit_text));
    }
    // A commit to sign is signed by git's commit-tree with the line's key (else the one the
    // configuration names), as git's merge signs it; beside a signed tag merged it is signed
    // here as the merge of one signed tag signs it, every mergetag header inside what is signed
    // and the signature after them.
    std::vector<std::string> signing;
    std::optional<CommitSigner> tag_signer;
    if (sign && !request.squash && !request.no_commit) {
        const std::optional<std::string> format = config.get("gpg.format");
        if (format && *format != "openpgp" && *format != "ssh" && *format != "x509") return std::nullopt;
        signing.push_back("-S" + request.sign_key.value_or(""));
        const bool tags_carried =
            std::any_of(mergetags.begin(), mergetags.end(), [](const std::string& t) { return !t.empty(); });
        if (tags_carried && !(tag_signer = commit_signer(workdir, config, format.value_or("openpgp"), request.sign_key)))
            return std::nullopt;
    }
    // Each head's signature is checked in turn before anything is written: the good ones said on
    // the output, the first that is not good refused in git's words.
    if (verify) {
        for (const std::string& id : ids) {
            const std::optional<SignatureVerdict> verdict = judge_signature(workdir, config, id);
            if (!verdict) return std::nullopt;
            if (!verdict->good) return answer(request.command, 128, "", verdict->words);
            said_before += verdict->warned;
            if (request.verbosity >= 0) said_first += verdict->words;
        }
    }
    // The commit of the heads kept on `tree`, HEAD first among the parents where `head_parent`,
    // as the two-head merge makes its commit: the hooks around it, an editor and the message they
    // leave (every head in MERGE_HEAD, MERGE_MODE `mode`, where one stops it: that answer, with
    // `out` as its output), signed where asked by commit-tree (whose words, and git's last line
    // where it gave none of its own, answer a signature it could not make, the merge's state
    // left as the hooks had it), else carrying the signed tags merged in mergetag headers; a
    // commit to sign that carries them is signed here, its headers inside what is signed (what
    // the SSH program let through goes to `signer_said`). None, with the commit in `commit` and
    // what the hooks said in `hooks_said`, where it was made.
    std::string signer_said;
    auto commit_heads = [&](const std::string& tree, bool head_parent, const std::string& mode, const std::string& out,
                            std::string& commit, std::string& hooks_said) -> std::optional<GitOutput> {
        std::string action = pull_or_merge_action(request, names_kept);
        std::string recorded;
        for (const std::string& id : objects) recorded += id + "\n";
        const std::string merge_msg = *text + "\n";
        const std::string git_dir_named = std::filesystem::path(git_dir) == std::filesystem::path(workdir) / ".git/"
                                              ? std::string(".git")
                                              : must(workdir, {"rev-parse", "--absolute-git-dir"});
        CommitHooks hooks{.workdir = workdir,
                          .git_dir = git_dir,
                          .git_dir_named = git_dir_named,
                          .config = config,
                          .request = request,
                          .action = action,
                          .recorded = recorded,
                          .merge_msg = merge_msg,
                          .merge_text_raw = *text,
                          .cleanup = *cleanup,
                          // Beside a reference-transaction hook HEAD's move may yet be refused:
                          // git's merge has written what its commit goes on from before it moves HEAD.
                          .signing = !signing.empty() || request.index_or_ref_hooks};
        if (auto held_back = hooks.around(commit_text, mode, out, tried_err, nullptr)) return held_back;
        if (commit_text.empty()) return hooks.stop(mode, out, tried_err, "error: Empty commit message.\n");
        std::vector<std::string> commit_args{"commit-tree", tree};
        if (head_parent) commit_args.insert(commit_args.end(), {"-p", head});
        for (const std::string& id : ids) commit_args.insert(commit_args.end(), {"-p", id});
        if (!tag_signer) commit_args.insert(commit_args.end(), signing.begin(), signing.end());
        commit_args.insert(commit_args.end(), {"-F", "-"});
        hooks_said = hooks.said;
        std::string tags;  // the signed tags merged, in the order of the parents
        for (const std::string& t : mergetags) tags += t;
        if (signing.empty()) {
            commit = with_headers(workdir, must(workdir, commit_args, {.input = commit_text}), tags);
            return std::nullopt;
        }
        std::string failed;
        if (tag_signer) {
            const std::string object =
                text_with_headers(workdir, must(workdir, commit_args, {.input = commit_text}), tags);
            commit = signed_commit(workdir, *tag_signer, object, failed, signer_said);
            if (!commit.empty()) return std::nullopt;
        }
        const Ran made = tag_signer ? Ran{.code = 1, .err = failed} : git_raw(workdir, commit_args, {.input = commit_text});
        if (!made.ok()) {
            failed = made.err;
            const std::size_t last = failed.rfind('\n', failed.size() >= 2 ? failed.size() - 2 : 0);
            if (!failed.substr(last == std::string::npos ? 0 : last + 1).starts_with("fatal: "))
                failed += "fatal: failed to write commit object\n";
            return answer(request.command, 128, out + signer_said, tried_err + hooks.said + failed);
        }
        commit = line_of(made);
        return std::nullopt;
    };
    // A head with no history in common with HEAD is refused (unless allowed) before anything
    // else is looked at: local changes, the fast-forward rule, the strategy named.
    for (const std::string& id : request.allow_unrelated ? std::vector<std::string>{} : ids) {
        const Ran common = git_raw(workdir, {"merge-base", head, id});
        if (common.ok()) continue;
        if (common.code != 1 || !common.out.empty() || !common.err.empty() || hooks) return std::nullopt;
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        return answer(request.command, 128, "", "fatal: refusing to merge unrelated histories\n");
    }
    // Heads none of which HEAD has cannot be fast-forwarded to: git refuses before its strategy
    // runs, whatever the index and the work tree hold. The ours strategy rules out a
    // fast-forward over that rule: it makes its commit.
    if (request.ff == FastForward::Only && !ours) {
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        return answer(request.command, 128, "", "fatal: Not possible to fast-forward, aborting.\n");
    }

    std::optional<LockedIndex> locked(std::in_place, repo.get());
    refresh_index_through_git(workdir, locked->lock());
    check(git_index_read(locked->get(), 1));
    // git's read of the index clears the bit of a file left out that is there, whether or not
    // its refresh wrote the index. Changes set aside whose reset git makes otherwise than the
    // writer are git's.
    if (sparse) unskip_present_files(repo.get(), locked->get());
    if (sparse && autostash &&
        (!set_aside_in_sparse_landable(repo.get(), *locked, head, *patterns) ||
         left_out_file_there(repo.get(), locked->get(), *patterns)))
        return std::nullopt;
    if (git_index_has_conflicts(locked->get()) || bits_set_by_hand(locked->get(), sparse)) return std::nullopt;
    if (hooks && !undo_records_dropped_beside_hooks(repo.get(), *locked)) return std::nullopt;
    // Beside the hooks: nothing to set aside, no rerere, and a refresh that writes nothing back
    // or, where an entry is racily clean, writes it back once (see octopus_landed_beside_hooks);
    // where it changed an entry (or the index lost records dropped above), twice: git's merge
    // writes it back and its `git stash create` (which finds nothing to set aside) writes it
    // again. Taken there where no entry records a file modified in the second the merge begins
    // or later, so that none can be racily clean once written back and the stash's refresh
    // finds what git's found.
    // Changes not staged git's merge sets aside with `git stash create` before its strategy runs
    // (set_aside_beside_hooks), taking them up again only where the strategy fails, by a reset and
    // an apply of its own: beside the hooks the writer's where its stash can save them (nothing
    // staged, nothing beyond a link, the stash's index named as git names it), the steps change
    // none of their paths (checked as the steps are made) and go through or stop on the last
    // one's conflicts.
    const std::optional<int> refresh_writes = hooks ? refresh_writes_beside_hooks(*locked) : std::optional<int>(0);
    const bool sets_aside = hooks && !real_merge_beside_hooks_is_ours(repo.get(), *locked, head);
    if (hooks && (!refresh_writes ||
                  (sets_aside && !set_aside_beside_hooks_is_ours(repo.get(), *locked, head, head, {}, false, true))))
        return std::nullopt;
    if (hooks && *refresh_writes == 2) {
        const std::time_t now = std::time(nullptr);
        for (std::size_t i = 0, n = git_index_entrycount(locked->get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(locked->get(), i);
            if (e->mode != GIT_FILEMODE_COMMIT && e->mtime.seconds >= now) return std::nullopt;
        }
    }
    const std::string& held = locked->lock().index_file();
    const Ran staged = git_raw(workdir, {"diff-index", "--cached", "--name-only", "-z", head, "--"}, {.index_file = held});
    if (!staged.ok()) return std::nullopt;
    // git's put back of staged changes after the strategy fails in a sparse checkout is git's.
    if (sparse && !autostash && !staged.out.empty()) return std::nullopt;
    // An entry added with intent to add is what git's setting aside of local changes cannot
    // save: the merge fails before its strategy runs, naming the first, nothing changed.
    // Changes the ours strategy sets aside are all git's stash takes: set_aside says what it cannot.
    const bool setting_aside = ours && autostash;
    std::vector<std::string> intended;
    for (std::size_t k = 0; k < git_index_entrycount(locked->get()); ++k) {
        const git_index_entry* e = git_index_get_byindex(locked->get(), k);
        if (e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) intended.emplace_back(e->path);
    }
    if (!intended.empty() && !setting_aside) {
        // Beside other local changes, a two-head strategy's refusal or an entry whose file is gone, git's.
        if (!refusing.empty()) return std::nullopt;
        const Ran unstaged = git_raw(workdir, {"diff-files", "--name-only", "-z"}, {.index_file = held});
        if (!unstaged.ok()) return std::nullopt;
        for (const std::string* listed : {&staged.out, &unstaged.out})
            for (const std::string& p : nul_split(*listed))
                if (!p.empty() && std::find(intended.begin(), intended.end(), p) == intended.end()) return std::nullopt;
        WorktreeWriter look(repo.get());
        for (const std::string& p : intended) {
            const WorktreeWriter::Found f = look.look(p);
            if (f.kind != WorktreeWriter::Kind::File) return std::nullopt;
        }
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        return answer(request.command, 128, "",
                      "error: Entry '" + intended.front() +
                          "' not uptodate. Cannot merge.\nCannot save the current worktree state\nfatal: stash failed\n");
    }
    // Edits and deletions in the work tree go through where no step of the merge changes their
    // files (checked as the steps are made).
    // The ours strategy fails on staged changes beside edits and deletions too, and git's put back
    // of them all leaves them as they were where put_back_is_exact.
    std::set<std::string> deleted;
    const std::optional<std::set<std::string>> edited =
        setting_aside ? std::set<std::string>{} : edited_files(workdir, *locked, &deleted);
    if (!edited || ((!edited->empty() || !deleted.empty()) && !staged.out.empty() && !ours)) return std::nullopt;
    if (!in_turn.empty()) {
        // Each strategy of the list in turn, git rewinding the tree between two: the two-head ones
        // refuse the heads (resolve saying nothing), until the ours strategy, which merges, or the
        // octopus strategy. Its clean result is taken; else the ours strategy after it merges, or
        // its conflicts are made again once the strategies after it have refused, unless it was
        // the last tried. The ours strategy in the list rules out a fast-forward. Local changes (which
        // git sets aside and puts back at each rewind), anything untracked, a squash or a
        // fast-forward rule are git's.
        if (setting_aside || !staged.out.empty() || !edited->empty() || !deleted.empty() || request.squash ||
            request.ff != FastForward::Allow || rerere_enabled(repo.get()))
            return std::nullopt;
        const Ran untracked = git_raw(workdir, {"ls-files", "-o", "-z"}, {.index_file = held});
        if (!untracked.ok() || !untracked.out.empty()) return std::nullopt;
        std::string out, err;
        std::size_t at = 0;
        for (; at < in_turn.size(); ++at) {
            if (at > 0) out += "Rewinding the tree to pristine...\n";
            out += "Trying merge strategy " + in_turn[at] + "...\n";
            if (in_turn[at] == "ours" || in_turn[at] == "octopus") break;
            if (in_turn[at] != "resolve") err += "error: Not handling anything other than two heads merge.\n";
        }
        if (at == in_turn.size()) {
            must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
            return answer(request.command, 2, out, err + "No merge strategy handled the merge.\n");
        }
        if (in_turn[at] == "ours") {
            ours = true;
            tried_first = out;
            tried_err = err;
        } else {
            locked.reset();
            MergeRequest octopus = request;
            octopus.strategy = "octopus";
            const bool ours_after = std::ranges::find(in_turn, "ours") != in_turn.end();
            if (ours_after) octopus.ff = FastForward::Never;
            std::string again_first, again_before;  // said once already, before the tries
            auto with_tries = [&](std::optional<GitOutput> done, const std::string& before, const std::string& before_err) {
                if (done) {
                    done->stdout = before + done->stdout;
                    done->stderr = before_err + done->stderr;
                }
                return done;
            };
            OctopusTry tried;
            std::optional<GitOutput> first = octopus_steps(path, heads, octopus, again_first, again_before, aside, stopped, kept, &tried);
            if (!first) return std::nullopt;
            if (tried.clean || (tried.conflicted && at + 1 == in_turn.size()))
                return with_tries(octopus_steps(path, heads, octopus, again_first, again_before, aside, stopped, kept), out, err);
            constexpr std::string_view kFailed = "Merge with strategy octopus failed.\n";
            if (!tried.conflicted && !(first->exit_code == 2 && first->stderr.ends_with(kFailed))) return std::nullopt;
            out += first->stdout;
            err += tried.conflicted ? first->stderr : first->stderr.substr(0, first->stderr.size() - kFailed.size());
            for (++at; at < in_turn.size(); ++at) {
                out += "Rewinding the tree to pristine...\nTrying merge strategy " + in_turn[at] + "...\n";
                if (in_turn[at] == "ours") break;
                if (in_turn[at] != "resolve") err += "error: Not handling anything other than two heads merge.\n";
            }
            if (ours_after) {
                // Its commit made as -s ours makes it, after what the tries said.
                MergeRequest as_ours = request;
                as_ours.strategy_ours = true;
                std::string said_first_again, said_before_again;
                return with_tries(octopus_steps(path, heads, as_ours, said_first_again, said_before_again, aside, stopped, kept), out, err);
            }
            if (!tried.conflicted) return answer(request.command, 2, out, err + "No merge strategy handled the merge.\n");
            return with_tries(octopus_steps(path, heads, octopus, again_first, again_before, aside, stopped, kept),
                              out + "Rewinding the tree to pristine...\nUsing the octopus strategy to prepare resolving by hand.\n",
                              err);
        }
    }
    if (!refusing.empty()) {
        // Local changes git would set aside and put back, and a stop or a fast-forward rule
        // beside the refusal, are git's.
        if (!staged.out.empty() || !edited->empty() || !deleted.empty() || request.squash || request.no_commit || request.ff != FastForward::Allow)
            return std::nullopt;
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        return answer(request.command, 2, "",
                      (refusing == "resolve" ? "" : "error: Not handling anything other than two heads merge.\n") +
                          std::string("Merge with strategy ") + refusing + " failed.\n");
    }
    if (ours) {
        // HEAD's tree, every head a parent beside HEAD (which the strategy never fast-forwards),
        // the work tree and the index left as they are; a staged change makes the strategy fail,
        // put back where git set it aside with HEAD reset to itself. Its squash keeps no message
        // of the merge's (-m, --log) and moves no branch, so --ff-only changes nothing of it.
        // Local changes set aside first (--autostash, merge.autoStash) leave the index HEAD's; they
        // come back once the commit is made, and stay set aside where the merge stops before it.
        std::string action = pull_or_merge_action(request, names_kept);
        // A list led by it, beside a staged change not set aside: every strategy in turn fails on
        // it, git setting the change aside before the first and putting it back after each (HEAD
        // reset to itself each time, AUTO_MERGE left holding the tree put back). The ours strategy
        // fails saying nothing, octopus and resolve list the paths, the two-head ones refuse
        // several heads before they look. The strategy options are read by none of them. Edits
        // beside the staged change, or a put-back git makes otherwise, are git's.
        if (!listed.empty() && !staged.out.empty() && !setting_aside) {
            if (!edited->empty() || !deleted.empty() || !put_back_is_exact(repo.get(), config, *locked, head))
                return std::nullopt;
            // Listed quoted as core.quotePath says; bytes that are not text left as they are are git's.
            const std::optional<std::string> list = staged_paths_listed(workdir, held, head);
            if (!list || !utf8::is_valid(*list)) return std::nullopt;
            const Ran stash = git_raw(workdir, {"stash", "create"}, {.index_file = held});
            if (!stash.ok() || line_of(stash).empty()) return std::nullopt;
            const std::string put_back = must(workdir, {"rev-parse", line_of(stash) + "^{tree}"});
            locked.reset();
            must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
            std::string out, err;
            for (std::size_t i = 0; i < listed.size(); ++i) {
                if (i > 0) out += "Rewinding the tree to pristine...\n";
                out += "Trying merge strategy " + listed[i] + "...\n";
                if (listed[i] == "octopus" || listed[i] == "resolve")
                    out += "Error: Your local changes to the following files would be overwritten by merge\n" + *list;
                else if (listed[i] != "ours")
                    err += "error: Not handling anything other than two heads merge.\n";
                must(workdir, {"update-ref", "-m", action + ": updating HEAD", "HEAD", head});
            }
            must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", put_back});
            return answer(request.command, 2, out, err + "No merge strategy handled the merge.\n");
        }
        if (!staged.out.empty() && !setting_aside) {
            const std::optional<std::string> edits_tree = put_back_is_exact(repo.get(), config, *locked, head);
            if (!edits_tree) return std::nullopt;
            must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
            must(workdir, {"update-ref", "-m", action + ": updating HEAD", "HEAD", head});
            // Putting the changes back merges them into HEAD's tree, which AUTO_MERGE is left naming.
            must(workdir, {"update-ref", "--no-deref", "AUTO_MERGE", *edits_tree});
            return answer(request.command, 2, "", "Merge with strategy ours failed.\n");
        }
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        std::string out;  // "Created autostash: ..." comes before the merge's own words
        if (setting_aside)
            if (auto failed = set_aside(repo.get(), locked, head, std::filesystem::path(git_dir) / "MERGE_AUTOSTASH",
                                        aside, out))
                return answer(request.command, 128, out, *failed);
        out += tried_first;
        // git's merge writes the index it read: a file left out that is there after all loses its
        // bit, and what it kept to undo earlier resolutions goes.
        if (sparse || git_index_reuc_entrycount(locked->get()) > 0) {
            if (sparse) unskip_present_files(repo.get(), locked->get());
            check(git_index_reuc_clear(locked->get()));
            locked->save();
            refresh_index_through_git(workdir, locked->lock());
            locked->commit();
        }
        locked.reset();
        if (request.squash) {
            write_git_file(git_dir, "SQUASH_MSG", squash_message(workdir, head, ids));
            stopped = true;
            return answer(request.command, 0, out + std::string(kSquashed),
                          tried_err + post_merge_hook(workdir, action, true) + std::string(kStopped));
        }
        if (request.no_commit) {
            std::string merge_heads;
            for (const std::string& id : objects) merge_heads += id + "\n";
            write_git_file(git_dir, "MERGE_HEAD", merge_heads);
            write_git_file(git_dir, "MERGE_MODE", "no-ff");
            write_git_file(git_dir, "MERGE_MSG", *text + "\n");
            stopped = true;
            return answer(request.command, 0, out, tried_err + std::string(kStopped));
        }
        // HEAD's tree, HEAD first among the parents: the strategy refuses a fast-forward, and
        // MERGE_MODE says so where a hook stops the commit. A hook's stop, or a signature that
        // cannot be made, keeps what was set aside without a word of it, as git's does.
        std::string commit, hooks_said;
        if (auto held_back = commit_heads(head + "^{tree}", true, "no-ff", out, commit, hooks_said)) {
            kept = true;
            return held_back;
        }
        const std::string made = "Merge made by the 'ours' strategy.";
        must(workdir, {"update-ref", "-m", action + ": " + made, "HEAD", commit, head});
        const std::string post_merge = post_merge_hook(workdir, action);  // seeing the merge's state
        for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR"})
            ::unlink((std::filesystem::path(git_dir) / name).c_str());
        return answer(request.command, 0,
                      out + signer_said +
                          (request.verbosity < 0 ? std::string()
                                                 : made + "\n" + diffstat(workdir, config, request, head, commit)),
                      tried_err + hooks_said + post_merge);
    }
    if (!staged.out.empty() && request.allow_unrelated) return std::nullopt;
    if (!staged.out.empty()) {
        // The strategy refuses staged changes before it merges anything, and git puts them back
        // from where it set them aside, resetting HEAD to itself. Where they cannot be set
        // aside, git says so in its own words. Its put-back writes each file set aside anew,
        // through the conversions.
        if (!git_raw(workdir, {"stash", "create"}, {.index_file = held}).ok()) return std::nullopt;
        if (put_back_may_convert(workdir, config, held, head)) return std::nullopt;
        // Listed quoted as core.quotePath says; bytes that are not text left as they are are git's.
        const std::optional<std::string> list = staged_paths_listed(workdir, held, head);
        if (!list || !utf8::is_valid(*list)) return std::nullopt;
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        must(workdir, {"update-ref", "-m", request.reflog_action + ": updating HEAD", "HEAD", head});
        return answer(request.command, 2, "Error: Your local changes to the following files would be overwritten by merge\n" + *list,
                      "Merge with strategy octopus failed.\n");
    }

    // The strategy's steps, on an index of their own, which runs no hook: git's merge writes none.
    ScratchFolder scratch;
    const std::string steps = (scratch.path / "index").string();
    const Child on_steps{.index_file = steps,
                         .env = {{"GIT_CONFIG_COUNT", "1"},
                                 {"GIT_CONFIG_KEY_0", "core.hooksPath"},
                                 {"GIT_CONFIG_VALUE_0", "/dev/null"}}};
    must(workdir, {"read-tree", head}, on_steps);
    std::vector<std::string> merged_so_far{head};
    std::string tree = must(workdir, {"rev-parse", head + "^{tree}"});
    std::string out, err;

    // git's steps write each head's files into the work tree as they go, and a step's read of the
    // trees refuses the first path (in the index's order) where it meets something of the user's:
    // a file with edits that the step changes, takes away or leaves unmerged ("not uptodate"; a
    // file deleted in the work tree it writes back), an untracked file or link standing at a path
    // it brings in or where one of that path's folders belongs, even one holding the very bytes it
    // would write, or a folder standing where it brings in a file that holds anything but folders,
    // files the ignore rules cover too. What the ignore rules cover it overwrites: a file or link
    // at the path or where one of its folders belongs, a whole folder the rules cover; a folder of
    // nothing but folders goes too. What stands at a path the last step leaves unmerged it leaves
    // as it is. What stands at a path of the work tree is the user's own unless a step's index
    // tracks it: HEAD's paths a step has taken away are gone from it by then. Each step's index
    // against the one before it: nothing in the way, the path git names, or false where that is
    // git's to say (a folder in the way of a file that a step's index tracks anything in, ignore
    // rules an earlier step changed where the work tree holds other .gitignore files than HEAD's,
    // something in the way of a path an earlier step leaves unmerged or where a folder of a path
    // left unmerged belongs).
    const auto entries_of = [&](const Child& on) -> std::optional<std::map<std::string, std::string>> {
        const Ran listed = git_raw(workdir, {"ls-files", "-s", "-z"}, on);
        if (!listed.ok()) return std::nullopt;
        std::map<std::string, std::string> entries;  // path, its stages as listed
        for (const std::string& entry : nul_split(listed.out)) {
            if (entry.empty()) continue;
            const std::size_t tab = entry.find('\t');
            if (tab == std::string::npos || tab < 2) return std::nullopt;
            entries[entry.substr(tab + 1)] += entry.substr(0, tab) + ";";
        }
        return entries;
    };
    const std::optional<std::map<std::string, std::string>> head_entries = entries_of(on_steps);
    if (!head_entries) return std::nullopt;
    std::map<std::string, std::string> tracked = *head_entries;
    std::set<std::string> touched;      // the paths a step changed or took away
    // What the steps wrote over, as a step that went through leaves it: the paths of ignored
    // files (or links) they wrote a file at, the ignored files (or links) standing where a folder
    // they made belongs, and the folders (ignored, or holding only folders) they put a file in
    // place of.
    std::set<std::string> overwritten, expendable, folders_replaced;
    std::optional<WorktreeWriter> look;
    auto ignored = [&](const std::string& p) -> std::optional<bool> {
        const Ran checked = git_raw(workdir, {"check-ignore", "-z", "--stdin"}, {.input = p + '\0'});
        if (checked.code != 0 && checked.code != 1) return std::nullopt;
        int by_library = 0;
        if (git_ignore_path_is_ignored(&by_library, repo.get(), p.c_str()) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        if ((checked.code == 0) != (by_library != 0)) return std::nullopt;
        return checked.code == 0;
    };
    // The ignore rules a step reads are the work tree's as the steps before it left it.
    auto ignore_rules_changed = [&] {
        return !must(workdir, {"diff-tree", "-r", "--name-only", head, tree, "--", ":(glob,top)**/.gitignore"}).empty();
    };
    // Once an earlier step changed them, they are the .gitignore files of the tree it left (where
    // the work tree held HEAD's, no other, as they were) beside the repository's exclude files:
    // a repository of their own, holding nothing else, answers for a file or folder at the path.
    // None where that cannot be told so.
    std::optional<bool> rules_of_trees;  // whether the work tree's rules are HEAD's .gitignore files alone
    std::vector<std::string> rules_settings;
    auto ignored_by_steps = [&](const std::string& p, bool folder) -> std::optional<bool> {
        if (!rules_of_trees) {
            rules_of_trees = false;
            const Ran untracked = git_raw(workdir, {"ls-files", "-o", "-z", "--", ":(glob,top)**/.gitignore"}, {.index_file = held});
            if (!untracked.ok() || !untracked.out.empty()) return std::nullopt;
            for (const std::set<std::string>* changed : {&*edited, static_cast<const std::set<std::string>*>(&deleted)})
                for (const std::string& c : *changed)
                    if (c == ".gitignore" || c.ends_with("/.gitignore")) return std::nullopt;
            const Ran excludes = git_raw(workdir, {"config", "--path", "--get", "core.excludesFile"});
            if (excludes.code == 0) {
                if (!line_of(excludes).starts_with('/')) return std::nullopt;
                rules_settings.insert(rules_settings.end(), {"-c", "core.excludesFile=" + line_of(excludes)});
            } else if (excludes.code != 1) {
                return std::nullopt;
            }
            const std::optional<bool> icase = config.has("core.ignoreCase") ? GitConfig::maybe_bool(*config.raw("core.ignoreCase"))
                                                                            : std::optional<bool>(false);
            if (!icase) return std::nullopt;
            rules_settings.insert(rules_settings.end(), {"-c", std::string("core.ignoreCase=") + (*icase ? "true" : "false")});
            rules_of_trees = true;
        }
        if (!*rules_of_trees) return std::nullopt;
        // Only names of plain parts are made under the scratch folder: nothing can climb out of it.
        const auto plain = [](const std::string& name) {
            if (name.empty() || name.starts_with('/')) return false;
            for (std::size_t at = 0; at <= name.size();) {
                const std::size_t end = std::min(name.find('/', at), name.size());
                const std::string part = name.substr(at, end - at);
                if (part.empty() || part == "." || part == ".." || strcasecmp(part.c_str(), ".git") == 0) return false;
                at = end + 1;
            }
            return true;
        };
        if (!plain(p)) return std::nullopt;
        const std::filesystem::path root = scratch.path / "ignore-rules";
        std::error_code failed;
        std::filesystem::remove_all(root, failed);
        if (failed || !std::filesystem::create_directory(root, failed) || failed) return std::nullopt;
        if (!git_raw(root.string(), {"init", "-q", "--template=", "."}).ok()) return std::nullopt;
        // A name that cannot be made there (a file where a folder belongs) leaves the question open.
        const auto put = [&](const std::filesystem::path& at, const std::string& bytes) {
            std::error_code made;
            std::filesystem::create_directories(at.parent_path(), made);
            return !made && files::write_file(at, bytes, 0600, O_NOFOLLOW | O_EXCL).has_value();
        };
        const Ran exclude_path = git_raw(workdir, {"rev-parse", "--git-path", "info/exclude"});
        if (!exclude_path.ok()) return std::nullopt;
        std::filesystem::path exclude = line_of(exclude_path);
        if (exclude.is_relative()) exclude = std::filesystem::path(workdir) / exclude;
        if (std::filesystem::is_regular_file(exclude)) {
            const std::expected<std::string, int> bytes = files::read_file(exclude, O_NOFOLLOW);
            if (!bytes) return std::nullopt;
            if (!put(root / ".git/info/exclude", *bytes)) return std::nullopt;
        }
        const Ran listed = git_raw(workdir, {"ls-tree", "-r", "-z", "--full-tree", tree});
        if (!listed.ok()) return std::nullopt;
        for (const std::string& entry : nul_split(listed.out)) {
            const std::size_t tab = entry.find('\t');
            if (tab == std::string::npos) continue;
            const std::string name = entry.substr(tab + 1);
            if (name != ".gitignore" && !name.ends_with("/.gitignore")) continue;
            if (!plain(name) || (!entry.starts_with("100644 blob ") && !entry.starts_with("100755 blob ")))
                return std::nullopt;
            const Ran blob = git_raw(workdir, {"cat-file", "blob", entry.substr(12, tab - 12)});
            if (!blob.ok() || !put(root / name, blob.out)) return std::nullopt;
        }
        if (folder) {
            std::error_code made;
            std::filesystem::create_directories(root / p, made);
            if (made) return std::nullopt;
        } else if (!put(root / p, "")) {
            return std::nullopt;
        }
        std::vector<std::string> args = rules_settings;
        args.insert(args.end(), {"check-ignore", "-z", "--stdin"});
        const Ran checked = git_raw(root.string(), args, {.input = p + '\0'});
        if (checked.code != 0 && checked.code != 1) return std::nullopt;
        return checked.code == 0;
    };
    // Whether what stands at `p` (a folder, or a file or link) is covered by the ignore rules the
    // step reads.
    auto covered_now = [&](const std::string& p, bool folder) {
        return ignore_rules_changed() ? ignored_by_steps(p, folder) : ignored(p);
    };
    struct InTheWay {
        std::string path;
        enum class What { untracked, edited, folder } what = What::untracked;
    };
    // Whether the work-tree folder `folder` holds anything but folders, at any depth; none where
    // it holds a Git folder (a repository of its own is git's to judge).
    std::function<std::optional<bool>(const std::string&)> holds_files = [&](const std::string& folder) -> std::optional<bool> {
        bool found = false;
        for (const std::string& name : look->names_in(folder)) {
            if (strcasecmp(name.c_str(), ".git") == 0) return std::nullopt;
            const std::string inside = folder + "/" + name;
            const WorktreeWriter::Found f = look->look(inside);
            if (f.kind != WorktreeWriter::Kind::Folder) {
                found = true;
                continue;
            }
            const std::optional<bool> below = holds_files(inside);
            if (!below) return std::nullopt;
            found = found || *below;
        }
        return found;
    };
    // `last`: the step of the last head, whose paths left unmerged stay so.
    auto in_the_way = [&](InTheWay& met, bool last) -> bool {
        std::optional<std::map<std::string, std::string>> now = entries_of(on_steps);
        if (!now) return false;
        std::set<std::string> paths;
        for (const auto& [p, stages] : tracked) paths.insert(p);
        for (const auto& [p, stages] : *now) paths.insert(p);
        const auto holds_entries = [](const std::map<std::string, std::string>& entries, const std::string& folder) {
            const auto under = entries.lower_bound(folder + "/");
            return under != entries.end() && under->first.starts_with(folder + "/");
        };
        std::set<std::string> step_overwritten, step_expendable, step_folders;
        for (const std::string& p : paths) {
            const auto before = tracked.find(p), after = now->find(p);
            const bool changed = before == tracked.end() || after == now->end() || before->second != after->second;
            if (!changed) continue;
            touched.insert(p);
            if (!met.path.empty()) continue;
            if (edited->contains(p)) {
                met = {p, InTheWay::What::edited};
                continue;
            }
            if (before != tracked.end() || after == now->end()) continue;
            const bool unmerged = !after->second.ends_with(" 0;");
            if (!look) look.emplace(repo.get());
            const WorktreeWriter::Found f = look->look(p);
            std::string at = f.blocked_at;
            if (at.empty() && f.kind == WorktreeWriter::Kind::Missing) continue;
            if (at.empty() && head_entries->contains(p)) continue;  // an earlier step took it away
            if (!at.empty() && (tracked.contains(at) || head_entries->contains(at))) continue;
            if (unmerged) {
                // Left as it stands, by the last step alone (an earlier one's put back is git's),
                // and only where it stands at the path itself, no entry under it.
                if (!last || !at.empty() || holds_entries(tracked, p) || holds_entries(*head_entries, p) ||
                    holds_entries(*now, p))
                    return false;
                continue;
            }
            if (at.empty() && f.kind == WorktreeWriter::Kind::Folder) {
                // A folder standing where a file comes in: one a step's index tracks anything in
                // is git's.
                if (holds_entries(tracked, p) || holds_entries(*head_entries, p)) return false;
                const std::optional<bool> covered = covered_now(p, true);
                if (!covered) return false;
                if (!*covered) {
                    const std::optional<bool> holds = holds_files(p);
                    if (!holds) return false;
                    if (*holds) {
                        met = {p, InTheWay::What::folder};
                        continue;
                    }
                }
                step_folders.insert(p);
                continue;
            }
            const WorktreeWriter::Kind kind = at.empty() ? f.kind : look->look(at).kind;
            if (kind != WorktreeWriter::Kind::File && kind != WorktreeWriter::Kind::Link) return false;
            const std::optional<bool> covered = covered_now(at.empty() ? p : at, false);
            if (!covered) return false;
            if (*covered) {
                (at.empty() ? step_overwritten : step_expendable).insert(at.empty() ? p : at);
                continue;
            }
            met = {at.empty() ? p : at, InTheWay::What::untracked};
        }
        // A step refused writes nothing.
        if (met.path.empty()) {
            overwritten.merge(step_overwritten);
            expendable.merge(step_expendable);
            folders_replaced.merge(step_folders);
        }
        tracked = std::move(*now);
        return true;
    };
    // git sets local edits and deletions aside before its strategy runs and puts them back after
    // it fails, HEAD's index and work tree put back first (here never written): where it could
    // not set them aside, or where a step put a file in place of a folder (a folder git's put
    // back does not make again), it is git's.
    // Asked of a stash that runs no hook: beside the hooks git's own runs them as it sets the
    // changes aside, which the writer's landing runs in their turn.
    auto can_put_back = [&] {
        if (!folders_replaced.empty()) return false;
        return (edited->empty() && deleted.empty()) ||
               git_raw(workdir, {"-c", "core.hooksPath=/dev/null", "stash", "create"}, {.index_file = held}).ok();
    };
    // The ignored files the steps wrote over are lost in that put back, as they are in git's.
    auto lose_overwritten = [&] {
        if (overwritten.empty() && expendable.empty()) return;
        WorktreeWriter writer(repo.get());
        for (const std::set<std::string>* lost : {&overwritten, &expendable})
            for (const std::string& p : *lost) writer.remove(p);
    };
    std::vector<std::string> step_trees;  // each step's result
    // Of each step that went through: whether its write of the tree wrote the index (the cache of
    // trees its read left incomplete), and whether it was a fast-forward.
    std::vector<bool> tree_written, fast_forwarded;
    // Beside the hooks, each step's writes past its read of the trees where it left paths to the
    // per-file step, and those of the last step where they left paths unmerged.
    std::vector<std::optional<FileStepTurns>> by_turns;
    std::optional<FileStepTurns> stopping;
    // Beside the hooks, where the strategy fails after git's merge set changes not staged aside:
    // how its apply brings them back, where that is the writer's (set_aside_put_back_of), the
    // steps that went through among what it merges them onto, and `left` (the tree of the work
    // tree as a step given up at left it).
    using PutBack = SetAsidePutBack;
    auto put_back_beside_hooks = [&](const std::optional<std::string>& left = std::nullopt) -> std::optional<PutBack> {
        std::vector<std::string> paths(edited->begin(), edited->end());
        paths.insert(paths.end(), deleted.begin(), deleted.end());
        std::vector<std::string> trees = step_trees;
        if (left) trees.push_back(*left);
        return set_aside_put_back_of(locked->get(), workdir, config, held, head, std::move(paths), trees);
    };
    const auto reset_and_put_back = [&](const std::string& from, bool unmerged, const std::optional<PutBack>& back,
                                        const std::string& action) {
        return reset_and_put_back_beside_hooks(repo.get(), locked, from, head, action, unmerged, back);
    };
    auto refused_by = [&](const InTheWay& met) -> std::optional<GitOutput> {
        if (!can_put_back()) return std::nullopt;
        const std::string refusal =
            met.what == InTheWay::What::edited ? "error: Entry '" + met.path + "' not uptodate. Cannot merge.\n"
            : met.what == InTheWay::What::folder
                ? "error: Updating '" + met.path + "' would lose untracked files in it\n"
                : "error: Untracked working tree file '" + met.path + "' would be overwritten by merge.\n";
        if (hooks) {
            // Beside the hooks the steps before it land as git's do, a step that left paths to
            // the per-file step with its writes in turn, and git's reset after the strategy
            // failed takes them back, then its apply brings back the changes it set aside; where
            // they wrote over ignored files, git's.
            if (!overwritten.empty() || !expendable.empty()) return std::nullopt;
            std::optional<PutBack> back;
            if (sets_aside && !(back = put_back_beside_hooks())) return std::nullopt;
            const std::string action = pull_or_merge_action(request, names_kept);
            std::string said;
            const Landed landed = octopus_landed_beside_hooks(repo.get(), locked, head, *refresh_writes, sets_aside, step_trees,
                                                              tree_written, fast_forwarded, action, said, by_turns);
            if (landed == Landed::refused) return answer(request.command, 128, "", said);
            if (landed == Landed::to_git) return std::nullopt;
            said += refusal + reset_and_put_back(step_trees.empty() ? head : step_trees.back(), false, back, action);
            return answer(request.command, 2, out, err + said + "Merge with strategy octopus failed.\n");
        }
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        lose_overwritten();
        return answer(request.command, 2, out, err + refusal + "Merge with strategy octopus failed.\n");
    };
    std::optional<MergedTrees> conflicted;  // what the last head left unmerged
    bool fast_forwards = true;  // till the first head that is no fast-forward
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string& id = ids[i];
        std::vector<std::string> base_args{"merge-base", "--all", id};
        base_args.insert(base_args.end(), merged_so_far.begin(), merged_so_far.end());
        const Ran bases_run = git_raw(workdir, base_args);
        if (!bases_run.ok()) {
            // Unrelated histories allowed, a first head with no common commit makes the strategy
            // give up as on a conflict before it has changed anything: the merge stops with every
            // head in MERGE_HEAD and no path under the conflicts of MERGE_MSG, edits left as they
            // are. Past the first head (what was merged is written by then), a squash or a quiet
            // merge, it is git's.
            if (!request.allow_unrelated || i != 0 || !deleted.empty() || bases_run.code != 1 || !bases_run.out.empty() ||
                !bases_run.err.empty() || request.squash || request.verbosity < 0 || hooks)
                return std::nullopt;
            // git's rerere runs at the stop all the same: with nothing unmerged it records no
            // conflict, but writes MERGE_RR (the records an earlier stop left, or none).
            std::optional<RerereStop> rerere;
            if (rerere_enabled(repo.get()) &&
                !(rerere = plan_rerere_stop(repo.get(), MergedTrees{.tree = tree, .clean = false}, locked->get())))
                return std::nullopt;
            must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
            std::string merge_heads;
            for (const std::string& h : objects) merge_heads += h + "\n";
            write_git_file(git_dir, "MERGE_HEAD", merge_heads);
            write_git_file(git_dir, "MERGE_MODE", request.ff == FastForward::Never ? "no-ff" : "");
            write_git_file(git_dir, "MERGE_MSG",
                           *text + "\n" + conflicts_hint(comment_char(config), cleanup->scissors, {}));
            const std::string remembered = rerere ? record_rerere_stop(repo.get(), *rerere) : std::string();
            return answer(request.command, 1, out + "Automatic merge failed; fix conflicts and then commit the result.\n",
                          err + "Unable to find common commit with " + names_kept[i] + "\n" + remembered);
        }
        std::vector<std::string> bases;
        for (std::size_t at = 0, end; at < bases_run.out.size(); at = end + 1) {
            end = bases_run.out.find('\n', at);
            if (end == std::string::npos) end = bases_run.out.size();
            if (end > at) bases.push_back(bases_run.out.substr(at, end - at));
        }
        if (bases.empty() || std::find(bases.begin(), bases.end(), id) != bases.end()) return std::nullopt;
        if (fast_forwards && bases.size() == 1 && merged_so_far.size() == 1 && bases.front() == merged_so_far.front()) {
            // The heads first in line that HEAD is behind are fast-forwarded to, and merged on
            // from there.
            out += "Fast-forwarding to: " + names_kept[i] + "\n";
            if (!git_raw(workdir, {"read-tree", "-m", "-i", head, id}, on_steps).ok()) return std::nullopt;
            InTheWay met;
            if (!in_the_way(met, false)) return std::nullopt;
            if (!met.path.empty()) return refused_by(met);
            const auto before = files::read_file(steps);
            const Ran written = git_raw(workdir, {"write-tree"}, on_steps);
            if (!written.ok()) return std::nullopt;
            tree = line_of(written);
            step_trees.push_back(tree);
            tree_written.push_back(before != files::read_file(steps));
            fast_forwarded.push_back(true);
            by_turns.emplace_back();
            merged_so_far = {id};
            continue;
        }
        fast_forwards = false;
        out += "Trying simple merge with " + names_kept[i] + "\n";
        // -i: the steps' index is not the work tree's (which the strategy keeps up to date as it goes).
        std::vector<std::string> read{"read-tree", "-m", "-i", "--aggressive"};
        read.insert(read.end(), bases.begin(), bases.end());
        read.insert(read.end(), {tree, id});
        if (!git_raw(workdir, read, on_steps).ok()) return std::nullopt;
        {
            InTheWay met;
            if (!in_the_way(met, i + 1 == ids.size())) return std::nullopt;
            if (!met.path.empty()) return refused_by(met);
        }
        const auto before = files::read_file(steps);
        Ran written = git_raw(workdir, {"write-tree"}, on_steps);
        tree_written.push_back(before != files::read_file(steps));
        fast_forwarded.push_back(false);
        by_turns.emplace_back();
        if (!written.ok()) {
            out += "Simple merge did not work, trying automatic merge.\n";
            // Beside the hooks each of the step's writes is seen as git's step makes it: its read
            // of the trees, then each file the per-file step writes in its turn, each clean one
            // staged by a write of the index of its own (see file_turns_landed). Taken where each
            // path left to it is on both sides or deleted on one (or our file alone beside this
            // head's folder of its name), nothing untracked at it or on
            // its way, and the attributes its staging reads are HEAD's throughout.
            std::optional<FileStepTurns> turns;
            if (hooks) {
                std::vector<std::string> sides = merged_so_far;
                sides.push_back(id);
                for (const std::string& side : sides)
                    if (!must(workdir, {"diff-tree", "-r", "--name-only", head, side, "--", ":(glob,top)**/.gitattributes"}).empty())
                        return std::nullopt;
                const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"}, on_steps);
                if (!unmerged.ok()) return std::nullopt;
                std::map<std::string, int> stages;  // path: a bit for each stage
                for (const std::string& entry : nul_split(unmerged.out))
                    if (const std::size_t tab = entry.find('\t'); tab == 49) stages[entry.substr(tab + 1)] |= 1 << (entry[tab - 1] - '0');
                const Ran untracked = git_raw(workdir, {"ls-files", "-z", "-o"}, {.index_file = held});
                if (!untracked.ok()) return std::nullopt;
                // Our file alone where this head adds a file in a folder of its name is staged as it
                // stands and theirs refused beside it (merge_each_file); a file alone otherwise is
                // git's.
                const auto alone_beside_folder = [&](const std::string& p, int bits) {
                    if (bits == 0b0100) {
                        const auto under = stages.lower_bound(p + "/");
                        return under != stages.end() && under->first.starts_with(p + "/") && under->second == 0b1000;
                    }
                    for (std::size_t slash = p.find('/'); bits == 0b1000 && slash != std::string::npos; slash = p.find('/', slash + 1))
                        if (const auto at = stages.find(p.substr(0, slash)); at != stages.end() && at->second == 0b0100) return true;
                    return false;
                };
                for (const auto& [p, bits] : stages) {
                    if (bits != 0b1100 && bits != 0b1110 && bits != 0b0110 && bits != 0b1010 && !alone_beside_folder(p, bits))
                        return std::nullopt;
                    for (const std::string& u : nul_split(untracked.out))
                        if (!u.empty() && (u == p || u.starts_with(p + "/") || p.starts_with(u + "/"))) return std::nullopt;
                }
                turns.emplace();
                const std::optional<MergedTrees> as_read = unmerged_result(workdir, scratch, on_steps);
                if (!as_read) return std::nullopt;
                turns->as_read = *as_read;
            }
            std::map<std::string, std::string> left_files;
            // in_the_way has seen that what stands on the way to a path a step brings in is tracked.
            const FileStep step = merge_each_file(workdir, scratch, on_steps, out, turns ? turns->words : err, &left_files,
                                                  true, turns ? &turns->turns : nullptr);
            if (step == FileStep::not_exact) return std::nullopt;
            if (turns) {
                const Ran entries = git_raw(workdir, {"ls-files", "-s", "-z"}, on_steps);
                if (!entries.ok()) return std::nullopt;
                for (const std::string& entry : nul_split(entries.out))
                    if (const std::size_t tab = entry.find('\t'); tab == 49 && entry[tab - 1] == '0')
                        if (const std::string p = entry.substr(tab + 1); std::ranges::any_of(turns->turns, [&](const auto& t) { return t.first == p; }))
                            turns->staged[p] = {entry.substr(0, 6), entry.substr(7, 40)};
                turns->left_files = left_files;
                if (step == FileStep::unhandled && i + 1 < ids.size()) {
                    // git gives up on a step before the last that leaves anything unmerged: the
                    // steps before it and its own writes stand as the hooks run, then git's reset
                    // takes them back ("1 0"), from the work tree as the step left it, and its
                    // apply brings back the changes it set aside.
                    if (!overwritten.empty() || !expendable.empty() || !folders_replaced.empty()) return std::nullopt;
                    const std::optional<MergedTrees> left = unmerged_result(workdir, scratch, on_steps, left_files);
                    if (!left) return std::nullopt;
                    std::optional<PutBack> back;
                    if (sets_aside && !(back = put_back_beside_hooks(left->tree))) return std::nullopt;
                    const std::string action = pull_or_merge_action(request, names_kept);
                    std::string said;
                    const Landed landed = octopus_landed_beside_hooks(repo.get(), locked, head, *refresh_writes, sets_aside, step_trees,
                                                                      tree_written, fast_forwarded, action, said, by_turns,
                                                                      turns);
                    if (landed == Landed::refused) return answer(request.command, 128, "", said);
                    if (landed == Landed::to_git) return std::nullopt;
                    said += reset_and_put_back(left->tree, true, back, action);
                    return answer(request.command, 2, out + "Automated merge did not work.\nShould not be doing an octopus.\n",
                                  said + "Merge with strategy octopus failed.\n");
                }
                if (step == FileStep::unhandled) stopping = std::move(turns);
                else by_turns.back() = std::move(turns);
            }
            if (step != FileStep::clean && i + 1 < ids.size()) {
                // Only the last head may leave conflicts: git gives up there and puts the index
                // and the work tree back as HEAD has them, which here were never written but for
                // the ignored files the steps wrote over, lost. Edits it puts back (resetting HEAD).
                if (!can_put_back()) return std::nullopt;
                must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
                lose_overwritten();
                return answer(request.command, 2, out + "Automated merge did not work.\nShould not be doing an octopus.\n",
                              err + "Merge with strategy octopus failed.\n");
            }
            // Conflicts left by the last head stay for the user.
            if (step == FileStep::unhandled) {
                conflicted = unmerged_result(workdir, scratch, on_steps, left_files);
                if (!conflicted) return std::nullopt;
                break;
            }
            // The strategy's write of the tree past the per-file step writes the index again.
            const auto staged = files::read_file(steps);
            written = git_raw(workdir, {"write-tree"}, on_steps);
            if (!written.ok()) return std::nullopt;
            tree_written.back() = staged != files::read_file(steps);
            // The next step reads the index as the per-file step left it.
            std::optional<std::map<std::string, std::string>> merged = entries_of(on_steps);
            if (!merged) return std::nullopt;
            tracked = std::move(*merged);
        }
        tree = line_of(written);
        step_trees.push_back(tree);
        merged_so_far.push_back(id);
    }
    // An ignored file a step wrote over, or one standing where a folder it made belongs, is gone
    // where a later step took away what it wrote there: the move from HEAD's tree to the result
    // leaves it, so it goes after the move (one where a later step makes a folder, in the move).
    // A folder a step put a file in place of whose file a later step took away is git's.
    std::vector<std::string> taken_away;
    std::map<std::string, std::string> result;  // the work tree's paths once merged: mode and id
    {
        const Ran listed = git_raw(workdir, {"ls-tree", "-r", "-z", "--full-tree", conflicted ? conflicted->tree : tree});
        if (!listed.ok()) return std::nullopt;
        for (const std::string& entry : nul_split(listed.out)) {
            const std::size_t tab = entry.find('\t'), space = entry.find(' ');
            if (tab == std::string::npos || space == std::string::npos) continue;
            result[entry.substr(tab + 1)] = entry.substr(0, space) + entry.substr(entry.find(' ', space + 1), tab - entry.find(' ', space + 1));
        }
        const auto holds = [&](const std::string& folder) {
            const auto under = result.lower_bound(folder + "/");
            return under != result.end() && under->first.starts_with(folder + "/");
        };
        for (const std::string& p : folders_replaced)
            if (!result.contains(p)) return std::nullopt;
        for (const std::string& p : overwritten) {
            if (result.contains(p)) continue;
            if (holds(p)) expendable.insert(p);
            else taken_away.push_back(p);
        }
        for (const std::string& p : expendable)
            if (!result.contains(p) && !holds(p)) taken_away.push_back(p);
    }
    // A file deleted in the work tree is written back by the steps that change it, and stays
    // deleted where none does or they take it away (a path left unmerged holds what the steps
    // left there, as any other). One they change and then back to what HEAD has is written back
    // all the same, which the move from HEAD's tree does not see; left unmerged so, git's.
    std::vector<std::string> written_back;
    for (const std::string& p : deleted) {
        if (!touched.contains(p)) continue;
        if (hooks) return std::nullopt;  // beside the hooks, set aside and taken up again by git
        const auto now = result.find(p);
        const auto before = head_entries->find(p);
        if (before == head_entries->end()) return std::nullopt;
        if (now == result.end() || before->second != now->second + " 0;") continue;
        if (conflicted)
            for (const ConflictStage& c : conflicted->conflicts)
                if (c.path == p) return std::nullopt;
        written_back.push_back(p);
    }
    // A step that changes a file from HEAD's writes it, edited or not: that is git's to refuse.
    if (!edited->empty()) {
        std::vector<std::string> trees = step_trees;  // the steps' own stay as they are, to land
        if (conflicted) {
            trees.push_back(conflicted->tree);
            for (const ConflictStage& c : conflicted->conflicts)
                if (edited->contains(c.path)) return std::nullopt;
        }
        for (const std::string& t : trees) {
            const Ran changed = git_raw(workdir, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", head, t});
            if (!changed.ok()) return std::nullopt;
            for (const std::string& p : nul_split(changed.out))
                if (edited->contains(p)) return std::nullopt;
        }
    }

    if (probe) {
        // A try among several: nothing lands yet. What the steps wrote over is lost at git's rewind.
        if (!overwritten.empty() || !expendable.empty() || !folders_replaced.empty() || !written_back.empty())
            return std::nullopt;
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        probe->clean = !conflicted;
        probe->conflicted = conflicted.has_value();
        return answer(request.command, conflicted ? 1 : 0, out, err);
    }

    // What git's rerere records of the conflicts the last head left, or replays into them
    // (staged under --rerere-autoupdate or rerere.autoUpdate), with the records an earlier stop
    // left carried, as at the stop of a merge of one commit.
    std::optional<RerereStop> rerere;
    if (conflicted && rerere_enabled(repo.get())) {
        if (!(rerere = plan_rerere_stop(repo.get(), *conflicted, locked->get()))) return std::nullopt;
        if (request.rerere_autoupdate) rerere->auto_update = *request.rerere_autoupdate;
        if (rerere->auto_update && rerere->staging_guessed) return std::nullopt;
    }

    // Beside the hooks the steps land one by one, as git's do, each hook seeing what it sees
    // there: nothing written over or back, and paths left unmerged by the last step's per-file
    // step alone.
    std::string hooks_before;  // what the hooks said before the commit's
    if (hooks) {
        if ((conflicted && !stopping) || rerere || !overwritten.empty() || !expendable.empty() ||
            !folders_replaced.empty() || !taken_away.empty() || !written_back.empty())
            return std::nullopt;
        const Landed landed = octopus_landed_beside_hooks(repo.get(), locked, head, *refresh_writes, sets_aside, step_trees,
                                                          tree_written, fast_forwarded,
                                                          pull_or_merge_action(request, names_kept), hooks_before,
                                                          by_turns, stopping);
        if (landed == Landed::refused) return answer(request.command, 128, "", hooks_before);
        if (landed == Landed::to_git) return std::nullopt;
    } else {
        // The result lands as a move from HEAD's tree, over what the steps wrote over (which the
        // rules it reads, HEAD's, may not cover); whatever else stands in the way is git's to refuse.
        must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
        std::set<std::string> goes = expendable;
        goes.insert(overwritten.begin(), overwritten.end());
        goes.insert(folders_replaced.begin(), folders_replaced.end());
        std::optional<MergedTrees> landing;
        if (conflicted) {
            landing = rerere ? with_resolutions(repo.get(), *conflicted, *rerere) : *conflicted;
            if (land_merge_result(repo.get(), *locked, must(workdir, {"rev-parse", head + "^{tree}"}), *landing, true,
                                  nullptr, &goes))
                return std::nullopt;
        } else if (move_work_tree(repo.get(), *locked, head, tree, "merge", nullptr, true, &goes)) {
            return std::nullopt;
        }
        if (!taken_away.empty() || !written_back.empty()) {
            WorktreeWriter writer(repo.get());
            for (const std::string& p : taken_away) writer.remove(p);
            for (const std::string& p : written_back) {
                const git_index_entry* held_entry = git_index_get_bypath(locked->get(), p.c_str(), 0);
                if (!held_entry) throw AppError::git("the merged index lost " + p);
                const git_index_entry entry = *held_entry;
                record_written(locked->get(), entry, writer.write(entry));
            }
            if (!written_back.empty()) locked->save();
        }
        resolve_undo_from_steps(*locked, workdir, on_steps);
        if (landing) resolve_undo_of_replayed(*locked, *conflicted, *landing);
        refresh_index_through_git(workdir, locked->lock());
        // git's last clean step writes its tree from the index, which leaves the cache of trees
        // whole where the first heads were fast-forwarded to; so does a write of it here, every
        // tree already among the objects.
        if (!landing && std::find(fast_forwarded.begin(), fast_forwarded.end(), true) != fast_forwarded.end())
            (void)git_raw(workdir,
                          {"-c", "core.hooksPath=/dev/null", "-c", "index.sparse=false", "-c", "core.splitIndex=false",
                           "write-tree"},
                          {.index_file = locked->lock().index_file()});
        locked->commit();
    }
    // The index stays as it is: its lock goes before the hooks run (pre-merge-commit may stage).
    locked.reset();

    if (conflicted) {
        // Stopped with every head in MERGE_HEAD and the paths left unmerged named in MERGE_MSG.
        // A squash records no heads: its MERGE_MSG holds nothing but the conflicts, and
        // SQUASH_MSG lists what the heads bring as a clean squash lists it.
        std::string merge_heads;
        for (const std::string& id : objects) merge_heads += id + "\n";
        std::set<std::string> paths;
        for (const ConflictStage& c : conflicted->conflicts) paths.insert(c.path);
        const std::string message = (request.squash ? std::string() : *text + "\n") +
                                    conflicts_hint(comment_char(config), cleanup->scissors, paths);
        if (request.squash) {
            write_git_file(git_dir, "SQUASH_MSG", squash_message(workdir, head, ids));
            out += kSquashed;
        } else {
            write_git_file(git_dir, "MERGE_HEAD", merge_heads);
            write_git_file(git_dir, "MERGE_MODE", request.ff == FastForward::Never ? "no-ff" : "");
        }
        write_git_file(git_dir, "MERGE_MSG", message);
        const std::string remembered = rerere ? record_rerere_stop(repo.get(), *rerere) : std::string();
        return answer(request.command, 1, out + "Automatic merge failed; fix conflicts and then commit the result.\n",
                      hooks_before + err + remembered);
    }
    // The reflog names the heads merged, as the hook is told.
    std::string action = pull_or_merge_action(request, names_kept);
    if (request.squash) {
        // The result staged, HEAD where it was, SQUASH_MSG listing what the heads bring.
        write_git_file(git_dir, "SQUASH_MSG", squash_message(workdir, head, ids));
        return answer(request.command, 0, out + std::string(kSquashed),
                      hooks_before + post_merge_hook(workdir, action, true) + std::string(kStopped));
    }
    if (request.no_commit) {
        // Stopped before the commit with what git's commit goes on from: every head in MERGE_HEAD.
        std::string merge_heads;
        for (const std::string& id : objects) merge_heads += id + "\n";
        write_git_file(git_dir, "MERGE_HEAD", merge_heads);
        write_git_file(git_dir, "MERGE_MODE", request.ff == FastForward::Never ? "no-ff" : "");
        write_git_file(git_dir, "MERGE_MSG", *text + "\n");
        return answer(request.command, 0, std::move(out), hooks_before + std::string(kStopped));
    }
    // --no-ff keeps HEAD a parent even where a head has it.
    std::string commit, hooks_said;
    if (auto held_back = commit_heads(tree, !head_subsumed || request.ff == FastForward::Never,
                                      request.ff == FastForward::Never ? "no-ff" : "", out, commit, hooks_said)) {
        held_back->stderr = hooks_before + held_back->stderr;
        return held_back;
    }
    hooks_said = hooks_before + hooks_said;
    const std::filesystem::path git_dir_path(git_dir);
    const std::string made = "Merge made by the 'octopus' strategy.";
    if (hooks) {
        // A hook refusing HEAD's move ends the merge there, its state kept, as git's does.
        const Ran moved = head_moved_beside_hooks(workdir, action, made, commit, head);
        hooks_said += moved.err;
        if (!moved.ok())
            return answer(request.command, 128, out + signer_said + (request.verbosity >= 0 ? made + "\n" : std::string()),
                          hooks_said);
    } else {
        must(workdir, {"update-ref", "-m", action + ": " + made, "HEAD", commit, head});
    }
    const std::string post_merge = post_merge_hook(workdir, action);  // seeing the merge's state
    for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR"}) ::unlink((git_dir_path / name).c_str());
    out += signer_said;
    if (request.verbosity >= 0) out += made + "\n" + diffstat(workdir, config, request, head, commit);
    return answer(request.command, 0, std::move(out), hooks_said + post_merge);
}

// The merge of several commits at once (octopus_steps), the verdicts on the heads' signatures
// said first.
// A write that failed after the changes were set aside: they go back (or into the stash list)
// before the error goes on, never left only in MERGE_AUTOSTASH.
void bring_back_after_failure(const std::string& path, const std::optional<SetAside>& aside) {
    if (!aside) return;
    try {
        GitOutput ignored;
        bring_back(path, aside->file.parent_path().string(), *aside, ignored);
    } catch (...) {
    }
}

// Where git's strategies fail (each tried, where several are), git resets the index to HEAD before
// it puts the local changes back, and that index keeps nothing of what the index kept to undo
// resolutions staged before the merge: the writer's refusals, which leave the index as it was,
// drop those records as git's do. A merge refused before any strategy runs keeps them, as git's
// does. Beside a hook on the index the writes stay git's in number, and the records with them.
void undo_records_dropped_where_strategies_failed(const std::string& path, const MergeRequest& request,
                                                  const GitOutput& done) {
    if (done.exit_code != 2 || request.index_or_ref_hooks) return;
    std::string_view last = done.stderr;
    if (last.ends_with('\n')) last.remove_suffix(1);
    if (const std::size_t at = last.rfind('\n'); at != std::string_view::npos) last.remove_prefix(at + 1);
    const bool failed = last == "No merge strategy handled the merge." ||
                        (last.starts_with("Merge with strategy ") && last.ends_with(" failed."));
    if (!failed) return;
    std::optional<Repository> repo = repository_at(path);
    if (!repo || !git_repository_workdir(repo->get())) return;
    LockedIndex locked(repo->get());
    if (git_index_reuc_entrycount(locked.get()) == 0) return;
    check(git_index_reuc_clear(locked.get()));
    locked.save();
    refresh_index_through_git(git_repository_workdir(repo->get()), locked.lock());
    locked.commit();
}

std::optional<GitOutput> octopus_in_place(const std::string& path, const std::vector<std::string>& heads,
                                          const MergeRequest& request) {
    std::string said_first, said_before;
    std::optional<SetAside> aside;
    bool stopped = false, kept = false;
    std::optional<GitOutput> done;
    try {
        done = octopus_steps(path, heads, request, said_first, said_before, aside, stopped, kept);
    } catch (...) {
        bring_back_after_failure(path, aside);
        throw;
    }
    if (done) {
        done->stdout = said_first + done->stdout;
        done->stderr = said_before + done->stderr;
    }
    if (done) undo_records_dropped_where_strategies_failed(path, request, *done);
    if (!aside || (done && kept)) return done;
    const std::string git_dir = aside->file.parent_path().string();
    if (!done) {
        GitOutput ignored;
        bring_back(path, git_dir, *aside, ignored);
        return std::nullopt;
    }
    bring_back(path, git_dir, *aside, *done, stopped);
    return done;
}

}  // namespace

std::optional<GitOutput> merge_through_writer(const std::string& path, const MergeRequest& request) {
    std::optional<SetAside> aside;
    std::optional<GitOutput> done;
    bool stopped = false;
    MergeNotes notes;
    try {
        done = merge_in_place(path, request, aside, stopped, notes);
        if (done) {
            done->stdout = notes.said_first + done->stdout;
            done->stderr = notes.said_before + done->stderr;
        }
    } catch (...) {
        bring_back_after_failure(path, aside);
        throw;
    }
    if (done) undo_records_dropped_where_strategies_failed(path, request, *done);
    if (!aside || (done && notes.died)) return done;
    std::optional<Repository> repo = repository_at(path);
    if (!repo || !git_repository_workdir(repo->get())) throw AppError::git("the repository went away during the merge");
    const std::string git_dir = git_dir_of(repo->get());
    repo.reset();
    if (!done) {
        // Not reached once the changes are set aside; should it be, they go back before git merges.
        GitOutput ignored;
        bring_back(path, git_dir, *aside, ignored);
        return std::nullopt;
    }
    bring_back(path, git_dir, *aside, *done, stopped);
    return done;
}

namespace {

// A refusal of git merge's option parser: its words and exit status.
struct ParseRefusal {
    int code = 129;
    std::string out, err;
};
enum class Parsed { fine, refused, unsure };
Parsed parse_like_git(const std::vector<std::string>& words, std::size_t from, ParseRefusal& refused);
std::vector<std::string> spelled_out(const std::vector<std::string>& args, std::size_t from, bool* dangling = nullptr);

// The options of branch.<name>.mergeOptions for the current branch (the last value set), split
// into words as git splits them and spelled out as git's option parser reads them, to go before
// the line's own (words that are no options, and those after "--", passed over as git passes
// over them, "--end-of-options" as "--"); none where there are none. Where git refuses them (a
// quote left open, an option it does not know, or whose value would be the line's first word:
// git reads these options on their own) its words go to `refused`, or where that is null
// `reads_alike` is false, as it is where git's reading of them could differ. `sure` false where
// git may refuse them otherwise than the program can tell (parse_like_git).
std::vector<std::string> branch_merge_options(const std::string& path, bool& reads_alike,
                                              std::optional<ParseRefusal>* refused = nullptr, bool* sure = nullptr) {
    reads_alike = true;
    if (sure) *sure = true;
    const Ran head = git_raw(path, {"symbolic-ref", "-q", "HEAD"});
    const std::string ref = line_of(head);
    if (!head.ok() || !ref.starts_with("refs/heads/")) return {};
    const Ran got = git_raw(path, {"config", "-z", "--get-all", "branch." + ref.substr(11) + ".mergeOptions"});
    if (got.code == 1) return {};  // none set
    std::vector<std::string> values = nul_split(got.out);
    while (!values.empty() && values.back().empty()) values.pop_back();
    if (!got.ok() || values.empty()) {
        reads_alike = false;
        return {};
    }
    std::string why;
    const std::optional<std::vector<std::string>> split = split_like_git(values.back(), &why);
    if (!split) {
        if (refused)
            refused->emplace(128, "", "fatal: Bad branch." + ref.substr(11) + ".mergeoptions string: " + why + "\n");
        else
            reads_alike = false;
        return {};
    }
    ParseRefusal words_refused;
    const Parsed parsed = parse_like_git(*split, 0, words_refused);
    if (parsed == Parsed::refused) {
        if (refused) *refused = std::move(words_refused);
        else reads_alike = false;
        return {};
    }
    if (parsed == Parsed::unsure && sure) *sure = false;
    bool dangling = false;
    const std::vector<std::string> words = spelled_out(*split, 0, &dangling);
    if (dangling) reads_alike = false;
    // git's parser passes over the words that are no options, and all after "--": they go. An
    // option's value stands right after it and stays.
    std::vector<std::string> options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "-m" || w == "-F" || w == "-s" || w == "-X" || w == "--message" || w == "--file" || w == "--strategy" ||
            w == "--strategy-option" || w == "--cleanup" || w == "--into-name") {
            options.push_back(w);
            if (i + 1 < words.size()) options.push_back(words[++i]);
        } else if (w == "--" || w == "--end-of-options") {
            break;
        } else if (w.starts_with('-') && w != "-") {
            options.push_back(w);
        }
    }
    return options;
}

}  // namespace

namespace {

// The options `git merge` reads and a merging pull hands to its merge alike: how much is said,
// the diffstat, the log of the commits taken in, the sign-off, unrelated histories and the commit
// hooks. False for any other option.
bool read_shared_merge_option(const std::string& a, MergeRequest& r) {
    // As git's option parser counts them: the one given last turns the other's count over.
    if (a == "-q" || a == "--quiet") r.verbosity = r.verbosity > 0 ? -1 : r.verbosity - 1;
    else if (a == "-v" || a == "--verbose") r.verbosity = r.verbosity < 0 ? 1 : r.verbosity + 1;
    else if (a == "--stat" || a == "--summary") r.stat = true;
    else if (a == "-n" || a == "--no-stat" || a == "--no-summary") r.stat = false;
    else if (a == "--log") r.log = 20;
    else if (a.starts_with("--log=") && a.size() > 6 && a.size() <= 15 &&
             a.find_first_not_of("0123456789", 6) == std::string::npos)
        r.log = std::stoi(a.substr(6));
    else if (a == "--no-log") r.log = 0;
    else if (a == "--signoff") r.signoff = true;
    else if (a == "--no-signoff") r.signoff = false;
    else if (a == "--allow-unrelated-histories") r.allow_unrelated = true;
    else if (a == "--no-allow-unrelated-histories") r.allow_unrelated = false;
    else if (a == "--no-verify") r.no_verify = true;
    else if (a == "--verify") r.no_verify = false;
    else return false;
    return true;
}

// A strategy named to git's merge (-s <name>), read into `r` as git's merge adds it to those it
// tries: the ours strategy alone its own, in a list one of them, several in the order named.
// False for a name of a strategy not written here (subtree, one git has not, an empty one).
bool read_strategy_name(const std::string& named, MergeRequest& r) {
    if (named == "ours" && r.strategy.empty() && !r.strategy_ours) {
        r.strategy_ours = true;
        return true;
    }
    if (named != "ours" && named != "ort" && named != "recursive" && named != "resolve" && named != "octopus")
        return false;
    if (r.strategy_ours) r.strategy = "ours";
    r.strategy_ours = false;
    r.strategy += (r.strategy.empty() ? "" : " ") + named;
    return true;
}

// A strategy option given to git's merge (-X <option>), read into `r` in the order given.
void read_strategy_option(const std::string& option, MergeRequest& r) {
    if (option == "ours" || option == "theirs") {
        // ort and recursive read the options in turn, so the last side named wins.
        if (r.favour != Favour::none && r.favour_first == Favour::none) {
            r.favour_first = r.favour;
            r.favour_first_at = r.favour_at;
        }
        r.favour = option == "ours" ? Favour::ours : Favour::theirs;
        r.favour_at = r.strategy_options.size();
    } else {
        r.strategy_options.push_back(option);
    }
}

}  // namespace

namespace {

// The work tree of the repository at `path` and the branch HEAD is on (none where it is
// detached), where HEAD names a commit and no other operation is under way: what git's merge has
// seen before it refuses its options or a name. None otherwise.
struct MergeStart {
    std::string workdir, branch;
};

std::optional<MergeStart> merge_start(const std::string& path) {
    std::optional<Repository> opened = repository_at(path);
    if (!opened) return std::nullopt;
    const char* workdir_text = git_repository_workdir(opened->get());
    if (!workdir_text || operation_in_progress(git_dir_of(opened->get()))) return std::nullopt;
    const std::string workdir = workdir_text;
    const Ran branch_ref = git_raw(workdir, {"symbolic-ref", "-q", "HEAD"});
    const bool detached = branch_ref.code == 1 && branch_ref.out.empty();
    if (!detached && (!branch_ref.ok() || !line_of(branch_ref).starts_with("refs/heads/"))) return std::nullopt;
    if (!git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"}).ok()) return std::nullopt;
    return MergeStart{workdir, detached ? std::string() : line_of(branch_ref).substr(11)};
}

// What git's merge has seen once it comes to the names it merges: its settings and options read,
// no other operation under way, an index with nothing unmerged and HEAD naming a commit, on a
// branch or detached. None where it may end otherwise before that.
std::optional<MergeStart> merge_reaches_names(const std::string& path, const MergeRequest& request) {
    std::optional<MergeStart> start = merge_start(path);
    if (!start) return std::nullopt;
    const std::string& workdir = start->workdir;
    const GitConfig config(workdir);
    if (settings_may_end_merge(config) ||
        config_leaves_it_to_git(workdir, config, start->branch, request.no_verify, request.branch_options_read, true,
                                true, config.is_true("submodule.recurse") && no_submodule_in_reach(workdir, {})) ||
        !settings_read_as_git_starts(config, request))
        return std::nullopt;
    // Without --edit or --no-edit git reads GIT_MERGE_AUTOEDIT first, and dies on a value it
    // cannot read.
    if (std::getenv("GIT_MERGE_AUTOEDIT")) return std::nullopt;
    const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"});
    if (!unmerged.ok() || !unmerged.out.empty()) return std::nullopt;
    return start;
}

// git's refusal of --squash beside --no-ff (or merge.ff=false), which it makes once it has read
// its settings and options, seen no other operation under way and an index with nothing
// unmerged, before it reads a name: none where it may end otherwise before that.
std::optional<GitOutput> squash_beside_no_ff(const std::string& path, const MergeRequest& request) {
    if (!merge_reaches_names(path, request)) return std::nullopt;
    return answer(request.command, 128, "", "fatal: options '--squash' and '--no-ff.' cannot be used together\n");
}

// git's refusal of --squash beside --commit, which it makes just after that of --squash beside
// --no-ff, where that one is not made: none where it may end otherwise before that.
std::optional<GitOutput> squash_beside_commit(const std::string& path, const MergeRequest& request) {
    if (!merge_reaches_names(path, request)) return std::nullopt;
    return answer(request.command, 128, "", "fatal: options '--squash' and '--commit.' cannot be used together\n");
}

// Whether each strategy named on the line (space-separated) is one of git's own: git refuses any
// other as it reads its options, before anything else.
bool strategies_named_known(const std::string& named) {
    for (std::size_t at = 0; at < named.size();) {
        const std::size_t to = std::min(named.find(' ', at), named.size());
        const std::string one = named.substr(at, to - at);
        if (one != "ort" && one != "recursive" && one != "resolve" && one != "octopus" && one != "ours" && one != "subtree")
            return false;
        at = to + 1;
    }
    return true;
}

// git reads the names of a merge of several in turn, refusing the first that is no commit before
// it looks at anything else: its words, where the names before that one are read without a word
// but its warning of a reflog read past its oldest entry (none git may read otherwise), the
// strategies named are git's own and git reads its settings cleanly. None otherwise.
std::optional<GitOutput> refused_among(const std::string& path, const std::vector<std::string>& names,
                                       const MergeRequest& request) {
    if (!strategies_named_known(request.strategy)) return std::nullopt;
    const std::optional<MergeStart> start = merge_start(path);
    if (!start) return std::nullopt;
    const std::string& workdir = start->workdir;
    const GitConfig config(workdir);
    if (config_leaves_it_to_git(workdir, config, start->branch, request.no_verify, request.branch_options_read, true,
                                true, config.is_true("submodule.recurse") && no_submodule_in_reach(workdir, {})) ||
        !settings_read_as_git_starts(config, request))
        return std::nullopt;
    // git refuses --squash beside --no-ff before it reads the names: that refusal was given before
    // this where the writer gives it as git does; where it was not, git may die on something else
    // first.
    if (request.squash && request.ff == FastForward::Never) return std::nullopt;
    // An index holding something unmerged is refused before any name is read.
    const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"});
    if (!unmerged.ok() || !unmerged.out.empty()) return std::nullopt;
    // Each name read before the one refused is warned of as git reads it, where it reads a
    // reflog past its oldest entry or is a tag and a branch at once.
    std::string said;
    for (const std::string& n : names) {
        // The names are read before any message is made of them: a line break is taken as given.
        const std::optional<NamedHead> named = named_head(workdir, n, true);
        if (!named) return std::nullopt;
        if (!named->refused.empty()) return answer(request.command, named->refused_code, "", said + named->refused);
        if (!named->said.empty() && !reflog_gone_back(named->said) &&
            named->said != "warning: refname '" + n + "' is ambiguous.\n")
            return std::nullopt;
        said += named->said;
    }
    return std::nullopt;
}

// The heads `git merge` records of several named: those that neither HEAD nor another head
// named reaches, by their places among `names` in the order named (git's reduction of its
// parents; a commit named again counts once, at its first name). None where git is to say: a
// name that is no commit or looks like an option. `said` holds git's warnings as it reads the
// names, of each reflog read past its oldest entry or ambiguous name in turn.
std::optional<std::vector<std::size_t>> heads_recorded(const std::string& path, const std::vector<std::string>& names,
                                                       std::string& said) {
    said.clear();
    const Ran head_run = git_raw(path, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    if (!head_run.ok()) return std::nullopt;
    const std::string head = line_of(head_run);
    std::vector<std::string> args{"merge-base", "--independent", head};
    std::vector<std::size_t> places;  // each head's place among `names`
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& n = names[k];
        if (n.empty() || n.starts_with('-')) return std::nullopt;
        // git warns of a name as it reads it, one dropped or not.
        const std::optional<std::string> id = merged_name_commit(path, n, said);
        if (!id) return std::nullopt;
        const std::string commit = *id;
        if (std::find(args.begin() + 3, args.end(), commit) != args.end()) continue;
        args.push_back(commit);
        places.push_back(k);
    }
    const Ran independent = git_raw(path, args);
    if (!independent.ok()) return std::nullopt;
    std::vector<std::size_t> kept;
    std::size_t at = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (independent.out.compare(at, args[i].size() + 1, args[i] + "\n") != 0) continue;
        at += args[i].size() + 1;
        if (i > 2) kept.push_back(places[i - 3]);
    }
    if (at != independent.out.size()) return std::nullopt;
    return kept;
}

// The long options of git 2.39's merge and their negations, as its option parser knows them
// (hidden ones too): `value` for those whose value may be the next argument.
struct LongOption {
    std::string_view name;
    bool value = false;
};
constexpr LongOption kMergeLongOptions[] = {
    {"stat"}, {"summary"}, {"log"}, {"squash"}, {"commit"}, {"edit"}, {"cleanup", true}, {"ff"}, {"ff-only"},
    {"rerere-autoupdate"}, {"verify-signatures"}, {"strategy", true}, {"strategy-option", true}, {"message", true},
    {"file", true}, {"into-name", true}, {"verbose"}, {"quiet"}, {"abort"}, {"quit"}, {"continue"},
    {"allow-unrelated-histories"}, {"progress"}, {"gpg-sign"}, {"autostash"}, {"overwrite-ignore"}, {"signoff"},
    {"no-verify"}, {"verify"}, {"no-stat"}, {"no-summary"}, {"no-log"}, {"no-squash"}, {"no-commit"}, {"no-edit"},
    {"no-cleanup"}, {"no-ff"}, {"no-rerere-autoupdate"}, {"no-verify-signatures"}, {"no-strategy"},
    {"no-strategy-option"}, {"no-message"}, {"no-into-name"}, {"no-verbose"}, {"no-quiet"}, {"no-abort"},
    {"no-quit"}, {"no-continue"}, {"no-allow-unrelated-histories"}, {"no-progress"}, {"no-gpg-sign"},
    {"no-autostash"}, {"no-overwrite-ignore"}, {"no-signoff"}, {"no-no-verify"},
};

// A command's arguments (from `from` on) spelled out as git's option parser reads them, by the
// command's long options (`longs`) and its short ones that take no value (`plain`) or a value
// (`valued`): a long option named by a prefix that only one option has ("--no-f" is --no-ff)
// written in full, its value after "=" kept, and a bundle of short options ("-nq", "-qmtext")
// taken apart, the one that takes a value keeping the rest or the next argument (any other
// short option keeps the rest too, for git to read). A value that is the next argument is passed
// on as it is. A prefix several options share, or none, stays as given: git refuses it in its
// own words. Everything after "--" stays as it is.
std::vector<std::string> spelled_out_as(const std::vector<std::string>& args, std::size_t from, bool* dangling,
                                        std::span<const LongOption> longs, std::string_view plain,
                                        std::string_view valued) {
    std::vector<std::string> out(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(std::min(from, args.size())));
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        bool takes_next = false;
        if (a.starts_with("--")) {
            const std::size_t eq = a.find('=');
            const std::string_view name = std::string_view(a).substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const LongOption* found = nullptr;
            int matches = 0;
            for (const LongOption& o : longs) {
                if (o.name == name) {
                    found = &o;
                    matches = 1;
                    break;
                }
                if (!name.empty() && o.name.starts_with(name)) {
                    found = &o;
                    ++matches;
                }
            }
            if (matches == 1) {
                out.push_back("--" + std::string(found->name) + (eq == std::string::npos ? "" : a.substr(eq)));
                takes_next = found->value && eq == std::string::npos;
            } else {
                out.push_back(a);
            }
        } else if (a.size() > 2 && a[0] == '-') {
            for (std::size_t j = 1; j < a.size(); ++j) {
                const char c = a[j];
                if (plain.find(c) != std::string_view::npos) {
                    out.push_back(std::string("-") + c);
                    continue;
                }
                // A short option that takes a value takes the rest; any other is git's to read.
                out.push_back("-" + a.substr(j));
                takes_next = j + 1 == a.size() && valued.find(c) != std::string_view::npos;
                break;
            }
        } else {
            out.push_back(a);
            takes_next = a.size() == 2 && a[0] == '-' && valued.find(a[1]) != std::string_view::npos;
        }
        if (takes_next && i + 1 < args.size()) out.push_back(args[++i]);
        else if (takes_next && dangling) *dangling = true;
    }
    return out;
}

std::vector<std::string> spelled_out(const std::vector<std::string>& args, std::size_t from, bool* dangling) {
    return spelled_out_as(args, from, dangling, kMergeLongOptions, "nvqe", "sXmF");
}

// The usage git's merge prints beside most refusals of its option parser.
constexpr std::string_view kMergeUsage =
    "usage: git merge [<options>] [<commit>...]\n"
    "   or: git merge --abort\n"
    "   or: git merge --continue\n"
    "\n"
    "    -n                    do not show a diffstat at the end of the merge\n"
    "    --stat                show a diffstat at the end of the merge\n"
    "    --summary             (synonym to --stat)\n"
    "    --log[=<n>]           add (at most <n>) entries from shortlog to merge commit message\n"
    "    --squash              create a single commit instead of doing a merge\n"
    "    --commit              perform a commit if the merge succeeds (default)\n"
    "    -e, --edit            edit message before committing\n"
    "    --cleanup <mode>      how to strip spaces and #comments from message\n"
    "    --ff                  allow fast-forward (default)\n"
    "    --ff-only             abort if fast-forward is not possible\n"
    "    --rerere-autoupdate   update the index with reused conflict resolution if possible\n"
    "    --verify-signatures   verify that the named commit has a valid GPG signature\n"
    "    -s, --strategy <strategy>\n"
    "                          merge strategy to use\n"
    "    -X, --strategy-option <option=value>\n"
    "                          option for selected merge strategy\n"
    "    -m, --message <message>\n"
    "                          merge commit message (for a non-fast-forward merge)\n"
    "    -F, --file <path>     read message from file\n"
    "    --into-name <name>    use <name> instead of the real target\n"
    "    -v, --verbose         be more verbose\n"
    "    -q, --quiet           be more quiet\n"
    "    --abort               abort the current in-progress merge\n"
    "    --quit                --abort but leave index and working tree alone\n"
    "    --continue            continue the current in-progress merge\n"
    "    --allow-unrelated-histories\n"
    "                          allow merging unrelated histories\n"
    "    --progress            force progress reporting\n"
    "    -S, --gpg-sign[=<key-id>]\n"
    "                          GPG sign commit\n"
    "    --autostash           automatically stash/stash pop before and after\n"
    "    --overwrite-ignore    update ignored files (default)\n"
    "    --signoff             add a Signed-off-by trailer\n"
    "    --no-verify           bypass pre-merge-commit and commit-msg hooks\n"
    "\n";


// git's merge options in the order its parser tries them for an abbreviation, whether each may
// be negated ("--no-<name>") and the value it takes.
enum class Takes { none, value, optional };
struct MergeOption {
    std::string_view name;
    bool negatable = true;
    Takes takes = Takes::none;
};
constexpr MergeOption kMergeOptionOrder[] = {
    {"stat"}, {"summary"}, {"log", true, Takes::optional}, {"squash"}, {"commit"}, {"edit"},
    {"cleanup", true, Takes::value}, {"ff"}, {"ff-only", false}, {"rerere-autoupdate"}, {"verify-signatures"},
    {"strategy", true, Takes::value}, {"strategy-option", true, Takes::value}, {"message", true, Takes::value},
    {"file", false, Takes::value}, {"into-name", true, Takes::value}, {"verbose"}, {"quiet"}, {"abort"}, {"quit"},
    {"continue"}, {"allow-unrelated-histories"}, {"progress"}, {"gpg-sign", true, Takes::optional}, {"autostash"},
    {"overwrite-ignore"}, {"signoff"}, {"no-verify"},
};

// Words as git merge's option parser reads them, from `from` on, up to "--" or
// "--end-of-options": `refused` holds git's words for the first it refuses (an abbreviation
// several options share, an option it does not know, a value missing at the end or given to an
// option that takes none). Unsure where git's reading may say something else first: a strategy
// it looks for elsewhere (its own words), a message file (read as it is parsed), a number
// given otherwise than in digits, a negation with a value, and its help.
Parsed parse_like_git(const std::vector<std::string>& words, std::size_t from, ParseRefusal& refused) {
    const auto strategy_known = [](std::string_view v) {
        return v == "ours" || v == "ort" || v == "recursive" || v == "resolve" || v == "octopus" || v == "subtree";
    };
    const auto refuse = [&](std::string err, bool usage_out, bool usage_err) {
        refused.code = 129;
        refused.out = usage_out ? std::string(kMergeUsage) : "";
        refused.err = std::move(err) + (usage_err ? std::string(kMergeUsage) : "");
        return Parsed::refused;
    };
    for (std::size_t i = from; i < words.size(); ++i) {
        const std::string& a = words[i];
        if (a == "--" || a == "--end-of-options") break;
        if (a.size() < 2 || a[0] != '-') continue;  // no option: passed over
        if (a[1] != '-') {
            for (std::size_t j = 1; j < a.size(); ++j) {
                const char c = a[j];
                if (c == 'n' || c == 'v' || c == 'q' || c == 'e') continue;
                if (c == 'h') return Parsed::unsure;
                if (c == 's' || c == 'X' || c == 'm' || c == 'F' || c == 'S') {
                    std::string value = a.substr(j + 1);
                    if (value.empty() && c != 'S') {
                        if (i + 1 >= words.size())
                            return refuse(std::string("error: switch `") + c + "' requires a value\n", false, false);
                        value = words[++i];
                    }
                    if (c == 'F' || (c == 's' && !strategy_known(value))) return Parsed::unsure;
                    break;
                }
                return refuse(std::string("error: unknown switch `") + c + "'\n", false, true);
            }
            continue;
        }
        const std::string_view body = std::string_view(a).substr(2);
        const std::size_t eq = body.find('=');
        const std::string_view name = body.substr(0, eq);
        if (name == "help" || name == "help-all" || name == "git-completion-helper") return Parsed::unsure;
        const MergeOption* found = nullptr;
        bool negated = false, exact = false;
        std::vector<std::string> could_be;  // the forms an abbreviation matches, in git's order
        for (const MergeOption& o : kMergeOptionOrder) {
            const std::string no = "no-" + std::string(o.name);
            if (name == o.name || (o.negatable && name == no) ||
                (o.name.starts_with("no-") && name == o.name.substr(3))) {
                found = &o;
                negated = name != o.name;
                exact = true;
                break;
            }
        }
        if (!exact) {
            for (const MergeOption& o : kMergeOptionOrder) {
                const std::string no = "no-" + std::string(o.name);
                bool neg = true;
                if (o.name.starts_with(name)) neg = false;
                else if (!o.negatable) continue;
                else if (std::string_view("no-").starts_with(name)) {
                } else if (!name.starts_with("no-")) {
                    if (!o.name.starts_with("no-") || !o.name.substr(3).starts_with(name)) continue;
                } else if (!std::string_view(no).starts_with(name)) {
                    continue;
                }
                could_be.push_back(neg ? no : std::string(o.name));
                found = &o;
                negated = neg;
            }
        }
        if (!exact && could_be.empty()) return refuse("error: unknown option `" + std::string(body) + "'\n", false, true);
        if (!exact && could_be.size() > 1) {
            if (eq != std::string_view::npos) return Parsed::unsure;
            return refuse("error: ambiguous option: " + std::string(name) + " (could be --" + could_be[could_be.size() - 2] +
                              " or --" + could_be.back() + ")\n",
                          true, false);
        }
        const bool takes = !negated && found->takes != Takes::none;
        if (eq != std::string_view::npos) {
            if (negated) return Parsed::unsure;
            if (!takes) return refuse("error: option `" + std::string(found->name) + "' takes no value\n", false, false);
            const std::string_view value = body.substr(eq + 1);
            if (found->name == "log" && (value.empty() || value.size() > 9 ||
                                         value.find_first_not_of("0123456789") != std::string_view::npos))
                return Parsed::unsure;
            if (found->name == "file" || (found->name == "strategy" && !strategy_known(value))) return Parsed::unsure;
            continue;
        }
        if (takes && found->takes == Takes::value) {
            if (i + 1 >= words.size())
                return refuse("error: option `" + std::string(found->name) + "' requires a value\n", false, false);
            const std::string& value = words[++i];
            if (found->name == "file" || (found->name == "strategy" && !strategy_known(value))) return Parsed::unsure;
        }
    }
    return Parsed::fine;
}

// Reads a signing option (-S, -S<key>, --gpg-sign[=<key>], --no-gpg-sign) into `request`, the
// last one given winning: false for any other argument. The key is taken only where it is
// attached: -S takes no next argument, in a merge as in a pull.
bool read_sign_option(const std::string& a, MergeRequest& request) {
    if (a.starts_with("-S") || a == "--gpg-sign" || a.starts_with("--gpg-sign=")) {
        request.sign = true;
        request.sign_key.reset();
        if (a.starts_with("-S") && a.size() > 2) request.sign_key = a.substr(2);
        else if (a.starts_with("--gpg-sign=")) request.sign_key = a.substr(11);
        return true;
    }
    if (a != "--no-gpg-sign") return false;
    request.sign = false;
    request.sign_key.reset();
    return true;
}

// The lines of FETCH_HEAD marked for merging, in its order, where every line has one of the two
// shapes git's fetch writes and the last ends in a line break. None where any line reads
// otherwise (an id of another length or in capitals, nothing after the tabs, a NUL, no final
// line break), which git's merge and its message maker each read in their own way.
std::optional<std::vector<std::string>> for_merge(std::string_view fetch_head) {
    if (!fetch_head.empty() && !fetch_head.ends_with('\n')) return std::nullopt;
    std::optional<FetchHeadLines> read = fetch_head_lines(fetch_head);
    if (!read || read->unread || !read->as_fetch_writes) return std::nullopt;
    return std::move(read->marked);
}

// merge.ff as git's merge reads it: each value in turn as a boolean (a number too), else "only",
// passing over any other (one a later version may know) and keeping what came before it. None
// where a value is a number git's versions read apart; no rule where nothing is set.
std::optional<std::optional<FastForward>> merge_ff_setting(const GitConfig& config) {
    std::optional<FastForward> rule;
    for (const std::optional<std::string>& v : config.every("merge.ff")) {
        switch (GitConfig::read_bool(v)) {
        case GitConfig::Bool::yes: rule = FastForward::Allow; break;
        case GitConfig::Bool::no: rule = FastForward::Never; break;
        case GitConfig::Bool::refused:
            if (*v == "only") rule = FastForward::Only;
            break;
        case GitConfig::Bool::unsure: return std::nullopt;
        }
    }
    return rule;
}

// The work tree of the repository at `path`; none outside one.
std::optional<std::string> workdir_at(const std::string& path) {
    const std::optional<Repository> repo = repository_at(path);
    const char* w = repo ? git_repository_workdir(repo->get()) : nullptr;
    if (!w) return std::nullopt;
    return std::string(w);
}

// The refusal of a merge naming FETCH_HEAD where a FIFO or a device stands there (or where a link
// there leads): git opens the file, named alone as the file of what was fetched and among other
// names as a ref, and would wait on it for ever or read it without end. None where it is a
// regular file, a folder or missing, as git's open finds it. With `fifo_only` (a pull, whose
// fetch writes the file before anything reads it) a FIFO alone is refused: git's fetch would wait
// on it for ever for a reader, where it writes a device and goes on.
std::optional<GitOutput> fetch_head_refused(const std::string& workdir, const std::vector<std::string>& command,
                                            bool fifo_only = false) {
    const std::filesystem::path fetch_head = git_path(workdir, "FETCH_HEAD");
    const auto opened = files::open_regular_file(fetch_head);
    if (opened || opened.error() != files::kNotRegularFile) return std::nullopt;
    struct stat st {};
    if (fifo_only && (::stat(fetch_head.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))) return std::nullopt;
    return answer(command, 128, "",
                  "fatal: " + must(workdir, {"rev-parse", "--git-path", "FETCH_HEAD"}) +
                      " is not a regular file; nothing was merged\n");
}

// What git's merge makes of a head a line of FETCH_HEAD marks for merging, by its id: a commit,
// or a tag of one, it merges (true); anything else (an object this repository lacks, a tree, a
// blob or a tag of one) ends the merge (false), `said` what git says of it before that. None
// where git may say more than that of it: a ref named by the id, which git warns of as it reads
// it, an object it cannot read, a tag whose object is not of the type the tag says.
std::optional<bool> fetched_head_merges(const std::string& workdir, const std::string& id, std::string& said) {
    said.clear();
    const Ran named = git_raw(workdir, {"rev-parse", "--verify", "--end-of-options", id});
    if (!named.ok() || !named.err.empty() || line_of(named) != id) return std::nullopt;
    const Ran exists = git_raw(workdir, {"cat-file", "-e", id});
    if (exists.code == 1 && exists.err.empty()) return false;
    if (!exists.ok()) return std::nullopt;
    std::string object = id, type = line_of(git_raw(workdir, {"cat-file", "-t", id}));
    // A tag is peeled as git peels it, each tag's object of the type it says.
    for (int depth = 0; type == "tag"; ++depth) {
        const Ran tag = git_raw(workdir, {"cat-file", "tag", object});
        if (depth > 32 || !tag.ok() || !tag.out.starts_with("object ")) return std::nullopt;
        const std::size_t type_at = tag.out.find("\ntype ");
        const std::size_t type_end = tag.out.find('\n', type_at + 1);
        if (type_at != 47 || type_end == std::string::npos) return std::nullopt;
        object = tag.out.substr(7, 40);
        type = tag.out.substr(type_at + 6, type_end - type_at - 6);
        const Ran found = git_raw(workdir, {"cat-file", "-t", object});
        if (!found.ok() || line_of(found) != type) return std::nullopt;
    }
    if (type == "commit") return true;
    if (type != "tree" && type != "blob") return std::nullopt;
    said = "error: " + id + ": expected commit type, but the object dereferences to " + type + " type\n";
    return false;
}

// git's words as it dies on a line of FETCH_HEAD it cannot merge: the control characters it
// prints in their place, within the one buffer it says them from.
std::optional<std::string> not_mergeable_words(const std::string& fetch_head_named, std::string_view line) {
    std::string words = "fatal: not something we can merge in " + fetch_head_named + ": ";
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        words += (u < 0x20 && c != '\t') || u == 0x7f ? '?' : c;
    }
    // git cuts its message short past 4,095 bytes.
    if (words.size() > 4095) return std::nullopt;
    return words + "\n";
}

// `git merge FETCH_HEAD`: every head the last fetch marked there for merging, one merged as a
// named commit is, several by the octopus strategy, named in the message by the file's own lines
// (read through a link, as git opens it; a FIFO or a device there refused). A file that cannot be
// opened or read (missing, a folder, a link leading nowhere), a line in which git reads no id,
// a head marked that is no commit or tag of one and a line its message maker cannot read end
// the merge in git's words before anything is written; a file marking nothing is a merge
// already up to date, and so is one whose heads HEAD has all; one left of several is merged
// alone. Lines git's merge and its message maker read otherwise than a fetch writes them, a file
// of more than 16 MiB and another object format are git's (none).
std::optional<GitOutput> merge_fetched(const std::string& path, MergeRequest request) {
    const std::optional<std::string> at = workdir_at(path);
    if (!at) return std::nullopt;
    const std::string& workdir = *at;
    if (std::optional<GitOutput> refused = fetch_head_refused(workdir, request.command)) return refused;
    // git dies where it cannot read FETCH_HEAD, once it has come to the names it merges.
    const auto ends = [&](const std::string& words) -> std::optional<GitOutput> {
        if (request.squash && request.ff == FastForward::Never) return std::nullopt;
        if (!strategies_named_known(request.strategy) || !merge_reaches_names(path, request)) return std::nullopt;
        return answer(request.command, 128, "", words);
    };
    const std::string named = must(workdir, {"rev-parse", "--git-path", "FETCH_HEAD"});
    constexpr std::uint64_t kMost = std::uint64_t{16} << 20;
    const auto opened = files::open_regular_file(git_path(workdir, "FETCH_HEAD"));
    if (!opened) {
        // A FIFO or a device put there since it was first looked at is refused all the same.
        if (opened.error() == files::kNotRegularFile)
            return answer(request.command, 128, "", "fatal: " + named + " is not a regular file; nothing was merged\n");
        if (opened.error() == EISDIR) return ends("fatal: could not read '" + named + "': Is a directory\n");
        if (opened.error() == ENOENT) return ends("fatal: could not open '" + named + "' for reading: No such file or directory\n");
        if (opened.error() == ELOOP)
            return ends("fatal: could not open '" + named + "' for reading: Too many levels of symbolic links\n");
        if (opened.error() == ENOTDIR) return ends("fatal: could not open '" + named + "' for reading: Not a directory\n");
        return std::nullopt;
    }
    const auto text = files::read_open_file(opened->get(), kMost);
    if (!text || text->size() > kMost) return std::nullopt;
    const std::optional<FetchHeadLines> read = fetch_head_lines(*text);
    if (!read || line_of(git_raw(workdir, {"rev-parse", "--show-object-format"})) != "sha1") return std::nullopt;
    // git takes each head marked in turn, and dies on the first it cannot merge or the first line
    // it reads no id in, whichever comes first, before it reads the lines any further. Lines of
    // other shapes before that are read otherwise by the two: git's.
    if (!read->as_fetch_writes && read->unread) return std::nullopt;
    for (const std::string& line : read->marked) {
        std::string said;
        const std::optional<bool> merges = fetched_head_merges(workdir, line.substr(0, 40), said);
        if (!merges) return std::nullopt;
        if (*merges) continue;
        const std::optional<std::string> words = not_mergeable_words(named, line);
        if (!words) return std::nullopt;
        return ends(said + *words);
    }
    if (read->unread) {
        const std::optional<std::string> words = not_mergeable_words(named, *read->unread);
        if (!words) return std::nullopt;
        return ends(*words);
    }
    if (!read->as_fetch_writes) {
        // Its message maker then reads every line, where git's merge makes a message (none is
        // given, or the log is asked for beside one), and dies on the first line of a shape it
        // cannot read: its words. A line it reads is git's to merge.
        const std::optional<int> log = log_length(GitConfig(workdir), request);
        if (!log || (request.message && *log == 0)) return std::nullopt;
        const Ran made = git_raw(workdir, {"fmt-merge-msg", "--no-log"}, {.input = *text});
        if (made.code != 128 || !made.out.empty() || !made.err.starts_with("fatal: error in line ") ||
            made.err.find('\n') != made.err.size() - 1)
            return std::nullopt;
        return ends(made.err);
    }
    // A head marked twice is merged once, where it was first marked (the message names each line).
    std::vector<std::string> ids;
    for (const std::string& line : read->marked) {
        std::string id = line.substr(0, line.find('\t'));
        if (std::ranges::find(ids, id) == ids.end()) ids.push_back(std::move(id));
    }
    // git names each head by its id: in the reflog, on the markers, in what its strategies say.
    request.merge_names = *text;
    request.reflog_action = "merge";
    for (const std::string& id : ids) request.reflog_action += " " + id;
    // Of several, those HEAD or another head has are dropped, as git drops them: one left is a
    // merge of that one alone, named in the message by the file's lines all the same.
    if (ids.size() > 1) {
        std::string said;
        const std::optional<std::vector<std::size_t>> kept = heads_recorded(workdir, ids, said);
        if (!kept || !said.empty()) return std::nullopt;
        if (kept->size() == 1) {
            request.theirs = ids[kept->front()];
            request.reflog_action = "merge " + request.theirs;
            return merge_through_writer(path, request);
        }
        if (kept->empty()) ids.clear();
    }
    if (ids.empty()) {
        // Nothing to merge is a merge already up to date: HEAD's own commit, of which git says
        // nothing as it reads it.
        const Ran head = git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
        if (!head.ok()) return std::nullopt;
        request.theirs = line_of(head);
        request.names_read = "";
        request.reflog_action = "merge";
        return merge_through_writer(path, request);
    }
    if (ids.size() == 1) {
        request.theirs = ids.front();
        return merge_through_writer(path, request);
    }
    if (!request.strategy.empty() && request.strategy != "octopus" && request.strategy != "resolve" &&
        request.strategy != "ort" && request.strategy != "recursive")
        return std::nullopt;
    return octopus_in_place(path, ids, request);
}

// The tree a branch yet to be born starts from, which git has whether its store holds it or not.
constexpr std::string_view kEmptyTreeId = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// The branch HEAD names where it is yet to be born, and nothing stands in the way of its first
// commit: no ref under its name, none it would be a folder of or that would be a folder of it,
// no lock on it or on HEAD. None otherwise (a branch holding something else than a commit, a
// name git's update of HEAD would fail on after the work tree is written: git's).
struct UnbornBranch {
    std::string workdir, ref;
};
std::optional<UnbornBranch> unborn_branch(const std::string& path) {
    const std::optional<std::string> at = workdir_at(path);
    if (!at) return std::nullopt;
    const std::string& workdir = *at;
    const Ran symbolic = git_raw(workdir, {"symbolic-ref", "-q", "HEAD"});
    const std::string ref = line_of(symbolic);
    if (!symbolic.ok() || !ref.starts_with("refs/heads/") || ref.find('\n') != std::string::npos) return std::nullopt;
    const Ran head = git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD"});
    if (head.code != 1 || !head.out.empty() || !head.err.empty()) return std::nullopt;
    // git's merge reads the files the branch would be a folder of and those in the folder of its
    // name, and waits on a FIFO there for ever: refused, naming it. It reads no other reference,
    // so a FIFO elsewhere, which would hold the listing below for ever, leaves the merge to git.
    const confine::GitFolders found = confine::git_folders(workdir);
    if (!found.git_dir.empty()) {
        for (std::size_t slash = ref.find('/', 11); slash != std::string::npos; slash = ref.find('/', slash + 1)) {
            const std::filesystem::path above = found.common_dir / ref.substr(0, slash);
            struct stat st {};
            if (::stat(above.c_str(), &st) == 0)
                if (const char* kind = special_file_kind(st.st_mode)) refuse_waiting_merge(above.string(), kind);
        }
        const std::string git_dir = found.git_dir.string(), common_dir = found.common_dir.string();
        if (const auto below = loose_reference_not_a_file(git_dir, common_dir, ref + "/"))
            refuse_waiting_merge(below->path, below->kind);
        if (loose_reference_not_a_file(git_dir, common_dir)) return std::nullopt;
    }
    for (const std::string& name : {ref, ref + ".lock", std::string("HEAD.lock")})
        if (lexists(git_path(workdir, name))) return std::nullopt;
    const Ran refs = git_raw(workdir, {"for-each-ref", "--format=%(refname)"});
    if (!refs.ok() || !refs.err.empty()) return std::nullopt;
    for (const std::string& other : line_split(refs.out)) {
        if (other.empty()) continue;
        if (other == ref || other.starts_with(ref + "/") || ref.starts_with(other + "/")) return std::nullopt;
    }
    return UnbornBranch{workdir, ref};
}

// Whether the two-way read from the empty tree git's merge and pull make into a branch yet to be
// born is the writer's to make as git makes it: its index has no entry in conflict, added with
// intent to add or with a skip-worktree bit, no sparse checkout is on, and no hook stands that
// git's write of the index or of HEAD runs (post-index-change, reference-transaction).
bool unborn_read_landable(git_repository* repo, LockedIndex& locked, const std::string& workdir) {
    if (sparse_checkout_on(repo) || SparsePatterns::of(repo)) return false;
    const GitConfig config(workdir);
    if (config.is_true("core.sparseCheckout") || config.is_true("submodule.recurse")) return false;
    for (const char* hook : {"post-index-change", "reference-transaction"})
        if (lexists(git_path(workdir, "hooks") / hook)) return false;
    check(git_index_read(locked.get(), 1));
    if (git_index_has_conflicts(locked.get())) return false;
    for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(locked.get(), i);
        if (!e || (e->flags_extended & (GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE))) return false;
    }
    return true;
}

// git's own dry run, on the held index `held`, of the read its merge into a branch yet to be born
// runs (`git read-tree -m -u` from the empty tree to `theirs`): what it refuses, in its words.
Ran unborn_trial(const std::string& workdir, const std::string& held, const std::string& theirs) {
    return git_raw(workdir, {"read-tree", "-n", "-m", "-u", std::string(kEmptyTreeId), theirs}, {.index_file = held});
}

// A pull's refusal of its checkout into a branch yet to be born, where the read above refuses it:
// git's pull makes that checkout itself and says every path in the way at once, by kind: the
// files its index holds otherwise than the commit first, then the folders holding untracked
// files where a file or link of the commit belongs, then the untracked files, links and the
// like, each kind in the commit's order. One standing where a folder of the commit belongs is
// named once for each file the commit holds under it, as git's checkout meets it at each. The
// read is tried again on a copy of the index that takes each entry refused from the commit, until
// it goes through. None where it refuses anything else, which git words otherwise.
std::optional<std::string> unborn_pull_refusal(const std::string& workdir, const std::string& held,
                                               const std::string& theirs) {
    const ScratchFolder scratch;
    const std::filesystem::path copy = scratch.path / "index";
    std::filesystem::copy_file(held, copy);
    std::vector<std::string> changed, folders, untracked;
    std::set<std::string> taken;  // the commit's entries taken into the copy
    // "<mode> blob <id>\t<path>" of a file or a link, as ls-tree lists it.
    struct Blob {
        std::string mode, id, path;
    };
    const auto blob_of = [](std::string_view line) -> std::optional<Blob> {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) return std::nullopt;
        const std::string_view head = line.substr(0, tab);
        const std::size_t space = head.find(' ');
        if (space == std::string::npos || head.substr(space, 6) != " blob ") return std::nullopt;
        return Blob{std::string(head.substr(0, space)), std::string(head.substr(space + 6)),
                    std::string(line.substr(tab + 1))};
    };
    bool through = false;
    for (int round = 0; round < 256; ++round) {
        const Ran trial = unborn_trial(workdir, copy.string(), theirs);
        if (trial.ok()) {
            through = true;
            break;
        }
        const auto between = [&](std::string_view before, std::string_view after) -> std::optional<std::string> {
            const std::string_view said = trial.err;
            if (!said.starts_with(before) || !said.ends_with(after) || said.size() <= before.size() + after.size())
                return std::nullopt;
            std::string path(said.substr(before.size(), said.size() - before.size() - after.size()));
            if (path.find('\n') != std::string::npos) return std::nullopt;
            return path;
        };
        std::optional<std::string> path = between("error: Untracked working tree file '", "' would be overwritten by merge.\n");
        std::vector<std::string>* list = &untracked;
        if (!path) {
            path = between("error: Entry '", "' would be overwritten by merge. Cannot merge.\n");
            list = &changed;
        }
        if (!path) {
            path = between("error: Updating '", "' would lose untracked files in it\n");
            list = &folders;
        }
        if (!path || trial.code != 128) return std::nullopt;
        // The commit may hold a file or link and a folder of one name: the file or link is met
        // first, then each file under the folder.
        const Ran entry = git_raw(workdir, {"--literal-pathspecs", "ls-tree", "-z", "--full-tree", theirs, "--", *path});
        if (!entry.ok()) return std::nullopt;
        std::optional<Blob> blob;
        bool folder = false;
        for (const std::string& line : nul_split(entry.out)) {
            if (line.empty()) continue;
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line.substr(tab + 1) != *path) return std::nullopt;
            std::optional<Blob> listed = blob_of(line);
            if (listed && !blob && !taken.contains(listed->path)) blob = std::move(listed);
            else if (!listed && line.find(" tree ") < tab) folder = true;
            else if (!listed) return std::nullopt;
        }
        if (!blob && folder && list == &untracked) {
            // Something untracked where a folder of the commit belongs: the next file under it.
            const Ran under = git_raw(workdir, {"--literal-pathspecs", "ls-tree", "-r", "-z", "--full-tree", theirs, "--", *path + "/"});
            if (!under.ok()) return std::nullopt;
            for (const std::string& line : nul_split(under.out)) {
                if (line.empty()) continue;
                std::optional<Blob> inner = blob_of(line);
                if (!inner || !inner->path.starts_with(*path + "/")) return std::nullopt;
                if (!taken.contains(inner->path)) {
                    blob = std::move(inner);
                    break;
                }
            }
        }
        if (!blob) return std::nullopt;
        taken.insert(blob->path);
        if (!git_raw(workdir, {"update-index", "--add", "--cacheinfo", blob->mode + "," + blob->id + "," + blob->path},
                     {.index_file = copy.string()})
                 .ok())
            return std::nullopt;
        list->push_back(*path);
    }
    // More in the way than the trials go through: git's, which names them all.
    if (!through) return std::nullopt;
    if (changed.empty() && folders.empty() && untracked.empty()) return std::nullopt;
    std::string said;
    if (!changed.empty()) {
        said += "error: Your local changes to the following files would be overwritten by merge:\n";
        for (const std::string& p : changed) said += "\t" + p + "\n";
        said += "Please commit your changes or stash them before you merge.\n";
    }
    if (!folders.empty()) {
        said += "error: Updating the following directories would lose untracked files in them:\n";
        for (const std::string& p : folders) said += "\t" + p + "\n";
        said += "\n";
    }
    if (!untracked.empty()) {
        said += "error: The following untracked working tree files would be overwritten by merge:\n";
        for (const std::string& p : untracked) said += "\t" + p + "\n";
        said += "Please move or remove them before you merge.\n";
    }
    return said + "Aborting\n";
}

// The checkout of the commit `theirs` into the branch yet to be born `unborn` names, as git's
// merge (`pull` false) or pull makes it: under the index lock the index and the work tree are
// read from the empty tree to the commit's, by the work tree's one writer, and HEAD's branch is
// then made at the commit, its reflog and HEAD's saying "initial pull", as git's say for either.
// What git refuses is refused in its words, nothing changed: the merge's read-tree speaks alone,
// the pull's checkout names every path in the way. None where the read is git's to make.
std::optional<GitOutput> land_on_unborn(const std::string& path, const UnbornBranch& unborn, const std::string& theirs,
                                        const std::vector<std::string>& command, bool pull) {
    std::optional<Repository> repo = repository_at(path);
    if (!repo) return std::nullopt;
    const std::string& workdir = unborn.workdir;
    std::optional<LockedIndex> locked(std::in_place, repo->get());
    if (!unborn_read_landable(repo->get(), *locked, workdir)) return std::nullopt;
    const std::string held = locked->lock().index_file();
    const Ran trial = unborn_trial(workdir, held, theirs);
    if (!trial.ok()) {
        if (pull) {
            const std::optional<std::string> words = unborn_pull_refusal(workdir, held, theirs);
            if (!words) return std::nullopt;
            return answer(command, 1, "", *words);
        }
        // Its refusals are lines of their own: anything else it may say otherwise when it writes.
        if (trial.code != 128 || trial.err.empty() || !trial.err.ends_with('\n')) return std::nullopt;
        for (const std::string& line : line_split(trial.err.substr(0, trial.err.size() - 1)))
            if (!line.starts_with("error: ")) return std::nullopt;
        return answer(command, 128, "", trial.err + "fatal: read-tree failed\n");
    }
    if (move_work_tree(repo->get(), *locked, std::string(kEmptyTreeId), theirs, "merge")) return std::nullopt;
    refresh_index_through_git(workdir, locked->lock());
    locked->commit();
    locked.reset();
    must(workdir, {"update-ref", "-m", "initial pull", "HEAD", theirs});
    return answer(command, 0, "", "");
}

// `git merge` of `names` into a branch yet to be born: git checks out the one commit they name
// (several naming one, or commits one of the others holds, count once), whatever strategy or
// message is asked for, says nothing, runs no hook of a merge's and writes no ORIG_HEAD. It
// refuses a squash and a merge that is not to fast-forward in its words before it reads the
// names, a name that is no commit as it reads it, and names left of more than one commit. None
// where HEAD's branch holds a commit, or where the merge is git's: another operation under way,
// an unmerged index, settings git may die on or that ask for a signature, FETCH_HEAD named
// beside other names or marking nothing, or anything but commits, in lines a fetch writes.
std::optional<GitOutput> merge_into_unborn(const std::string& path, const MergeRequest& request,
                                           const std::vector<std::string>& names) {
    const std::optional<UnbornBranch> unborn = unborn_branch(path);
    if (!unborn) return std::nullopt;
    const std::string& workdir = unborn->workdir;
    const std::vector<std::string>& cmd = request.command;
    const GitConfig config(workdir);
    {
        bool unsure = false;
        if (switch_refused(config, unsure) || unsure || !every_value_read_as_git_starts(config) ||
            !diff_and_colour_read_as_git_starts(config))
            return std::nullopt;
    }
    if (!strategies_named_known(request.strategy) || !request.strategy_options.empty() ||
        request.favour != Favour::none || request.verify_signatures.value_or(false) ||
        operation_in_progress(must(workdir, {"rev-parse", "--absolute-git-dir"})) ||
        config_leaves_it_to_git(workdir, config, unborn->ref.substr(11), request.no_verify,
                                request.branch_options_read, true) ||
        !settings_read_as_git_starts(config, request) || std::getenv("GIT_MERGE_AUTOEDIT") ||
        !cleanup_mode(config, request))
        return std::nullopt;
    const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"});
    if (!unmerged.ok() || !unmerged.out.empty()) return std::nullopt;
    if (request.squash && request.ff == FastForward::Never)
        return answer(cmd, 128, "", "fatal: options '--squash' and '--no-ff.' cannot be used together\n");
    if (request.squash) return answer(cmd, 128, "", "fatal: Squash commit into empty head not supported yet\n");
    if (request.ff == FastForward::Never)
        return answer(cmd, 128, "", "fatal: Non-fast-forward commit does not make sense into an empty head\n");
    // Each name is read in turn, the first that is no commit refused; git warns of a reflog read
    // past its oldest entry and of an ambiguous name as it reads it.
    std::string said;
    std::vector<std::string> commits;
    // FETCH_HEAD alone is read as the file of what was fetched: each head it marks for merging,
    // where every line is one a fetch writes and each head marked is a commit or a tag of one.
    if (names.size() == 1 && names.front() == "FETCH_HEAD") {
        const auto opened = files::open_regular_file(git_path(workdir, "FETCH_HEAD"));
        if (!opened) return std::nullopt;
        constexpr std::uint64_t kMost = std::uint64_t{16} << 20;
        const auto text = files::read_open_file(opened->get(), kMost);
        if (!text || text->size() > kMost) return std::nullopt;
        const std::optional<FetchHeadLines> read = fetch_head_lines(*text);
        if (!read || !read->as_fetch_writes || read->unread || read->marked.empty() ||
            line_of(git_raw(workdir, {"rev-parse", "--show-object-format"})) != "sha1")
            return std::nullopt;
        for (const std::string& line : read->marked) {
            std::string refused;
            const std::string id = line.substr(0, 40);
            if (fetched_head_merges(workdir, id, refused) != std::optional<bool>(true)) return std::nullopt;
            const Ran commit = git_raw(workdir, {"rev-parse", "-q", "--verify", id + "^{commit}"});
            if (!commit.ok()) return std::nullopt;
            if (std::ranges::find(commits, line_of(commit)) == commits.end()) commits.push_back(line_of(commit));
        }
    } else {
        for (const std::string& n : names) {
            if (n == "FETCH_HEAD" || n.empty() || n.starts_with('-')) return std::nullopt;
            int code = 1;
            if (std::optional<std::string> refused = refusal_of(workdir, n, code)) return answer(cmd, code, "", said + *refused);
            const std::optional<std::string> id = merged_name_commit(workdir, n, said);
            if (!id) return std::nullopt;
            if (std::ranges::find(commits, *id) == commits.end()) commits.push_back(*id);
        }
    }
    if (commits.empty()) return std::nullopt;
    std::string theirs = commits.front();
    if (commits.size() > 1) {
        std::vector<std::string> args{"merge-base", "--independent"};
        args.insert(args.end(), commits.begin(), commits.end());
        const Ran independent = git_raw(workdir, args);
        if (!independent.ok()) return std::nullopt;
        std::vector<std::string> kept;
        for (const std::string& line : line_split(independent.out))
            if (!line.empty()) kept.push_back(line);
        if (kept.size() > 1)
            return answer(cmd, 128, "", said + "fatal: Can merge only exactly one commit into empty head\n");
        if (kept.size() != 1) return std::nullopt;
        theirs = kept.front();
    }
    std::optional<GitOutput> done = land_on_unborn(path, *unborn, theirs, cmd, false);
    if (done) done->stderr = said + done->stderr;
    return done;
}

}  // namespace

// Whether a hook stands that git runs as it writes the index or moves a ref.
bool index_or_ref_hook_stands(const std::string& path) {
    return hook_stands(path, {}, {"post-index-change", "reference-transaction"});
}

GitOutput merge_like_git(const std::string& path, const std::vector<std::string>& given) {
    MergeRequest request;
    request.command = given;
    bool ours = !given.empty() && given.front() == "merge";
    // FETCH_HEAD on the line (named alone, among other names, or as an option's value, which git
    // may never read) is refused where git's open of it, or of what a link there leads to, would
    // wait for ever; outside a work tree git says so first.
    if (ours && std::find(given.begin() + 1, given.end(), "FETCH_HEAD") != given.end())
        if (const std::optional<std::string> workdir = workdir_at(path))
            if (std::optional<GitOutput> refused = fetch_head_refused(*workdir, given)) return std::move(*refused);
    // git's merge writes the index and moves refs as it goes, and runs the user's hooks for both
    // (post-index-change, reference-transaction): beside one, the writer makes a merge of one
    // name by ort, recursive, resolve or the ours strategy alone, and one of several names by the
    // octopus strategy, running them as git does, and anything else is git's own.
    request.index_or_ref_hooks = ours && workdir_at(path) && index_or_ref_hook_stands(path);
    // The branch's own merge options come first, the line's after them override them.
    std::vector<std::string> args = ours ? spelled_out(given, 1) : given;
    if (ours) {
        // git's parser reads the branch's options, then the line's, before anything else (an
        // abort too): the first it refuses is refused in its words.
        bool reads_alike = true, sure = true;
        std::optional<ParseRefusal> refused;
        const std::vector<std::string> options = branch_merge_options(path, reads_alike, &refused, &sure);
        if (!refused && sure) {
            ParseRefusal line_refused;
            if (parse_like_git(given, 1, line_refused) == Parsed::refused) refused = std::move(line_refused);
        }
        // Outside a work tree git says so before it reads any option, and inside one it reads
        // its settings first: one it dies on is git's to name.
        if (refused) {
            const std::optional<Repository> repo = repository_at(path);
            if (!repo || !git_repository_workdir(repo->get())) return run_git(path, given);
            if (settings_may_end_merge(GitConfig(git_repository_workdir(repo->get())))) return run_git(path, given);
            return answer(given, refused->code, refused->out, refused->err);
        }
        if (!(args.size() == 2 && args[1] == "--abort")) {
            if (!reads_alike) return run_git(path, given);
            args.insert(args.begin() + 1, options.begin(), options.end());
            request.branch_options_read = true;
        }
    }
    bool abort = false;
    std::vector<std::string> names;
    // -m texts are joined by a blank line, a file's text (-F) by a newline, as git joins them;
    // one that is empty adds nothing, yet counts as a message given.
    auto add_message = [&](const std::string& text, const char* gap) {
        request.message = request.message && !request.message->empty() ? *request.message + gap + text : text;
    };
    // The value of an option given as "--name=value", "--name value" or (for a short one) "-xvalue".
    auto value_of = [&](std::size_t& i, std::string_view long_name, std::string_view short_name = {})
        -> std::optional<std::string> {
        const std::string& a = args[i];
        if (a == long_name || (!short_name.empty() && a == short_name)) {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        }
        if (a.starts_with(long_name) && a.size() > long_name.size() && a[long_name.size()] == '=')
            return a.substr(long_name.size() + 1);
        if (!short_name.empty() && a.starts_with(short_name) && a.size() > short_name.size())
            return a.substr(short_name.size());
        return std::nullopt;
    };
    // --commit given (and not taken back by a later --no-commit): git refuses it beside --squash.
    bool commit_given = false;
    for (std::size_t i = 1; ours && i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-edit") {
            request.edit = false;
            continue;
        }
        if (a == "--edit" || a == "-e") {
            request.edit = true;
            continue;
        }
        if (read_shared_merge_option(a, request)) continue;
        if (a == "--rerere-autoupdate") request.rerere_autoupdate = true;
        else if (a == "--no-rerere-autoupdate") request.rerere_autoupdate = false;
        else if (a == "--cleanup" || a.starts_with("--cleanup=")) {
            const std::optional<std::string> mode = value_of(i, "--cleanup");
            if (!mode) ours = false;
            else request.cleanup = *mode;
        } else if (a == "--into-name" || a.starts_with("--into-name=")) {
            const std::optional<std::string> into = value_of(i, "--into-name");
            if (!into) ours = false;
            else request.into_name = *into;
        } else if (a == "-F" || a == "--file" || a.starts_with("--file=") || (a.starts_with("-F") && a.size() > 2)) {
            // The file's text as git reads it, named from where git would run; one that cannot
            // be read is git's to refuse.
            const std::optional<std::string> file = value_of(i, "--file", "-F");
            if (!file || file->empty()) {
                ours = false;
                continue;
            }
            const std::filesystem::path named = std::filesystem::path(*file).is_absolute()
                                                    ? std::filesystem::path(*file)
                                                    : std::filesystem::path(path) / *file;
            auto text = files::read_regular_file(named, std::uint64_t{16} << 20);
            if (!text || text->size() > (std::size_t{16} << 20)) ours = false;
            else add_message(*text, "\n");
        } else if (a == "--ff") request.ff = FastForward::Allow;
        else if (a == "--no-ff") request.ff = FastForward::Never;
        else if (a == "--ff-only") request.ff = FastForward::Only;
        else if (a == "--abort") abort = true;
        else if (const std::optional<std::string> named = [&]() -> std::optional<std::string> {
                     if ((a == "-s" || a == "--strategy") && i + 1 < args.size()) return args[++i];
                     if (a.starts_with("-s") && a.size() > 2) return a.substr(2);
                     if (a.starts_with("--strategy=")) return a.substr(11);
                     return std::nullopt;
                 }()) {
            if (!read_strategy_name(*named, request)) ours = false;
        } else if (const std::optional<std::string> option = [&]() -> std::optional<std::string> {
                     if ((a == "-X" || a == "--strategy-option") && i + 1 < args.size()) return args[++i];
                     if (a.starts_with("-X") && a.size() > 2) return a.substr(2);
                     if (a.starts_with("--strategy-option=")) return a.substr(18);
                     return std::nullopt;
                 }()) {
            read_strategy_option(*option, request);
        } else if (a == "--squash") request.squash = true;
        else if (a == "--no-squash") request.squash = false;
        else if (a == "--no-commit") {
            request.no_commit = true;
            commit_given = false;
        } else if (a == "--commit") {
            request.no_commit = false;
            commit_given = true;
        } else if (a == "--autostash") request.autostash = true;
        else if (a == "--no-autostash") request.autostash = false;
        else if (a == "--verify-signatures") request.verify_signatures = true;
        else if (a == "--no-verify-signatures") request.verify_signatures = false;
        else if (read_sign_option(a, request)) continue;
        else if ((a == "-m" || a == "--message") && i + 1 < args.size()) add_message(args[++i], "\n\n");
        else if (a.starts_with("--message=")) add_message(a.substr(10), "\n\n");
        else if (a.starts_with("-m") && a.size() > 2) add_message(a.substr(2), "\n\n");
        else if (!a.starts_with('-')) names.push_back(a);
        else ours = false;
    }
    // Several names beside them are the octopus strategy's alone, named or chosen for them, with no
    // strategy option (see octopus_landed_beside_hooks).
    const bool octopus_alone = names.size() > 1 && !request.strategy_ours &&
                               (request.strategy.empty() || request.strategy == "octopus") &&
                               request.favour == Favour::none && request.strategy_options.empty() &&
                               std::ranges::find(names, "FETCH_HEAD") == names.end();
    if (request.index_or_ref_hooks &&
        (abort || names.empty() || (names.size() == 1 && names.front() == "FETCH_HEAD") ||
         (names.size() > 1 && !octopus_alone)))
        return run_git(path, given);
    if (ours && abort && given.size() == 2) return merge_abort(path);
    if (ours && !abort && !names.empty()) {
        // merge.ff sets the default that an option on the line overrides.
        bool ff_given = false;
        for (const std::string& a : args) ff_given = ff_given || a == "--ff" || a == "--no-ff" || a == "--ff-only";
        if (!ff_given) {
            // git reads each value in turn as a boolean (a number too), else "only", and passes
            // over any other (one a later version may know), keeping what came before it.
            const std::optional<std::string> workdir = workdir_at(path);
            if (!workdir) return run_git(path, given);
            const std::optional<std::optional<FastForward>> rule = merge_ff_setting(GitConfig(*workdir));
            if (!rule) return run_git(path, given);
            if (*rule) request.ff = **rule;
        }
        request.reflog_action = "merge";
        for (const std::string& n : names) request.reflog_action += " " + n;
        // git refuses --squash beside --commit just after --squash beside --no-ff, before it
        // reads a name or looks at HEAD's branch (one yet to be born, whose own refusal comes
        // later, stays git's): in its words where it comes that far, else git's.
        if (request.squash && commit_given) {
            if (std::optional<GitOutput> refused = request.ff == FastForward::Never
                                                       ? squash_beside_no_ff(path, request)
                                                       : squash_beside_commit(path, request))
                return std::move(*refused);
            return run_git(path, given);
        }
        // A branch yet to be born takes the one commit named as it is.
        if (std::optional<GitOutput> done = merge_into_unborn(path, request, names)) return std::move(*done);
        std::string said_reading;
        if (request.squash && request.ff == FastForward::Never)
            if (std::optional<GitOutput> refused = squash_beside_no_ff(path, request)) return std::move(*refused);
        // FETCH_HEAD alone is read as the file of what was fetched, every head marked there
        // merged under its own words.
        if (names.size() == 1 && names.front() == "FETCH_HEAD") {
            if (auto done = merge_fetched(path, request)) return std::move(*done);
            return run_git(path, given);
        }
        if (names.size() == 1) {
            request.theirs = names.front();
            if (auto done = merge_through_writer(path, request)) return std::move(*done);
        } else if (const std::optional<std::vector<std::size_t>> kept =
                       heads_recorded(path, names, said_reading)) {
            // Beside the hooks, git's merge of what is left of several names is its own.
            if (kept->size() <= 1 && request.index_or_ref_hooks) return run_git(path, given);
            if (kept->size() <= 1) {
                // What HEAD and the other heads have is dropped, as git drops it: one head left is
                // a merge of that one alone, none a merge already up to date. A reflog read past
                // its oldest entry or an ambiguous name is warned of as each name is read, the
                // head left or not, and once more as the head left is named.
                request.names_read = said_reading;
                request.reflog_action = "merge";
                request.theirs = names.front();
                if (!kept->empty()) {
                    request.theirs = names[kept->front()];
                    request.reflog_action += " " + request.theirs;
                }
                if (auto done = merge_through_writer(path, request)) return std::move(*done);
            } else if (kept->size() > 1 &&
                       (request.strategy.empty() || request.strategy == "octopus" || request.strategy == "resolve" ||
                        request.strategy == "ort" || request.strategy == "recursive")) {
                // Several heads are the octopus strategy's (or the ours strategy's, where named);
                // another named refuses them. A squash of several stages the same with --no-commit
                // or a message given (which it drops).
                // The strategy options (-X ours too) are handed to a strategy that reads none of
                // them, and to a refusing one only after it has refused: they change nothing.
                if (auto done = octopus_in_place(path, names, request)) return std::move(*done);
            }
        } else if (std::optional<GitOutput> refused = refused_among(path, names, request)) {
            return std::move(*refused);
        }
    }
    return run_git(path, given);
}

namespace {

constexpr std::string_view kDivergent =
    "hint: You have divergent branches and need to specify how to reconcile them.\n"
    "hint: You can do so by running one of the following commands sometime before\n"
    "hint: your next pull:\n"
    "hint: \n"
    "hint:   git config pull.rebase false  # merge\n"
    "hint:   git config pull.rebase true   # rebase\n"
    "hint:   git config pull.ff only       # fast-forward only\n"
    "hint: \n"
    "hint: You can replace \"git config\" with \"git config --global\" to set a default\n"
    "hint: preference for all repositories. You can also pass --rebase, --no-rebase,\n"
    "hint: or --ff-only on the command line to override the configured default per\n"
    "hint: invocation.\n"
    "fatal: Need to specify how to reconcile divergent branches.\n";

// git's pull's words where its fetch leaves no head to merge and HEAD is detached or its branch
// has no tracking information (`branch` empty where detached); the hint names the one remote
// there is, or none where there are several or none.
std::string no_merge_candidates(const std::string& workdir, const std::string& branch, bool rebase) {
    const std::string against = rebase ? "Please specify which branch you want to rebase against.\n"
                                       : "Please specify which branch you want to merge with.\n";
    const std::string usage = "See git-pull(1) for details.\n\n    git pull <remote> <branch>\n\n";
    if (branch.empty()) return "You are not currently on a branch.\n" + against + usage;
    std::vector<std::string> remotes;
    for (const std::string& line : line_split(git_raw(workdir, {"remote"}).out))
        if (!line.empty()) remotes.push_back(line);
    const std::string remote = remotes.size() == 1 ? remotes.front() : "<remote>";
    return "There is no tracking information for the current branch.\n" + against + usage +
           "If you wish to set tracking information for this branch you can do so with:\n\n"
           "    git branch --set-upstream-to=" + remote + "/<branch> " + branch + "\n\n";
}

// Whether the older files of remotes, which git's fetch may read in place of the configuration,
// are not there (or are empty folders).
bool no_older_remote_files(const std::string& workdir) {
    for (const char* older : {"remotes", "branches"}) {
        const Ran at = git_raw(workdir, {"rev-parse", "--git-path", older});
        if (!at.ok()) return false;
        std::filesystem::path folder = line_of(at);
        if (!folder.is_absolute()) folder = std::filesystem::path(workdir) / folder;
        std::error_code ec;
        if (!lexists(folder)) continue;
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec)) ||
            !std::filesystem::is_empty(folder, ec) || ec)
            return false;
    }
    return true;
}

// Whether git's fetch, run without a remote or anything named to fetch for a detached HEAD or a
// branch without tracking information, surely marks no head for merging: it marks the first
// thing a remote fetches where that is named without a pattern (or where the remote names
// nothing to fetch, HEAD), so every remote configured must fetch by a pattern first, and none
// may come from the older files of remotes, which git may read in place of the configuration.
bool fetch_marks_nothing(const std::string& workdir, const GitConfig& config) {
    if (!no_older_remote_files(workdir)) return false;
    const Ran listed = git_raw(workdir, {"remote"});
    if (!listed.ok()) return false;
    for (const std::string& name : line_split(listed.out)) {
        if (name.empty()) continue;
        const auto& fetches = config.every("remote." + name + ".fetch");
        if (fetches.empty() || !fetches.front() || fetches.front()->starts_with('^') ||
            fetches.front()->find('*') == std::string::npos)
            return false;
    }
    return true;
}

// Whether git's fetch from the remote `name`, named alone on a branch, marks no head for
// merging where the remote is not the branch's own: it marks the first thing the remote fetches
// where that is named without a pattern, or the remote's HEAD where it names nothing to fetch.
// Every line must be there to read, the first a pattern.
bool remote_alone_marks_nothing(const GitConfig& config, const std::string& name) {
    const auto& fetches = config.every("remote." + name + ".fetch");
    if (fetches.empty() || !fetches.front() || fetches.front()->starts_with('^') ||
        fetches.front()->find('*') == std::string::npos)
        return false;
    return std::ranges::all_of(fetches, [](const std::optional<std::string>& f) { return f.has_value(); });
}

// Whether every line the remote `name` fetches by is one whose updates leave HEAD's branch and
// what the pull reads alone, git's fetch mapping through them only the refs named on its line:
// the usual pattern (forced or not), a forced pattern into the remote's own refs or of every tag
// onto itself, or, as the one line, a forced branch onto the remote's ref of its name (as a
// single-branch or shallow clone writes it). The branch that line names is put in `exact`.
// Negative lines, lines without a value and any other are git's.
bool fetch_lines_read(const std::string& workdir, const GitConfig& config, const std::string& name,
                      std::string* exact = nullptr) {
    const auto& fetches = config.every("remote." + name + ".fetch");
    const std::string own = "refs/remotes/" + name + "/";
    const std::string usual = "refs/heads/*:" + own + "*";
    for (const std::optional<std::string>& f : fetches) {
        if (!f) return false;
        if (*f == usual || *f == "+" + usual) continue;
        if (!f->starts_with('+')) return false;
        const std::string line = f->substr(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.find(':', colon + 1) != std::string::npos) return false;
        const std::string src = line.substr(0, colon), dst = line.substr(colon + 1);
        const auto stars = [](const std::string& side) { return std::ranges::count(side, '*'); };
        if (stars(src) == 1 && stars(dst) == 1) {
            if (!(dst.starts_with(own) || (src == "refs/tags/*" && dst == "refs/tags/*"))) return false;
            if (!src.starts_with("refs/") ||
                !git_raw(workdir, {"check-ref-format", "--refspec-pattern", src}).ok() ||
                !git_raw(workdir, {"check-ref-format", "--refspec-pattern", dst}).ok())
                return false;
            continue;
        }
        if (fetches.size() != 1 || stars(src) != 0 || stars(dst) != 0 || !src.starts_with("refs/heads/") ||
            dst != own + src.substr(11) || src == "refs/heads/HEAD" ||
            !git_raw(workdir, {"check-ref-format", src}).ok())
            return false;
        if (exact) *exact = src.substr(11);
    }
    return true;
}

// The branch git's fetch marks for merging where a pull on a detached HEAD or a branch without
// tracking information names no remote (or `named` alone) and nothing to fetch: the one the
// remote fetched fetches by its one line, where the line maps that branch alone. None where
// something else may be fetched or marked: several remotes to choose among, a branch set to
// fetch from one, the older files of remotes, lines fetch_lines_read does not read.
std::optional<std::string> fetch_marks_the_one_branch(const std::string& workdir, const GitConfig& config,
                                                      const std::string& branch, const std::string& named) {
    if (!no_older_remote_files(workdir)) return std::nullopt;
    std::string remote = named;
    if (remote.empty()) {
        if (!branch.empty() && config.has("branch." + branch + ".remote")) return std::nullopt;
        const Ran listed = git_raw(workdir, {"remote"});
        if (!listed.ok()) return std::nullopt;
        std::vector<std::string> names;
        for (const std::string& line : line_split(listed.out))
            if (!line.empty()) names.push_back(line);
        if (names.size() != 1) return std::nullopt;
        remote = names.front();
    }
    std::string exact;
    if (!fetch_lines_read(workdir, config, remote, &exact) || exact.empty()) return std::nullopt;
    return exact;
}

// git's pull's words where a remote named alone is not the one the branch is set to pull from
// and its fetch leaves nothing to merge.
std::string not_the_branchs_remote(const std::string& name) {
    return "You asked to pull from the remote '" + name +
           "', but did not specify\n"
           "a branch. Because this is not the default configured remote\n"
           "for your current branch, you must specify a branch on the command line.\n";
}

// git's refusal of a rebasing pull beside local changes it is not to set aside, made before it
// fetches, once it has refreshed the index (written back, as git writes it): its words where
// there are changes, an empty text where there are none, none where git may judge otherwise (an
// entry added with intent to add, an index that is not there or cannot be held). git looks at
// no submodule's changes here, whatever the settings say of them.
std::optional<std::string> pull_with_rebase_refused(const std::string& path, const std::string& workdir) {
    std::optional<Repository> repo = repository_at(path);
    if (!repo || !std::filesystem::exists(git_path(workdir, "index"))) return std::nullopt;
    try {
        LockedIndex locked(repo->get());
        refresh_index_through_git(workdir, locked.lock());
        check(git_index_read(locked.get(), 1));
        for (std::size_t i = 0, n = git_index_entrycount(locked.get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(locked.get(), i);
            if (!e || (e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD)) return std::nullopt;
        }
        const std::string& held = locked.lock().index_file();
        const Ran unstaged = git_raw(workdir, {"diff-files", "--quiet", "--ignore-submodules"}, {.index_file = held});
        const Ran staged = git_raw(workdir, {"diff-index", "--cached", "--quiet", "--ignore-submodules", "HEAD", "--"},
                                   {.index_file = held});
        if (unstaged.code > 1 || staged.code > 1) return std::nullopt;
        locked.commit();
        std::string said;
        if (unstaged.code == 1) said += "error: cannot pull with rebase: You have unstaged changes.\n";
        if (staged.code == 1)
            said += unstaged.code == 1 ? "error: additionally, your index contains uncommitted changes.\n"
                                       : "error: cannot pull with rebase: Your index contains uncommitted changes.\n";
        if (!said.empty()) said += "error: please commit or stash them.\n";
        return said;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// git's pull with submodule.recurse on ends a merge that succeeds by `git submodule update
// --recursive --checkout`: each active submodule whose HEAD is not at the commit the index
// records is checked out there as `git checkout -q <id>` in it checks it out (its index and work
// tree moved, its cache of trees made whole, its HEAD detached there, the reflog entry under the
// pull's own words, which that checkout reads from the pull's GIT_REFLOG_ACTION), and said on
// the standard output but under the pull's -q; one already there is left as it stands,
// nothing written in it.
// The pull hands its -v to that update too, which git's `submodule update` refuses with its usage
// text, exit status 1, once the merge is made, moving no submodule (refused).
// Planned before the merge, where the writer can tell what the merge records for each submodule
// (one merge base, and a commit only one side moved or both moved alike) and each move fits: the
// shapes a hard reset of the submodules is the writer's in (submodule_resets), the commit there
// and reachable from a ref of the submodule (git's update fetches otherwise), no submodules of
// its own there, nothing in the way of its move. Each moving submodule's index is held from the
// trial of its move until it is made.
class PullSubmoduleUpdate {
public:
    static std::optional<PullSubmoduleUpdate> plan(const std::string& path, const std::string& workdir,
                                                   const std::string& head, const std::string& theirs,
                                                   int verbosity) {
        // git's words for a verbose update are had from git's own update first, with a pathspec
        // no index entry can match, so that an update that took -v would still write nothing:
        // where it does not refuse, the pull is git's.
        std::optional<GitOutput> refused;
        if (verbosity > 0) {
            std::vector<std::string> update{"submodule", "update", "--recursive", "--checkout"};
            for (int v = 0; v < verbosity; ++v) update.push_back("-v");
            update.insert(update.end(), {"--", ".git"});
            refused = spawn_git(workdir, update, {});
            if (refused->exit_code != 1 || !refused->stdout.empty() || !refused->stderr.starts_with("usage: "))
                return std::nullopt;
        }
        // A submodule that cannot be opened or whose index another holds is git's to meet.
        try {
            std::optional<PullSubmoduleUpdate> update = plan_or_throw(path, workdir, head, theirs, verbosity < 0);
            if (update && refused) {
                update->refused_ = std::move(refused);
                update->moves_.clear();  // nothing is moved: their indexes let go at once
            }
            return update;
        } catch (const AppError&) {
            return std::nullopt;
        }
    }

    // Once the merge has succeeded: each planned move made, in the order git's update makes them
    // (the index's), and said after what the merge said. Where the index records other than
    // planned, the update is git's own, run as git's pull runs it.
    void carry_out(const std::string& workdir, const std::string& reflog_action, GitOutput& merged);

private:
    static std::optional<PullSubmoduleUpdate> plan_or_throw(const std::string& path, const std::string& workdir,
                                                            const std::string& head, const std::string& theirs,
                                                            bool quiet) {
        // git names each submodule by its path from where it runs: the top of the work tree here.
        std::error_code ec;
        if (!std::filesystem::equivalent(path, workdir, ec) || ec) return std::nullopt;
        const std::optional<Gitlinks> links = gitlinks_around(workdir, head, theirs);
        if (!links) return std::nullopt;
        if (none_left(*links)) {
            PullSubmoduleUpdate update;  // nothing to move
            update.quiet_ = quiet;
            return update;
        }
        Repository repo = open_repo(workdir);
        const std::optional<std::vector<SubmoduleReset>> shapes = submodule_resets(repo.get(), theirs);
        if (!shapes) return std::nullopt;
        if (links->index != links->head) return std::nullopt;
        PullSubmoduleUpdate update;
        update.quiet_ = quiet;
        for (const SubmoduleReset& shape : *shapes) {
            const auto h = links->head.find(shape.path), t = links->theirs.find(shape.path);
            if (h == links->head.end() || t == links->theirs.end()) return std::nullopt;
            const auto b = links->base.find(shape.path);
            const std::string base = b == links->base.end() ? std::string() : b->second;
            std::string to;
            if (h->second == t->second || base == t->second) to = h->second;
            else if (base == h->second) to = t->second;
            else return std::nullopt;  // both sides moved it: the merge of the two is git's
            update.expected_.emplace(shape.path, to);
            if (shape.from == to) continue;
            const std::string at = workdir + shape.path;
            const Ran unreachable = git_raw(at, {"rev-list", "-n", "1", to, "--not", "--all"});
            if (!unreachable.ok() || !unreachable.out.empty()) return std::nullopt;
            const std::optional<std::map<std::string, std::string>> own = gitlinks_of(at, to);
            if (!own || !own->empty()) return std::nullopt;
            auto move = std::make_unique<Move>(shape.path, shape.from, to, at);
            if (move_work_tree(move->repo.get(), move->index, move->from, move->to, "checkout", nullptr, true, nullptr,
                               true))
                return std::nullopt;
            update.moves_.push_back(std::move(move));
        }
        return update;
    }

    // The gitlinks HEAD, `theirs`, their one merge base and the index record (path -> commit).
    // None where they cannot be read or there is not exactly one merge base.
    struct Gitlinks {
        std::map<std::string, std::string> head, theirs, base, index;
    };
    static std::optional<Gitlinks> gitlinks_around(const std::string& workdir, const std::string& head,
                                                   const std::string& theirs) {
        const Ran bases = git_raw(workdir, {"merge-base", "--all", head, theirs});
        if (!bases.ok() || !bases.err.empty()) return std::nullopt;
        const std::vector<std::string> base_ids = line_split(line_of(bases));
        if (base_ids.size() != 1) return std::nullopt;
        auto in_head = gitlinks_of(workdir, head), in_theirs = gitlinks_of(workdir, theirs),
             in_base = gitlinks_of(workdir, base_ids.front()), in_index = gitlinks_of(workdir, "");
        if (!in_head || !in_theirs || !in_base || !in_index) return std::nullopt;
        return Gitlinks{std::move(*in_head), std::move(*in_theirs), std::move(*in_base), std::move(*in_index)};
    }

    // Whether the merge leaves no submodule in the index for the update to meet: `theirs` holds
    // none, and takes away each of HEAD's (the index's) where HEAD left it as the one merge base
    // has it (the merge takes it away then, without a conflict).
    static bool none_left(const Gitlinks& links) {
        if (!links.theirs.empty() || links.head.empty() || links.index != links.head) return false;
        for (const auto& [p, commit] : links.head) {
            const auto b = links.base.find(p);
            if (b == links.base.end() || b->second != commit) return false;
        }
        return true;
    }

    struct Move {
        Move(std::string p, std::string f, std::string t, std::string a)
            : path(std::move(p)), from(std::move(f)), to(std::move(t)), at(std::move(a)), repo(open_repo(at)),
              index(repo.get()) {}
        std::string path, from, to, at;
        Repository repo;
        LockedIndex index;
    };
    bool quiet_ = false;  // the pull's -q, handed to the update, which then says nothing
    std::optional<GitOutput> refused_;  // what git's update says as it refuses the pull's -v
    std::map<std::string, std::string> expected_;  // path -> the commit the merge records for it
    std::vector<std::unique_ptr<Move>> moves_;
};

void PullSubmoduleUpdate::carry_out(const std::string& workdir, const std::string& reflog_action, GitOutput& merged) {
    if (refused_) {
        merged.stdout += refused_->stdout;
        merged.stderr += refused_->stderr;
        merged.exit_code = refused_->exit_code;
        return;
    }
    const std::optional<std::map<std::string, std::string>> recorded = gitlinks_of(workdir, "");
    if (!recorded || *recorded != expected_) {
        moves_.clear();
        std::vector<std::string> update{"submodule", "update", "--recursive", "--checkout"};
        if (quiet_) update.push_back("-q");
        const GitOutput updated = spawn_git(workdir, update, {.env = {{"GIT_REFLOG_ACTION", reflog_action}}});
        merged.stdout += updated.stdout;
        merged.stderr += updated.stderr;
        if (updated.exit_code != 0) merged.exit_code = updated.exit_code;
        return;
    }
    for (auto& one : moves_) {
        Move& m = *one;
        if (move_work_tree(m.repo.get(), m.index, m.from, m.to, "checkout"))
            throw AppError::git("Unable to checkout '" + m.to + "' in submodule path '" + m.path + "'");
        // git's checkout makes the cache of trees whole where the move left it partly so.
        must(m.at, {"-c", "submodule.recurse=false", "write-tree"}, {.index_file = m.index.lock().index_file()});
        m.index.commit();
        must(m.at, {"update-ref", "-m", reflog_action, "--no-deref", "HEAD", m.to});
        if (!quiet_) merged.stdout += "Submodule path '" + m.path + "': checked out '" + m.to + "'\n";
    }
    moves_.clear();
}

// What git's pull with submodule.recurse on finds as it looks for changes to submodules in the
// commits it would rebase (`upstream`..`head`) before it rebases them.
enum class SubmoduleTouches {
    none,     // no commit there adds, moves or takes away a gitlink
    some,     // one records a submodule's commit anew where its `.gitmodules` names it: refused
    unknown,  // anything else git may judge otherwise: git's
};

// Whether the `.gitmodules` `commit` holds names a submodule at `path` and none of its settings
// hide a submodule's changes from git's diff there.
bool commit_names_submodule_at(const std::string& workdir, const std::string& commit, const std::string& path) {
    const std::string blob = commit + ":.gitmodules";
    const Ran hiding = git_raw(workdir, {"config", "--blob", blob, "--get-regexp", "^submodule\\..*\\.ignore$"});
    if (hiding.code != 1 || !hiding.out.empty()) return false;
    const Ran named = git_raw(workdir, {"config", "--null", "--blob", blob, "--get-regexp", "^submodule\\..*\\.path$"});
    if (!named.ok()) return false;
    int found = 0;
    for (const std::string& entry : nul_split(named.out)) {
        const std::size_t nl = entry.find('\n');
        if (nl != std::string::npos && entry.substr(nl + 1) == path) ++found;
    }
    return found == 1;
}

SubmoduleTouches submodule_touches(const std::string& workdir, const std::string& upstream, const std::string& head) {
    // Settings that hide a submodule's changes from the diff git walks the commits with.
    const Ran hiding =
        git_raw(workdir, {"config", "--get-regexp", "^(diff\\.ignoresubmodules|submodule\\..*\\.ignore)$"});
    if (hiding.code != 1 || !hiding.out.empty()) return SubmoduleTouches::unknown;
    const Ran listed =
        git_raw(workdir, {"rev-list", "--parents", "--end-of-options", head, "^" + upstream, "--"});
    if (!listed.ok()) return SubmoduleTouches::unknown;
    bool some = false;
    for (const std::string& line : line_split(listed.out)) {
        if (line.empty()) continue;
        const std::string commit = line.substr(0, line.find(' '));
        // A root or a merge is compared otherwise by git: where it meets a gitlink, git's.
        const bool one_parent = std::count(line.begin(), line.end(), ' ') == 1;
        const Ran diff =
            git_raw(workdir, {"diff-tree", "-r", "-z", "-m", "--root", "--no-commit-id", "--no-renames", "--raw", commit});
        if (!diff.ok()) return SubmoduleTouches::unknown;
        const std::vector<std::string> fields = nul_split(diff.out);
        for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
            // ":<old mode> <new mode> <old id> <new id> <status>", then the path.
            const std::string& meta = fields[i];
            if (meta.size() < 15 || meta[0] != ':') return SubmoduleTouches::unknown;
            const bool was_link = meta.compare(1, 6, "160000") == 0, is_link = meta.compare(8, 6, "160000") == 0;
            if (!was_link && !is_link) continue;
            if (!one_parent || !is_link || !commit_names_submodule_at(workdir, commit, fields[i + 1]))
                return SubmoduleTouches::unknown;
            some = true;
        }
    }
    if (!some) return SubmoduleTouches::none;
    // git looks no further where the work tree's `.gitmodules` names no submodule.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(workdir + ".gitmodules", ec)))
        return SubmoduleTouches::unknown;
    const Ran named = git_raw(workdir, {"config", "-f", ".gitmodules", "--get-regexp", "^submodule\\..*\\.path$"});
    if (!named.ok() || named.out.empty()) return SubmoduleTouches::unknown;
    return SubmoduleTouches::some;
}

// Whether git's `submodule update --recursive` after a pull finds nothing to do once the index
// records what `commit` records: every submodule there active and checked out in place at that
// commit already, without submodules of its own (as submodule_resets reads them), and the index
// recording each as HEAD does before.
bool submodules_stay_put(const std::string& workdir, const std::string& commit) {
    try {
        Repository repo = open_repo(workdir);
        const std::optional<std::vector<SubmoduleReset>> shapes = submodule_resets(repo.get(), commit);
        const auto recorded = gitlinks_of(workdir, commit), in_head = gitlinks_of(workdir, "HEAD"),
                   in_index = gitlinks_of(workdir, "");
        if (!shapes || !recorded || !in_head || !in_index || *in_index != *in_head ||
            shapes->size() != recorded->size())
            return false;
        for (const SubmoduleReset& shape : *shapes) {
            const auto at = recorded->find(shape.path);
            if (at == recorded->end() || shape.from != at->second || shape.to != at->second) return false;
        }
        return true;
    } catch (const AppError&) {
        return false;
    }
}

// The rebase of a pull onto the fetched commit `theirs`, as git's pull asks its rebase for it:
// onto `theirs`, the commits from the fork point (where it is no merge base of all three) or
// else from `theirs`, keeping merges with `keep_merges` (--rebase=merges). None where the rebase is
// left to git. With `submodules_updated` (submodule.recurse on, the pull's commits found to
// change no submodule) git's pull runs `git submodule update --recursive --rebase` once the rebase
// succeeds: the writer's only where that finds nothing to do.
std::optional<GitOutput> rebase_pull(const std::string& workdir, const std::string& path, const std::string& branch,
                                     const std::string& head, const std::string& theirs, const std::string& upstream,
                                     const MergeRequest& request, bool keep_merges, bool submodules_updated) {
    // A tag fetched is rebased onto by its id, as git's pull names it; its commit is what HEAD
    // is measured against.
    const Ran peeled = git_raw(workdir, {"rev-parse", "--verify", "--end-of-options", theirs + "^{commit}"});
    if (!peeled.ok()) return std::nullopt;
    const std::string commit = line_of(peeled);
    // Already on the fetched commit with nothing in between: git's rebase says so and ends. A
    // merge since (of a branch that grew from the fetched commit) is rebased all the same.
    const Ran onto_base = git_raw(workdir, {"merge-base", "--all", commit, head});
    const Ran upstream_base = git_raw(workdir, {"merge-base", "--all", upstream, head});
    const Ran merges = git_raw(workdir, {"rev-list", "--min-parents=2", "-n", "1", commit + ".." + head, "--"});
    if (!merges.ok()) return std::nullopt;
    // Signing off, git's rebase rebases it all the same.
    if (onto_base.ok() && line_of(onto_base) == commit && upstream_base.ok() && line_of(upstream_base) == commit &&
        merges.out.empty() && !request.signoff) {
        if (submodules_updated && !submodules_stay_put(workdir, head)) return std::nullopt;
        const std::string git_dir = must(workdir, {"rev-parse", "--absolute-git-dir"});
        // Another operation's state, or a hook git's rebase asks first: git's own words and hook.
        if (operation_in_progress(git_dir) || lexists(git_path(workdir, "hooks") / "pre-rebase")) return std::nullopt;
        if (lexists(std::filesystem::path(git_dir) / "REBASE_HEAD"))
            must(workdir, {"update-ref", "--no-deref", "-d", "REBASE_HEAD"});
        ::unlink((std::filesystem::path(git_dir) / "AUTO_MERGE").c_str());
        // git's rebase sets local changes aside and brings them back even with nothing to do.
        std::string created, brought;
        if (request.autostash.value_or(false)) {
            std::optional<SetAside> aside;
            {
                std::optional<Repository> repo = repository_at(path);
                if (!repo || sparse_checkout_on(repo->get())) return std::nullopt;
                std::optional<LockedIndex> locked(std::in_place, repo->get());
                refresh_index_through_git(workdir, locked->lock());
                check(git_index_read(locked->get(), 1));
                if (git_index_has_conflicts(locked->get()) || bits_set_by_hand(locked->get(), false)) return std::nullopt;
                if (auto failed = set_aside(repo->get(), locked, head, {}, aside, created))
                    return answer(request.command, 128, created, *failed);
            }
            if (aside) brought = bring_back_set_aside(path, aside->id);
        }
        const bool quiet = request.verbosity < 0;
        (void)git_raw(workdir, {"maintenance", "run", "--auto", quiet ? "--quiet" : "--no-quiet"});
        // On a detached HEAD git's rebase names no branch; quiet, it says nothing of it.
        const std::string up_to_date = quiet           ? std::string()
                                       : branch.empty() ? std::string("HEAD is up to date.\n")
                                                        : "Current branch " + branch + " is up to date.\n";
        return answer(request.command, 0, created + up_to_date, brought);
    }
    if (submodules_updated && !submodules_stay_put(workdir, commit)) return std::nullopt;
    // The writer's rebase picks by no strategy but its own: git's picks by those named, with
    // their options. A branch already on the fetched commit is up to date whatever they say.
    if (!request.strategy.empty() || request.strategy_ours || !request.strategy_options.empty() ||
        request.favour != Favour::none)
        return std::nullopt;
    RebaseRequest rebase;
    rebase.upstream = upstream;
    rebase.onto = theirs;
    rebase.pull_submodules_settled = submodules_updated;
    rebase.reflog_action = request.reflog_action;
    rebase.autostash = request.autostash.value_or(false);
    rebase.keep_merges = keep_merges;
    rebase.quiet = request.verbosity < 0;
    rebase.verbose = request.verbosity > 0;
    // -v asks for the diffstat too, unless -n, handed on after it, takes it back.
    rebase.stat = request.stat.value_or(rebase.verbose);
    rebase.signoff = request.signoff;
    return rebase_through_writer(path, rebase, command_label(request.command));
}

// Whether the rebase a pull runs can be the writer's with the options the pull hands its merge
// (`handed`, read from `args`). git's pull hands its rebase -q and -v (as many as the fetch
// gets), --stat, -n and --no-stat, --signoff and --no-signoff, and -S, --gpg-sign and
// --no-gpg-sign, and none of the merge's others (--log, --edit, --cleanup, --verify,
// --allow-unrelated-histories and their opposites), which change nothing there. The writer's
// rebase is quiet with -q, verbose with -v, prints the diffstat with --stat and signs each
// commit off with --signoff; without commit.gpgSign (which leaves the rebase to git)
// --no-gpg-sign changes nothing, nor does --no-signoff. Left to git: one signing its commits,
// and --summary or --no-summary, which git's rebase refuses as options it does not know.
bool pull_rebase_takes(const std::vector<std::string>& args, const MergeRequest& handed) {
    if (handed.sign.value_or(false)) return false;
    std::string last_stat;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--stat" || args[i] == "--summary" || args[i] == "-n" || args[i] == "--no-stat" ||
            args[i] == "--no-summary")
            last_stat = args[i];
    return last_stat != "--summary" && last_stat != "--no-summary";
}

// The long options of git 2.39's pull and their negations, as its option parser knows them
// (hidden ones too): `value` for those whose value may be the next argument.
constexpr LongOption kPullLongOptions[] = {
    {"verbose"}, {"quiet"}, {"progress"}, {"recurse-submodules"}, {"rebase"}, {"stat"}, {"summary"}, {"log"},
    {"signoff"}, {"squash"}, {"commit"}, {"edit"}, {"cleanup", true}, {"ff"}, {"ff-only"}, {"verify"},
    {"verify-signatures"}, {"autostash"}, {"strategy", true}, {"strategy-option", true}, {"gpg-sign"},
    {"allow-unrelated-histories"}, {"all"}, {"append"}, {"upload-pack", true}, {"force"}, {"tags"}, {"prune"},
    {"jobs"}, {"dry-run"}, {"keep"}, {"depth", true}, {"shallow-since", true}, {"shallow-exclude", true},
    {"deepen", true}, {"unshallow"}, {"update-shallow"}, {"refmap", true}, {"server-option", true}, {"ipv4"},
    {"ipv6"}, {"negotiation-tip", true}, {"show-forced-updates"}, {"set-upstream"}, {"no-verbose"}, {"no-quiet"},
    {"no-progress"}, {"no-recurse-submodules"}, {"no-rebase"}, {"no-stat"}, {"no-summary"}, {"no-log"},
    {"no-signoff"}, {"no-squash"}, {"no-commit"}, {"no-edit"}, {"no-cleanup"}, {"no-ff"}, {"no-verify"},
    {"no-verify-signatures"}, {"no-autostash"}, {"no-strategy"}, {"no-strategy-option"}, {"no-gpg-sign"},
    {"no-allow-unrelated-histories"}, {"no-all"}, {"no-append"}, {"no-upload-pack"}, {"no-force"}, {"no-tags"},
    {"no-prune"}, {"no-jobs"}, {"no-dry-run"}, {"no-keep"}, {"no-depth"}, {"no-shallow-since"},
    {"no-shallow-exclude"}, {"no-deepen"}, {"no-update-shallow"}, {"no-server-option"}, {"no-ipv4"}, {"no-ipv6"},
    {"no-negotiation-tip"}, {"no-show-forced-updates"}, {"no-set-upstream"},
};

// The pull's arguments as its option parser reads them (spelled_out_as by the pull's options: -r,
// -S and -j keep what follows them as their value), a cleanup mode given as the next argument
// joined to its option as git's pull hands it on ("--cleanup=<mode>"). A prefix several options
// share, or none, stays as given, for git to refuse.
std::vector<std::string> pull_spelled_out(const std::vector<std::string>& args) {
    const std::vector<std::string> spelled = spelled_out_as(args, 1, nullptr, kPullLongOptions, "vqnaftpk46", "sXo");
    std::vector<std::string> line;
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        if (i > 0 && spelled[i] == "--") {
            line.insert(line.end(), spelled.begin() + static_cast<std::ptrdiff_t>(i), spelled.end());
            break;
        }
        if (i > 0 && spelled[i] == "--cleanup" && i + 1 < spelled.size()) {
            line.push_back("--cleanup=" + spelled[i + 1]);
            ++i;
            continue;
        }
        line.push_back(spelled[i]);
        // A value that is the next argument stays beside its option, whatever it looks like.
        if (i > 0 && i + 1 < spelled.size() &&
            std::ranges::any_of(kPullLongOptions, [&](const LongOption& o) {
                return o.value && spelled[i] == "--" + std::string(o.name);
            }))
            line.push_back(spelled[++i]);
        else if (i > 0 && i + 1 < spelled.size() && spelled[i].size() == 2 && spelled[i][0] == '-' &&
                 std::string_view("sXo").find(spelled[i][1]) != std::string_view::npos)
            line.push_back(spelled[++i]);
    }
    return line;
}

// A strategy or a strategy option given to a pull, read as git's option parser reads it: -s
// <name>, -s<name>, --strategy <name> and --strategy=<name>, and the same of -X and
// --strategy-option, the word after the option taken as its value whatever it is. `i` is moved
// past the value. None for any other word, and for an option whose value is missing, which
// git's parser refuses.
struct PullStrategyWord {
    bool strategy = false;  // -s, else -X
    std::string value;
};
std::optional<PullStrategyWord> pull_strategy_word(const std::vector<std::string>& args, std::size_t& i) {
    const std::string& a = args[i];
    for (const auto& [short_name, long_name, strategy] :
         {std::tuple<std::string_view, std::string_view, bool>{"-s", "--strategy", true},
          {"-X", "--strategy-option", false}}) {
        if (a == short_name || a == long_name) {
            if (i + 1 >= args.size()) return std::nullopt;
            return PullStrategyWord{strategy, args[++i]};
        }
        if (a.starts_with(short_name) && a.size() > short_name.size())
            return PullStrategyWord{strategy, a.substr(short_name.size())};
        if (a.starts_with(long_name) && a.size() > long_name.size() && a[long_name.size()] == '=')
            return PullStrategyWord{strategy, a.substr(long_name.size() + 1)};
    }
    return std::nullopt;
}

// The strategies and strategy options git's merge reads where a pull hands it its own after the
// branch's merge options (`words`, spelled out): the branch's first, then the line's, each list
// in its order, read into `request` in place of the line's alone. False where one names a
// strategy not written here.
bool strategies_after_branch_options(const std::vector<std::string>& words, const std::vector<std::string>& args,
                                     MergeRequest& request) {
    MergeRequest read;
    for (const auto& [from, list] : {std::pair<std::size_t, const std::vector<std::string>*>{0, &words}, {1, &args}})
        for (std::size_t i = from; i < list->size(); ++i)
            if (const std::optional<PullStrategyWord> word = pull_strategy_word(*list, i)) {
                if (!word->strategy) read_strategy_option(word->value, read);
                else if (!read_strategy_name(word->value, read)) return false;
            }
    request.strategy = std::move(read.strategy);
    request.strategy_ours = read.strategy_ours;
    request.strategy_options = std::move(read.strategy_options);
    request.favour = read.favour;
    request.favour_at = read.favour_at;
    request.favour_first = read.favour_first;
    request.favour_first_at = read.favour_first_at;
    return true;
}

}  // namespace

// Whether git's pull reads `--dry-run` among `args` (after "pull") as its option rather than as
// the value of another option (`-o --dry-run`, `--depth --dry-run`, `-qs --dry-run`) or a word
// after "--". Where it cannot tell, no: a pull refused for a FIFO it would not have waited on is
// safe, one let through to a fetch that waits is not.
bool pull_dry_run(const std::vector<std::string>& args) {
    static const std::set<std::string_view> takes_next = {
        "-s",           "--strategy",        "-X",        "--strategy-option", "--upload-pack",
        "--depth",      "--shallow-since",   "--deepen",  "--shallow-exclude", "--refmap",
        "-o",           "--server-option",   "--cleanup", "--negotiation-tip"};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") return false;
        if (a == "--dry-run") return true;
        if (takes_next.contains(a)) {
            ++i;
            continue;
        }
        if (a.size() > 2 && a[0] == '-' && a[1] != '-') {
            // A bundle of short options: one taking a value takes the rest, or the next word.
            for (std::size_t k = 1; k < a.size(); ++k) {
                if (a[k] == 'S' || a[k] == 'j') break;  // an optional value, joined alone
                if (a[k] == 's' || a[k] == 'X' || a[k] == 'o') {
                    if (k + 1 == a.size()) ++i;
                    break;
                }
            }
        }
    }
    return false;
}

GitOutput pull_like_git(const std::string& path, const std::vector<std::string>& args, bool offline_gate) {
    // A FIFO at FETCH_HEAD (or where a link there leads) would hold git's fetch for ever: a pull
    // that would fetch is refused first, with nothing fetched. A dry run writes no FETCH_HEAD.
    auto fifo_refused = [&]() -> std::optional<GitOutput> {
        if (pull_dry_run(args)) return std::nullopt;
        const std::optional<std::string> at = workdir_at(path);
        // Where git cannot say where the file is (a repository setting it cannot read), its pull
        // dies on that before it fetches.
        if (!at || !git_raw(*at, {"rev-parse", "--git-path", "FETCH_HEAD"}).ok()) return std::nullopt;
        return fetch_head_refused(*at, args, true);
    };
    // Handed to git as it stands, where git's pull dies before it fetches.
    auto by_git_dying = [&] { return spawn_git(path, args); };
    auto by_git = [&] {
        if (offline_gate) hold_if_offline(path, args);
        if (std::optional<GitOutput> refused = fifo_refused()) return std::move(*refused);
        return spawn_git(path, args);
    };
    if (args.empty() || args.front() != "pull") return offline_gate ? run_git(path, args) : spawn_git(path, args);
    // As for a merge (merge_like_git), a pull beside such a hook is the writer's only where its
    // merge of one head fast-forwards or is already up to date (decided before the fetch below).
    const bool index_hooks = workdir_at(path) && index_or_ref_hook_stands(path);
    std::optional<FastForward> ff;
    std::optional<bool> rebase_line;  // --rebase or --no-rebase on the line
    std::optional<bool> autostash;    // --autostash or --no-autostash on the line
    bool squash = false;                 // --squash, else --no-squash: handed to the merge, as git's pull hands them
    std::optional<bool> commit;          // --commit, else --no-commit, likewise
    bool keep_merges = false;                // --rebase=merges (or pull.rebase, branch.<name>.rebase)
    bool rebase_said = false;
    // What git's pull hands on to its merge alone (-q and -v to its fetch too): with a rebase,
    // git's own.
    MergeRequest handed;
    bool merge_options = false;  // other than the signature check, which a rebasing pull reads too
    std::string fetch_tags, fetch_prune;  // the fetch's own options given, as git's pull hands them on
    std::vector<std::string> named;  // the repository to fetch from and what to fetch, as given
    // The line as git's option parser reads it: abbreviations spelled out, bundles taken apart.
    const std::vector<std::string> line = pull_spelled_out(args);
    for (std::size_t i = 1; i < line.size(); ++i) {
        const std::string& a = line[i];
        if (!a.empty() && a.front() != '-') {
            named.push_back(a);
            continue;
        }
        bool for_merge = true;
        if (a == "--verify-signatures" || a == "--no-verify-signatures") {
            handed.verify_signatures = a == "--verify-signatures";
            continue;
        }
        // git's pull hands its merge (or its rebase) the strategies named, then their options,
        // each list in its order, as the merge reads them typed. A strategy not written here is
        // git's.
        if (const std::optional<PullStrategyWord> word = pull_strategy_word(line, i)) {
            if (!word->strategy) read_strategy_option(word->value, handed);
            else if (!read_strategy_name(word->value, handed)) return by_git();
            continue;
        }
        // Handed on as they are, these take nothing back in git's merge. git's rebase clears its
        // lists by them, which a rebase by strategies named before them leaves git's all the same.
        if (a == "--no-strategy" || a == "--no-strategy-option") continue;
        if (read_shared_merge_option(a, handed)) {
        } else if (a.starts_with("--cleanup=")) handed.cleanup = a.substr(10);
        else if (a == "--edit") handed.edit = true;  // a pull has no -e
        else if (a == "--no-edit") handed.edit = false;
        else if (!read_sign_option(a, handed)) for_merge = false;
        if (for_merge) {
            merge_options = true;
            continue;
        }
        if (a == "--ff-only") ff = FastForward::Only;
        else if (a == "--ff") ff = FastForward::Allow;
        else if (a == "--no-ff") ff = FastForward::Never;
        else if (a == "--no-rebase" || a == "--rebase=false") rebase_line = false, keep_merges = false;
        else if (a == "--rebase" || a == "-r" || a == "--rebase=true") rebase_line = true, keep_merges = false;
        else if (a == "--rebase=merges") rebase_line = true, keep_merges = true;
        else if (a == "--autostash") autostash = true;
        else if (a == "--no-autostash") autostash = false;
        else if (a == "--squash") squash = true;
        else if (a == "--no-squash") squash = false;
        else if (a == "--commit") commit = true;
        else if (a == "--no-commit") commit = false;
        // Handed on to the fetch as git's pull hands them, the last of each pair in its long form.
        else if (a == "-t" || a == "--tags") fetch_tags = "--tags";
        else if (a == "--no-tags") fetch_tags = "--no-tags";
        else if (a == "-p" || a == "--prune") fetch_prune = "--prune";
        else if (a == "--no-prune") fetch_prune = "--no-prune";
        else return by_git();  // --rebase=interactive (which needs the user's editor) and everything else
    }
    if (offline_gate) hold_if_offline(path, args);
    // From here the gate has let the pull through: what git runs for it does not ask again.
    auto by_git_now = [&] {
        if (std::optional<GitOutput> refused = fifo_refused()) return std::move(*refused);
        return spawn_git(path, args);
    };

    const std::optional<std::string> found = workdir_at(path);
    if (!found) return by_git_now();
    const std::string workdir = *found;
    const GitConfig config(workdir);
    // git's pull reads its own settings as booleans (rebase.autoStash, submodule.recurse) as it
    // starts and dies on a value it cannot read before it fetches, in its words: git's. It reads
    // the signing settings with them, and dies on one it cannot read (a format it does not know
    // too, named in lower case) with nothing fetched.
    for (const char* key : {"rebase.autoStash", "submodule.recurse"})
        for (const std::optional<std::string>& value : config.every(key))
            if (!GitConfig::maybe_bool(value)) return by_git_dying();
    bool format_known = true;
    for (const std::optional<std::string>& format : config.every("gpg.format"))
        format_known = format_known && format && (*format == "openpgp" || *format == "x509" || *format == "ssh");
    if (!signing_settings_readable(config) || !format_known) {
        const std::optional<std::string> refused = signing_settings_refusal(workdir, "HEAD");
        if (!refused) return by_git_dying();
        return answer(args, 128, "", *refused);
    }
    // The branch HEAD is on (none where it is detached) and whether it has tracking information:
    // without, git's pull fetches what it fetches by default and then says there is nothing to
    // merge, in words of its own.
    const Ran branch_ref = git_raw(workdir, {"symbolic-ref", "-q", "HEAD"});
    if (!branch_ref.ok() && (branch_ref.code != 1 || !branch_ref.out.empty())) return by_git_now();
    const bool detached = !branch_ref.ok();
    if (!detached && !line_of(branch_ref).starts_with("refs/heads/")) return by_git_now();
    const std::string branch = detached ? std::string() : line_of(branch_ref).substr(11);
    const bool tracked = !detached && config.has("branch." + branch + ".merge");
    // A pull that names where to fetch from: a remote set up here by a plain name, or a
    // repository by its absolute path, and what of it to fetch (on a detached HEAD too, which
    // the merge or the rebase moves alone): a branch by its plain name, as refs/heads/<name> or
    // heads/<name>, a tag as `tag <name>`, refs/tags/<name> or tags/<name>, or several branches
    // at once. A plain name the repository holds as a tag is fetched as that tag, as git's
    // fetch reads it. Refspecs (a colon, a leading +, a pattern), HEAD and other refs are git's.
    enum class Fetching { branch, tag, either };
    struct Wanted {
        Fetching kind = Fetching::either;
        std::string name;  // as FETCH_HEAD names it
    };
    std::string fetch_from, tracking_ref;
    std::vector<std::string> fetch_words;  // what to fetch, as given to git's fetch
    std::vector<Wanted> wanted;            // what those words name, in their order
    bool path_alone = false;    // a repository's path alone: its HEAD merged
    bool other_remote = false;  // on a branch, a remote alone other than the one it pulls from
    if (!named.empty()) {
        fetch_from = named[0];
        const bool remote_named =
            fetch_from.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
                std::string::npos &&
            config.has("remote." + fetch_from + ".url");
        if (!remote_named) {
            struct stat st {};
            if (!fetch_from.starts_with("/") || ::stat(fetch_from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return by_git_now();
            if (config.has("remote." + fetch_from + ".url")) return by_git_now();
        }
        if (named.size() == 1) {
            // The remote alone fetches as a pull naming nothing does where it is the one the
            // branch is set to pull from; elsewhere git fetches what it fetches by default and,
            // where that marks nothing to merge, says no branch was named, in its own words. On
            // a detached HEAD it says HEAD is on no branch, as where nothing is named. A
            // repository named by its path alone has its HEAD fetched and merged, but where the
            // branch is set to pull from that very path (git's fetch takes its merge setting).
            const bool branchs_remote =
                !detached && config.raw("branch." + branch + ".remote") ==
                                 std::optional<std::optional<std::string>>(fetch_from);
            if (!remote_named) {
                if (branchs_remote) return by_git_now();
                path_alone = true;
            } else if (!detached && !branchs_remote) {
                if (!remote_alone_marks_nothing(config, fetch_from)) return by_git_now();
                other_remote = true;
            }
        } else {
            fetch_words.assign(named.begin() + 1, named.end());
            if (fetch_words.size() == 2 && fetch_words.front() == "tag") {
                wanted.push_back({Fetching::tag, fetch_words.back()});
            } else {
                for (const std::string& word : fetch_words) {
                    Wanted w;
                    for (const auto& [prefix, kind] : {std::pair<std::string_view, Fetching>{"refs/heads/", Fetching::branch},
                                                       {"heads/", Fetching::branch},
                                                       {"refs/tags/", Fetching::tag},
                                                       {"tags/", Fetching::tag}})
                        if (word.starts_with(prefix)) {
                            w = {kind, word.substr(prefix.size())};
                            break;
                        }
                    if (w.kind == Fetching::either) {
                        // A plain name: one git's fetch would read as another ref's, or a word
                        // of its own, is git's.
                        if (word == "tag" || word.starts_with("refs/") || word.starts_with("remotes/")) return by_git_now();
                        w.name = word;
                    }
                    // Several are branches alone, each named once.
                    if (fetch_words.size() > 1 &&
                        (w.kind == Fetching::tag ||
                         std::ranges::any_of(wanted, [&](const Wanted& o) { return o.name == w.name; })))
                        return by_git_now();
                    if (fetch_words.size() > 1) w.kind = Fetching::branch;
                    wanted.push_back(std::move(w));
                }
            }
            for (const std::string& word : fetch_words)
                if (word.find_first_of(":+*") != std::string::npos) return by_git_now();
            for (const Wanted& w : wanted)
                if (w.name.empty() || w.name == "HEAD" ||
                    !git_raw(workdir, {"check-ref-format", (w.kind == Fetching::tag ? "refs/tags/" : "refs/heads/") + w.name})
                         .ok())
                    return by_git_now();
            // git's rebasing pull takes its fork point from refs/remotes/<remote>/<name>, the
            // name read from the first word alone (refs/heads/ or heads/ taken off it, none for
            // another ref's name, the word `tag` read as a branch's name), whatever the remote
            // fetches by default (a ref left from before counts): none for a repository named
            // by its path. The remote's own lines update on the side only the refs named here:
            // lines through which that could reach HEAD's branch, or that git reads otherwise,
            // are git's.
            if (remote_named) {
                if (!fetch_lines_read(workdir, config, fetch_from)) return by_git_now();
                if (named[1] == "tag") tracking_ref = "refs/remotes/" + fetch_from + "/tag";
                else if (wanted.front().kind != Fetching::tag)
                    tracking_ref = "refs/remotes/" + fetch_from + "/" + wanted.front().name;
            }
        }
    }
    const bool names_what = !fetch_words.empty();  // a thing to fetch named beside where from
    if (!names_what && tracked && !config.has("branch." + branch + ".remote")) return by_git_now();
    // Where the fetch may mark a head, it is to be the one branch the fetched remote maps by its
    // one line, which git's pull merges (or rebases onto) as if it were named, from no fork point.
    std::optional<std::string> marked_alone;
    if (!names_what && !tracked && !path_alone && !other_remote && !fetch_marks_nothing(workdir, config)) {
        marked_alone = fetch_marks_the_one_branch(workdir, config, branch, fetch_from);
        if (!marked_alone) return by_git_now();
    }
    rebase_said = rebase_line.has_value();
    bool rebase = rebase_line.value_or(false);
    // git's pull reads the last value of branch.<name>.rebase, else of pull.rebase (on a detached
    // HEAD that alone), where the line says nothing of a rebase, and dies on one it cannot read
    // (once it has read pull.ff) before it fetches, in its words.
    std::optional<std::string> rebase_refused;
    if (!rebase_line) {
        std::vector<std::string> keys{"pull.rebase"};
        if (!detached) keys.insert(keys.begin(), "branch." + branch + ".rebase");
        for (const std::string& key : keys) {
            if (auto v = config.raw(key)) {
                if (*v == std::optional<std::string>("merges") || *v == std::optional<std::string>("m")) {
                    rebase = keep_merges = rebase_said = true;
                    break;
                }
                if (*v == std::optional<std::string>("interactive") || *v == std::optional<std::string>("i"))
                    return by_git_now();  // git's own rebase, with the user's editor
                const GitConfig::Bool read = GitConfig::read_bool(*v);
                if (read == GitConfig::Bool::unsure) return by_git_now();  // a number git's versions read apart
                const std::optional<bool> said = GitConfig::maybe_bool(*v);
                if (!said) {
                    const std::string& value = **v;  // a value, as no value reads as true
                    rebase_refused = "fatal: invalid value for '" + key + "': '" + value + "'\n";
                    if (value == "preserve" || value == "p")
                        *rebase_refused = "error: " + value + ": 'preserve' superseded by 'merges'\n" + *rebase_refused;
                    break;
                }
                rebase = *said;
                rebase_said = true;
                break;
            }
        }
    }
    // git's pull reads the last pull.ff as a boolean (a number too) or "only", and dies on any
    // other value before it fetches, once it has read what it reads first. "only" gives way to
    // --rebase or --no-rebase on the line: it allows a merge as --ff does.
    std::optional<std::string> ff_refused;
    if (!ff) {
        if (const auto v = config.raw("pull.ff")) {
            switch (GitConfig::read_bool(*v)) {
            case GitConfig::Bool::yes: ff = FastForward::Allow; break;
            case GitConfig::Bool::no: ff = FastForward::Never; break;
            case GitConfig::Bool::refused:
                if (**v == "only") ff = rebase_line ? FastForward::Allow : FastForward::Only;
                else ff_refused = "fatal: invalid value for 'pull.ff': '" + **v + "'\n";
                break;
            case GitConfig::Bool::unsure: return by_git_now();
            }
        }
    }
    // The merge git's pull runs reads each merge.ff in turn, as a merge does, where the pull
    // names no rule of its own: a number git's versions read apart is git's before anything is
    // fetched.
    std::optional<FastForward> merge_ff;
    if (!ff && !rebase && !rebase_refused) {
        const std::optional<std::optional<FastForward>> rule = merge_ff_setting(config);
        if (!rule) return by_git_now();
        merge_ff = *rule;
    }
    // A setting git dies on as it starts (a repository setting such as feature.manyFiles, an
    // advice setting) is git's. Then git's pull dies on a cleanup mode it does not know, and on a
    // pull.ff or pull.rebase it cannot read, before it looks at the index.
    const auto& advice = config.every("advice.resolveConflict");
    for (const std::optional<std::string>& value : advice)
        if (!GitConfig::maybe_bool(value)) return by_git_dying();
    const Ran merge_head = git_raw(workdir, {"rev-parse", "--git-path", "MERGE_HEAD"});
    if (!merge_head.ok()) return by_git_now();
    if (handed.cleanup && !cleanup_mode(config, handed)) return by_git_dying();
    if (ff_refused || rebase_refused) return answer(args, 128, "", ff_refused ? *ff_refused : *rebase_refused);
    // Then it dies on an unmerged index, and on a merge not yet concluded (MERGE_HEAD there as
    // its look follows a link), in words advice.resolveConflict shapes, with nothing fetched; an
    // index setting it cannot read is git's to die on.
    {
        const bool hint = advice.empty() || *GitConfig::maybe_bool(advice.back());
        const Ran unmerged = git_raw(workdir, {"ls-files", "-u", "-z"});
        if (!unmerged.ok()) return by_git_now();
        if (!unmerged.out.empty()) {
            std::string said = "error: Pulling is not possible because you have unmerged files.\n";
            if (hint)
                said += "hint: Fix them up in the work tree, and then use 'git add/rm <file>'\n"
                        "hint: as appropriate to mark resolution and make a commit.\n";
            return answer(args, 128, "", said + "fatal: Exiting because of an unresolved conflict.\n");
        }
        std::filesystem::path at = line_of(merge_head);
        if (!at.is_absolute()) at = std::filesystem::path(workdir) / at;
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) {
            std::string said = "error: You have not concluded your merge (MERGE_HEAD exists).\n";
            if (hint) said += "hint: Please, commit your changes before merging.\n";
            return answer(args, 128, "", said + "fatal: Exiting because of unfinished merge.\n");
        }
        if (lexists(at)) return by_git_dying();  // a link whose end git's look may yet find
    }
    // A pull into a branch yet to be born checks the fetched commit out, rebasing or not, as a
    // merge into one does (land_on_unborn): a rebasing one first refuses an index it has read
    // from its file, where anything may have been added. Its checkout keeps ignored files as
    // untracked ones, which the writer's read does not: a work tree holding any is git's, and so
    // is a signature to check.
    std::optional<UnbornBranch> unborn;
    if (!git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"}).ok()) {
        unborn = unborn_branch(path);
        if (!unborn || handed.verify_signatures.value_or(false)) return by_git_now();
        const Ran ignored = git_raw(workdir, {"ls-files", "-z", "-o", "-i", "--exclude-standard", "--directory"});
        if (!ignored.ok() || !ignored.out.empty()) return by_git_now();
        if (rebase) {
            const std::filesystem::path index = git_path(workdir, "index");
            struct stat st {};
            if (::lstat(index.c_str(), &st) == 0) {
                if (!S_ISREG(st.st_mode)) return by_git_now();
                return answer(args, 128, "", "fatal: Updating an unborn branch with changes added to the index.\n");
            }
        }
    }
    // A rebasing pull sets local changes aside as --autostash or rebase.autoStash say (never as
    // merge.autoStash says); without, git refuses them before it fetches, in its words.
    const bool rebase_autostash = autostash.value_or(config.is_true("rebase.autoStash"));
    if (rebase && !rebase_autostash && !unborn) {
        const std::optional<std::string> refused = pull_with_rebase_refused(path, workdir);
        if (!refused) return by_git_dying();
        if (!refused->empty()) return answer(args, 128, "", *refused);
    }
    // git's rebasing pull takes the upstream's fork point (from its reflog) before it fetches: a
    // branch yet to be born has none, and on a detached HEAD it takes none and rebases from the
    // fetched commit.
    std::string fork_point;
    if (rebase && names_what && !unborn && !detached) {
        if (!tracking_ref.empty()) {
            const Ran fork = git_raw(workdir, {"merge-base", "--fork-point", tracking_ref, "HEAD"});
            if (fork.ok()) fork_point = line_of(fork);
        }
    } else if (rebase && tracked && !unborn && !path_alone && !other_remote) {
        const Ran upstream = git_raw(workdir, {"rev-parse", "--symbolic-full-name", "@{upstream}"});
        if (upstream.ok()) {
            const Ran fork = git_raw(workdir, {"merge-base", "--fork-point", line_of(upstream), "HEAD"});
            if (fork.ok()) fork_point = line_of(fork);
        }
    }

    // Beside a hook on the index or refs, a rebase, a pull into a branch yet to be born, a
    // strategy but ort, recursive, resolve or ours named alone (of several heads, any but
    // octopus named, or pull.octopus naming another), and local changes set aside are git's. pull.twohead, read by the merge where the line names no strategy (of
    // several heads too, where all but one are dropped), likewise. A squash is its merge's to
    // judge.
    const bool strategy_beside_hooks = [&] {
        if (wanted.size() > 1) {
            if (handed.strategy_ours) return false;
            if (!handed.strategy.empty()) return handed.strategy == "octopus";
            if (config.has("pull.octopus") && config.get("pull.octopus") != std::optional<std::string>("octopus"))
                return false;
        }
        if (handed.strategy_ours) return handed.strategy.empty();
        if (!handed.strategy.empty())
            return handed.strategy == "ort" || handed.strategy == "recursive" || handed.strategy == "resolve";
        if (!config.has("pull.twohead")) return true;
        const std::optional<std::string> twohead = config.get("pull.twohead");
        return twohead && (*twohead == "ort" || *twohead == "recursive" || *twohead == "ours" || *twohead == "resolve");
    }();
    // Strategy options are its merge's to judge, but beside several heads named.
    const bool options_beside_hooks =
        (handed.favour == Favour::none && handed.strategy_options.empty()) || wanted.size() <= 1;
    if (index_hooks && (rebase || unborn || !strategy_beside_hooks || !options_beside_hooks ||
                        autostash.value_or(config.is_true("merge.autoStash"))))
        return by_git();
    if (std::optional<GitOutput> refused = fifo_refused()) return std::move(*refused);

    // git's fetch records its updates of the remote-tracking refs under the pull's own words.
    std::string reflog_action = "pull";
    for (std::size_t i = 1; i < args.size(); ++i) reflog_action += " " + args[i];

    std::vector<std::string> fetch{"fetch", "--update-head-ok"};
    for (int v = handed.verbosity; v != 0; v += v > 0 ? -1 : 1) fetch.push_back(v > 0 ? "-v" : "-q");
    for (const std::string* o : {&fetch_tags, &fetch_prune})
        if (!o->empty()) fetch.push_back(*o);
    if (!fetch_from.empty()) {
        fetch.push_back("--");
        fetch.push_back(fetch_from);
        fetch.insert(fetch.end(), fetch_words.begin(), fetch_words.end());
    }
    GitOutput fetched = spawn_git(path, fetch, {.env = {{"GIT_REFLOG_ACTION", reflog_action}}});
    if (fetched.exit_code != 0) {
        // git's pull ends with 1 where its fetch fails, whatever the fetch's own status.
        if (fetched.exit_code) fetched.exit_code = 1;
        fetched.command = command_label(args);
        return fetched;
    }
    const std::filesystem::path fetch_head_path = git_path(workdir, "FETCH_HEAD");
    auto fetch_head = files::read_regular_file(fetch_head_path, std::uint64_t{16} << 20, O_NOFOLLOW);
    if (!fetch_head) return by_git_now();
    const std::optional<std::vector<std::string>> marked = for_merge(*fetch_head);
    if (other_remote) {
        if (!marked || !marked->empty()) return by_git_now();
        GitOutput refused = answer(args, 1, "", not_the_branchs_remote(fetch_from));
        refused.stderr = fetched.stderr + refused.stderr;
        return refused;
    }
    if (!tracked && !names_what && !path_alone && !marked_alone && marked && marked->empty()) {
        GitOutput refused = answer(args, 1, "", no_merge_candidates(workdir, branch, rebase));
        refused.stderr = fetched.stderr + refused.stderr;
        return refused;
    }
    // Several branches named are merged at once into a commit, on a branch or a detached HEAD;
    // rebasing into a branch yet to be born, git's.
    const bool several = wanted.size() > 1;
    if (several && unborn && rebase) return by_git_now();
    if (unborn && (tracked || names_what) && marked && marked->size() > 1) {
        GitOutput refused = answer(args, 128, "", "fatal: Cannot merge multiple branches into empty head.\n");
        refused.stderr = fetched.stderr + refused.stderr;
        return refused;
    }
    if ((!tracked && !names_what && !path_alone && !marked_alone) || !marked ||
        marked->size() != (several ? wanted.size() : 1))
        return by_git_now();
    if (marked_alone) {
        const std::string& line = marked->front();
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos ||
            !std::string_view(line).substr(tab).starts_with("\t\tbranch '" + *marked_alone + "' of "))
            return by_git_now();
    }
    // What a path alone fetches is the repository's HEAD, marked without a name and with the
    // path as git's fetch shows it (its trailing slashes dropped, then a ".git" ending it).
    if (path_alone) {
        std::string shown = fetch_from;
        while (!shown.empty() && shown.back() == '/') shown.pop_back();
        if (shown.size() > 5 && shown.ends_with(".git")) shown.resize(shown.size() - 4);
        if (marked->front().substr(std::min<std::size_t>(40, marked->front().size())) != "\t\t" + shown)
            return by_git_now();
    }
    // What the repository holds under the name may be other than what was asked for (a tag for a
    // branch's name, a branch of another name that heads/<name> reads as): git's.
    if (names_what) {
        if (marked->size() != wanted.size()) return by_git_now();
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const std::string& line = (*marked)[i];
            const std::size_t tab = line.find('\t');
            const auto described = [&](const std::string& kind) {
                return tab != std::string::npos &&
                       std::string_view(line).substr(tab).starts_with("\t\t" + kind + " '" + wanted[i].name + "' of ");
            };
            if (!(wanted[i].kind != Fetching::tag && described("branch")) &&
                !(wanted[i].kind != Fetching::branch && described("tag")))
                return by_git_now();
        }
    }
    if (unborn) {
        // The commit fetched, checked out as the branch's first (a tag's object is git's).
        const std::string id = marked->front().substr(0, marked->front().find('\t'));
        if (line_of(git_raw(workdir, {"cat-file", "-t", id})) != "commit") return by_git_now();
        std::optional<GitOutput> landed = land_on_unborn(path, *unborn, id, args, true);
        if (!landed) return by_git_now();
        landed->stderr = fetched.stderr + landed->stderr;
        return std::move(*landed);
    }
    // Several heads git's pull refuses once fetched to rebase onto (a rule of "only" beside the
    // rebase too) or to fast-forward to, and, where nothing says how to join them, as diverged
    // unless HEAD has them all.
    if (several) {
        const std::string head = must(workdir, {"rev-parse", "HEAD"});
        std::string refusal;
        if (rebase) refusal = "fatal: Cannot rebase onto multiple branches.\n";
        else if (ff == FastForward::Only) refusal = "fatal: Cannot fast-forward to multiple branches.\n";
        else if (!ff && !rebase_said && std::ranges::any_of(*marked, [&](const std::string& line) {
                     return !is_ancestor(workdir, line.substr(0, line.find('\t')), head);
                 }))
            refusal = kDivergent;
        if (!refusal.empty()) {
            GitOutput refused = answer(args, 128, "", refusal);
            refused.stderr = fetched.stderr + refused.stderr;
            return refused;
        }
    }
    // A fast-forward rule of "only" comes before a rebase once fetched: the pull merges, by a
    // fast-forward alone, as it would without the rebase (its local changes set aside as the
    // rebase would have, and refused before the fetch as the rebase refuses them). Any other
    // rule a rebasing pull reads not.
    const bool rebase_asked = rebase;
    if (rebase && ff == FastForward::Only) rebase = keep_merges = false;
    else if (rebase) ff.reset();
    const std::vector<std::string>& heads = *marked;
    const std::string theirs = heads.front().substr(0, heads.front().find('\t'));

    MergeRequest request = std::move(handed);
    const int verbosity = request.verbosity;  // the pull's own -q and -v, which it hands its steps
    request.theirs = theirs;
    request.ff = ff.value_or(FastForward::Allow);
    if (merge_ff) request.ff = *merge_ff;
    // git's merge hands its message maker the whole file, which names each head marked.
    request.merge_names = several ? *fetch_head : heads.front() + "\n";
    request.squash = squash;
    request.no_commit = !commit.value_or(true);
    // git's pull hands its choice to its merge (merge.autoStash decides when a merging pull has none).
    request.autostash = rebase_asked ? std::optional<bool>(rebase_autostash) : autostash;
    request.reflog_action = reflog_action;
    request.command = args;
    request.index_or_ref_hooks = index_hooks;
    const std::string head = must(workdir, {"rev-parse", "HEAD"});
    // What the rebase starts from: the fork point, unless it is a merge base of all three.
    std::string upstream = theirs;
    if (rebase && !fork_point.empty()) {
        const Ran base = git_raw(workdir, {"merge-base", "--octopus", head, theirs, fork_point});
        if (!base.ok() || line_of(base) != fork_point) upstream = fork_point;
    }
    // With submodule.recurse on, git's pull refuses to rebase commits that record a submodule's
    // commit anew, fast-forward or not, before it moves anything.
    const bool recurse = config.is_true("submodule.recurse");
    if (rebase && recurse) {
        switch (submodule_touches(workdir, upstream, head)) {
        case SubmoduleTouches::unknown: return by_git_now();
        case SubmoduleTouches::some: {
            GitOutput refused =
                answer(args, 128, "", "fatal: cannot rebase with locally recorded submodule modifications\n");
            refused.stderr = fetched.stderr + refused.stderr;
            return refused;
        }
        case SubmoduleTouches::none: break;
        }
    }
    if (rebase && !is_ancestor(workdir, head, theirs)) {
        // A rebasing pull hands --squash and --no-commit to the merge it runs where its branch
        // fast-forwards, and to nothing where it rebases; the merge's own options (handed to
        // that merge as they are) go to the rebase as pull_rebase_takes tells, and
        // --verify-signatures is ignored there.
        if (merge_options && !pull_rebase_takes(line, request)) return by_git_now();
        request.squash = request.no_commit = false;  // the rebase takes neither
        std::optional<GitOutput> rebased =
            rebase_pull(workdir, path, branch, head, theirs, upstream, request, keep_merges,
                        recurse && !submodules_clear_of(workdir, head, {theirs, upstream}));
        if (!rebased) return by_git_now();
        // git's pull says so as it starts the rebase, whatever the rebase makes of it.
        const std::string ignored =
            request.verify_signatures.value_or(false) ? "warning: ignoring --verify-signatures for rebase\n" : "";
        rebased->stderr = fetched.stderr + ignored + rebased->stderr;
        return std::move(*rebased);
    }
    // git's pull runs git's merge, which reads branch.<name>.mergeOptions before the options the
    // pull hands it: those the pull hands on itself are read here; any other is git's.
    {
        bool reads_alike = true;
        const std::vector<std::string> words = branch_merge_options(path, reads_alike);
        if (!reads_alike) return by_git_now();
        if (!words.empty()) {
            MergeRequest read;
            std::optional<FastForward> branch_ff;
            for (std::size_t i = 0; i < words.size(); ++i) {
                const std::string& w = words[i];
                if (pull_strategy_word(words, i)) continue;  // read below, with the line's
                if (read_shared_merge_option(w, read)) continue;
                if (w == "--ff") branch_ff = FastForward::Allow;
                else if (w == "--no-ff") branch_ff = FastForward::Never;
                else if (w == "--ff-only") branch_ff = FastForward::Only;
                else if (w.starts_with("--cleanup=")) read.cleanup = w.substr(10);
                else if (w == "--cleanup" && i + 1 < words.size()) read.cleanup = words[++i];
                else if (w == "--edit" || w == "-e") read.edit = true;
                else if (w == "--no-edit") read.edit = false;
                else return by_git_now();
            }
            for (std::size_t i = 1; i < line.size(); ++i) {
                const std::string& a = line[i];
                if (pull_strategy_word(line, i)) continue;  // its value too, read as one
                if (read_shared_merge_option(a, read)) continue;
                if (a.starts_with("--cleanup=")) read.cleanup = a.substr(10);
                else if (a == "--edit") read.edit = true;
                else if (a == "--no-edit") read.edit = false;
            }
            request.edit = read.edit;
            request.verbosity = read.verbosity;
            request.stat = read.stat;
            request.log = read.log;
            request.signoff = read.signoff;
            request.allow_unrelated = read.allow_unrelated;
            request.no_verify = read.no_verify;
            request.cleanup = read.cleanup;
            if (!strategies_after_branch_options(words, line, request)) return by_git_now();
            // The pull's own rule (from its line or pull.ff) comes after them; merge.ff before.
            if (!ff && branch_ff) request.ff = *branch_ff;
        }
        request.branch_options_read = true;
    }
    // A branch with no commits of its own is fast-forwarded, rebasing or not.
    if (rebase) request.ff = FastForward::Only;
    if (!several && ((!ff && !rebase_said) || ff == FastForward::Only) && !is_ancestor(workdir, head, theirs) &&
        !is_ancestor(workdir, theirs, head)) {
        // Neither the line nor the configuration says how to join diverged branches, or they
        // say only a fast-forward: git's pull stops before its merge.
        {
            GitOutput refused = answer(args, 128, "",
                                       ff ? std::string("fatal: Not possible to fast-forward, aborting.\n")
                                          : std::string(kDivergent));
            refused.stderr = fetched.stderr + refused.stderr;
            return refused;
        }
    }
    // The merge refuses --squash beside --no-ff (merge.ff=false, or branch.<name>.mergeOptions'
    // --no-ff) in its words, once fetched.
    if (request.squash && request.ff == FastForward::Never) {
        std::optional<GitOutput> refused = squash_beside_no_ff(path, request);
        if (!refused) return by_git_now();
        refused->stderr = fetched.stderr + refused->stderr;
        return std::move(*refused);
    }
    // And --squash beside --commit (the last of --commit and --no-commit on the line), just after.
    if (request.squash && commit.value_or(false)) {
        std::optional<GitOutput> refused = squash_beside_commit(path, request);
        if (!refused) return by_git_now();
        refused->stderr = fetched.stderr + refused->stderr;
        return std::move(*refused);
    }
    // Several heads are merged as git's merge of FETCH_HEAD merges them: each by its id, those
    // HEAD or another head has dropped, one left merged alone, none a merge already up to date,
    // the rest by the octopus strategy (or pull.octopus's). A fast-forward alone asked of the
    // merge (merge.ff, branch.<name>.mergeOptions) is git's.
    if (several) {
        if (request.ff == FastForward::Only) return by_git_now();
        std::vector<std::string> ids;
        for (const std::string& line : heads) {
            std::string id = line.substr(0, line.find('\t'));
            if (std::ranges::find(ids, id) == ids.end()) ids.push_back(std::move(id));
        }
        std::string said;
        const std::optional<std::vector<std::size_t>> kept = heads_recorded(workdir, ids, said);
        if (!kept || !said.empty()) return by_git_now();
        std::optional<GitOutput> merged;
        if (kept->size() == 1) {
            request.theirs = ids[kept->front()];
            merged = merge_through_writer(path, request);
        } else if (kept->empty()) {
            request.theirs = head;
            request.names_read = "";
            merged = merge_through_writer(path, request);
        } else if (request.strategy.empty() || request.strategy == "octopus" || request.strategy == "resolve" ||
                   request.strategy == "ort" || request.strategy == "recursive") {
            // As a merge of several names typed: by the octopus strategy (or the ours strategy,
            // named), a two-head one named refusing them; several named are git's.
            merged = octopus_in_place(path, ids, request);
        }
        if (!merged) return by_git_now();
        merged->stderr = fetched.stderr + merged->stderr;
        return std::move(*merged);
    }
    // With submodule.recurse on, a merging pull that succeeds updates the submodules after its
    // merge (PullSubmoduleUpdate); a rebasing one that fast-forwards rebases them, which is git's.
    std::optional<PullSubmoduleUpdate> submodules_update;
    if (recurse && !submodules_clear_of(workdir, head, {theirs})) {
        if (rebase_asked) return by_git_now();
        submodules_update = PullSubmoduleUpdate::plan(path, workdir, head, theirs, verbosity);
        if (!submodules_update) return by_git_now();
        request.submodules_updated_after = true;
    }
    // A rebasing pull that fast-forwards does it by git's merge, which checks the tip's
    // signature as merge.verifySignatures asks; one that rebases checks none.
    std::optional<GitOutput> merged = merge_through_writer(path, request);
    if (!merged) {
        submodules_update.reset();  // the submodules' indexes let go for git's own pull
        return by_git_now();
    }
    if (submodules_update && merged->exit_code == 0) submodules_update->carry_out(workdir, reflog_action, *merged);
    merged->stderr = fetched.stderr + merged->stderr;
    return std::move(*merged);
}

bool IndexReset::unchanged(const Entry& e) const {
    if (unmerged.contains(e.path)) return false;
    auto was = before.find(e.path);
    return was != before.end() && was->second.mode == e.entry.mode && git_oid_equal(&was->second.id, &e.entry.id);
}

bool read_index_reset(git_repository* repo, LockedIndex& index, const std::string& target, IndexReset& reset,
                      bool sparse_ok, bool by_hand_ok) {
    const std::string workdir = git_repository_workdir(repo);
    const std::string& held = index.lock().index_file();
    refresh_index_through_git(workdir, index.lock());
    check(git_index_read(index.get(), 1));
    // A file the sparse checkout left out that is there after all is tracked as any other.
    const bool sparse = sparse_ok && SparsePatterns::of(repo).has_value();
    if (sparse) unskip_present_files(repo, index.get());
    const bool by_hand = by_hand_ok && !sparse && !sparse_checkout_on(repo);
    for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index.get(), i);
        if (!e) continue;
        if (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) {
            if (sparse) reset.skipped.insert(e->path);
            else if (by_hand) reset.by_hand.insert(e->path);
            else return false;
        }
        if (git_index_entry_stage(e) != 0) reset.unmerged.insert(e->path);
        else reset.before.emplace(e->path, IndexReset::Was{e->mode, e->id});
    }
    const Ran edited = git_raw(workdir, {"diff-files", "--name-only", "-z"}, {.index_file = held});
    if (!edited.ok()) throw AppError::git("git diff-files failed: " + std::string(utf8::trim_white_space(edited.err)));
    for (std::string& p : nul_split(edited.out))
        if (!p.empty()) reset.stale.insert(std::move(p));

    // A plain index, which the library reads (git makes a sparse one sparse again when it next
    // writes it). Only the index is read: with submodule.recurse on, git would also try each
    // submodule's move in a child that takes the submodule's own index lock, which the caller may
    // hold for the move it makes itself.
    must(workdir, {"-c", "index.sparse=false", "-c", "submodule.recurse=false", "read-tree", "--reset", target},
         {.index_file = held});
    check(git_index_read(index.get(), 1));
    for (std::size_t i = 0, m = git_index_entrycount(index.get()); i < m; ++i) {
        const git_index_entry* e = git_index_get_byindex(index.get(), i);
        if (e) reset.after.push_back({e->path, *e});
    }
    // Only now, the vector no longer moving its strings.
    for (IndexReset::Entry& e : reset.after) e.entry.path = e.path.c_str();
    return true;
}

void write_index_reset(git_repository* repo, LockedIndex& index, const std::vector<std::string>& removals,
                       std::vector<const IndexReset::Entry*> writes) {
    std::stable_partition(writes.begin(), writes.end(), [](const IndexReset::Entry* e) {
        return e->path == ".gitattributes" || e->path.ends_with("/.gitattributes");
    });
    try {
        WorktreeWriter writer(repo);
        for (const std::string& p : removals) writer.remove(p);
        for (const IndexReset::Entry* e : writes) {
            const struct stat st = writer.write(e->entry);
            record_written(index.get(), e->entry, st);
        }
    } catch (...) {
        index.save();
        index.commit();  // what was written is recorded
        throw;
    }
    index.save();
    refresh_index_through_git(git_repository_workdir(repo), index.lock());
    index.commit();
}

ResetMerge reset_merge_through_writer(git_repository* repo, const std::string& target, const std::string& named,
                                      std::string& refusal, bool sparse_ok, bool by_hand_ok) {
    LockedIndex index(repo);
    IndexReset reset;
    if (!read_index_reset(repo, index, target, reset, sparse_ok, by_hand_ok)) return ResetMerge::left_to_git;
    // git's reset judges the file of an entry with a bit set by hand that it changes by the entry's
    // record alone, and keeps the bit on it: such a reset is git's. One it leaves alone keeps its
    // bit (git's read keeps it) and its file.
    for (const std::string& p : reset.by_hand) {
        const auto same = std::find_if(reset.after.begin(), reset.after.end(), [&](const IndexReset::Entry& e) {
            return e.path == p && reset.unchanged(e);
        });
        if (same == reset.after.end()) return ResetMerge::left_to_git;
    }

    // reset --merge: what differs in the index from the target (what the merge or the steps
    // changed) goes back to the target, provided the file still holds what the index recorded;
    // an edit to a file they left alone stays.
    std::vector<const IndexReset::Entry*> writes;
    std::vector<std::string> removals, not_uptodate;
    std::set<std::string> in_head;
    for (IndexReset::Entry& e : reset.after) {
        in_head.insert(e.path);
        if (reset.skipped.contains(e.path)) {
            // An entry a sparse checkout leaves out keeps its bit and gets no file, changed or not,
            // as git's reset keeps it; a path that was unmerged is written, its bit clear.
            e.entry.flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
            if (auto* at = const_cast<git_index_entry*>(git_index_get_bypath(index.get(), e.path.c_str(), 0)))
                at->flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
            continue;
        }
        if (reset.unchanged(e)) continue;
        if (!reset.unmerged.contains(e.path) && reset.before.contains(e.path) && reset.stale.contains(e.path))
            not_uptodate.push_back(e.path);
        writes.push_back(&e);
    }
    for (const auto& kept : reset.before) {
        const std::string& p = kept.first;
        if (in_head.contains(p) || reset.skipped.contains(p)) continue;
        if (reset.stale.contains(p)) not_uptodate.push_back(p);
        removals.push_back(p);
    }
    for (const std::string& p : reset.unmerged)
        if (!in_head.contains(p)) removals.push_back(p);
    std::vector<std::string> untracked_in_the_way;
    {
        WorktreeWriter look(repo);
        for (const IndexReset::Entry* e : writes)
            if (!reset.before.contains(e->path) && !reset.unmerged.contains(e->path) &&
                look.look(e->path).kind != WorktreeWriter::Kind::Missing)
                untracked_in_the_way.push_back(e->path);
    }
    if (!not_uptodate.empty() || !untracked_in_the_way.empty()) {
        std::sort(not_uptodate.begin(), not_uptodate.end());
        std::string err;
        for (const std::string& p : not_uptodate) err += "error: Entry '" + p + "' not uptodate. Cannot merge.\n";
        for (const std::string& p : untracked_in_the_way)
            err += "error: Untracked working tree file '" + p + "' would be overwritten by merge.\n";
        err += "fatal: Could not reset index file to revision '" + named + "'.\n";
        refusal = std::move(err);
        return ResetMerge::refused;
    }
    write_index_reset(repo, index, removals, std::move(writes));
    return ResetMerge::done;
}

GitOutput merge_abort(const std::string& path) {
    const std::vector<std::string> args{"merge", "--abort"};
    std::optional<Repository> opened = repository_at(path);
    if (!opened) return run_git(path, args);
    Repository& repo = *opened;
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return run_git(path, args);
    const std::string workdir = workdir_text;
    const std::string git_dir = git_dir_of(repo.get());
    // A sparse checkout is the writer's where its patterns are there to read.
    if (!lexists(std::filesystem::path(git_dir) / "MERGE_HEAD") || lexists(std::filesystem::path(git_dir) / "MERGE_AUTOSTASH") ||
        [&] {
            const GitConfig config(workdir);
            return (sparse_checkout_on(repo.get()) && !SparsePatterns::of(repo.get())) || config.is_true("submodule.recurse");
        }())
        return run_git(path, args);
    const Ran head_run = git_raw(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    if (!head_run.ok()) return run_git(path, args);
    const std::string head = line_of(head_run);

    std::string refusal;
    switch (reset_merge_through_writer(repo.get(), head, "HEAD", refusal, true, true)) {
    case ResetMerge::left_to_git: return run_git(path, args);
    case ResetMerge::refused: return answer(args, 128, "", refusal);
    case ResetMerge::done: break;
    }

    must(workdir, {"update-ref", "-m", "updating ORIG_HEAD", "ORIG_HEAD", head});
    must(workdir, {"update-ref", "-m", "reset: moving to HEAD", "HEAD", head});
    for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR", "AUTO_MERGE", "SQUASH_MSG"})
        ::unlink((std::filesystem::path(git_dir) / name).c_str());
    return answer(args, 0, "", "");
}

}  // namespace qm::git
