#include "git/branches.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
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
    check(git_reference_create(out(created), repo, ("refs/heads/" + name).c_str(), git_object_id(commit), 0,
                               ("branch: Created from " + from).c_str()));
}

// What git's `branch <name>` names as its start: the branch checked out by its short name, or
// "HEAD" where none is (detached, or a symbolic HEAD outside refs/heads/).
std::string start_named_as_git_branch_does(git_repository* repo) {
    Reference head;
    if (git_reference_lookup(out(head), repo, "HEAD") != 0) {
        git_error_clear();
        return "HEAD";
    }
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return "HEAD";
    const std::string_view target = git_reference_symbolic_target(head.get());
    constexpr std::string_view heads = "refs/heads/";
    return target.starts_with(heads) ? std::string(target.substr(heads.size())) : "HEAD";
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
void branch_through_git(git_repository* repo, std::vector<std::string> args) {
    args.insert(args.begin(), "branch");
    run_git_or_say_why(git_at(repo), args);
}

// Makes the branch `name` at `commit` beside a reference-transaction hook as git's `branch`
// makes it from the start it names `from`: one transaction of the one ref, which must not exist,
// with git's reflog message, in a `git update-ref` that words a refusal of the lock or of the
// hook as git's branch does, so that the hook reads the same lines. False, with nothing done, for
// a shape left to git's `branch`: a name git would expand ("@{-1}"), a symbolic ref of that name,
// and branch.autoSetupMerge set to more than on or off (git's `branch` then sets an upstream, or
// copies one, for a local start).
bool branch_through_update_ref(git_repository* repo, const std::string& name, const git_object* commit,
                               const std::string& from) {
    if (name.find('\0') != std::string::npos || name.find("@{") != std::string::npos) return false;
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo) < 0) return false;
        git_buf value = GIT_BUF_INIT;
        const int rc = git_config_get_string_buf(&value, config.get(), "branch.autoSetupMerge");
        const std::string setting = rc == 0 && value.ptr ? value.ptr : "";
        git_buf_dispose(&value);
        int on = 0;
        if (rc != GIT_ENOTFOUND && (rc < 0 || git_config_parse_bool(&on, setting.c_str()) < 0))
            return false;
    }
    const std::string ref = "refs/heads/" + name;
    const std::string at = git_at(repo);
    if (name == "HEAD" || name.front() == '-' || run_git(at, {"check-ref-format", ref}).exit_code != 0)
        throw AppError::git(fmt::format("fatal: '{}' is not a valid branch name", name));
    Reference existing;
    if (const int rc = git_reference_lookup(out(existing), repo, ref.c_str()); rc == 0) {
        if (git_reference_type(existing.get()) != GIT_REFERENCE_DIRECT) return false;
        throw AppError::git(fmt::format("fatal: a branch named '{}' already exists", name));
    } else if (rc != GIT_ENOTFOUND) {
        return false;
    }
    const std::string new_value = oid_hex(git_object_id(commit));
    const GitOutput run =
        run_git(at, {"update-ref", "-m", "branch: Created from " + from, "--stdin"},
                {.input = fmt::format("update {} {} {}\n", ref, new_value, std::string(new_value.size(), '0'))});
    if (run.exit_code != 0) {
        const std::string_view said = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(said.empty() ? run.command + " failed" : said));
    }
    return true;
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
    check(git_branch_set_upstream(created.get(), tracking.c_str()));
    return true;
}

// Makes the branch `name` at HEAD's commit for a switch to a branch that does not exist yet.
void make_branch_at_head_for_switch(git_repository* repo, const std::string& name) {
    Object commit;
    int rc = head_commit(repo, commit);
    if (rc < 0) throw AppError::other("cannot create branch from HEAD: " + last_error_message(rc));
    if (ref_hook_stands(repo)) {
        if (branch_through_update_ref(repo, name, commit.get(), "HEAD")) return;
        return branch_through_git(repo, {"--end-of-options", name, "HEAD"});
    }
    make_branch(repo, name, commit.get(), "HEAD");
}

}  // namespace

CheckoutResult checkout_branch(const std::string& path, const std::string& name, bool create_if_missing) {
    // The library would read the name only up to the NUL: another branch than the one asked for.
    if (name.find('\0') != std::string::npos) throw AppError::invalid("a branch name cannot contain a NUL character");
    SwitchPlan plan;
    bool made_by_gits_switch = false;
    {
        // Closed again before the switch, which opens the repository afresh.
        Repository repo = open_repo(path);
        plan = plan_switch(repo.get(), name);
        switch (plan.kind) {
            case SwitchPlan::Kind::existing_local:
                break;
            case SwitchPlan::Kind::from_remote:
                // Beside a reference-transaction hook git's switch makes the branch, at its point
                // of the switch.
                if (!reference_exists(repo.get(), "refs/heads/" + plan.local) && ref_hook_stands(repo.get()))
                    made_by_gits_switch = true;
                else if (!make_tracking_branch(repo.get(), plan.local, *plan.tracking))
                    plan.tracking.reset();
                break;
            case SwitchPlan::Kind::missing:
                if (!create_if_missing) throw AppError::invalid(fmt::format("branch '{}' does not exist", name));
                make_branch_at_head_for_switch(repo.get(), name);
                break;
        }
    }
    if (made_by_gits_switch) {
        std::optional<std::string> stashed =
            switch_making_tracking_branch_by_git(path, plan.local, "refs/remotes/" + *plan.tracking);
        return CheckoutResult{plan.local, plan.tracking, std::move(stashed)};
    }
    // Made as `git switch -c` makes it. One made from a remote's branch is switched to as git's
    // switch given that name does, which moves the index and work tree whatever the commit.
    const bool made = plan.kind == SwitchPlan::Kind::missing;
    std::optional<std::string> stashed = switch_setting_edits_aside(path, plan.local, made);
    return CheckoutResult{plan.local, plan.tracking, std::move(stashed)};
}

bool remote_tracking_branch_exists(git_repository* repo, std::string_view short_name) {
    if (short_name.find('\0') != std::string_view::npos) return false;
    return reference_exists(repo, "refs/remotes/" + std::string(short_name));
}

void create_branch_at_head_body(const std::string& path, const std::string& name) {
    Repository repo = open_repo(path);
    Object commit;
    int rc = head_commit(repo.get(), commit);
    if (rc < 0) throw AppError::other("cannot resolve HEAD commit: " + last_error_message(rc));
    if (ref_hook_stands(repo.get())) {
        if (branch_through_update_ref(repo.get(), name, commit.get(), start_named_as_git_branch_does(repo.get())))
            return;
        return branch_through_git(repo.get(), {"--end-of-options", name});
    }
    make_branch(repo.get(), name, commit.get(), start_named_as_git_branch_does(repo.get()));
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
