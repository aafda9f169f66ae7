/*
 * Makes a commit by checking the message, running Git on the index, then asking Git for the new
 * HEAD. The amend command and commit_staged share this path; commit_staged also notes the action,
 * and only once the commit has succeeded.
 */
#include "features/repo/commit/git_commit.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/workspace/recent_action.hpp"
#include "git/index_lock.hpp"
#include "git/runner.hpp"
#include "core/platform/utf8.hpp"

namespace qm::commit_amend {

bool message_is_empty(const std::string& repo_path, const std::string& message) {
    if (message.empty()) return true;
    if (!utf8::trim_white_space(message).empty()) return false;
    const git::GitOutput cleanup = git::run_git(repo_path, {"config", "--get", "commit.cleanup"});
    // For a message of " \n" with commit.cleanup unset, Git prints no value and the message counts
    // as empty; if it prints "verbatim\n", the message is let through.
    return !(cleanup.exit_code == 0 && cleanup.stdout == "verbatim\n");
}

std::string git_commit(const std::string& repo_path, const std::string& message, bool amend) {
    if (message_is_empty(repo_path, message)) throw AppError::invalid("commit message is empty");

    std::vector<std::string> args{"commit"};
    if (amend) args.emplace_back("--amend");
    args.emplace_back("-m");
    args.push_back(message);
    git::GitOutput run = git::run_git_on_index(repo_path, args);
    if (run.exit_code != 0) {
        // This is a view into run's text, so run must live until the error message is formatted.
        std::string_view why = utf8::trim_white_space(run.stderr);
        if (why.empty()) why = utf8::trim_white_space(run.stdout);
        throw AppError::other(fmt::format("Git did not make the commit: {}", why));
    }

    git::GitOutput head = git::run_git(repo_path, {"rev-parse", "HEAD"});
    return std::string(utf8::trim_white_space(head.stdout));
}

std::string commit_summary(std::string_view message) {
    // Without a line feed, find gives npos and substr keeps the whole message; "\nFix" gives an
    // empty summary.
    return std::string(utf8::trim_white_space(message.substr(0, message.find('\n'))));
}

std::string commit_staged(const std::string& repo_path, const std::string& message) {
    std::string id = git_commit(repo_path, message, /*amend=*/false);
    // Not awaited: the reply does not wait for the workspace store.
    (void)workspace::record_recent_action_async("commit", repo_path, commit_summary(message));
    return id;
}

}  // namespace qm::commit_amend
