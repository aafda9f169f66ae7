#include "git/branches.hpp"

#include <algorithm>
#include <ctime>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "git/status.hpp"

namespace qm::git {
namespace {

bool reference_exists(git_repository* repo, const std::string& name) {
    Reference ref;
    return git_reference_lookup(out(ref), repo, name.c_str()) == 0;
}

// The short name of the reference HEAD resolves to, when it is UTF-8.
std::optional<std::string> head_name(git_repository* repo) {
    Reference head;
    if (git_repository_head(out(head), repo) != 0) return std::nullopt;
    return utf8_text(git_reference_shorthand(head.get()));
}

struct Tip {
    std::optional<std::string> summary;
    std::optional<std::int64_t> time;
};

Tip tip_of(git_repository* repo, const git_reference* ref) {
    Tip tip;
    const git_oid* target = git_reference_target(ref);
    if (!target) return tip;
    Commit commit;
    if (git_commit_lookup(out(commit), repo, target) != 0) return tip;
    tip.summary = text_or_empty(git_commit_summary(commit.get()));
    tip.time = static_cast<std::int64_t>(git_commit_time(commit.get()));
    return tip;
}

std::uint32_t to_u32(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n); }

int kind_rank(RefKind kind) {
    switch (kind) {
        case RefKind::head: return 0;
        case RefKind::branch: return 1;
        case RefKind::tag: return 2;
        case RefKind::remote: return 3;
    }
    return 4;
}

std::vector<std::string> remote_names(git_repository* repo, bool& readable) {
    std::vector<std::string> names;
    StrArray list;
    readable = git_remote_list(list.get(), repo) == 0;
    if (!readable) return names;
    for (size_t i = 0; i < list.get()->count; ++i) {
        if (auto name = utf8_text(list.get()->strings[i])) names.push_back(std::move(*name));
    }
    return names;
}

struct SwitchFailure {
    int klass = 0;        // the library's error class
    std::string message;  // the library's message
};

// The branch's tree is checked out with the safe strategy (nothing with local changes is
// overwritten: the library refuses the whole checkout first) and HEAD then points at it.
// A refused checkout is returned and leaves HEAD where it was; other failures throw Git.
std::optional<SwitchFailure> try_switch(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    const std::string refname = "refs/heads/" + local;
    Object target;
    check(git_revparse_single(out(target), repo.get(), refname.c_str()));
    git_checkout_options options;
    check(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
    options.checkout_strategy = GIT_CHECKOUT_SAFE;
    int rc = git_checkout_tree(repo.get(), target.get(), &options);
    if (rc < 0) {
        const git_error* error = git_error_last();
        return SwitchFailure{error ? error->klass : 0, last_error_message(rc)};
    }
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

}  // namespace

BranchList repo_branch_list(const std::string& path) {
    Repository repo = open_repo(path);
    const std::optional<std::string> head = head_name(repo.get());

    BranchList list;
    BranchIterator it;
    check(git_branch_iterator_new(out(it), repo.get(), GIT_BRANCH_ALL));
    for (;;) {
        Reference ref;
        git_branch_t type;
        int rc = git_branch_next(out(ref), &type, it.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        const char* raw_name = nullptr;
        check(git_branch_name(&raw_name, ref.get()));
        std::optional<std::string> name = utf8_text(raw_name);
        if (!name || name->empty()) continue;

        BranchInfo info;
        info.name = std::move(*name);
        info.is_remote = type == GIT_BRANCH_REMOTE;
        info.is_head = head && *head == info.name;
        Tip tip = tip_of(repo.get(), ref.get());
        info.last_commit_summary = std::move(tip.summary);
        info.last_commit_timestamp = tip.time;

        if (!info.is_remote) {
            Reference upstream;
            if (git_branch_upstream(out(upstream), ref.get()) == 0) {
                const char* upstream_name = nullptr;
                if (git_branch_name(&upstream_name, upstream.get()) == 0) info.upstream = utf8_text(upstream_name);
                const git_oid* local_tip = git_reference_target(ref.get());
                const git_oid* upstream_tip = git_reference_target(upstream.get());
                size_t ahead = 0, behind = 0;
                if (local_tip && upstream_tip &&
                    git_graph_ahead_behind(&ahead, &behind, repo.get(), local_tip, upstream_tip) == 0) {
                    info.ahead = to_u32(ahead);
                    info.behind = to_u32(behind);
                }
            }
        }
        (info.is_remote ? list.remote : list.local).push_back(std::move(info));
    }

    std::stable_sort(list.local.begin(), list.local.end(), [](const BranchInfo& a, const BranchInfo& b) {
        if (a.is_head != b.is_head) return a.is_head;
        return a.name < b.name;
    });
    std::stable_sort(list.remote.begin(), list.remote.end(),
                     [](const BranchInfo& a, const BranchInfo& b) { return a.name < b.name; });
    return list;
}

RepoBranches branches_for_repos(const std::string& path) {
    RepoBranches record;
    record.path = path;
    record.name = repo_display_name(path);
    try {
        record.branches = repo_branch_list(path);
    } catch (const AppError& e) {
        record.branches = {};
        record.error = e.text();
    }
    return record;
}

RefMap repo_ref_list(const std::string& path) {
    Repository repo = open_repo(path);
    std::optional<std::string> head_target;
    {
        Reference head;
        if (git_repository_head(out(head), repo.get()) == 0) {
            if (const git_oid* target = git_reference_target(head.get())) head_target = oid_hex(target);
        }
    }
    const std::optional<std::string> head = head_name(repo.get());

    RefMap map;
    if (head_target) map[*head_target].push_back(RefInfo{"HEAD", RefKind::head, true});

    ReferenceIterator it;
    check(git_reference_iterator_new(out(it), repo.get()));
    constexpr std::string_view kHeads = "refs/heads/", kTags = "refs/tags/", kRemotes = "refs/remotes/";
    for (;;) {
        Reference ref;
        int rc = git_reference_next(out(ref), it.get());
        if (rc == GIT_ITEROVER) break;
        if (rc != 0) continue;  // an unreadable reference is passed over
        const git_oid* target = git_reference_target(ref.get());
        if (!target) continue;
        std::optional<std::string> full = utf8_text(git_reference_name(ref.get()));
        if (!full || full->empty()) continue;

        RefInfo info;
        std::string_view name = *full;
        if (name.starts_with(kHeads)) {
            info.kind = RefKind::branch;
            info.name = std::string(name.substr(kHeads.size()));
            info.is_head = head && *head == info.name;
        } else if (name.starts_with(kTags)) {
            info.kind = RefKind::tag;
            info.name = std::string(name.substr(kTags.size()));
        } else if (name.starts_with(kRemotes)) {
            std::string_view rest = name.substr(kRemotes.size());
            if (rest.ends_with("/HEAD")) continue;
            info.kind = RefKind::remote;
            info.name = std::string(rest);
        } else {
            continue;  // notes, the stash and other references name no branch or tag
        }
        map[oid_hex(target)].push_back(std::move(info));
    }

    for (auto& [oid, refs] : map) {
        std::stable_sort(refs.begin(), refs.end(), [](const RefInfo& a, const RefInfo& b) {
            int ra = kind_rank(a.kind), rb = kind_rank(b.kind);
            if (ra != rb) return ra < rb;
            return a.name < b.name;
        });
    }
    return map;
}

CheckoutResult checkout_branch(const std::string& path, const std::string& name, bool create_if_missing) {
    std::string local = name;
    std::optional<std::string> tracking;
    {
        Repository repo = open_repo(path);
        git_repository* r = repo.get();
        enum class Next { switch_now, make_tracking, missing } next = Next::missing;

        if (reference_exists(r, "refs/heads/" + name)) {
            next = Next::switch_now;
        } else {
            bool readable = false;
            std::vector<std::string> remotes = remote_names(r, readable);
            if (readable) {
                // "remote/branch" spelled out.
                for (const std::string& remote : remotes) {
                    std::string prefix = remote + "/";
                    if (name.size() > prefix.size() && name.starts_with(prefix) &&
                        reference_exists(r, "refs/remotes/" + name)) {
                        local = name.substr(prefix.size());
                        tracking = name;
                        next = Next::make_tracking;
                        break;
                    }
                }
                if (next == Next::missing) {
                    // A bare name: origin's branch of that name, else the one remote that has it.
                    const std::string candidate = "origin/" + name;
                    bool has_origin = std::find(remotes.begin(), remotes.end(), "origin") != remotes.end();
                    if (has_origin && reference_exists(r, "refs/remotes/" + candidate)) {
                        tracking = candidate;
                        next = Next::make_tracking;
                    } else {
                        std::vector<std::string> found;
                        for (const std::string& remote : remotes) {
                            std::string qualified = remote + "/" + name;
                            if (reference_exists(r, "refs/remotes/" + qualified)) found.push_back(std::move(qualified));
                        }
                        if (found.size() == 1) {
                            tracking = std::move(found.front());
                            next = Next::make_tracking;
                        }
                    }
                }
            }
        }

        if (next == Next::make_tracking) {
            if (reference_exists(r, "refs/heads/" + local)) {
                tracking.reset();  // the existing branch keeps the upstream it has
            } else {
                Reference remote_ref;
                check(git_reference_lookup(out(remote_ref), r, ("refs/remotes/" + *tracking).c_str()));
                Object peeled;
                check(git_reference_peel(out(peeled), remote_ref.get(), GIT_OBJECT_COMMIT));
                Reference created;
                check(git_branch_create(out(created), r, local.c_str(),
                                        reinterpret_cast<const git_commit*>(peeled.get()), 0));
                check(git_branch_set_upstream(created.get(), tracking->c_str()));
            }
        } else if (next == Next::missing) {
            if (!create_if_missing) throw AppError::invalid(fmt::format("branch '{}' does not exist", name));
            Object head;
            int rc = git_revparse_single(out(head), r, "HEAD");
            Object commit;
            if (rc == 0) rc = git_object_peel(out(commit), head.get(), GIT_OBJECT_COMMIT);
            if (rc < 0) throw AppError::other("cannot create branch from HEAD: " + last_error_message(rc));
            Reference created;
            check(git_branch_create(out(created), r, name.c_str(), reinterpret_cast<const git_commit*>(commit.get()), 0));
        }
    }

    std::optional<SwitchFailure> failure = try_switch(path, local);
    if (!failure) return CheckoutResult{local, tracking, std::nullopt};
    const bool blocked_by_edits = failure->klass == GIT_ERROR_CHECKOUT ||
                                  failure->message.find("conflicts prevent checkout") != std::string::npos;
    if (!blocked_by_edits) throw AppError::git(failure->message);

    // Local edits are in the way: they go to the stash list under a message that says why, and
    // stay there. They are not applied again on the new branch, where they may not fit; the
    // caller tells the user where they are.
    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    {
        Repository repo = open_repo(path);
        Signature signature;
        check(git_signature_default(out(signature), repo.get()));
        git_oid stash_id;
        int saved = git_stash_save(&stash_id, repo.get(), signature.get(), message.c_str(), GIT_STASH_INCLUDE_UNTRACKED);
        if (saved < 0) throw AppError::other("auto-stash failed: " + last_error_message(saved));
    }
    failure = try_switch(path, local);
    if (failure) {
        throw AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}",
            failure->message, message));
    }
    return CheckoutResult{local, tracking, message};
}

void create_branch_at_head_body(const std::string& path, const std::string& name) {
    Repository repo = open_repo(path);
    Object head;
    int rc = git_revparse_single(out(head), repo.get(), "HEAD");
    Object commit;
    if (rc == 0) rc = git_object_peel(out(commit), head.get(), GIT_OBJECT_COMMIT);
    if (rc < 0) throw AppError::other("cannot resolve HEAD commit: " + last_error_message(rc));
    Reference created;
    check(git_branch_create(out(created), repo.get(), name.c_str(), reinterpret_cast<const git_commit*>(commit.get()), 0));
}

}  // namespace qm::git
