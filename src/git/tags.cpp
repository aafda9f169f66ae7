#include "git/tags.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/branch_switch.hpp"
#include "git/revision.hpp"
#include "git/runner.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "git/ref_files.hpp"

namespace qm::git {
namespace {

void refuse_blank_name(const std::string& name) {
    if (utf8::trim_white_space(name).empty()) throw AppError::invalid("tag name is empty");
}

std::optional<TagInfo> read_tag(git_repository* repo, const std::string& full_name, const git_oid& ref_target) {
    std::optional<std::string> name = utf8_text(full_name.c_str() + std::strlen("refs/tags/"));
    if (!name) return std::nullopt;
    const git_oid* target = &ref_target;

    TagInfo info;
    info.name = std::move(*name);
    info.oid = oid_hex(target);
    git_oid commit_id = *target;
    Tag tag;
    if (git_tag_lookup(out(tag), repo, target) == 0) {
        info.is_annotated = true;
        commit_id = *git_tag_target_id(tag.get());
        info.target_oid = oid_hex(&commit_id);
        if (const char* message = git_tag_message(tag.get())) {
            std::string text = lossy_text(message);
            std::string_view trimmed = utf8::trim_white_space(text);
            if (!trimmed.empty()) info.message = std::string(trimmed);
        }
        if (const git_signature* tagger = git_tag_tagger(tag.get())) {
            info.tagger_name = utf8_text(tagger->name);
            info.tagger_email = utf8_text(tagger->email);
            info.tagger_timestamp = static_cast<std::int64_t>(tagger->when.time);
        }
    } else {
        info.target_oid = info.oid;
    }

    Commit commit;
    if (git_commit_lookup(out(commit), repo, &commit_id) == 0) {
        info.last_commit_summary = text_or_empty(git_commit_summary(commit.get()));
        if (!info.tagger_timestamp) info.tagger_timestamp = static_cast<std::int64_t>(git_commit_time(commit.get()));
        if (!info.tagger_name) {
            const git_signature* author = git_commit_author(commit.get());
            info.tagger_name = author ? utf8_text(author->name) : std::nullopt;
            info.tagger_email = author ? utf8_text(author->email) : std::nullopt;
        }
    }
    return info;
}

// Whether a reference-transaction hook stands where git finds its hooks: git's `tag` runs it as
// it makes, moves or deletes the tag, which the library does not. Beside one git's `update-ref`
// makes or moves a lightweight tag, a tag is deleted in git's two transactions (the packed refs'
// first, run here, then git's update of the loose ref), and git's `tag` makes annotated ones.
bool ref_hook_stands(git_repository* repo, std::string& at) {
    const char* workdir = git_repository_workdir(repo);
    at = workdir ? workdir : git_repository_path(repo);
    return qm::git::ref_hook_stands(at);
}

// `git tag <args>` at `at`; Git with git's words where it fails.
void tag_through_git(const std::string& at, std::vector<std::string> args) {
    args.insert(args.begin(), "tag");
    run_git_or_say_why(at, args);
}

// The reflog message git's `tag` writes for the tag it points at `object`: the reflog action (or
// "tag: tagging" and the object's short name), then what the object is, a commit by the first
// line of its message and the day of its committer date in UTC. None where the object cannot
// be read as git would describe it.
std::optional<std::string> tag_reflog_message(git_repository* repo, const std::string& at, const git_oid& object) {
    std::string message;
    if (const char* action = std::getenv("GIT_REFLOG_ACTION")) {
        message = action;
    } else {
        const GitOutput abbrev = run_git(at, {"rev-parse", "--short", oid_hex(&object)});
        const std::string_view short_name = utf8::trim_white_space(abbrev.stdout);
        if (abbrev.exit_code != 0 || short_name.empty()) return std::nullopt;
        message = "tag: tagging " + std::string(short_name);
    }
    Object target;
    if (git_object_lookup(out(target), repo, &object, GIT_OBJECT_ANY) < 0) return std::nullopt;
    switch (git_object_type(target.get())) {
        case GIT_OBJECT_COMMIT: {
            const auto* commit = reinterpret_cast<const git_commit*>(target.get());
            // The first line that is not blank, as it stands, trailing spaces and all.
            const char* raw = git_commit_message_raw(commit);
            std::string_view text = raw ? raw : "";
            for (;;) {
                const std::size_t end = text.find('\n');
                const std::string_view line = text.substr(0, end);
                if (line.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos || end == std::string_view::npos) {
                    text = line;
                    break;
                }
                text.remove_prefix(end + 1);
            }
            const std::time_t when = static_cast<std::time_t>(git_commit_time(commit));
            std::tm day{};
            if (!gmtime_r(&when, &day)) return std::nullopt;
            message += fmt::format(" ({}, {:04}-{:02}-{:02})", text, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
            break;
        }
        case GIT_OBJECT_TREE:
            message += " (tree object)";
            break;
        case GIT_OBJECT_BLOB:
            message += " (blob object)";
            break;
        case GIT_OBJECT_TAG:
            message += " (other tag object)";
            break;
        default:
            return std::nullopt;
    }
    return message;
}

// Points the lightweight tag `name` at `object` beside a reference-transaction hook, as git's
// `tag` (`-f` for `force`) does: one transaction of the one ref, its old value the tag's (none
// where there is none), so that the hook reads the same lines, in a `git update-ref` that words
// its refusals as git's tag does; a symbolic tag naming another tag moves that one, as git's tag
// moves it through the symbolic one. False, with nothing done, for a shape left to git's `tag`: a
// symbolic tag naming anything else, a tag that asks to be signed, an object git would describe
// in other words.
bool tag_through_update_ref(git_repository* repo, const std::string& at, const std::string& name,
                            const git_oid& object, bool force) {
    if (name.find('\0') != std::string::npos) return false;
    {
        Config config;
        int sign = 0;
        if (git_repository_config_snapshot(out(config), repo) < 0) return false;
        const int rc = git_config_get_bool(&sign, config.get(), "tag.gpgSign");
        if (rc != GIT_ENOTFOUND && (rc < 0 || sign)) return false;
    }
    const std::string ref = "refs/tags/" + name;
    if (name.front() == '-' || run_git(at, {"check-ref-format", ref}).exit_code != 0)
        throw AppError::git(fmt::format("fatal: '{}' is not a valid tag name.", name));
    const std::string new_value = oid_hex(&object);
    std::string old_value(new_value.size(), '0');
    Reference existing;
    if (const int rc = git_reference_lookup(out(existing), repo, ref.c_str()); rc == 0) {
        const git_oid* old_target = git_reference_target(existing.get());
        Reference referent;
        if (git_reference_type(existing.get()) != GIT_REFERENCE_DIRECT) {
            // A symbolic tag naming a tag that stands: git's tag moves that one through it, the
            // update of the one ref telling the hook of both. One naming anything else (a branch,
            // a tag that is not there, another symbolic ref) is left to git's tag.
            const char* target = git_reference_symbolic_target(existing.get());
            if (!target || !std::string_view(target).starts_with("refs/tags/")) return false;
            const int found = git_reference_lookup(out(referent), repo, target);
            if (found != 0 || git_reference_type(referent.get()) != GIT_REFERENCE_DIRECT) {
                git_error_clear();
                return false;
            }
            old_target = git_reference_target(referent.get());
        }
        if (!force) throw AppError::git(fmt::format("fatal: tag '{}' already exists", name));
        old_value = oid_hex(old_target);
    } else if (rc != GIT_ENOTFOUND) {
        return false;
    }
    const std::optional<std::string> message = tag_reflog_message(repo, at, object);
    if (!message) return false;
    const GitOutput run = run_git(at, {"update-ref", "-m", *message, "--stdin"},
                                  {.input = fmt::format("update {} {} {}\n", ref, new_value, old_value)});
    if (run.exit_code != 0) {
        const std::string_view said = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(said.empty() ? run.command + " failed" : said));
    }
    return true;
}

// The reference-transaction hook as git's ref store runs it: the file git finds, handed the
// state and the transaction's lines on its standard input, from the top of the work tree, in the
// environment git gives its hooks (git's own folder first on PATH, GIT_EXEC_PATH, an empty
// GIT_PREFIX), what it says, its standard output too, going where git's standard error goes.
struct RefHook {
    std::string at;     // the top of the work tree
    std::string named;  // the path git starts it by, from there
    std::map<std::string, std::optional<std::string>> env;

    // Whether the hook let `state` pass (its exit status 0); what it said is added to `said`.
    bool run(const char* state, const std::string& lines, std::string& said) const {
        process::Command cmd;
        cmd.program = named;
        cmd.program_from_cwd = true;
        cmd.args = {state};
        cmd.env = env;
        cmd.cwd = at;
        cmd.input = lines;
        cmd.keep_per_stream = 0;
        cmd.on_output = [&](int, std::string_view chunk) { said += chunk; };
        auto ran = process::run(cmd);
        return ran && ran->exit_code.value_or(-1) == 0;
    }
};

// The reference-transaction hook git run at `at` would run, where this program can run it as git
// does: an executable regular file (through a link too) that starts with "#!" or is a program
// (git hands one of neither to the shell). None where git's run of it might differ: no such
// file, one git would pass over with its hint, git unable to say.
std::optional<RefHook> ref_hook_as_git_runs_it(const std::string& at) {
    const GitOutput where = run_git(at, {"rev-parse", "--git-path", "hooks/reference-transaction"});
    const GitOutput exec = run_git(at, {"--exec-path"});
    if (where.exit_code != 0 || exec.exit_code != 0) return std::nullopt;
    RefHook hook;
    hook.at = at;
    hook.named = std::string(utf8::trim_white_space(where.stdout));
    const std::string file = hook.named.starts_with('/') ? hook.named : at + "/" + hook.named;
    const std::string exec_path(utf8::trim_white_space(exec.stdout));
    if (hook.named.empty() || exec_path.empty() || ::access(file.c_str(), X_OK) != 0) return std::nullopt;
    auto start = files::open_regular_file(file);
    if (!start) return std::nullopt;
    char head[4] = {};
    const ssize_t got = ::read(start->get(), head, sizeof head);
    if (!(got >= 2 && head[0] == '#' && head[1] == '!') && !(got == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0))
        return std::nullopt;
    hook.env = git_run_env(at);
    const char* path = std::getenv("PATH");
    hook.env["PATH"] = exec_path + ":" + (path ? path : "/usr/local/bin:/usr/bin:/bin");
    hook.env["GIT_EXEC_PATH"] = exec_path;
    hook.env["GIT_PREFIX"] = "";
    return hook;
}

// packed-refs as git's ref store writes it, the lines of `drop` (and its peeled line) left out:
// none where the file is not in the very form git writes (its header, every ref under refs/
// with a name git takes, in order, at most one peeled line after each), which git's rewrite might
// change otherwise. An empty file reads as none, which git writes as its header alone.
constexpr std::string_view kPackedHeader = "# pack-refs with: peeled fully-peeled sorted \n";
std::optional<std::string> packed_refs_without(const std::string& text, const std::string& drop) {
    if (text.empty()) return std::string(kPackedHeader);
    if (!text.starts_with(kPackedHeader) || !text.ends_with('\n')) return std::nullopt;
    auto is_id = [](std::string_view hex) {
        return hex.size() == 40 && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    std::string kept(kPackedHeader);
    std::string last;
    bool peelable = false, dropping = false;
    for (std::size_t at = kPackedHeader.size(); at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, end + 1 - at);
        at = end + 1;
        if (line.starts_with('^')) {
            if (!peelable || !is_id(line.substr(1, line.size() - 2))) return std::nullopt;
            peelable = false;
        } else {
            if (line.size() < 43 || !is_id(line.substr(0, 40)) || line[40] != ' ') return std::nullopt;
            const std::string_view name = line.substr(41, line.size() - 42);
            if (!name.starts_with("refs/") || !refname_is_valid(name) || (!last.empty() && name <= last))
                return std::nullopt;
            last = std::string(name);
            peelable = true;
            dropping = name == drop;
        }
        if (!dropping) kept += line;
    }
    return kept;
}

// Deletes the tag `name` beside a reference-transaction hook as git's `tag -d` deletes it: under
// the packed refs' lock, first a transaction of the packed refs (the file written anew without
// the tag, as git writes it even where it held none or was missing) that this program runs the
// hook for as git's ref store does, "prepared" once the new file is written beside the old,
// "committed" once it took the old one's place; then the loose ref's by git's `update-ref`, which
// tells the hook "aborted" of the packed refs' part it finds nothing to do for, then "prepared"
// and "committed", and takes the reflog away. A hook refusing a "prepared" ends it there, as
// git's tag dies there: the packed refs' part told "aborted" and nothing of it kept, the loose
// ref's after the packed refs' took the tag out of them (as git's leaves it). False, with nothing
// done, for a shape left to git's tag: a tag that is missing, symbolic or by a name git's store
// would not write, a hook this program cannot run as git does, packed-refs in a form git's rewrite
// might change, a lock held, core.sharedRepository set. Where packed-refs is no regular file nor
// link (a FIFO, which git's read would wait on for ever) the deletion is refused.
bool delete_tag_beside_hook(git_repository* repo, const std::string& at, const std::string& name) {
    const std::string ref = "refs/tags/" + name;
    if (name.find('\0') != std::string::npos || !refname_is_valid(ref)) return false;
    {
        Reference existing;
        const int found = git_reference_lookup(out(existing), repo, ref.c_str());
        if (found != 0 || git_reference_type(existing.get()) != GIT_REFERENCE_DIRECT) {
            git_error_clear();
            return false;
        }
        Config config;
        git_buf value = GIT_BUF_INIT;
        if (git_repository_config_snapshot(out(config), repo) < 0) return false;
        const int shared = git_config_get_string_buf(&value, config.get(), "core.sharedRepository");
        git_buf_dispose(&value);
        git_error_clear();
        if (shared != GIT_ENOTFOUND) return false;
    }
    const std::optional<RefHook> hook = ref_hook_as_git_runs_it(at);
    if (!hook) return false;

    const files::UniqueFd dir(::open(git_repository_commondir(repo), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return false;
    struct stat st {};
    if (::fstatat(dir.get(), (ref + ".lock").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    files::UniqueFd lock(
        ::openat(dir.get(), "packed-refs.lock", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!lock.valid()) return false;
    // Whatever ends the packed refs' part takes its files away: the new file where it is left, the
    // lock while it is this program's.
    bool new_written = false, locked = true;
    struct Release {
        int dir;
        bool& new_written;
        bool& locked;
        ~Release() {
            if (new_written) ::unlinkat(dir, "packed-refs.new", 0);
            if (locked) ::unlinkat(dir, "packed-refs.lock", 0);
        }
    } release{dir.get(), new_written, locked};
    if (lock.close() != 0) return false;

    std::string text;
    if (auto packed = files::open_regular_file_at(dir.get(), "packed-refs", O_NOFOLLOW)) {
        auto read = files::read_to_end(packed->get());
        if (!read) return false;
        text = std::move(*read);
    } else if (packed.error() == files::kNotRegularFile || packed.error() == EISDIR) {
        throw AppError::invalid(fmt::format("the tag '{}' was not deleted: {}/packed-refs is not a regular file", name,
                                            std::string(git_repository_commondir(repo))));
    } else if (packed.error() != ENOENT) {
        return false;
    }
    const std::optional<std::string> rewritten = packed_refs_without(text, ref);
    if (!rewritten) return false;
    {
        files::UniqueFd fresh(
            ::openat(dir.get(), "packed-refs.new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fresh.valid()) return false;
        new_written = true;
        if (!files::write_all(fresh.get(), *rewritten) || fresh.close() != 0) return false;
    }

    const std::string lines = fmt::format("{0} {0} {1}\n", std::string(40, '0'), ref);
    std::string said;
    if (!hook->run("prepared", lines, said)) {
        ::unlinkat(dir.get(), "packed-refs.new", 0);
        new_written = false;
        hook->run("aborted", lines, said);
        throw AppError::git(std::string(utf8::trim_white_space(said + "fatal: ref updates aborted by hook")));
    }
    if (::renameat(dir.get(), "packed-refs.new", dir.get(), "packed-refs") != 0) {
        const int err = errno;
        throw AppError::git(fmt::format("error: could not delete reference {}: unable to overwrite old ref-pack file: {}",
                                        ref, std::strerror(err)));
    }
    new_written = false;
    hook->run("committed", lines, said);
    locked = false;
    ::unlinkat(dir.get(), "packed-refs.lock", 0);

    const GitOutput loose = run_git(at, {"update-ref", "--no-deref", "--stdin"}, {.input = "delete " + ref + "\n"});
    if (loose.exit_code != 0) throw AppError::git(std::string(utf8::trim_white_space(said + loose.stderr)));
    return true;
}

}  // namespace

std::vector<TagInfo> repo_tag_list(const std::string& path) {
    Repository repo = open_repo(path);
    std::vector<TagInfo> tags;
    for (const auto& [name, target] : tag_references(repo.get())) {
        if (auto tag = read_tag(repo.get(), name, target)) tags.push_back(std::move(*tag));
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TagInfo& a, const TagInfo& b) {
        return a.tagger_timestamp.value_or(0) > b.tagger_timestamp.value_or(0);
    });
    return tags;
}

void create_tag(const std::string& path, const std::string& name, const std::optional<std::string>& revision,
                const std::optional<std::string>& message, bool annotated, bool force) {
    refuse_blank_name(name);
    Repository repo = open_repo(path);
    const std::string rev_text = revision.value_or("HEAD");
    Object target;
    int rc = resolve_revision(out(target), repo.get(), rev_text.c_str());
    if (rc < 0) throw AppError::invalid(fmt::format("cannot resolve '{}': {}", rev_text, last_error_message(rc)));

    git_oid created;
    std::string at;
    const bool by_git = ref_hook_stands(repo.get(), at);
    if (annotated) {
        // Who tags is asked first, as before any message: git names no tagger it cannot trust.
        if (const GitOutput ident = run_git(at, {"var", "GIT_COMMITTER_IDENT"}); ident.exit_code != 0)
            throw AppError::git(std::string(utf8::trim_white_space(ident.stderr)));
        if (utf8::trim_white_space(message.value_or("")).empty())
            throw AppError::invalid("annotated tag requires a non-empty message");
    } else if (!by_git) {
        check(git_tag_create_lightweight(&created, repo.get(), name.c_str(), target.get(), force ? 1 : 0));
        return;
    } else if (tag_through_update_ref(repo.get(), at, name, *git_object_id(target.get()), force)) {
        return;
    }
    // git's own tag of the object resolved. An annotated tag is always git's: its object names the
    // tagger git names (the environment's committer, at the time git takes) and holds the message
    // as git's `-m` cleans it up (comment lines and trailing spaces gone, a closing line break),
    // and git signs it where tag.gpgSign asks.
    std::vector<std::string> args;
    if (force) args.push_back("-f");
    if (annotated) args.insert(args.end(), {"-a", "-m", *message});
    args.insert(args.end(), {"--end-of-options", name, oid_hex(git_object_id(target.get()))});
    tag_through_git(at, args);
}

void delete_tag(const std::string& path, const std::string& name) {
    refuse_blank_name(name);
    Repository repo = open_repo(path);
    if (std::string at; ref_hook_stands(repo.get(), at)) {
        if (delete_tag_beside_hook(repo.get(), at, name)) return;
        return tag_through_git(at, {"-d", "--end-of-options", name});
    }
    check(git_tag_delete(repo.get(), name.c_str()));
}

}  // namespace qm::git
