/*
 * Decides for each local branch of a repository whether its backup policy includes it, and gives
 * the reason. The preview gathers branch tips, the checked-out branch and an age cutoff from git,
 * then passes every branch through one decision: scope first, then exclude globs, then include
 * globs. Policies live in the backup store keyed by repo_path, and previewing changes none of
 * them.
 */
#include "features/backup/branch_policy.hpp"

#include <map>
#include <optional>
#include <set>

#include <fmt/core.h>

#include "core/platform/time_text.hpp"
#include "features/backup/policy_lists.hpp"
#include "git/branches.hpp"
#include "git/tags.hpp"
#include "git/wildcard.hpp"

namespace qm::backup {

BranchPolicy default_branch_policy(const std::string& repo_path) {
    BranchPolicy p;
    p.repo_path = repo_path;
    return p;
}

namespace {

// The scope admits or excludes the branch (with its reason); an admitted branch then meets the
// exclude globs, then the include globs. `tagged` is asked only under tagged_only.
template <class Tagged>
BranchDecision decide_branch(const BranchPolicy& policy, const std::string& name, std::int64_t tip_time,
                             const std::string& default_branch, std::int64_t cutoff_s, Tagged tagged) {
    bool admitted = true;
    std::string reason;
    switch (policy.scope) {
        case BranchScope::all:
            reason = "scope=all";
            break;
        case BranchScope::default_only:
            // Without the empty test, a repository with no default branch found would depend on
            // comparing names with an empty string.
            admitted = !default_branch.empty() && name == default_branch;
            reason = fmt::format("default branch is {}", default_branch.empty() ? "<none>" : default_branch);
            break;
        case BranchScope::active_only:
            // A tip exactly at the cutoff still counts as active.
            admitted = tip_time >= cutoff_s;
            reason = fmt::format("active cutoff {}s, branch tip {}s", cutoff_s, tip_time);
            break;
        case BranchScope::tagged_only:
            admitted = tagged();
            reason = "scope=tagged_only";
            break;
    }
    if (!admitted) return {name, false, reason};
    // Excludes come first, so a name matching both lists is left out.
    for (const std::string& glob : policy.exclude_globs) {
        if (git::wildcard_match(glob, name)) return {name, false, fmt::format("excluded by glob {}", glob)};
    }
    // An empty include list means no restriction, not that nothing is included.
    if (policy.include_globs.empty()) return {name, true, reason};
    for (const std::string& glob : policy.include_globs) {
        if (git::wildcard_match(glob, name)) return {name, true, reason};
    }
    return {name, false, "no include glob matched"};
}

}  // namespace

BranchPolicyPreview preview_branch_policy(const BranchPolicy& policy, const std::string& repo_path,
                                          std::int64_t now_s) {
    const git::BranchList branches = git::repo_branch_list(repo_path);
    // Branch tips by name, from the references grouped by the object they point at.
    std::map<std::string, std::string> tips;
    for (const auto& [oid, refs] : git::repo_ref_list(repo_path)) {
        for (const git::RefInfo& ref : refs) {
            // The kind test keeps a tag from supplying the tip of a branch with the same name.
            if (ref.kind == git::RefKind::branch) tips.emplace(ref.name, oid);
        }
    }
    std::string default_branch;
    for (const git::BranchInfo& b : branches.local) {
        // With no branch marked as head the name stays empty, and default_only then admits
        // nothing.
        if (b.is_head) default_branch = b.name;
    }
    // With 30 active days and now at 1700000000 the cutoff is 1700000000 - 2592000 = 1697408000.
    // The cast makes the product 64-bit.
    const std::int64_t cutoff = now_s - static_cast<std::int64_t>(policy.active_days) * 86400;

    // Tags are read only when a branch reaches the tag test, and once.
    std::optional<std::set<std::string>> tagged_commits;
    BranchPolicyPreview out{repo_path, policy.scope, {}};
    for (const git::BranchInfo& b : branches.local) {
        auto tagged = [&] {
            auto tip = tips.find(b.name);
            // A branch with no known tip or commit time counts as untagged, without reading the
            // tags.
            if (tip == tips.end() || !b.last_commit_timestamp) return false;
            // The optional tells "not read yet" from "read, but no tags", so an empty set is not
            // read again.
            if (!tagged_commits) {
                tagged_commits.emplace();
                for (const git::TagInfo& t : git::repo_tag_list(repo_path)) tagged_commits->insert(t.target_oid);
            }
            return tagged_commits->contains(tip->second);
        };
        out.decisions.push_back(
            decide_branch(policy, b.name, b.last_commit_timestamp.value_or(0), default_branch, cutoff, tagged));
    }
    return out;
}

std::vector<BranchPolicy> list_branch_policies() { return load_backup_mirroring_store().branch_policies; }

// The key is checked before the store is touched; the returned list is the one in the changed
// store.
std::vector<BranchPolicy> set_branch_policy(const BranchPolicy& policy) {
    require_key(policy.repo_path, "repo_path required");
    return change_backup_mirroring_store([&](BackupMirroringStore& s) {
               upsert_by_key(s.branch_policies, policy, &BranchPolicy::repo_path);
           })
        .branch_policies;
}

// Uses the first saved policy whose repo_path is the same text, else the default one. The clock is
// cut to whole seconds, the unit of commit times: 1700000000999 ms becomes 1700000000.
BranchPolicyPreview branch_policy_preview_now(const std::string& repo_path) {
    const auto store = load_backup_mirroring_store();
    BranchPolicy policy = default_branch_policy(repo_path);
    for (const BranchPolicy& p : store.branch_policies) {
        if (p.repo_path == repo_path) {
            policy = p;
            break;
        }
    }
    return preview_branch_policy(policy, repo_path, floor_div(time_text::unix_now_ms(), 1000));
}

}  // namespace qm::backup
