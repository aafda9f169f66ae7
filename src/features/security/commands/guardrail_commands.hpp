#pragma once
// The security guardrail commands of the front end: the push check and confirmation, the policy
// set and the push-protection view, the folder secret scan and the audit trail. File and Git
// work runs as one blocking-pool job per command; changes are written to the audit trail.
#include <span>

#include "core/call/wrapper.hpp"
#include "core/records/fields.hpp"

namespace qm::security::commands {

// The push-related switches of one repository as the Security panel edits them.
struct PushProtectionView {
    std::string repo;
    bool confirm_before_push = false;
    bool block_push_to_main = false;
    bool force_push_requires_confirm = false;
    bool block_force_push_to_protected = false;
    bool scan_on_pre_commit = false;
    bool read_only = false;
    bool require_signed_commits = false;
    std::vector<std::string> effective_protected_branches;
    bool global_block_force_push = false;

    bool operator==(const PushProtectionView&) const = default;
};

constexpr auto record_fields(const PushProtectionView*) {
    using namespace records;
    using V = PushProtectionView;
    return record<V>("PushProtectionView",
                     req("repo", &V::repo),
                     req("confirm_before_push", &V::confirm_before_push),
                     req("block_push_to_main", &V::block_push_to_main),
                     req("force_push_requires_confirm", &V::force_push_requires_confirm),
                     req("block_force_push_to_protected", &V::block_force_push_to_protected),
                     req("scan_on_pre_commit", &V::scan_on_pre_commit),
                     req("read_only", &V::read_only),
                     req("require_signed_commits", &V::require_signed_commits),
                     req("effective_protected_branches", &V::effective_protected_branches),
                     req("global_block_force_push", &V::global_block_force_push));
}

// The view of one repository (blocking). Throws the policy set's AppError.
PushProtectionView push_protection_view(const std::string& repo);

// Replaces the view's seven switches in the repository's policy (keeping `locked`,
// `two_fa_destructive` and the repository's protected list), saves, and audits the change
// (blocking). Throws the policy set's AppError; nothing is audited then.
void apply_push_protection(const std::string& repo, const PushProtectionView& view);

// `path`, `branch` (optional), `force`, `confirmed`: a PushCheckResult. When the push is allowed
// and `confirmed` is true, a confirmation is granted for exactly this repository, branch and
// force flag, which the next matching push within 120 seconds uses up.
call::Answer sec_check_push(call::Call& call);
// No arguments: the PolicySet.
call::Answer sec_policy_load(call::Call& call);
// `repo`: the repository's RepoPolicy.
call::Answer sec_policy_get_repo(call::Call& call);
// `repo`, `policy` (RepoPolicy): stores it; the whole PolicySet.
call::Answer sec_policy_set_repo(call::Call& call);
// `repo`: the PushProtectionView.
call::Answer sec_push_protection_get(call::Call& call);
// `repo`, `view` (PushProtectionView, every field required): the view after the change.
call::Answer sec_push_protection_set(call::Call& call);
// `path`, `maxFiles` (0: 10,000): a SecretScanSummary.
call::Answer sec_secrets_scan_repo(call::Call& call);
// `day`, `limit` (optional; 2000): a SecurityAuditDay. A day that is a path is refused.
call::Answer sec_audit_day(call::Call& call);
// No arguments: the day names, newest first.
call::Answer sec_audit_list_dates(call::Call& call);
// `day` (optional: all days), `dest`: the bytes of day-file content written to `dest`.
call::Answer sec_audit_export(call::Call& call);

}  // namespace qm::security::commands
