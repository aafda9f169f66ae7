#include "git/tags.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/branch_switch.hpp"
#include "git/revision.hpp"
#include "git/runner.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "core/platform/utf8.hpp"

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
// makes or moves a lightweight tag, and git's `tag` deletes tags (in two transactions, the
// packed refs' first) and makes annotated ones.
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
// its refusals as git's tag does. False, with nothing done, for a shape left to git's `tag`:
// a tag that is a symbolic ref, a tag that asks to be signed, an object git would describe in
// other words.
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
        if (git_reference_type(existing.get()) != GIT_REFERENCE_DIRECT) return false;
        if (!force) throw AppError::git(fmt::format("fatal: tag '{}' already exists", name));
        old_value = oid_hex(git_reference_target(existing.get()));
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
    if (std::string at; ref_hook_stands(repo.get(), at)) return tag_through_git(at, {"-d", "--end-of-options", name});
    check(git_tag_delete(repo.get(), name.c_str()));
}

}  // namespace qm::git
