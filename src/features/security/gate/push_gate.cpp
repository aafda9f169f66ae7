/*
 * Decides whether a push may go ahead and turns a refusal into text or an AppError. For each
 * target it spends a matching confirmation, then evaluates the repository's policy, and the first
 * refusal ends the check. Only when every target passes are the team rules asked, once for the
 * whole push. One secret scan object serves both stages. The confirmations live in a process-wide
 * list behind a mutex, and guard_push_targets runs the whole check on the blocking pool.
 */
#include "features/security/gate/push_gate.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error/app_error.hpp"
#include "git/repo_reads.hpp"
#include "git/repository_key.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/security/audit.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/policy_set.hpp"

namespace qm::security {
namespace {

constexpr std::string_view kPolicyRefusal = "push blocked by security policy: ";
constexpr std::string_view kEnforcementRefusal = "push blocked by team enforcement: ";
constexpr std::chrono::seconds kConfirmationLifetime{120};

// ---- confirmations ----------------------------------------------------------------------------

struct PushConfirmation {
    // The repository key rather than the path the caller gave; both granting and taking convert to
    // it.
    std::string repo;
    std::optional<std::string> branch;
    bool force = false;
    // Steady time, so changing the system clock neither prolongs nor ends a confirmation.
    std::chrono::steady_clock::time_point granted;
};

// Guards `confirmations`; hold it for every read and change of the list.
std::mutex confirmations_lock;
std::vector<PushConfirmation> confirmations;  // in grant order

// Drops the entries granted 120 or more whole seconds ago; the caller holds the lock.
void prune_confirmations(std::chrono::steady_clock::time_point now) {
    std::erase_if(confirmations, [&](const PushConfirmation& c) {
        // The cast cuts off fractions: at 119.9 seconds the age is 119 and the entry stays, at
        // 120.0 it goes.
        return std::chrono::duration_cast<std::chrono::seconds>(now - c.granted) >= kConfirmationLifetime;
    });
}

// Blocks the calling thread until the job is done. Whatever the job threw comes out of get(),
// where it is sorted below; an empty result means the push is allowed.
std::optional<std::string> run_gate_job(std::function<std::optional<std::string>()> check) {
    auto result = rt::spawn_blocking(std::move(check));
    try {
        return result.get();
    } catch (const AppError&) {
        // Caught first and passed on unchanged, so an AppError keeps its own text instead of
        // gaining the "join error" prefix.
        throw;
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("join error: {}", e.what()));
    } catch (...) {
        throw AppError::other("join error: the push check ended abnormally");
    }
}

}  // namespace

// Collects two sorts of objections: hard ones, which no confirmation lifts, and soft ones, which
// only ask for a confirmation or the 2FA challenge. Hard ones are settled first, then the scan,
// then the soft ones; `confirmed` matters only from the scan onwards.
std::optional<PushDecision> evaluate_push_policy(const std::string& repo, const std::optional<std::string>& branch,
                                                 bool force, bool confirmed,
                                                 const std::optional<OutgoingRange>& outgoing, OutgoingScan* scan) {
    PolicySet set = load_policy_set();
    const RepoPolicy policy = policy_in(set, repo);

    PushDecision d;
    d.branch = branch;
    d.force = force;
    std::optional<PushBlockKind> hard;
    // Every hard reason is listed, but the first one sets the kind: a repository both read-only
    // and locked gives two reasons and the kind ReadOnly.
    auto refuse = [&](PushBlockKind kind, std::string reason) {
        d.reasons.push_back(std::move(reason));
        if (!hard) hard = kind;
    };

    if (policy.read_only) refuse(PushBlockKind::ReadOnly, "Repo is marked read-only.");
    if (policy.locked) refuse(PushBlockKind::Locked, "Repo is locked. Unlock from the Security panel first.");
    if (policy.confirm_before_push) {
        d.reasons.push_back("Confirm-before-push is enabled for this repo.");
        d.require_confirm = true;
    }
    if (branch) {
        const auto list = protected_branches_in(set, policy);
        // Exact, case-sensitive comparison. A force push to a listed branch can collect both
        // refusals below.
        if (std::find(list.begin(), list.end(), *branch) != list.end()) {
            if (policy.block_push_to_main)
                refuse(PushBlockKind::BlockMain,
                       fmt::format("Direct pushes to protected branch '{}' are blocked. Open a merge request instead.",
                                   *branch));
            if (force && (policy.block_force_push_to_protected || set.global_block_force_push))
                refuse(PushBlockKind::ForceToProtected,
                       fmt::format("Force-pushes to protected branch '{}' are blocked.", *branch));
        }
    }
    if (force && policy.force_push_requires_confirm) {
        d.reasons.push_back("Force-push requires explicit confirmation.");
        d.require_confirm = true;
    }
    // The set-wide list, not the list protected_branches_in returned for this repository. Any
    // force push asks for the challenge, whatever its branch.
    const auto& global = set.protected_branches;
    if (policy.two_fa_destructive &&
        (force || (branch && std::find(global.begin(), global.end(), *branch) != global.end()))) {
        d.reasons.push_back("This destructive operation requires the 2FA challenge.");
        d.require_2fa = true;
    }

    // Returns before the scan, so a push that is refused anyway costs none. The two flags are
    // cleared because a confirmation could not help; the soft reasons already collected stay in
    // the list.
    if (hard) {
        d.kind = hard;
        d.require_confirm = false;
        d.require_2fa = false;
        return d;
    }

    if (policy.scan_on_pre_commit) {
        std::optional<OutgoingScan> own;
        // Without a caller's scan, `own` holds one until the function returns, and the pointer is
        // redirected to it.
        if (!scan) scan = &own.emplace(repo);
        PushDecision secrets;
        secrets.kind = PushBlockKind::SecretsFound;
        secrets.branch = branch;
        secrets.force = force;
        try {
            secrets.secret_findings = scan->findings(outgoing ? *outgoing : default_outgoing_range(repo, branch));
        } catch (const AppError& e) {
            // Nothing was read, so nothing can be confirmed as reviewed: the push stops.
            secrets.reasons = {fmt::format("The push is held back: {}", e.text())};
            return secrets;
        }
        if (!secrets.secret_findings.empty()) {
            // The scan ran even for a confirmed push: the confirmation covers findings, whereas a
            // scan that failed was already refused above.
            if (confirmed) return std::nullopt;
            // This decision replaces `d`, so soft reasons gathered earlier are not shown beside
            // the findings.
            secrets.reasons = {fmt::format("Pre-push scan flagged {} potential secret(s). Review them before pushing.",
                                           secrets.secret_findings.size())};
            return secrets;
        }
    }
    if (confirmed) return std::nullopt;
    if (d.require_confirm || d.require_2fa) return d;
    return std::nullopt;
}

bool take_push_confirmation(const std::string& given_repo, const std::optional<std::string>& branch, bool force) {
    const std::string repo = git::repository_key(given_repo);
    std::lock_guard lock(confirmations_lock);
    // Pruning comes before the search, so an expired entry can never match.
    prune_confirmations(std::chrono::steady_clock::now());
    auto it = std::find_if(confirmations.begin(), confirmations.end(), [&](const PushConfirmation& c) {
        // A confirmation for a force push also serves a plain one, but not the reverse. An absent
        // branch equals only an absent branch. Of several matches the oldest is taken.
        return c.repo == repo && c.branch == branch && (!force || c.force);
    });
    if (it == confirmations.end()) return false;
    // Erased under the same lock that found it, so two pushes at once cannot both use one
    // confirmation.
    confirmations.erase(it);
    return true;
}

void grant_push_confirmation(const std::string& repo, const std::optional<std::string>& branch, bool force) {
    std::lock_guard lock(confirmations_lock);
    auto now = std::chrono::steady_clock::now();
    prune_confirmations(now);
    // Duplicates are kept: granting twice allows two pushes. The time is read under the lock,
    // which keeps the list in grant order.
    confirmations.push_back(PushConfirmation{git::repository_key(repo), branch, force, now});
}

void reset_push_confirmations_for_tests() {
    std::lock_guard lock(confirmations_lock);
    confirmations.clear();
}

std::optional<std::string> check_push_targets(const std::string& repo, const std::vector<PushTarget>& given) {
    std::vector<PushTarget> targets = given;
    if (targets.empty()) targets.push_back(PushTarget{});
    // One scan for the whole push: its destination is asked once what it holds.
    OutgoingScan scan(repo);

    for (const PushTarget& t : targets) {
        // Spent before the verdict is known, so a push that is then refused needs a new
        // confirmation.
        bool confirmed = take_push_confirmation(repo, t.branch, t.force);
        std::optional<PushDecision> decision;
        try {
            decision = evaluate_push_policy(repo, t.branch, t.force, confirmed, t.outgoing, &scan);
        } catch (const AppError& e) {
            return fmt::format("{}{}", kPolicyRefusal, e.text());
        }
        if (!decision) continue;
        std::optional<nlohmann::ordered_json> detail;  // the decision's fields in their declared order
        try {
            // The detail is optional: if the decision cannot be turned into JSON, the entry is
            // still written without it.
            detail = nlohmann::ordered_json::parse(records::to_json(*decision));
        } catch (const std::exception&) {
        }
        record_security_audit("policy", repo, "push", "blocked", std::move(detail));
        return fmt::format("{}{}", kPolicyRefusal, fmt::join(decision->reasons, "; "));
    }

    // One forced target makes the team rules judge the whole push as a ForcePush, even when its
    // other targets are plain.
    bool any_force = std::any_of(targets.begin(), targets.end(), [](const PushTarget& t) { return t.force; });
    try {
        // Without rules, no ranges are worked out for the targets.
        if (load_enforce_set().rules.empty()) return std::nullopt;
        std::vector<OutgoingRange> ranges;
        for (const PushTarget& t : targets)
            ranges.push_back(t.outgoing ? *t.outgoing : default_outgoing_range(repo, t.branch));
        auto outcome =
            evaluate_team_enforcement(repo, any_force ? EnforceAction::ForcePush : EnforceAction::Push, ranges, &scan);
        if (outcome) return fmt::format("{}{}", kEnforcementRefusal, fmt::join(outcome->reasons, "; "));
    } catch (const AppError& e) {
        // Rules that cannot be loaded refuse the push here instead of counting as none.
        return fmt::format("{}{}", kEnforcementRefusal, e.text());
    }
    return std::nullopt;
}

void guard_push_targets(const std::string& repo, const std::vector<PushTarget>& targets) {
    // The lambda copies `repo` and `targets`, so the job works on its own data in the other
    // thread.
    auto refusal = run_gate_job([=] { return check_push_targets(repo, targets); });
    if (refusal) throw AppError::other(*refusal);
}

bool is_plain_ref_name(std::string_view name) {
    if (name.find(':') != std::string_view::npos) return false;
    std::size_t first = 0;
    // white_space_at gives the byte length of the white space at a position, or 0 for none, so
    // multi-byte spaces are skipped whole. For "  +main" the loop stops at 2 and the "+" is
    // refused below.
    while (first < name.size()) {
        std::size_t n = utf8::white_space_at(name, first);
        if (n == 0) break;
        first += n;
    }
    // The bounds test covers an empty or blank name, which has no first character to look at and
    // is accepted.
    if (first < name.size() && (name[first] == '+' || name[first] == '-')) return false;
    return true;
}

}  // namespace qm::security
