#pragma once
// Branch policies: which local branches a backup or mirror of a repository carries, kept per
// repository and previewed against the repository itself.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirroring_records.hpp"

namespace qm::backup {

struct BranchDecision {
    std::string branch;  // short name, without "refs/heads/"
    bool included = false;
    std::string reason;

    bool operator==(const BranchDecision&) const = default;
};

constexpr auto record_fields(const BranchDecision*) {
    using namespace records;
    using R = BranchDecision;
    return record<R>("BranchDecision", req("branch", &R::branch), req("included", &R::included),
                     req("reason", &R::reason));
}

struct BranchPolicyPreview {
    std::string repo_path;
    BranchScope scope = BranchScope::all;
    std::vector<BranchDecision> decisions;

    bool operator==(const BranchPolicyPreview&) const = default;
};

constexpr auto record_fields(const BranchPolicyPreview*) {
    using namespace records;
    using R = BranchPolicyPreview;
    return record<R>("BranchPolicyPreview", req("repo_path", &R::repo_path), req("scope", &R::scope),
                     req("decisions", &R::decisions));
}

// The policy applied to a repository without one of its own: every branch.
BranchPolicy default_branch_policy(const std::string& repo_path);

// The preview of the stored policy for `repo_path` (byte for byte; else the default) over the
// repository's local branches, at `now_s` seconds since the epoch. Throws what opening and
// reading the repository throw (RepoNotFound, Git).
BranchPolicyPreview preview_branch_policy(const BranchPolicy& policy, const std::string& repo_path,
                                          std::int64_t now_s);

// Store operations; set refuses a blank repo_path ("repo_path required", Invalid) before the
// store is read and answers the whole list as saved.
std::vector<BranchPolicy> list_branch_policies();
std::vector<BranchPolicy> set_branch_policy(const BranchPolicy& policy);
BranchPolicyPreview branch_policy_preview_now(const std::string& repo_path);

}  // namespace qm::backup
