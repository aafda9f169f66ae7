#pragma once
// The push gate: every push path asks it before `git push` runs, and stops when it refuses.
//
// For each branch a push writes to, it consumes a one-shot confirmation the user gave for that
// repository, branch and force flag (sec_check_push), evaluates the repository's security policy
// (features/security/policy_set.hpp), scans the lines the push adds for secrets when the policy asks for
// it, and writes a refusal to the audit trail. When the policy lets the push through, team
// enforcement (features/security/enforce/enforce.hpp) has the last word. A refusal is an AppError Other
// "push blocked by security policy: {}" or "push blocked by team enforcement: {}".
//
// The gate judges what a push really writes: the push path (features/security/gate/push_path.hpp)
// asks git what a push would update and hands every destination to check_push_targets. A
// damaged "security-policies.toml" or "enforce.toml" refuses the push with the file's error
// rather than letting it through unguarded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/security/secrets/secret_scan.hpp"

namespace qm::security {

enum class PushBlockKind { ReadOnly, Locked, BlockMain, ForceToProtected, SecretsFound };

constexpr auto keyword_spellings(const PushBlockKind*) {
    return records::keyword<PushBlockKind>("PushBlockKind", {
                                                                {PushBlockKind::ReadOnly, "ReadOnly"},
                                                                {PushBlockKind::Locked, "Locked"},
                                                                {PushBlockKind::BlockMain, "BlockMain"},
                                                                {PushBlockKind::ForceToProtected, "ForceToProtected"},
                                                                {PushBlockKind::SecretsFound, "SecretsFound"},
                                                            });
}

// An evaluation that does not simply allow the push.
struct PushDecision {
    std::optional<PushBlockKind> kind;  // none: only a confirmation or the 2FA challenge is missing
    std::vector<std::string> reasons;
    bool require_confirm = false;
    bool require_2fa = false;
    std::vector<SecretFinding> secret_findings;  // only for SecretsFound
    std::optional<std::string> branch;
    bool force = false;

    bool operator==(const PushDecision&) const = default;
};

constexpr auto record_fields(const PushDecision*) {
    using namespace records;
    return record<PushDecision>("PushDecision",
                                opt("kind", &PushDecision::kind),
                                req("reasons", &PushDecision::reasons),
                                req("require_confirm", &PushDecision::require_confirm),
                                req("require_2fa", &PushDecision::require_2fa),
                                req("secret_findings", &PushDecision::secret_findings),
                                opt("branch", &PushDecision::branch),
                                req("force", &PushDecision::force));
}

// The result of sec_check_push.
struct PushCheckResult {
    bool allow = false;
    std::optional<PushDecision> error;
};

constexpr auto record_fields(const PushCheckResult*) {
    using namespace records;
    return record<PushCheckResult>("PushCheckResult", req("allow", &PushCheckResult::allow),
                                   opt("error", &PushCheckResult::error));
}

// One place a push writes to.
struct PushTarget {
    std::optional<std::string> branch;  // the destination branch; none for tags and other refs
    bool force = false;  // a forced update or a deletion
    // What it sends, for the secret scan; none: default_outgoing_range of the branch.
    std::optional<OutgoingRange> outgoing;

    bool operator==(const PushTarget&) const = default;
};

// The policy's verdict on one push. Nothing when it may go ahead. Throws the policy set's
// AppError when "security-policies.toml" is damaged. When the policy asks for the secret scan,
// what the push sends (`outgoing`, else default_outgoing_range) is scanned through `scan` (a scan
// of its own when none is given). A scan that cannot run refuses the push (kind SecretsFound, no
// findings, the scan's reason) whatever the confirmation: a push is never let through unscanned.
std::optional<PushDecision> evaluate_push_policy(const std::string& repo, const std::optional<std::string>& branch,
                                                 bool force, bool confirmed,
                                                 const std::optional<OutgoingRange>& outgoing = std::nullopt,
                                                 OutgoingScan* scan = nullptr);

// The confirmation list: a confirmation is bound to the repository (its key,
// git/repository_key.hpp: one given in any work tree of a repository serves them all), the
// branch (none matches only a push judged without a branch) and the force flag (one given for a
// force-push also covers the same push without force), lives 120 seconds and is used once.
bool take_push_confirmation(const std::string& repo, const std::optional<std::string>& branch, bool force);
void grant_push_confirmation(const std::string& repo, const std::optional<std::string>& branch, bool force);

// The blocking check of the listed targets: nothing when the push may go ahead, else the refusal
// text. An empty list is judged as one push without a branch.
std::optional<std::string> check_push_targets(const std::string& repo, const std::vector<PushTarget>& targets);

// Runs check_push_targets on the blocking pool and throws its refusal as AppError Other; a job
// that dies gives "join error: {}".
void guard_push_targets(const std::string& repo, const std::vector<PushTarget>& targets);

// A name that can only mean one branch or tag: no ":" anywhere and no leading "+" or "-" (after
// leading white space), so Git cannot read it as a refspec or an option.
bool is_plain_ref_name(std::string_view name);

// Empties the confirmation list (tests only).
void reset_push_confirmations_for_tests();

}  // namespace qm::security
