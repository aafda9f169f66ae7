#pragma once
// The security settings' commands: the vault's idle lock, a repository's second factor for
// destructive operations, and the security-key challenges.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// No arguments; {"idle_lock_minutes", "vault_state"}.
call::Answer idle_lock_get(call::Call& call);
// `minutes` (unsigned 32-bit integer); the settings as saved.
call::Answer idle_lock_set(call::Call& call);
// `repo`; {"repo", "two_fa_destructive"}.
call::Answer two_fa_destructive_get(call::Call& call);
// `repo`, `enabled`; {"repo", "two_fa_destructive"} as saved.
call::Answer two_fa_destructive_set(call::Call& call);
// No arguments; true only when a security key verified the user's presence.
call::Answer webauthn_challenge(call::Call& call);
call::Answer yubikey_challenge(call::Call& call);

}  // namespace qm::advanced::commands
