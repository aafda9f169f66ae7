/*
 * Reads and writes two settings kept in the security policy set, and turns a security-key check
 * into a yes or no. Both setters change the set first and audit afterwards, so a change that
 * throws leaves no entry. The idle-lock setter answers by reading the store again, the two-factor
 * setter by echoing its arguments.
 */
#include "features/advanced/security_settings/security_settings.hpp"

#include <nlohmann/json.hpp>

#include "features/security/audit.hpp"
#include "features/security/policy_set.hpp"

namespace qm::advanced {
namespace {

std::string outcome_of(Presence p) {
    switch (p) {
        case Presence::Verified: return "verified";
        case Presence::Cancelled: return "cancelled";
        case Presence::NoKey: return "unavailable";
        // Breaks to the final return, which also answers "failed" for a value outside the
        // enumerators.
        case Presence::Failed: break;
    }
    return "failed";
}

}  // namespace

IdleLockReply idle_lock_settings() {
    return {.idle_lock_minutes = security::load_policy_set().idle_lock_minutes,
            .vault_state = credentials::vault_status()};
}

IdleLockReply set_idle_lock_minutes(std::uint32_t minutes) {
    security::change_policy_set([&](security::PolicySet& set) { set.idle_lock_minutes = minutes; });
    security::record_security_audit("security", std::nullopt, "idle-lock-set", "ok",
                                    nlohmann::ordered_json{{"minutes", minutes}});
    return idle_lock_settings();
}

TwoFaDestructiveReply two_fa_destructive(const std::string& repo) {
    return {.repo = repo, .two_fa_destructive = security::repo_policy_for(repo).two_fa_destructive};
}

TwoFaDestructiveReply set_two_fa_destructive(const std::string& repo, bool enabled) {
    security::change_policy_set([&](security::PolicySet& set) {
        // Starts from the policy the set already holds for the repository and puts the whole
        // policy back, so its other fields survive the change.
        security::RepoPolicy policy = security::policy_in(set, repo);
        policy.two_fa_destructive = enabled;
        security::put_repo_policy(set, repo, policy);
    });
    security::record_security_audit("security", repo, "two-fa-destructive", enabled ? "enabled" : "disabled");
    return {.repo = repo, .two_fa_destructive = enabled};
}

bool security_key_challenge(KeyKind kind, PresenceVerifier& verifier) noexcept {
    Presence presence = Presence::Failed;
    try {
        presence = verifier.verify_presence(kind);
    } catch (...) {
        // A verifier that throws counts as a failed check: the exception may not leave this
        // noexcept function, and the attempt still reaches the audit call below.
        presence = Presence::Failed;
    }
    security::record_security_audit("vault", std::nullopt,
                                    kind == KeyKind::Yubikey ? "yubikey-challenge" : "webauthn-challenge",
                                    outcome_of(presence));
    return presence == Presence::Verified;
}

PresenceVerifier& installed_presence_verifier() {
    static NoKeyVerifier verifier;
    return verifier;
}

}  // namespace qm::advanced
