/*
 * Turns revision text into a libgit2 object by trying two readers in turn. Text without a leading
 * ":" or any "@" goes to the library first, and a hit there starts no child process. Other text,
 * and whatever the library could not resolve, goes to a `git rev-parse` child, whose printed id is
 * then looked up in the same repository handle.
 */
#include "git/revision.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

// Forms the library reads otherwise than git, or not at all: git is asked first.
bool git_reads_it(std::string_view rev) { return rev.starts_with(':') || rev.find('@') != std::string_view::npos; }

// The object id git names for `rev`, or git's reason (empty when it gave none worth showing).
std::optional<git_oid> ask_git(git_repository* repo, const std::string& rev, std::string& reason) {
    const char* workdir = git_repository_workdir(repo);
    // A bare repository has no work tree, so git is started in the repository's own folder
    // instead.
    const char* folder = workdir ? workdir : git_repository_path(repo);
    if (!folder) return std::nullopt;
    GitOutput run;
    try {
        run = run_git(folder, {"rev-parse", "--verify", "--end-of-options", rev});
    } catch (const AppError& e) {
        // run_git throws when it refuses or cannot start the run; here that becomes a reason, so
        // the caller still gets a return code.
        reason = e.text();
        return std::nullopt;
    }
    std::string_view text = utf8::trim_white_space(run.stdout);
    git_oid id;
    if (run.exit_code == 0 && parse_oid_hex(text, id)) return id;
    std::string_view err = utf8::trim_white_space(run.stderr);
    // Keeps what follows the last "fatal: " (7 characters): "warning: a\nfatal: b" gives "b".
    if (const std::size_t at = err.rfind("fatal: "); at != std::string_view::npos) err.remove_prefix(at + 7);
    // Git's generic line leaves `reason` empty, which makes the caller name the revision itself.
    if (!err.empty() && err != "Needed a single revision") reason = std::string(err);
    return std::nullopt;
}

}  // namespace

int resolve_revision(git_object** out, git_repository* repo, const char* rev) {
    *out = nullptr;
    const std::string text = rev ? rev : "";
    if (text.starts_with('-')) {
        git_error_set_str(GIT_ERROR_INVALID, fmt::format("a revision must not start with \"-\": {}", text).c_str());
        return GIT_EINVALIDSPEC;
    }
    // Stays the result for text such as "HEAD@{1}", where the library's parser is skipped and sets
    // no code.
    int rc = GIT_ENOTFOUND;
    std::string library_words;
    if (!git_reads_it(text)) {
        rc = git_revparse_single(out, repo, text.c_str());
        if (rc == 0) return 0;
        // Copied now, since later library calls may replace the stored error.
        library_words = last_error_message(rc);
    }
    std::string reason;
    if (const std::optional<git_oid> id = ask_git(repo, text, reason)) {
        // Drops the error of the library's failed attempt, so it does not outlive a successful
        // lookup.
        git_error_clear();
        return git_object_lookup(out, repo, &*id, GIT_OBJECT_ANY);
    }
    if (!library_words.empty()) reason = library_words;
    if (reason.empty()) reason = fmt::format("revspec '{}' not found", text);
    git_error_set_str(GIT_ERROR_REFERENCE, reason.c_str());
    return rc;
}

}  // namespace qm::git
