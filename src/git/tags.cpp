#include "git/tags.hpp"

#include <algorithm>
#include <cstring>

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
// it makes, moves or deletes the tag, which the library does not, so beside one git's does it.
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
