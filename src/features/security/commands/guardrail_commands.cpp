/*
 * Answers the guardrail calls in three steps: arguments are read from the call, a blocking job
 * does the file or policy work on copies of them, and its result becomes the reply. Policy changes
 * and refused pushes write their audit entry after the policy work, inside the same job, so a
 * change that throws leaves no "ok" entry. The push-protection pair maps between a stored policy
 * and a flat view: reading fills the view from one loaded set, and writing merges the view's
 * switches back into the policy.
 */
#include "features/security/commands/guardrail_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/security/audit.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "features/security/secrets/secret_scan.hpp"

namespace qm::security::commands {
namespace {

using call::blocking_job;

// A record as the audit entry's detail, its fields in their declared order; none when it cannot
// be written as JSON.
template <class T>
std::optional<nlohmann::ordered_json> detail_of(const T& value) {
    try {
        return nlohmann::ordered_json::parse(records::to_json(value));
    } catch (const std::exception&) {
        // Falling back to no detail matters because callers evaluate this as an argument, outside
        // the audit call itself: in sec_policy_set_repo a throw here would report failure for a
        // policy already saved.
        return std::nullopt;
    }
}

}  // namespace

PushProtectionView push_protection_view(const std::string& repo) {
    // The policy, the branch list and the global switch all come from this one load, so a save
    // made in between cannot mix old and new values in the view.
    security::PolicySet set = security::load_policy_set();
    const security::RepoPolicy p = security::policy_in(set, repo);
    PushProtectionView v;
    v.repo = repo;
    v.confirm_before_push = p.confirm_before_push;
    v.block_push_to_main = p.block_push_to_main;
    v.force_push_requires_confirm = p.force_push_requires_confirm;
    v.block_force_push_to_protected = p.block_force_push_to_protected;
    v.scan_on_pre_commit = p.scan_on_pre_commit;
    v.read_only = p.read_only;
    v.require_signed_commits = p.require_signed_commits;
    v.effective_protected_branches = security::protected_branches_in(set, p);
    v.global_block_force_push = set.global_block_force_push;
    return v;
}

void apply_push_protection(const std::string& repo, const PushProtectionView& view) {
    security::RepoPolicy stored;
    // One load-change-save, so a change made meanwhile to the same repository is not lost.
    security::change_policy_set([&](security::PolicySet& set) {
        // Starts from the stored policy so that fields the view does not carry survive. The view's
        // repo, branch list and global switch are ignored here; the repo argument alone picks the
        // policy.
        security::RepoPolicy p = security::policy_in(set, repo);
        p.confirm_before_push = view.confirm_before_push;
        p.block_push_to_main = view.block_push_to_main;
        p.force_push_requires_confirm = view.force_push_requires_confirm;
        p.block_force_push_to_protected = view.block_force_push_to_protected;
        p.scan_on_pre_commit = view.scan_on_pre_commit;
        p.read_only = view.read_only;
        p.require_signed_commits = view.require_signed_commits;
        security::put_repo_policy(set, repo, p);
        // Copied out so the audit entry below describes what was stored; that entry is reached
        // only if the save did not throw.
        stored = p;
    });
    security::record_security_audit("policy", repo, "push_protection_update", "ok",
                                    nlohmann::ordered_json{{"block_force_push_to_protected", stored.block_force_push_to_protected},
                                                   {"block_push_to_main", stored.block_push_to_main},
                                                   {"confirm_before_push", stored.confirm_before_push}});
}

call::Answer sec_check_push(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto branch = a.opt_ref_name("branch");
    auto force = a.req<bool>("force");
    auto confirmed = a.req<bool>("confirmed");
    auto result = blocking_job([=] {
        security::PushCheckResult r;
        // An empty decision means the push is allowed. A decision that carries a kind is audited
        // as "blocked", one without it as "confirm_required".
        auto decision = security::evaluate_push_policy(path, branch, force, confirmed);
        if (!decision) {
            // Granted only on an explicit confirmation: an allowed push checked with confirmed
            // false returns allow without leaving a grant behind.
            if (confirmed) security::grant_push_confirmation(path, branch, force);
            r.allow = true;
            return r;
        }
        // Reads the decision for the outcome and the detail, so it has to stay ahead of the move
        // into the result.
        security::record_security_audit("policy", path, "check_push", decision->kind ? "blocked" : "confirm_required",
                                        detail_of(*decision));
        r.allow = false;
        r.error = std::move(decision);
        return r;
    });
    return call::record_answer(result);
}

call::Answer sec_policy_load(call::Call&) {
    return call::record_answer(blocking_job([] { return security::load_policy_set(); }));
}

call::Answer sec_policy_get_repo(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return call::record_answer(blocking_job([repo] { return security::repo_policy_for(repo); }));
}

call::Answer sec_policy_set_repo(call::Call& call) {
    call::Args a(call);
    auto repo = a.repo("repo");
    auto policy = a.req<security::RepoPolicy>("policy");
    auto set = blocking_job([=] {
        security::PolicySet saved = security::update_repo_policy(repo, policy);
        security::record_security_audit("policy", repo, "set_repo", "ok", detail_of(policy));
        return saved;
    });
    return call::record_answer(set);
}

call::Answer sec_push_protection_get(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return call::record_answer(blocking_job([repo] { return push_protection_view(repo); }));
}

call::Answer sec_push_protection_set(call::Call& call) {
    call::Args a(call);
    auto repo = a.repo("repo");
    auto view = a.req<PushProtectionView>("view");
    blocking_job([=] { apply_push_protection(repo, view); });
    // A second job loads the policy again, so the reply shows the stored state, including the
    // branch list and global switch that the update does not take from the view.
    return call::record_answer(blocking_job([repo] { return push_protection_view(repo); }));
}

call::Answer sec_secrets_scan_repo(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto max_files = a.req<std::uint32_t>("maxFiles");
    auto summary = blocking_job([=] { return security::scan_repo_and_audit(path, max_files); });
    return call::record_answer(summary);
}

call::Answer sec_audit_day(call::Call& call) {
    call::Args a(call);
    auto day = a.req<std::string>("day");
    auto limit = a.opt<std::uint32_t>("limit").value_or(2000);
    if (day.find('/') != std::string::npos || day == "." || day == "..")
        throw AppError::invalid("the day must be a date such as 2026-03-07, not a path");
    auto result = blocking_job([=] {
        security::SecurityAuditDay d;
        d.day = day;
        d.entries = security::read_security_audit_day(day, limit);
        // The counts cover the returned entries only: for a day of 3000 valid entries and the
        // default limit of 2000, each map adds up to 2000, not 3000.
        for (const auto& e : d.entries) {
            ++d.kind_counts[e.kind];
            ++d.outcome_counts[e.outcome];
        }
        return d;
    });
    return call::record_answer(result);
}

call::Answer sec_audit_list_dates(call::Call&) {
    return call::record_answer(blocking_job([] { return security::list_audit_days(); }));
}

call::Answer sec_audit_export(call::Call& call) {
    call::Args a(call);
    auto day = a.opt<std::string>("day");
    auto dest = a.abs_path("dest");
    // When left out this is false, and an existing destination then makes the export fail instead
    // of being overwritten.
    auto replace = a.opt<bool>("replace").value_or(false);
    return call::record_answer(blocking_job([=] { return security::export_security_audit(day, dest, replace); }));
}

}  // namespace qm::security::commands
