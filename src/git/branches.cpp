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
#include "git/filter_drivers.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/verify_path.hpp"
#include "git/pack_reader.hpp"
#include "git/plain_log.hpp"
#include "git/locked_index.hpp"
#include "git/stash_through_git.hpp"
#include "git/runner.hpp"
#include "git/status.hpp"
#include "git/ref_files.hpp"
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

struct SwitchFailure {
    int klass = 0;        // the library's error class
    std::string message;  // the library's message
};

// The checkout's notice of each file in the way of the switch, kept as a path list.
int note_conflict(git_checkout_notify_t, const char* path, const git_diff_file*, const git_diff_file*,
                  const git_diff_file*, void* payload) {
    if (!path) return 0;
    try {
        static_cast<std::vector<std::string>*>(payload)->emplace_back(path);
        return 0;
    } catch (...) {
        return -1;  // nothing may leave a C callback; the checkout then fails
    }
}

// The library takes a file under a filter driver for an edit whenever it has to read the file
// (its time or size differ from the index's record, or the record is as new as the index), since
// what is on disk never equals the stored form. True when every file in the way is such a file
// and Git's clean step gives back the index's blob: nothing real is in the way.
bool only_unchanged_filtered_files(git_repository* repo, const std::string& workdir,
                                   const std::vector<std::string>& conflicts) {
    if (conflicts.empty()) return false;
    Index index;
    check(git_repository_index(out(index), repo));
    FilterFiles filters(repo);
    std::vector<git_oid> stored;
    for (const auto& file : conflicts) {
        const git_index_entry* entry = git_index_get_bypath(index.get(), file.c_str(), 0);
        if (!entry || !filters.applies(file)) return false;
        stored.push_back(entry->id);
    }
    auto ids = stored_ids_through_git(workdir, conflicts);
    if (!ids) return false;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!git_oid_equal(&stored[i], &(*ids)[i])) return false;
    return true;
}

// Git's two-tree switch from HEAD's tree (the empty tree on an unborn branch) to `refname`: the
// index and the working tree follow, each file written through its filter driver's smudge step,
// and local changes are carried over or refused as by the library. Git's refusal is returned.
std::optional<SwitchFailure> switch_tree_through_git(git_repository* repo, const std::string& workdir,
                                                     const std::string& refname, const IndexLock& index) {
    std::string from = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";  // Git's empty tree
    Object head_tree;
    if (git_revparse_single(out(head_tree), repo, "HEAD^{tree}") == 0) from = oid_hex(git_object_id(head_tree.get()));
    git_error_clear();
    // read-tree trusts the index's record of each file's time and size, which may be stale.
    refresh_index_through_git(workdir, index);
    GitOutput run = run_git(workdir, {"read-tree", "-m", "-u", from, refname}, {.index_file = index.index_file()});
    if (run.exit_code == 0) return std::nullopt;
    std::string_view why = utf8::trim_white_space(run.stderr);
    return SwitchFailure{0, std::string(why.empty() ? "git read-tree failed" : why)};
}

// The branch's tree is checked out with the safe strategy (nothing with local changes is
// overwritten: the library refuses the whole checkout first) and HEAD then points at it.
// A refused checkout is returned and leaves HEAD where it was; other failures throw Git.
//
// In a repository with filter drivers (`filtered`: its working tree) the library only plans the
// switch, finding what is in the way, and Git writes it: the library would leave the stored form
// of such files on disk (a large file's pointer).
std::optional<SwitchFailure> try_switch(const std::string& path, const std::string& local,
                                        const std::optional<std::string>& filtered) {
    Repository repo = open_repo(path);
    const std::string refname = "refs/heads/" + local;
    Object target;
    check(git_revparse_single(out(target), repo.get(), refname.c_str()));
    // From the files in the way to the switched index: no other writer's change may be lost.
    LockedIndex index(repo.get());
    git_checkout_options options;
    check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
    options.checkout_strategy = GIT_CHECKOUT_SAFE;
    std::vector<std::string> conflicts;
    if (filtered) {
        options.checkout_strategy |= GIT_CHECKOUT_DRY_RUN;
        options.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
        options.notify_cb = &note_conflict;
        options.notify_payload = &conflicts;
    }
    int rc = git_checkout_tree(repo.get(), target.get(), &options);
    if (rc < 0) {
        const git_error* error = git_error_last();
        SwitchFailure failure{error ? error->klass : 0, last_error_message(rc)};
        if (!filtered || !only_unchanged_filtered_files(repo.get(), *filtered, conflicts)) return failure;
    }
    if (filtered) {
        if (auto refused = switch_tree_through_git(repo.get(), *filtered, refname, index.lock())) return refused;
    }
    index.commit();
    check(git_repository_set_head(repo.get(), refname.c_str()));
    return std::nullopt;
}

// The working tree of the repository when its attributes, or the top-level attribute file of the
// branch `local` switches to, name a filter driver.
std::optional<std::string> filtered_workdir(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    const char* workdir = git_repository_workdir(repo.get());
    if (!workdir) return std::nullopt;
    if (FilterFiles(repo.get()).used_in_repository()) return std::string(workdir);
    Object target;
    if (git_revparse_single(out(target), repo.get(), ("refs/heads/" + local + "^{tree}").c_str()) < 0) {
        git_error_clear();
        return std::nullopt;
    }
    git_tree* tree = object_as<git_tree>(target.get());
    if (!tree || !tree_attributes_mention_filter(repo.get(), tree)) return std::nullopt;
    return std::string(workdir);
}

std::string utc_minute_now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// HEAD's commit, peeled, into `commit`; the library's failure code (below 0) when there is none.
int head_commit(git_repository* repo, Object& commit) {
    Object head;
    int rc = git_revparse_single(out(head), repo, "HEAD");
    if (rc == 0) rc = git_object_peel(out(commit), head.get(), GIT_OBJECT_COMMIT);
    return rc;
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

// Makes the local branch `local` at the remote-tracking branch `tracking` and sets it to follow
// that one. Makes nothing and returns false when a local branch of that name exists already: it
// keeps the upstream it has.
bool make_tracking_branch(git_repository* repo, const std::string& local, const std::string& tracking) {
    if (reference_exists(repo, "refs/heads/" + local)) return false;
    Reference remote_ref;
    check(git_reference_lookup(out(remote_ref), repo, ("refs/remotes/" + tracking).c_str()));
    Object peeled;
    check(git_reference_peel(out(peeled), remote_ref.get(), GIT_OBJECT_COMMIT));
    Reference created;
    check(git_branch_create(out(created), repo, local.c_str(), require_as<git_commit>(peeled.get()), 0));
    check(git_branch_set_upstream(created.get(), tracking.c_str()));
    return true;
}

// Makes the branch `name` at HEAD's commit for a switch to a branch that does not exist yet.
void make_branch_at_head_for_switch(git_repository* repo, const std::string& name) {
    Object commit;
    int rc = head_commit(repo, commit);
    if (rc < 0) throw AppError::other("cannot create branch from HEAD: " + last_error_message(rc));
    Reference created;
    check(git_branch_create(out(created), repo, name.c_str(), require_as<git_commit>(commit.get()), 0));
}

// Whether a refused switch was refused because local edits are in the way.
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

bool blocked_by_edits(const SwitchFailure& failure) {
    return failure.klass == GIT_ERROR_CHECKOUT || failure.message.find("conflicts prevent checkout") != std::string::npos;
}

// Saves every local edit, untracked files included, as a stash with `message`. In a repository
// with filter drivers (`filtered`: its working tree) Git does it: it stores a file under a driver
// in its cleaned form and writes the files back through the smudge step, where libgit2 would
// store a large file's content and leave its pointer on disk.
// Throws Other "auto-stash failed: {}".
void stash_edits(const std::string& path, const std::string& message, const std::optional<std::string>& filtered) {
    if (filtered) {
        GitOutput run = run_git_on_index(*filtered, {"stash", "push", "--include-untracked", "-m", message});
        if (run.exit_code != 0)
            throw AppError::other("auto-stash failed: " + std::string(utf8::trim_white_space(run.stderr)));
        return;
    }
    Repository repo = open_repo(path);
    if (index_holds_submodules(repo.get())) {
        try {
            stash_through_git(path, message, true);
        } catch (const AppError& e) {
            throw AppError::other("auto-stash failed: " + e.text());
        }
        return;
    }
    Signature signature;
    check(git_signature_default(out(signature), repo.get()));
    git_oid stash_id;
    LockedIndex index(repo.get());
    int saved = git_stash_save(&stash_id, repo.get(), signature.get(), message.c_str(), GIT_STASH_INCLUDE_UNTRACKED);
    if (saved < 0) throw AppError::other("auto-stash failed: " + last_error_message(saved));
    index.commit();
}

// Switches to the local branch `local`. When local edits block it, they go to the stash list
// under a message that says why, and stay there: they are not applied again on the new branch,
// where they may not fit; the caller tells the user where they are. Then the switch is tried once
// more. Gives the stash message when edits were set aside.
std::optional<std::string> switch_setting_edits_aside(const std::string& path, const std::string& local) {
    refuse_invalid_paths(path, local);
    const std::optional<std::string> filtered = filtered_workdir(path, local);
    std::optional<SwitchFailure> failure = try_switch(path, local, filtered);
    if (!failure) return std::nullopt;
    if (!blocked_by_edits(*failure)) throw AppError::git(failure->message);

    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    stash_edits(path, message, filtered);
    failure = try_switch(path, local, filtered);
    if (failure) {
        throw AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}",
            failure->message, message));
    }
    return message;
}

}  // namespace

CheckoutResult checkout_branch(const std::string& path, const std::string& name, bool create_if_missing) {
    // The library would read the name only up to the NUL: another branch than the one asked for.
    if (name.find('\0') != std::string::npos) throw AppError::invalid("a branch name cannot contain a NUL character");
    SwitchPlan plan;
    {
        // Closed again before the switch, which opens the repository afresh.
        Repository repo = open_repo(path);
        plan = plan_switch(repo.get(), name);
        switch (plan.kind) {
            case SwitchPlan::Kind::existing_local:
                break;
            case SwitchPlan::Kind::from_remote:
                if (!make_tracking_branch(repo.get(), plan.local, *plan.tracking)) plan.tracking.reset();
                break;
            case SwitchPlan::Kind::missing:
                if (!create_if_missing) throw AppError::invalid(fmt::format("branch '{}' does not exist", name));
                make_branch_at_head_for_switch(repo.get(), name);
                break;
        }
    }
    std::optional<std::string> stashed = switch_setting_edits_aside(path, plan.local);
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
    Reference created;
    check(git_branch_create(out(created), repo.get(), name.c_str(), require_as<git_commit>(commit.get()), 0));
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
    GitOutput run = run_git_on_index(path, {"reset", "--hard", target});
    if (run.exit_code != 0) throw AppError::other(fmt::format("reset --hard {} failed: {}", target, run.stderr));
}

}  // namespace qm::git
