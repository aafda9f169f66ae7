#pragma once
// The security settings' commands: the vault's idle lock, a repository's second factor for
// destructive operations, and the security-key challenges.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// No arguments; {"idle_lock_minutes", "vault_state"}.
ipc::Answer idle_lock_get(ipc::Call& call);
// `minutes` (unsigned 32-bit integer); the settings as saved.
ipc::Answer idle_lock_set(ipc::Call& call);
// `repo`; {"repo", "two_fa_destructive"}.
ipc::Answer two_fa_destructive_get(ipc::Call& call);
// `repo`, `enabled`; {"repo", "two_fa_destructive"} as saved.
ipc::Answer two_fa_destructive_set(ipc::Call& call);
// No arguments; true only when a security key verified the user's presence.
ipc::Answer webauthn_challenge(ipc::Call& call);
ipc::Answer yubikey_challenge(ipc::Call& call);

}  // namespace qm::advanced::commands
