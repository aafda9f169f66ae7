#pragma once
// The identity, signing and SSH key commands of the Security panel. Each runs as one
// blocking-pool job; every change that succeeds is written to the audit trail, and a failed
// identity clear, signing key or signing enforcement change is written as "failed".
#include "core/call/wrapper.hpp"

namespace qm::security::commands {

// `repo`: the GitIdentity in effect.
call::Answer sec_identity_get(call::Call& call);
// `repo`, `name`, `email`: the GitIdentity read back after the change.
call::Answer sec_identity_set(call::Call& call);
// `repo`: null once the repository's own name and e-mail address are gone.
call::Answer sec_identity_clear(call::Call& call);
// No arguments: the GnuPG secret keys.
call::Answer sec_gpg_list(call::Call& call);
// `repo`, `keyId`, `signCommits`: null.
call::Answer sec_gpg_set_signing(call::Call& call);
// `path`: the SigningState.
call::Answer sec_signed_state(call::Call& call);
// `path`, `on`: null.
call::Answer sec_signed_enforce(call::Call& call);
// No arguments: the keys of ~/.ssh.
call::Answer sec_ssh_list(call::Call& call);
// `path`: null once the agent holds the key.
call::Answer sec_ssh_agent_add(call::Call& call);
// `path`: null once the agent no longer holds the key.
call::Answer sec_ssh_agent_remove(call::Call& call);
// `req` (GenerateRequest): the SshKeyInfo of the new key.
call::Answer sec_ssh_generate(call::Call& call);

}  // namespace qm::security::commands
