#pragma once
// The security settings of a repository and of the vault: after how many idle minutes the vault
// locks itself, whether destructive operations in a repository ask for a second factor, and the
// security-key challenges that are that second factor.
//
// A challenge asks the one installed presence verifier. This build reaches no security key, so
// the verifier it installs answers "no key" and every challenge answers false: a confirmation that
// never happened is never reported as one.
#include <cstdint>
#include <string>

#include "core/config/vault.hpp"
#include "core/records/fields.hpp"

namespace qm::advanced {

struct IdleLockReply {
    std::uint32_t idle_lock_minutes = 0;
    credentials::VaultState vault_state;
};

constexpr auto record_fields(const IdleLockReply*) {
    using namespace records;
    using R = IdleLockReply;
    return record<R>("IdleLockReply", req("idle_lock_minutes", &R::idle_lock_minutes),
                     req("vault_state", &R::vault_state));
}

struct TwoFaDestructiveReply {
    std::string repo;
    bool two_fa_destructive = false;
};

constexpr auto record_fields(const TwoFaDestructiveReply*) {
    using namespace records;
    using R = TwoFaDestructiveReply;
    return record<R>("TwoFaDestructiveReply", req("repo", &R::repo),
                     req("two_fa_destructive", &R::two_fa_destructive));
}

// The stored idle-lock minutes and the vault's state now. Throws the policy set's AppError.
IdleLockReply idle_lock_settings();

// Stores the minutes (0: never locks for idleness) in the security policy set, audits
// "idle-lock-set" {"minutes"}, answers the settings as saved. Neither locks nor unlocks the vault.
// Throws the policy set's AppError (then nothing is audited).
IdleLockReply set_idle_lock_minutes(std::uint32_t minutes);

// The repository's flag (false without a stored policy). Throws the policy set's AppError.
TwoFaDestructiveReply two_fa_destructive(const std::string& repo);

// Stores the flag in the repository's policy, audits "two-fa-destructive" "enabled"/"disabled".
TwoFaDestructiveReply set_two_fa_destructive(const std::string& repo, bool enabled);

enum class KeyKind { Yubikey, Webauthn };

// What asking the user's security key for presence came to.
enum class Presence { Verified, Cancelled, NoKey, Failed };

// Asks the security key registered for the user to confirm presence: a YubiKey challenge-response
// or a WebAuthn authentication.
class PresenceVerifier {
public:
    virtual ~PresenceVerifier() = default;
    virtual Presence verify_presence(KeyKind kind) = 0;
};

// The verifier of this build: no security key is reachable, every request answers NoKey.
class NoKeyVerifier final : public PresenceVerifier {
public:
    Presence verify_presence(KeyKind) override { return Presence::NoKey; }
};

// Runs one challenge through `verifier`: true only for a verified key. Audits one "vault" entry,
// action "yubikey-challenge" or "webauthn-challenge", outcome "verified", "cancelled",
// "unavailable" (no key answered) or "failed"; a failed append changes nothing. Never throws.
bool security_key_challenge(KeyKind kind, PresenceVerifier& verifier) noexcept;

// The installed verifier (NoKeyVerifier).
PresenceVerifier& installed_presence_verifier();

}  // namespace qm::advanced
