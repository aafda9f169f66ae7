#include "git/branch_switch.hpp"

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/filter_drivers.hpp"
#include "git/libgit2.hpp"
#include "git/locked_index.hpp"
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
// well, which is git's to write: the whole switch is its own.
bool recurses_into_submodules(git_repository* repo) {
    Config config;
    int value = 0;
    // Two statements: the handle holds the snapshot only once the first has ended.
    const int opened = git_repository_config_snapshot(out(config), repo);
    if (opened == 0 && git_config_get_bool(&value, config.get(), "submodule.recurse") != 0) value = 0;
    git_error_clear();
    return value != 0;
}

std::optional<SwitchFailure> switch_by_git(const std::string& path, const std::string& local) {
    const GitOutput run = run_git(path, {"switch", "-q", "--end-of-options", local});
    if (run.exit_code == 0) return std::nullopt;
    std::string said = run.stderr.empty() ? "git switch failed" : run.stderr;
    if (said.starts_with("error: ")) said.erase(0, 7);
    while (said.ends_with('\n')) said.pop_back();
    const bool blocked = said.find("would be overwritten") != std::string::npos;
    return SwitchFailure{blocked, std::move(said), std::nullopt};
}

// The switch itself, all under the index lock: the index and the work tree move from HEAD's tree
// (the empty tree on an unborn branch) to the branch's, and HEAD then moves. In a sparse checkout
// the move applies the sparse patterns as git's switch does. A refused switch is returned and
// changes nothing; other failures throw.
std::optional<SwitchFailure> try_switch(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    if (!git_repository_workdir(repo.get())) throw AppError::git("cannot switch branches in a repository without a work tree");
    if (recurses_into_submodules(repo.get())) return switch_by_git(path, local);
    const std::string refname = "refs/heads/" + local;
    std::string from(kEmptyTree);
    {
        Object head_tree;
        if (git_revparse_single(out(head_tree), repo.get(), "HEAD^{tree}") == 0)
            from = oid_hex(git_object_id(head_tree.get()));
        git_error_clear();
    }
    LockedIndex index(repo.get());
    if (auto refused = move_work_tree(repo.get(), index, from, refname, "checkout"))
        return SwitchFailure{refused->blocked, refused->message, refused};
    index.commit();
    check(git_repository_set_head(repo.get(), refname.c_str()));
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
// --include-untracked` saves it (git/stash_through_git.hpp). Throws Other "auto-stash failed: {}".
void stash_edits(const std::string& path, const std::string& message) {
    try {
        stash_through_git(path, message, true);
    } catch (const AppError& e) {
        throw AppError::other("auto-stash failed: " + e.text());
    }
}

}  // namespace

std::optional<std::string> switch_keeping_edits(const std::string& path, const std::string& local) {
    refuse_invalid_paths(path, local);
    std::optional<SwitchFailure> failure = try_switch(path, local);
    if (!failure) return std::nullopt;
    if (!failure->blocked) throw AppError::git(failure->message);
    if (!failure->refusal) return failure->message;
    std::string said = refusal_words(*failure->refusal, "checkout");
    if (said.starts_with("error: ")) said.erase(0, 7);
    while (said.ends_with('\n')) said.pop_back();
    return said;
}

std::optional<std::string> switch_setting_edits_aside(const std::string& path, const std::string& local) {
    refuse_invalid_paths(path, local);
    std::optional<SwitchFailure> failure = try_switch(path, local);
    if (!failure) return std::nullopt;
    if (!failure->blocked) throw AppError::git(failure->message);

    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    stash_edits(path, message);
    failure = try_switch(path, local);
    if (failure) {
        throw AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}",
            failure->message, message));
    }
    return message;
}

}  // namespace qm::git
