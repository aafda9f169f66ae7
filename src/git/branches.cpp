#include "git/branches.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "git/branch_switch.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/tree_move.hpp"
#include "git/index_lock.hpp"
#include "git/pack_reader.hpp"
#include "git/plain_log.hpp"
#include "git/runner.hpp"
#include "git/status.hpp"
#include "git/ref_files.hpp"
#include "git/identity.hpp"
#include "git/remote_list.hpp"

namespace qm::git {
namespace {

// The entries `git config -z` lists, in its order: each key with its value, none where the entry
// has no value at all (a bare key, which reads as true).
using ConfigEntry = std::pair<std::string, std::optional<std::string>>;
std::vector<ConfigEntry> config_entries(const std::string& listed) {
    std::vector<ConfigEntry> entries;
    for (std::size_t at = 0; at < listed.size();) {
        std::size_t end = listed.find('\0', at);
        if (end == std::string::npos) end = listed.size();
        const std::string entry = listed.substr(at, end - at);
        at = end + 1;
        const std::size_t line = entry.find('\n');
        if (line == std::string::npos) entries.emplace_back(entry, std::nullopt);
        else entries.emplace_back(entry.substr(0, line), entry.substr(line + 1));
    }
    return entries;
}

bool reference_exists(git_repository* repo, const std::string& name) {
    Reference ref;
    return git_reference_lookup(out(ref), repo, name.c_str()) == 0;
}

std::vector<std::string> remote_names(git_repository* repo, bool& readable) {
    std::vector<std::string> names;
    auto listed = list_remotes(repo);
    readable = listed.has_value();
    if (!readable) return names;
    for (const auto& raw : *listed) {
        if (auto name = utf8_text(raw.c_str())) names.push_back(std::move(*name));
    }
    return names;
}

// HEAD's commit, peeled, into `commit`; the library's failure code (below 0) when there is none.
int head_commit(git_repository* repo, Object& commit) {
    Object head;
    int rc = git_revparse_single(out(head), repo, "HEAD");
    if (rc == 0) rc = git_object_peel(out(commit), head.get(), GIT_OBJECT_COMMIT);
    return rc;
}

// Makes the branch `name` at `commit` with the reflog entry git's own command writes for it,
// "branch: Created from <from>" (`from` as git names the start: "HEAD", the branch checked out,
// the remote-tracking branch's full name). The library's maker names the commit's id there, which
// a user reading `git reflog` would not recognise as the branch's start.
void make_branch(git_repository* repo, const std::string& name, const git_object* commit, const std::string& from) {
    if (name == "HEAD") throw AppError::git("'HEAD' is not a valid branch name");
    Reference created;
    log_refs_as_git_would(repo);
    check(library_write([&] {
        return git_reference_create(out(created), repo, ("refs/heads/" + name).c_str(), git_object_id(commit), 0,
                                    ("branch: Created from " + from).c_str());
    }));
}

// What git's `branch <name>` names as its start: the branch HEAD leads to, through any symbolic
// ref on the way (HEAD -> refs/heads/alias -> refs/heads/main names "main"), by its short name, or
// "HEAD" where HEAD is detached; none where HEAD leads anywhere outside refs/heads/ (a remote's
// branch or a tag set by hand), which git's `branch` refuses before it makes anything.
std::optional<std::string> start_named_as_git_branch_does(git_repository* repo) {
    Reference head;
    if (git_reference_lookup(out(head), repo, "HEAD") != 0) {
        git_error_clear();
        return "HEAD";
    }
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return "HEAD";
    std::string target = git_reference_symbolic_target(head.get());
    // As deep as git follows symbolic refs; a longer chain leaves HEAD's commit unresolved below.
    for (int depth = 1; depth < 5; ++depth) {
        Reference next;
        const int rc = git_reference_lookup(out(next), repo, target.c_str());
        git_error_clear();
        if (rc != 0 || git_reference_type(next.get()) != GIT_REFERENCE_SYMBOLIC) break;
        target = git_reference_symbolic_target(next.get());
    }
    constexpr std::string_view heads = "refs/heads/";
    if (!target.starts_with(heads)) return std::nullopt;
    return target.substr(heads.size());
}

std::string git_at(git_repository* repo);

// Whether `name`, named by a symbolic ref on HEAD's way, is one no ref may have, as git judges a
// name it reads in turn (one part alone allowed). The library's judgement passes a name under
// `refs/`; any other is git's own, which takes no "--": a name shaped as an option is judged
// under a folder, where each rule reads its parts as they read the name alone.
bool no_ref_may_be_named(git_repository* repo, const std::string& name) {
    int valid = 0;
    const int checked = git_reference_name_is_valid(&valid, name.c_str());
    git_error_clear();
    if (name.starts_with("refs/") && checked == 0 && valid) return false;
    if (name.find("..") != std::string::npos) return true;
    const std::string judged = name.starts_with('-') ? "refs/x/" + name : name;
    return run_git(git_at(repo), {"check-ref-format", "--allow-onelevel", judged}).exit_code != 0;
}

// Whether git's reading of HEAD finds no ref there: HEAD and four refs under `refs/` (branches,
// tags, a remote's HEAD), each a symbolic ref, more than git follows, so that git reads no commit
// at its end; or a name on the way no ref may have (HEAD -> refs/x/a..b, HEAD -> refs/heads/alias
// -> foo..bar), which git takes as no ref whether a file stands there or not (the library reads
// one that does). git's `branch` refuses such a HEAD as it starts, whatever its settings give,
// its `switch -c` once the name passes, before either writes anything.
bool head_git_reads_as_no_ref(git_repository* repo) {
    std::string name = "HEAD";
    for (int read = 0; read < 5; ++read) {
        Reference ref;
        const int rc = git_reference_lookup(out(ref), repo, name.c_str());
        git_error_clear();
        if (rc != 0 || git_reference_type(ref.get()) != GIT_REFERENCE_SYMBOLIC) return false;
        name = git_reference_symbolic_target(ref.get());
        // HEAD itself naming one outside refs/ is a Git folder git finds no repository in.
        if (read == 0 && !name.starts_with("refs/")) return false;
        if (no_ref_may_be_named(repo, name)) return true;
        if (!name.starts_with("refs/")) return false;
    }
    return true;
}

// Whether a name outside `refs/` that a symbolic ref under it names is one git reads as a ref of
// the Git folder's own not there, or one holding an object's id: a name of capitals and
// underscores alone whose file is absent, or a regular file holding an id and nothing but white
// space after it. Anything else (a symbolic ref, what git cannot read, a FIFO its read would wait
// on) is not.
bool names_own_ref_of_an_id_or_none(git_repository* repo, const std::string& name) {
    if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") != std::string::npos) return false;
    const std::string path = std::string(git_repository_path(repo)) + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false;
    const auto held = files::read_regular_file(path, 4096, O_NOFOLLOW);
    if (!held) return false;
    const std::string_view text = *held;
    constexpr std::size_t id_size = 40;
    if (text.size() < id_size || text.substr(0, id_size).find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return false;
    return text.size() == id_size || std::isspace(static_cast<unsigned char>(text[id_size]));
}

// Whether HEAD leads, through symbolic refs git follows by names a ref may have, to a ref under
// `refs/` but outside refs/heads/, standing or not (HEAD -> refs/remotes/origin/HEAD ->
// refs/remotes/origin/main, HEAD -> refs/x/none), or through one to a name of the Git folder's
// own outside `refs/` holding an id or not there (HEAD -> refs/heads/alias -> FOO): git's `branch`
// reads HEAD's name so and refuses it as no branch as it starts, whatever its settings give,
// before writing anything.
bool head_leads_outside_branches(git_repository* repo) {
    Reference head;
    const int found = git_reference_lookup(out(head), repo, "HEAD");
    git_error_clear();
    if (found != 0 || git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return false;
    std::string name = git_reference_symbolic_target(head.get());
    for (int read = 1; read < 5; ++read) {
        // One outside refs/ read as git reads it, not by the library.
        if (read > 1 && !name.starts_with("refs/")) return names_own_ref_of_an_id_or_none(repo, name);
        int valid = 0;
        if (!name.starts_with("refs/") || git_reference_name_is_valid(&valid, name.c_str()) != 0 || !valid) break;
        Reference ref;
        const int rc = git_reference_lookup(out(ref), repo, name.c_str());
        git_error_clear();
        if (rc == GIT_ENOTFOUND || (rc == 0 && git_reference_type(ref.get()) == GIT_REFERENCE_DIRECT))
            return !name.starts_with("refs/heads/");
        if (rc != 0) break;
        name = git_reference_symbolic_target(ref.get());
    }
    git_error_clear();
    return false;
}

// Where a switch to a branch name leads, worked out before anything is made.
struct SwitchPlan {
    enum class Kind {
        existing_local,  // the local branch exists: check it out as it is
        from_remote,     // a local branch is to be made from (or found for) `tracking`
        missing,         // nothing of that name
    };
    Kind kind = Kind::missing;
    std::string local;                    // the local branch to check out
    std::optional<std::string> tracking;  // "remote/branch" for from_remote
};

// For a bare name: origin's branch of that name, else the one remote that has it ("remote/name");
// none when no remote has it or two or more do.
std::optional<std::string> remote_branch_for_bare_name(git_repository* repo, const std::string& name,
                                                       const std::vector<std::string>& remotes) {
    const std::string candidate = "origin/" + name;
    bool has_origin = std::find(remotes.begin(), remotes.end(), "origin") != remotes.end();
    if (has_origin && remote_tracking_branch_exists(repo, candidate)) return candidate;
    std::vector<std::string> found;
    for (const std::string& remote : remotes) {
        std::string qualified = remote + "/" + name;
        if (remote_tracking_branch_exists(repo, qualified)) found.push_back(std::move(qualified));
    }
    if (found.size() == 1) return std::move(found.front());
    return std::nullopt;
}

// An existing local branch `name`; else a remote-tracking branch: `name` spelled out as
// "remote/branch", else the one a bare name finds. Remotes that cannot be listed count as none.
SwitchPlan plan_switch(git_repository* repo, const std::string& name) {
    SwitchPlan plan{SwitchPlan::Kind::missing, name, std::nullopt};
    if (reference_exists(repo, "refs/heads/" + name)) {
        plan.kind = SwitchPlan::Kind::existing_local;
        return plan;
    }
    bool readable = false;
    std::vector<std::string> remotes = remote_names(repo, readable);
    if (!readable) return plan;
    for (const std::string& remote : remotes) {
        std::string prefix = remote + "/";
        if (name.size() > prefix.size() && name.starts_with(prefix) && reference_exists(repo, "refs/remotes/" + name)) {
            plan.kind = SwitchPlan::Kind::from_remote;
            plan.local = name.substr(prefix.size());
            plan.tracking = name;
            return plan;
        }
    }
    if (auto tracking = remote_branch_for_bare_name(repo, name, remotes)) {
        plan.kind = SwitchPlan::Kind::from_remote;
        plan.tracking = std::move(tracking);
    }
    return plan;
}

// `git branch <args>` in the repository, where a reference-transaction hook stands (git's
// `branch` runs it as it makes the branch, which the library does not).
std::string git_at(git_repository* repo) {
    const char* workdir = git_repository_workdir(repo);
    return workdir ? workdir : git_repository_path(repo);
}
bool ref_hook_stands(git_repository* repo) { return qm::git::ref_hook_stands(git_at(repo)); }
// `said`, where given, gets what git printed on its standard error (its hooks' words).
void branch_through_git(git_repository* repo, std::vector<std::string> args, std::string* said = nullptr) {
    args.insert(args.begin(), "branch");
    const GitOutput run = run_git(git_at(repo), args);
    if (run.exit_code != 0) {
        const std::string_view why = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(why.empty() ? run.command + " failed" : why));
    }
    if (said) *said = run.stderr;
}

// git takes the Git folder for one only where HEAD is a link into `refs/`, a file naming a ref
// under `refs/` ("ref: refs/...") or one holding an object's id: where HEAD names anything else
// ("ref: FOO", a link to FOO), git's `command` (`branch` or `switch`) finds no repository and dies
// as it starts, before it reads a setting or writes anything. Its words there, by git's own
// reading of the folder; none where git finds the repository, or HEAD is none of a link and a
// regular file (a FIFO git's reading would wait on).
std::optional<std::string> no_repository_git_finds(git_repository* repo, const char* command) {
    const std::string head = std::string(git_repository_path(repo)) + "HEAD";
    struct stat st {};
    if (::lstat(head.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
        const auto held = files::read_regular_file(head, 4096, O_NOFOLLOW);
        if (!held) return std::nullopt;
        const std::string_view text = *held;
        constexpr std::size_t id_size = 40;
        if (text.starts_with("ref: refs/") ||
            (text.size() >= id_size && text.substr(0, id_size).find_first_not_of("0123456789abcdef") == std::string_view::npos))
            return std::nullopt;
    } else if (!S_ISLNK(st.st_mode)) {
        return std::nullopt;
    }
    const GitOutput read = run_git(git_at(repo), {command, "--settings-read-before-options"});
    std::string said(utf8::trim_white_space(read.stderr));
    if (read.exit_code != 128 || said.empty()) return std::nullopt;
    return said;
}

// Whether git's `branch` finds its start `from` under more than one name: itself in the Git
// folder, "refs/", "refs/tags/", "refs/heads/", "refs/remotes/" and "refs/remotes/<from>/HEAD"
// before it (a tag "main" beside the branch "main" checked out, a tag "HEAD"). git refuses such
// a start as ambiguous, or takes the first where core.warnAmbiguousRefs is off. Anything there
// that cannot be looked up counts as one more.
bool start_is_ambiguous(git_repository* repo, const std::string& from) {
    int found = 0;
    // A name of capitals and underscores alone is the work tree's own (HEAD), any other shared.
    const bool own = from.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
    struct stat st {};
    if (::lstat(((own ? git_repository_path(repo) : git_repository_commondir(repo)) + from).c_str(), &st) == 0) ++found;
    for (const std::string& name : {"refs/" + from, "refs/tags/" + from, "refs/heads/" + from, "refs/remotes/" + from,
                                    "refs/remotes/" + from + "/HEAD"}) {
        Reference ref;
        const int rc = git_reference_lookup(out(ref), repo, name.c_str());
        if (rc != GIT_ENOTFOUND) ++found;
        git_error_clear();
    }
    return found > 1;
}

// A remote whose fetch lines map a ref onto the one asked about: its name and what the first of
// those lines maps from.
struct RemoteMapping {
    std::string name;
    std::string source;
};
// Those remotes, or the first line git dies on as it reads the remotes.
struct RemotesMapping {
    std::vector<RemoteMapping> remotes;
    std::optional<std::string> invalid;  // git's "invalid refspec" line, as the settings hold it
};
std::optional<RemotesMapping> remotes_mapping_onto(const std::vector<ConfigEntry>& entries, const std::string& ref);

// The upstream git's `branch` gives a branch it makes.
struct Upstream {
    std::string remote;               // branch.<name>.remote
    std::vector<std::string> merges;  // branch.<name>.merge, in order
    bool rebase = false;              // branch.<name>.rebase true
};

// How git's `branch` sets the branch it makes at HEAD to follow another. `ours` false where git
// may read the settings otherwise than this reading does: git's `branch` is then left to make it.
struct TrackingAtHead {
    bool ours = true;
    std::optional<Upstream> upstream;  // none where git sets none
    // Else git's words where it dies as it reads the remotes, or on two remotes mapping onto the
    // start: for a branch start once it has made the branch (left behind, the settings unwritten,
    // though git says it failed), which the writer refuses before anything is written.
    std::optional<std::string> refused = std::nullopt;
    // The upstream is given only to a branch of this name (`simple`'s), none to another.
    std::optional<std::string> only_for = std::nullopt;
};

// What git dies on as it reads the remotes' settings (a key with no value, a boolean that is
// none, a line it cannot read as a refspec), by its own reading of them, `git remote`, which reads
// them as the branch's tracking does and writes nothing: its words, or, where it ends otherwise
// (git crashes on some), the program's own.
std::optional<std::string> remotes_git_dies_on(const std::string& at) {
    const GitOutput read = run_git(at, {"remote"});
    if (read.exit_code == 0) return std::nullopt;
    std::string said(utf8::trim_white_space(read.stderr));
    if (read.exit_code == 128 && !said.empty()) return said;
    return fmt::format("fatal: git cannot read the remotes' settings ({} {}): no branch was made", read.command,
                       read.exit_code ? fmt::format("exited {}", *read.exit_code) : std::string("was ended by a signal"));
}

// git's words refusing to follow `ref` that two or more remotes' fetch lines map onto, with its
// hint unless advice.ambiguousFetchRefspec is off; none where git may read that setting otherwise.
std::optional<std::string> ambiguous_tracking(const std::string& at, const std::string& ref,
                                              const std::vector<RemoteMapping>& mapping) {
    std::string said = fmt::format("fatal: not tracking: ambiguous information for ref '{}'", ref);
    const GitOutput advice = run_git(at, {"config", "--type=bool", "--get", "advice.ambiguousFetchRefspec"});
    if (advice.exit_code != 0 && advice.exit_code != 1) return std::nullopt;
    if (advice.exit_code == 1 || advice.stdout != "false\n") {
        said += fmt::format("\nhint: There are multiple remotes whose fetch refspecs map to the remote\n"
                            "hint: tracking ref '{}':",
                            ref);
        for (const RemoteMapping& remote : mapping) said += "\nhint:   " + remote.name;
        said +=
            "\nhint: \nhint: This is typically a configuration error.\nhint: \nhint: To support setting up "
            "tracking branches, ensure that\nhint: different remotes' fetch refspecs map into different\nhint: "
            "tracking namespaces.";
    }
    return said;
}

// git reads every value of branch.autoSetupMerge, branch.autoSetupRebase and
// advice.ambiguousFetchRefspec as it starts, one a later value overrides too, and dies on one it
// does not know before it writes anything. Where a value listed is none this reading knows git
// takes, git's `command` (`branch` or `switch`) is asked to read its settings before an option it
// has not, which it otherwise refuses in a usage of its own: its words where it dies there, none
// where it reads them.
std::optional<std::string> settings_git_dies_on(const std::string& at, const char* command) {
    const GitOutput listed = run_git(
        at, {"config", "-z", "--get-regexp", "^(branch\\.autosetup(merge|rebase)|advice\\.ambiguousfetchrefspec)$"});
    bool known = listed.exit_code == 0 || listed.exit_code == 1;
    for (const auto& [key, value] : config_entries(listed.stdout)) {
        if (!known) break;
        if (key == "branch.autosetuprebase") {
            known = value && (*value == "never" || *value == "local" || *value == "remote" || *value == "always");
            continue;
        }
        // A key alone is true.
        if (!value) continue;
        if (key == "branch.autosetupmerge" && (*value == "always" || *value == "inherit" || *value == "simple")) continue;
        std::string lower = *value;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        known = lower.empty() || lower == "true" || lower == "yes" || lower == "on" || lower == "false" ||
                lower == "no" || lower == "off" || lower == "0" || lower == "1";
    }
    if (known) return std::nullopt;
    const GitOutput read = run_git(at, {command, "--settings-read-before-options"});
    std::string said(utf8::trim_white_space(read.stderr));
    if (read.exit_code != 128 || said.empty()) return std::nullopt;
    return said;
}

// git's `branch` reads HEAD as the branch checked out. branch.autoSetupMerge on (or unset) gives
// a start the one remote whose fetch lines map onto it (a mirror's), that ref merged, else none;
// off gives a local start none, `simple` that remote only to a branch of the name it maps from,
// else none; `always` gives it that remote, else that branch
// (remote "."), `inherit` that branch's own upstream (its remote and every merge it names; none,
// with git's warning, where either is missing), rebase on where branch.autoSetupRebase is `always`
// or, for a remote's upstream, `remote`, for a local one `local`. A detached HEAD is no branch:
// none. Two remotes mapping onto the start git refuses but under `inherit` and off. But for a
// branch start with branch.autoSetupMerge off, git reads the remotes' settings, and dies on what
// it cannot read there. The settings are read by git, as its `branch` reads them, once the
// library finds branch.autoSetupMerge set to more than off, or where HEAD leads to no branch.
TrackingAtHead tracking_at_head(git_repository* repo, const std::string& at) {
    std::optional<bool> on;  // branch.autoSetupMerge unset (on) or a boolean, as the library reads it
    bool known_rebase = true;  // branch.autoSetupRebase unset or one git knows
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo) < 0) return {false, std::nullopt};
        git_buf value = GIT_BUF_INIT;
        const int rc = git_config_get_string_buf(&value, config.get(), "branch.autoSetupMerge");
        const std::string setting = rc == 0 && value.ptr ? value.ptr : "";
        git_buf_dispose(&value);
        git_error_clear();
        int parsed = 0;
        if (rc == GIT_ENOTFOUND) on = true;
        else if (rc == 0 && git_config_parse_bool(&parsed, setting.c_str()) == 0) on = parsed != 0;
        git_error_clear();
        // git dies on a branch.autoSetupRebase it does not know, even off: read by git below.
        git_buf rebase = GIT_BUF_INIT;
        const int read = git_config_get_string_buf(&rebase, config.get(), "branch.autoSetupRebase");
        const std::string rebasing = read == 0 && rebase.ptr ? rebase.ptr : "";
        git_buf_dispose(&rebase);
        git_error_clear();
        if (read != GIT_ENOTFOUND && rebasing != "never" && rebasing != "local" && rebasing != "remote" &&
            rebasing != "always")
            known_rebase = false;
    }
    // git's `branch` follows HEAD to the ref it leads to, through symbolic refs under `refs/`
    // (HEAD -> refs/heads/alias -> refs/heads/main follows main as main, HEAD ->
    // refs/remotes/origin/HEAD -> refs/remotes/origin/main that remote-tracking branch); a longer
    // chain than four refs (one of five branches git refuses, and so does the writer before
    // reading this), or one to no ref, is left to it. None where HEAD is detached.
    std::optional<std::string> start;
    bool followed = true;
    {
        Reference head;
        if (git_reference_lookup(out(head), repo, "HEAD") != 0) followed = false;
        else if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC) start = git_reference_symbolic_target(head.get());
        git_error_clear();
        for (int depth = 1; start; ++depth) {
            Reference ref;
            if (!start->starts_with("refs/") || git_reference_lookup(out(ref), repo, start->c_str()) != 0) {
                followed = false;
                break;
            }
            if (git_reference_type(ref.get()) == GIT_REFERENCE_DIRECT) break;
            if (depth == 4) {
                followed = false;
                break;
            }
            *start = git_reference_symbolic_target(ref.get());
        }
        git_error_clear();
    }
    const bool from_branch = start && start->starts_with("refs/heads/");
    if (on == false && known_rebase && (from_branch || !followed)) return {};
    if (on == true && !followed) return {false, std::nullopt};

    const GitOutput read = run_git(at, {"config", "-z", "--get-regexp", "^(branch|remote)\\."});
    if (read.exit_code != 0 && read.exit_code != 1) return {false, std::nullopt};
    const std::vector<ConfigEntry> ordered = config_entries(read.stdout);  // as git read them
    // The last value read, as git takes a setting of one value; false where the last is a key alone.
    auto last = [&](const std::string& key, std::optional<std::string>& value) {
        value.reset();
        bool valued = true;
        for (const auto& [k, v] : ordered)
            if (k == key) {
                value = v;
                valued = v.has_value();
            }
        return valued;
    };
    std::optional<std::string> mode, rebase_mode;
    if (on) {
        mode = *on ? "on" : "off";
    } else {
        if (!last("branch.autosetupmerge", mode) || !mode) return {false, std::nullopt};
        if (*mode != "always" && *mode != "inherit" && *mode != "simple") return {false, std::nullopt};
    }
    if (!last("branch.autosetuprebase", rebase_mode)) return {false, std::nullopt};
    const std::string rebasing = rebase_mode.value_or("never");
    if (rebasing != "never" && rebasing != "local" && rebasing != "remote" && rebasing != "always")
        return {false, std::nullopt};
    if (!followed) return {false, std::nullopt};
    if (std::optional<std::string> said = remotes_git_dies_on(at)) return {true, std::nullopt, std::move(said)};
    if (!start || *mode == "off") return {};

    // A ref no branch (a tag, a remote-tracking branch): git's `branch` refuses it as a start, and
    // git's `switch -c` follows it only where a remote's fetch lines map onto it (`inherit` reading
    // the settings of a branch named by its full name), else it gives the branch no upstream. A
    // negative line leaves out of those what it leaves out for a branch start.
    const std::string short_name = from_branch ? start->substr(std::strlen("refs/heads/")) : *start;
    std::optional<RemotesMapping> read_remotes;
    if (!from_branch || *mode != "inherit") {
        // git's `branch` reads its remotes from the settings alone (one named in the Git folder's
        // `remotes` or `branches` is none). A line git dies on was refused above.
        read_remotes = remotes_mapping_onto(ordered, *start);
        if (!read_remotes || read_remotes->invalid) return {false, std::nullopt};
        if (!from_branch && read_remotes->remotes.empty()) return {};
        if (*mode != "inherit" && read_remotes->remotes.size() > 1) {
            std::optional<std::string> said = ambiguous_tracking(at, *start, read_remotes->remotes);
            if (!said) return {false, std::nullopt};
            return {true, std::nullopt, std::move(said)};
        }
    }
    if (*mode == "simple") {
        const std::vector<RemoteMapping>& mapping = read_remotes->remotes;
        if (mapping.empty()) return {};
        const RemoteMapping& remote = mapping.front();
        if (!remote.source.starts_with("refs/heads/")) return {false, std::nullopt};
        return {true, Upstream{remote.name, {remote.source}, rebasing == "always" || rebasing == "remote"}, std::nullopt,
                remote.source.substr(std::strlen("refs/heads/"))};
    }

    Upstream upstream;
    if (*mode == "always" || *mode == "on") {
        // The one remote whose fetch lines map a ref onto the start is its upstream, that ref
        // merged; else, under `always`, the branch itself, remote ".".
        const std::vector<RemoteMapping>& mapping = read_remotes->remotes;
        if (mapping.empty() && *mode == "on") return {};
        if (mapping.empty()) {
            upstream.remote = ".";
            upstream.merges = {*start};
            upstream.rebase = rebasing == "always" || rebasing == "local";
        } else {
            upstream.remote = mapping.front().name;  // one with a leading dash too, as git writes it
            upstream.merges = {mapping.front().source};
            upstream.rebase = rebasing == "always" || rebasing == "remote";
        }
    } else {
        std::optional<std::string> remote;
        if (!last("branch." + short_name + ".remote", remote)) return {false, std::nullopt};
        // git's `branch` copies the values as they stand, an empty one or one with a leading dash
        // too (`git config` reads no option past the key); a key with no value it dies on, above.
        for (const auto& [key, value] : ordered)
            if (key == "branch." + short_name + ".merge") {
                if (!value) return {false, std::nullopt};
                upstream.merges.push_back(*value);
            }
        if (!remote || upstream.merges.empty()) return {};
        upstream.remote = *remote;
        upstream.rebase = rebasing == "always" || rebasing == "remote";
    }
    return {true, std::move(upstream)};
}

// Sets the branch `name` just made to follow `upstream` as git's `branch` writes it: the remote
// (replacing one there), the merge there taken away (where there are several, left as they are,
// as git leaves them), the merges added in order, then rebase.
void set_upstream_as_git_branch_does(const std::string& at, const std::string& name, const Upstream& upstream) {
    const std::string key = "branch." + name + ".";
    run_git_or_say_why(at, {"config", key + "remote", upstream.remote});
    if (const GitOutput unset = run_git(at, {"config", "--unset", key + "merge"});
        unset.exit_code != 0 && unset.exit_code != 5)
        throw AppError::git(std::string(utf8::trim_white_space(unset.stderr)));
    for (const std::string& merge : upstream.merges) run_git_or_say_why(at, {"config", "--add", key + "merge", merge});
    if (upstream.rebase) run_git_or_say_why(at, {"config", key + "rebase", "true"});
}

// The branch git's `branch` makes for `name`: a name holding "@{" as git reads it ("@{-1}" the
// branch checked out before this one, "x@{u}" the local branch x follows), refused in git's words
// where git reads none ("a@{b"), by git's own reading of it; else `name` itself.
std::string branch_named_as_git_reads_it(const std::string& at, const std::string& name) {
    if (name.find("@{") == std::string::npos) return name;
    const GitOutput read = run_git(at, {"check-ref-format", "--branch", name});
    if (read.exit_code != 0) {
        const std::string_view said = utf8::trim_white_space(read.stderr);
        throw AppError::git(std::string(said.empty() ? read.command + " failed" : said));
    }
    return std::string(utf8::trim_white_space(read.stdout));
}

// How the new branch `name` stands where git's `branch` would make it.
enum class NewBranch {
    fresh,           // no ref of that name
    through_alias,   // a symbolic ref of that name naming a ref that is not there: git's `branch`
                     // makes that one through it, each logged
    left_to_git,     // a shape read here otherwise than git may read it
};

// Refuses, in git's words and before anything is written, a name git's `branch` refuses: "HEAD",
// one starting with a dash or that is no ref name, one naming a branch there (or a symbolic ref
// leading to one); and a symbolic ref of that name leading out of refs/, which git would follow.
NewBranch refuse_as_git_branch_does(git_repository* repo, const std::string& at, const std::string& name) {
    if (name.find('\0') != std::string::npos) return NewBranch::left_to_git;
    const std::string ref = "refs/heads/" + name;
    if (name.empty() || name == "HEAD" || name.front() == '-' || run_git(at, {"check-ref-format", ref}).exit_code != 0)
        throw AppError::git(fmt::format("fatal: '{}' is not a valid branch name", name));
    const std::string exists = fmt::format("fatal: a branch named '{}' already exists", name);
    Reference existing;
    const int rc = git_reference_lookup(out(existing), repo, ref.c_str());
    git_error_clear();
    if (rc == GIT_ENOTFOUND) return NewBranch::fresh;
    if (rc != 0) return NewBranch::left_to_git;
    if (git_reference_type(existing.get()) == GIT_REFERENCE_DIRECT) throw AppError::git(exists);
    // Down the symbolic refs from it as far as git follows them, to a branch standing (refused) or
    // a name nothing stands at, which git's `branch` writes. Beyond refs/ that would be a file of
    // the Git folder's own ("hooks/post-checkout" written with the commit's id), which is refused.
    std::string to = git_reference_symbolic_target(existing.get());
    for (int depth = 1; depth < 5; ++depth) {
        Reference next;
        const int found = git_reference_lookup(out(next), repo, to.c_str());
        git_error_clear();
        if (found == 0 && git_reference_type(next.get()) == GIT_REFERENCE_DIRECT) throw AppError::git(exists);
        if (found == 0) {
            to = git_reference_symbolic_target(next.get());
            continue;
        }
        if (!to.starts_with("refs/"))
            throw AppError::git(fmt::format(
                "refs/heads/{} is a symbolic ref to '{}', outside refs/: no branch was made through it", name, to));
        if (found == GIT_ENOTFOUND && depth == 1 && run_git(at, {"check-ref-format", to}).exit_code == 0)
            return NewBranch::through_alias;
        break;
    }
    return NewBranch::left_to_git;
}

// Whether a ref stands where `ref` would be a folder ("refs/heads/a" for "refs/heads/a/b") or
// below it ("refs/heads/a/b" for "refs/heads/a"), which git's lock of it refuses in its own words.
bool ref_in_the_way(git_repository* repo, const std::string& ref) {
    for (std::size_t slash = ref.find('/', std::strlen("refs/heads/")); slash != std::string::npos;
         slash = ref.find('/', slash + 1))
        if (reference_exists(repo, ref.substr(0, slash))) return true;
    ReferenceIterator below;
    if (git_reference_iterator_glob_new(out(below), repo, (ref + "/*").c_str()) != 0) {
        git_error_clear();
        return true;
    }
    const char* first = nullptr;  // owned by the iterator
    const int rc = git_reference_next_name(&first, below.get());
    git_error_clear();
    return rc != GIT_ITEROVER;
}

// Makes the branch `name` at `commit` as git's `branch` makes it from the start it names `from`:
// one transaction of the one ref, which must not exist (through a symbolic ref of that name to the
// ref it names), with git's reflog message, in a `git update-ref` that words a refusal of the lock
// or of a reference-transaction hook as git's branch does, so that the hook reads the same lines.
void branch_through_update_ref(git_repository* repo, const std::string& name, const git_object* commit,
                               const std::string& from, std::string* said_out = nullptr) {
    const std::string new_value = oid_hex(git_object_id(commit));
    const GitOutput run = run_git(
        git_at(repo), {"update-ref", "-m", "branch: Created from " + from, "--stdin"},
        {.input = fmt::format("update refs/heads/{} {} {}\n", name, new_value, std::string(new_value.size(), '0'))});
    if (run.exit_code != 0) {
        const std::string_view said = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(said.empty() ? run.command + " failed" : said));
    }
    if (said_out) *said_out = run.stderr;
}

// Makes the branch `name` at HEAD's `commit` as git's `branch` makes it from `from` (its name
// for HEAD), with the upstream git's `branch` gives it, and returns the name it made (a name
// holding "@{" as git reads it): beside a reference-transaction hook, or through a symbolic ref,
// by git's update of the ref, else by the library; where either cannot be git's result, git's
// `branch` given `git_start` makes it. `said`, where given, gets what git's hooks said as it was made.
std::string make_branch_at_head(git_repository* repo, const std::string& name, const git_object* commit,
                                const std::string& from, std::vector<std::string> git_start,
                                std::string* said = nullptr) {
    const std::string at = git_at(repo);
    if (!git_start.empty() && head_git_reads_as_no_ref(repo)) {
        // git's switch reads the name first, refusing one no new branch may have, as below.
        if (refuse_as_git_branch_does(repo, at, branch_named_as_git_reads_it(at, name)) != NewBranch::left_to_git)
            throw AppError::git("fatal: You are on a branch yet to be born");
    }
    const TrackingAtHead tracking = tracking_at_head(repo, at);
    std::vector<std::string> by_git{"--end-of-options", name};
    by_git.insert(by_git.end(), git_start.begin(), git_start.end());
    if (!tracking.ours) {
        // git reads its settings before the name; what it made is read after, as the reading of
        // "@{-1}" and "x@{u}" does not move with a branch made at HEAD.
        branch_through_git(repo, by_git, said);
        return branch_named_as_git_reads_it(at, name);
    }
    const std::string made = branch_named_as_git_reads_it(at, name);
    const NewBranch standing = refuse_as_git_branch_does(repo, at, made);
    const bool by_update_ref =
        standing == NewBranch::through_alias || ref_hook_stands(repo) || ref_in_the_way(repo, "refs/heads/" + made);
    if (standing == NewBranch::left_to_git || start_is_ambiguous(repo, from)) {
        branch_through_git(repo, by_git, said);
        return made;
    }
    if (tracking.refused) throw AppError::git(*tracking.refused);
    if (by_update_ref) branch_through_update_ref(repo, made, commit, from, said);
    else make_branch(repo, made, commit, from);
    if (tracking.upstream && (!tracking.only_for || *tracking.only_for == made))
        set_upstream_as_git_branch_does(at, made, *tracking.upstream);
    return made;
}

// One side of a fetch line git reads as this reading does: a ref's name of plain characters
// under refs/, holding at most one wildcard.
bool plain_refspec_side(const std::string& side) {
    if (!side.starts_with("refs/") || side.ends_with('/') || side.ends_with('.') || side.ends_with(".lock")) return false;
    if (side.find("..") != std::string::npos || side.find("//") != std::string::npos ||
        side.find("/.") != std::string::npos || side.find(".lock/") != std::string::npos)
        return false;
    if (std::count(side.begin(), side.end(), '*') > 1) return false;
    return side.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-_.*") ==
           std::string::npos;
}

// Such a side, or a short name git reads as one ("main", "HEAD", "feature/x": no wildcard, no
// leading dash or dot).
bool plain_or_short_refspec_side(const std::string& side) {
    if (plain_refspec_side(side)) return true;
    return !side.empty() && side.find('*') == std::string::npos && side.front() != '-' && side.front() != '.' &&
           plain_refspec_side("refs/" + side);
}

// The source a fetch line `src:dst` maps onto `ref`: `dst` itself given `src`, or, where both
// hold a wildcard, what `ref` holds in place of dst's given in place of src's; none where it
// maps nothing there.
std::optional<std::string> source_mapped_onto(const std::string& src, const std::string& dst, const std::string& ref) {
    const std::size_t star = dst.find('*');
    if (star == std::string::npos) return ref == dst ? std::optional<std::string>(src) : std::nullopt;
    const std::string prefix = dst.substr(0, star), suffix = dst.substr(star + 1);
    if (ref.size() < prefix.size() + suffix.size() || !ref.starts_with(prefix) || !ref.ends_with(suffix))
        return std::nullopt;
    const std::string matched = ref.substr(prefix.size(), ref.size() - prefix.size() - suffix.size());
    const std::size_t at = src.find('*');
    return src.substr(0, at) + matched + src.substr(at + 1);
}

// Every remote, in the order git first reads a setting of it (the order its refusal of two names
// them in), whose fetch lines map a ref onto `ref`: by the first of its lines that does, unless a
// negative line takes in what a line with a wildcard maps from (what a line without one maps from
// it lets pass). A line naming no ref to fetch into maps nothing. git reads its remotes from the
// settings alone: one named in the Git folder's `remotes` or `branches` is none, and adds no line
// to one there. None where git may read a line otherwise than this reading does (or dies on it,
// as it does on a push line): a fetch line but `[+]<ref>[:[<ref>]]` or `^<ref>`, a push line but
// `[+]<ref>[:<ref>]`, `[+]:<ref>` or `[+]:`, of plain names under refs/ or, but for a fetch line's
// side to fetch into or its negative, short ones without a wildcard. git dies on a line of those
// it cannot read, where none before it is one this reading cannot: a wildcard on one side alone,
// a fetch line's with no side to fetch into, a push line's `<ref>:`.
std::optional<RemotesMapping> remotes_mapping_onto(const std::vector<ConfigEntry>& entries, const std::string& ref) {
    struct Remote {
        std::string name;
        std::optional<std::string> source;
        std::vector<std::string> by_wildcards, negative;
    };
    std::vector<Remote> remotes;
    for (const auto& [key, value] : entries) {
        if (!key.starts_with("remote.")) continue;
        const std::size_t dot = key.rfind('.');
        if (dot <= std::strlen("remote")) continue;  // remote.pushDefault, no remote's own
        std::string name = key.substr(std::strlen("remote."), dot - std::strlen("remote."));
        // git reads `[remote ""]`'s settings each as a remote of its own, named by the setting
        // (".fetch", ".url"): its `git remote` lists those, and the upstream names the one.
        if (name.empty()) name = key.substr(std::strlen("remote."));
        auto remote = std::find_if(remotes.begin(), remotes.end(), [&](const Remote& r) { return r.name == name; });
        if (remote == remotes.end()) remote = remotes.insert(remotes.end(), Remote{name, std::nullopt, {}, {}});
        const std::string setting = key.substr(dot + 1);
        if (setting != "fetch" && setting != "push") continue;
        if (!value) return std::nullopt;
        std::string line = *value;
        const bool fetch = setting == "fetch";
        if (fetch && line.starts_with('^')) {
            if (!plain_refspec_side(line.substr(1))) return std::nullopt;
            remote->negative.push_back(line.substr(1));
            continue;
        }
        if (line.starts_with('+')) line.erase(0, 1);
        const std::size_t colon = line.find(':');
        const std::string src = line.substr(0, colon);
        const std::string dst = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        const bool wildcard = src.find('*') != std::string::npos;
        if (!fetch) {
            // Pushed as it stands (no colon), `:` alone, a deletion `:<dst>`, or `<src>:<dst>`;
            // `<src>:` git cannot read.
            if (colon == std::string::npos) {
                if (!plain_or_short_refspec_side(src)) return std::nullopt;
                continue;
            }
            if (src.empty() && (dst.empty() || (plain_or_short_refspec_side(dst) && dst.find('*') == std::string::npos)))
                continue;
            if (!plain_or_short_refspec_side(src) || (!dst.empty() && !plain_or_short_refspec_side(dst)))
                return std::nullopt;
            if (dst.empty() || wildcard != (dst.find('*') != std::string::npos)) return RemotesMapping{{}, *value};
            continue;
        }
        if (!plain_or_short_refspec_side(src)) return std::nullopt;
        if (colon == std::string::npos || dst.empty()) {
            if (wildcard) return RemotesMapping{{}, *value};
            continue;
        }
        if (!plain_refspec_side(dst)) return std::nullopt;
        if (wildcard != (dst.find('*') != std::string::npos)) return RemotesMapping{{}, *value};
        std::optional<std::string> source = source_mapped_onto(src, dst, ref);
        if (!source) continue;
        if (wildcard) remote->by_wildcards.push_back(*source);
        if (!remote->source) remote->source = std::move(source);
    }
    std::vector<RemoteMapping> mapping;
    for (const Remote& remote : remotes) {
        if (!remote.source) continue;
        const bool excluded = std::any_of(remote.negative.begin(), remote.negative.end(), [&](const std::string& left) {
            return std::any_of(remote.by_wildcards.begin(), remote.by_wildcards.end(), [&](const std::string& source) {
                const std::size_t star = left.find('*');
                if (star == std::string::npos) return source == left;
                const std::string_view prefix(left.data(), star), suffix(left.data() + star + 1);
                return source.size() >= prefix.size() + suffix.size() && source.starts_with(prefix) &&
                       source.ends_with(suffix);
            });
        });
        if (!excluded) mapping.push_back(RemoteMapping{remote.name, *remote.source});
    }
    return RemotesMapping{std::move(mapping), std::nullopt};
}

// What git's `switch -c <local> --track <start>` does with a branch made from a remote-tracking
// branch, worked out before anything is written.
struct TrackingFromRemote {
    // The upstream it writes: the one remote whose fetch lines map a ref onto the start (by the
    // first of its lines that does, none of its negative ones leaving it out), that ref merged, rebase on where branch.autoSetupRebase is
    // `remote` or `always`.
    std::optional<Upstream> upstream;
    // Else git's words for a switch its command fails only once the index and the work tree have
    // moved (and, for two remotes mapping there, once the branch is made), HEAD left where it was:
    // a remote's line it cannot read, no remote mapping onto the start, a ref in the way of the
    // branch's, two remotes mapping onto the start. The writer refuses those before anything is written, as it refuses what
    // git's refuses before writing: a branch.autoSetupMerge or branch.autoSetupRebase git cannot
    // read, the branch named `HEAD` or with a leading dash.
    std::string refused;
};

// How git's `switch -c <local> --track` makes a branch from the remote-tracking branch `tracking`
// (its short name); none where git may read it otherwise than this reading does: a remote's line
// remotes_mapping_onto cannot read, a start that is a symbolic ref leading, through more than
// four or any outside those, to anything but a branch or a remote-tracking branch.
std::optional<TrackingFromRemote> tracking_from_remote(git_repository* repo, const std::string& at,
                                                       const std::string& local, const std::string& tracking) {
    const std::string start = "refs/remotes/" + tracking;
    // git reads the upstream from the ref the start resolves to: symbolic ones are read through,
    // here as long as each names a branch or a remote-tracking branch and the chain stays within
    // four (git follows five).
    std::string resolved = start;
    {
        Reference ref;
        int rc = git_reference_lookup(out(ref), repo, start.c_str());
        git_error_clear();
        for (int hops = 0; rc == 0 && git_reference_type(ref.get()) == GIT_REFERENCE_SYMBOLIC; ++hops) {
            if (hops == 4) return std::nullopt;
            resolved = git_reference_symbolic_target(ref.get());
            if (!resolved.starts_with("refs/remotes/") && !resolved.starts_with("refs/heads/")) return std::nullopt;
            rc = git_reference_lookup(out(ref), repo, resolved.c_str());
            git_error_clear();
        }
        if (rc != 0 || git_reference_type(ref.get()) != GIT_REFERENCE_DIRECT) return std::nullopt;
    }
    // git reads branch.autoSetupMerge and branch.autoSetupRebase as it starts, and dies on a value
    // it does not know, writing nothing: in the words of git's own switch reading its settings
    // before its options (an option it has not, which it otherwise refuses in a usage of its own).
    const GitOutput merging = run_git(at, {"config", "--get", "branch.autoSetupMerge"});
    if (merging.exit_code != 0 && merging.exit_code != 1) return std::nullopt;
    bool known = true;
    if (merging.exit_code == 0) {
        const std::string mode = merging.stdout.substr(0, merging.stdout.find('\n'));
        known = mode == "always" || mode == "inherit" || mode == "simple" ||
                run_git(at, {"config", "--type=bool", "--get", "branch.autoSetupMerge"}).exit_code == 0;
    }
    const GitOutput rebasing = run_git(at, {"config", "--get", "branch.autoSetupRebase"});
    if (rebasing.exit_code != 0 && rebasing.exit_code != 1) return std::nullopt;
    const std::string rebase = rebasing.exit_code == 1 ? "never" : rebasing.stdout.substr(0, rebasing.stdout.find('\n'));
    if (rebase != "never" && rebase != "local" && rebase != "remote" && rebase != "always") known = false;
    if (!known) {
        const GitOutput read = run_git(at, {"switch", "--settings-read-before-options"});
        std::string said(utf8::trim_white_space(read.stderr));
        if (read.exit_code != 128 || said.empty()) return std::nullopt;
        if (said.starts_with("error: ")) said.erase(0, 7);  // as a failing switch of git's is told
        return TrackingFromRemote{std::nullopt, std::move(said)};
    }
    // Then refuses, before reading the remotes, a name no branch may have.
    if (local == "HEAD" || local.empty() || local.front() == '-')
        return TrackingFromRemote{std::nullopt, fmt::format("fatal: '{}' is not a valid branch name", local)};

    const GitOutput read = run_git(at, {"config", "-z", "--get-regexp", "^remote\\."});
    if (read.exit_code != 0 && read.exit_code != 1) return std::nullopt;
    const std::optional<RemotesMapping> mapped = remotes_mapping_onto(config_entries(read.stdout), resolved);
    if (!mapped) return std::nullopt;
    const std::vector<RemoteMapping>& mapping = mapped->remotes;
    // git dies on a line it cannot read as it first reads the remotes: for a remote-tracking start
    // once the index and work tree have moved, for a local one (below) once the branch is made too.
    const bool to_branch = resolved.starts_with("refs/heads/");
    const std::string invalid =
        mapped->invalid ? fmt::format("fatal: invalid refspec '{}'", *mapped->invalid) : std::string();
    if (mapped->invalid && !to_branch) return TrackingFromRemote{std::nullopt, invalid};
    // A start leading to a local branch no remote maps onto is followed as that branch, remote ".".
    const bool local_start = mapping.empty() && to_branch;
    if (mapping.empty() && !local_start)
        return TrackingFromRemote{
            std::nullopt,
            fmt::format("fatal: cannot set up tracking information; starting point '{}' is not a branch", start)};
    if (ref_in_the_way(repo, "refs/heads/" + local)) {
        // git's words for the lock it cannot take, by git's own trial of it (no hook run, nothing
        // made); one that passes after all finds nothing in the way.
        Reference ref;
        Object commit;
        check(git_reference_lookup(out(ref), repo, start.c_str()));
        check(git_reference_peel(out(commit), ref.get(), GIT_OBJECT_COMMIT));
        const GitOutput trial = run_git(
            at, {"update-ref", "--stdin"},
            {.config = {{"core.hooksPath", "/dev/null"}},
             .input = fmt::format("start\ncreate refs/heads/{} {}\nprepare\nabort\n", local,
                                  oid_hex(git_object_id(commit.get())))});
        constexpr std::string_view prepare = "fatal: prepare: ";
        std::string said(utf8::trim_white_space(trial.stderr));
        if (trial.exit_code != 0) {
            if (!said.starts_with(prepare)) return std::nullopt;
            return TrackingFromRemote{std::nullopt, "fatal: " + said.substr(prepare.size())};
        }
    }
    if (mapped->invalid) return TrackingFromRemote{std::nullopt, invalid};
    if (mapping.size() > 1) {
        std::optional<std::string> said = ambiguous_tracking(at, resolved, mapping);
        if (!said) return std::nullopt;
        return TrackingFromRemote{std::nullopt, std::move(*said)};
    }
    if (local_start) return TrackingFromRemote{Upstream{".", {resolved}, rebase == "local" || rebase == "always"}, ""};
    // A remote named with a leading dash is written as git writes it: `git config` reads no option
    // past the key.
    const RemoteMapping& remote = mapping.front();
    return TrackingFromRemote{Upstream{remote.name, {remote.source}, rebase == "remote" || rebase == "always"}, ""};
}

// Makes the local branch `local` at the remote-tracking branch `tracking` and sets it to follow
// that one. Makes nothing and returns false when a local branch of that name exists already: it
// keeps the upstream it has.
bool make_tracking_branch(git_repository* repo, const std::string& local, const std::string& tracking) {
    if (reference_exists(repo, "refs/heads/" + local)) return false;
    Reference remote_ref;
    check(git_reference_lookup(out(remote_ref), repo, ("refs/remotes/" + tracking).c_str()));
    Object peeled;
    check(git_reference_peel(out(peeled), remote_ref.get(), GIT_OBJECT_COMMIT));
    make_branch(repo, local, peeled.get(), "refs/remotes/" + tracking);
    Reference created;
    check(git_branch_lookup(out(created), repo, local.c_str(), GIT_BRANCH_LOCAL));
    check(library_write([&] { return git_branch_set_upstream(created.get(), tracking.c_str()); }));
    return true;
}

// How HEAD names no commit, read as git's switch reads it where it would make a new branch.
enum class UnbornHead {
    names_no_ref,  // symbolic refs, HEAD and at most three more, each naming one under refs/, the
                   // last naming one not there (a fresh repository, a branch after `switch --orphan`)
    no_branch,     // no branch git's switch reads there: HEAD and four more symbolic refs under
                   // refs/ (git follows no further), or a branch or tag on the way whose file
                   // holds no ref at all
    other,         // anything else: a ref outside refs/, one read here otherwise than git may
};

// Whether the loose ref `name`, a branch or a tag, is a file git reads as no ref: neither a
// symbolic ref ("ref:") nor starting with an object's id. A link, or anything not a regular
// file, is not read (a FIFO would hold the reader for ever).
bool loose_ref_holds_no_ref(git_repository* repo, const std::string& name) {
    if (!name.starts_with("refs/heads/") && !name.starts_with("refs/tags/")) return false;
    const auto held = files::read_regular_file(std::string(git_repository_commondir(repo)) + name, 4096, O_NOFOLLOW);
    if (!held) return false;
    const std::string_view text = *held;
    if (text.starts_with("ref:")) return false;
    constexpr std::size_t shortest_id = 40;
    return text.size() < shortest_id ||
           text.substr(0, shortest_id).find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos;
}

UnbornHead unborn_head(git_repository* repo) {
    std::string name = "HEAD";
    for (int read = 0; read < 5; ++read) {
        Reference ref;
        // Each lookup its own statement: the handle holds what libgit2 stored only once it returns.
        const int rc = git_reference_lookup(out(ref), repo, name.c_str());
        git_error_clear();
        if (read > 0 && rc == GIT_ENOTFOUND) return UnbornHead::names_no_ref;
        if (read > 0 && rc != 0 && loose_ref_holds_no_ref(repo, name)) return UnbornHead::no_branch;
        if (rc != 0 || git_reference_type(ref.get()) != GIT_REFERENCE_SYMBOLIC) return UnbornHead::other;
        name = git_reference_symbolic_target(ref.get());
        int valid = 0;
        const int checked = git_reference_name_is_valid(&valid, name.c_str());
        git_error_clear();
        if (!name.starts_with("refs/") || checked != 0 || !valid) return UnbornHead::other;
    }
    return UnbornHead::no_branch;
}

// The branch HEAD names, by its short name; `fallback` where it names none under refs/heads/.
std::string branch_head_names(git_repository* repo, const std::string& fallback) {
    Reference head;
    const int rc = git_reference_lookup(out(head), repo, "HEAD");
    git_error_clear();
    if (rc != 0 || git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return fallback;
    constexpr std::string_view heads = "refs/heads/";
    const std::string to = git_reference_symbolic_target(head.get());
    return to.starts_with(heads) ? to.substr(heads.size()) : fallback;
}

// Where HEAD names no commit, git's `switch -c <name>` only makes HEAD name the new branch, yet to
// be born too: the index and work tree stay as they are (what is staged stays staged), no hook
// runs (no reference-transaction either, HEAD being rewritten outside one) and nothing is logged,
// no commit standing on either side. HEAD itself is rewritten, whatever symbolic refs it led
// through, and they are left as they were. The writer does just that where HEAD leads to a ref
// under refs/ that is not there and the name is one read here as git reads it; git's words
// refuse a name no branch may have or one there, then a HEAD leading further than git follows
// or to a branch whose file holds no ref.
// A name holding "@{" is read as git reads it ("@{-1}" the branch checked out before), and HEAD
// made to name the branch so read, as git's switch does where HEAD names a commit: git's own,
// here, names "refs/heads/@{-1}", no ref's name, where a commit made next is lost to every
// command reading HEAD. HEAD's lock held refuses it in git's words, where git's switch writes
// nothing. Any other HEAD naming no commit (a ref outside refs/, one otherwise unreadable) is
// git's switch. Returns the branch HEAD names.
std::string switch_unborn_to_new_branch(git_repository* repo, const std::string& name) {
    const std::string at = git_at(repo);
    const auto by_git = [&] {
        const GitOutput run = run_git(at, {"switch", "-q", "-c", name});
        if (run.exit_code != 0) {
            std::string said = run.stderr.empty() ? run.command + " failed" : run.stderr;
            if (said.starts_with("error: ")) said.erase(0, 7);
            while (said.ends_with('\n')) said.pop_back();
            throw AppError::git(said);
        }
        return branch_head_names(repo, name);
    };
    const UnbornHead head = unborn_head(repo);
    if (head == UnbornHead::other) return by_git();
    const std::string made = branch_named_as_git_reads_it(at, name);
    if (refuse_as_git_branch_does(repo, at, made) != NewBranch::fresh) return by_git();
    if (head == UnbornHead::no_branch) throw AppError::git("fatal: You are on a branch yet to be born");
    struct stat st {};
    const std::string git_dir = git_repository_path(repo);
    if (::lstat((git_dir + "HEAD.lock").c_str(), &st) == 0) {
        // git's switch fails on the lock having written nothing, no hook run, in its lock's words.
        // They name the Git folder as git found it: the library's name for it where it is the
        // work tree's own `.git` folder, git's own switch's words otherwise.
        const std::string own = std::string(git_repository_workdir(repo)) + ".git";
        struct stat folder {};
        if (git_repository_is_worktree(repo) || git_dir != own + "/" || ::lstat(own.c_str(), &folder) != 0 ||
            !S_ISDIR(folder.st_mode))
            return by_git();
        throw AppError::git(fmt::format("Unable to create '{}HEAD.lock': File exists.\n\n"
                                        "Another git process seems to be running in this repository, e.g.\n"
                                        "an editor opened by 'git commit'. Please make sure all processes\n"
                                        "are terminated then try again. If it still fails, a git process\n"
                                        "may have crashed in this repository earlier:\n"
                                        "remove the file manually to continue.",
                                        git_dir));
    }
    Reference moved;
    check(library_write(
        [&] { return git_reference_symbolic_create(out(moved), repo, "HEAD", ("refs/heads/" + made).c_str(), 1, nullptr); }));
    return made;
}

// The branch a switch to a branch that does not exist yet makes at HEAD's commit, and whether
// the switch is made with it (HEAD naming no commit).
struct MadeForSwitch {
    std::string local;
    bool switched = false;
    std::string said;  // what git's hooks said as it was made
};
MadeForSwitch make_branch_at_head_for_switch(git_repository* repo, const std::string& name) {
    if (std::optional<std::string> said = no_repository_git_finds(repo, "switch")) throw AppError::git(*said);
    if (std::optional<std::string> said = settings_git_dies_on(git_at(repo), "switch")) throw AppError::git(*said);
    // Before the branch is made, which git's switch makes only once it has read its settings.
    if (std::optional<std::string> said = switch_dies_finding_no_hooks(git_at(repo))) throw AppError::git(*said);
    Object commit;
    int rc = head_commit(repo, commit);
    if (rc < 0) {
        git_error_clear();
        return {switch_unborn_to_new_branch(repo, name), true};
    }
    MadeForSwitch made;
    made.local = make_branch_at_head(repo, name, commit.get(), "HEAD", {"HEAD"}, &made.said);
    return made;
}

}  // namespace

CheckoutResult checkout_branch(const std::string& path, const std::string& name, bool create_if_missing) {
    // The library would read the name only up to the NUL: another branch than the one asked for.
    if (name.find('\0') != std::string::npos) throw AppError::invalid("a branch name cannot contain a NUL character");
    SwitchPlan plan;
    bool made_at_switch = false;  // a branch from a remote's, made where git's switch makes it
    std::optional<Upstream> upstream;  // its upstream, where git's settings were read
    std::string made_said;  // what git's hooks said as a branch was made at HEAD for the switch
    {
        // Closed again before the switch, which opens the repository afresh.
        Repository repo = open_repo(path);
        plan = plan_switch(repo.get(), name);
        switch (plan.kind) {
            case SwitchPlan::Kind::existing_local:
                break;
            case SwitchPlan::Kind::from_remote:
                if (!reference_exists(repo.get(), "refs/heads/" + plan.local)) {
                    // git's switch makes the branch once the index and work tree have moved, where
                    // a hook may see it: the writer's switch makes it there. Where git's would fail
                    // only past its move, or refuses before writing, it is refused before anything is
                    // written, hooks or none. Without a setting
                    // of git's read here, beside a hook, git's switch does it all.
                    const std::optional<TrackingFromRemote> from =
                        tracking_from_remote(repo.get(), git_at(repo.get()), plan.local, *plan.tracking);
                    if (from && !from->upstream) throw AppError::git(from->refused);
                    if (from) upstream = from->upstream;
                    if (upstream || ref_hook_stands(repo.get()) ||
                        hook_stands(git_at(repo.get()), {}, {"post-index-change"})) {
                        made_at_switch = true;
                        break;
                    }
                }
                if (!make_tracking_branch(repo.get(), plan.local, *plan.tracking)) plan.tracking.reset();
                break;
            case SwitchPlan::Kind::missing:
                if (!create_if_missing) throw AppError::invalid(fmt::format("branch '{}' does not exist", name));
                MadeForSwitch made = make_branch_at_head_for_switch(repo.get(), name);
                if (made.switched) return CheckoutResult{std::move(made.local), std::nullopt, std::nullopt};
                plan.local = std::move(made.local);
                made_said = std::move(made.said);
                break;
        }
    }
    if (made_at_switch) {
        const std::string start = "refs/remotes/" + *plan.tracking;
        std::optional<std::string> stashed =
            upstream ? switch_making_tracking_branch(path, plan.local, start,
                                                     [&] { set_upstream_as_git_branch_does(path, plan.local, *upstream); })
                     : switch_making_tracking_branch_by_git(path, plan.local, start);
        return CheckoutResult{plan.local, plan.tracking, std::move(stashed)};
    }
    // Made as `git switch -c` makes it. One made from a remote's branch is switched to as git's
    // switch given that name does, which moves the index and work tree whatever the commit.
    const bool made = plan.kind == SwitchPlan::Kind::missing;
    std::optional<std::string> stashed = switch_setting_edits_aside(path, plan.local, made, made_said);
    return CheckoutResult{plan.local, plan.tracking, std::move(stashed)};
}

bool remote_tracking_branch_exists(git_repository* repo, std::string_view short_name) {
    if (short_name.find('\0') != std::string_view::npos) return false;
    return reference_exists(repo, "refs/remotes/" + std::string(short_name));
}

void create_branch_at_head_body(const std::string& path, const std::string& name) {
    Repository repo = open_repo(path);
    if (std::optional<std::string> said = no_repository_git_finds(repo.get(), "branch")) throw AppError::git(*said);
    if (std::optional<std::string> said = settings_git_dies_on(git_at(repo.get()), "branch")) throw AppError::git(*said);
    if (head_git_reads_as_no_ref(repo.get())) throw AppError::git("fatal: Failed to resolve HEAD as a valid ref.");
    const std::optional<std::string> from = start_named_as_git_branch_does(repo.get());
    if (!from) {
        // Unless its settings are ones git may read otherwise, whose own words it then dies with.
        if (!head_leads_outside_branches(repo.get()) && !tracking_at_head(repo.get(), git_at(repo.get())).ours)
            return branch_through_git(repo.get(), {"--end-of-options", name});
        throw AppError::git("fatal: HEAD not found below refs/heads!");
    }
    Object commit;
    int rc = head_commit(repo.get(), commit);
    if (rc < 0 && unborn_head(repo.get()) == UnbornHead::names_no_ref) {
        // HEAD leads to a branch not made yet, whose name git's `branch` takes for the start once
        // it has read the new name: it reads that as any object of the name (a tag, a remote's
        // HEAD, a file of the Git folder, an abbreviated id), by git's own reading here, and makes
        // the branch there; where it reads none it refuses before writing anything.
        git_error_clear();
        const std::string at = git_at(repo.get());
        if (refuse_as_git_branch_does(repo.get(), at, branch_named_as_git_reads_it(at, name)) != NewBranch::left_to_git &&
            run_git(at, {"rev-parse", "-q", "--verify", "--end-of-options", *from}).exit_code == 1)
            throw AppError::git(fmt::format("fatal: not a valid object name: '{}'", *from));
        return branch_through_git(repo.get(), {"--end-of-options", name});
    }
    if (rc < 0) throw AppError::other("cannot resolve HEAD commit: " + last_error_message(rc));
    make_branch_at_head(repo.get(), name, commit.get(), *from, {});
}

void reset_branch_to_upstream(const std::string& path, const std::string& branch) {
    const RepoStatus status = repo_status_summary(path);
    if (status.detached || !status.branch || *status.branch != branch)
        throw AppError::invalid(fmt::format("{} is not the branch checked out, so it was not reset", branch));
    const auto& dirty = status.dirty;
    if (static_cast<std::uint64_t>(dirty.staged) + dirty.unstaged + dirty.conflicted != 0)
        throw AppError::invalid(
            "This folder has edits that are not committed. Commit or set them aside first, so the reset cannot "
            "erase them.");
    const std::string target = "origin/" + branch;
    if (std::optional<std::string> said = reset_hard(path, target))
        throw AppError::other(fmt::format("reset --hard {} failed: {}", target, *said));
}

}  // namespace qm::git
