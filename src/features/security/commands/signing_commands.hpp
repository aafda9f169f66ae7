#pragma once
// The identity, signing and SSH key commands of the Security panel. Each runs as one
// blocking-pool job; every change that succeeds is written to the audit trail, and a failed
// identity clear, signing key or signing enforcement change is written as "failed".
#include "core/call/wrapper.hpp"

namespace qm::commands_security_signing {

// `repo`: the GitIdentity in effect.
ipc::Answer sec_identity_get(ipc::Call& call);
// `repo`, `name`, `email`: the GitIdentity read back after the change.
ipc::Answer sec_identity_set(ipc::Call& call);
// `repo`: null once the repository's own name and e-mail address are gone.
ipc::Answer sec_identity_clear(ipc::Call& call);
// No arguments: the GnuPG secret keys.
ipc::Answer sec_gpg_list(ipc::Call& call);
// `repo`, `keyId`, `signCommits`: null.
ipc::Answer sec_gpg_set_signing(ipc::Call& call);
// `path`: the SigningState.
ipc::Answer sec_signed_state(ipc::Call& call);
// `path`, `on`: null.
ipc::Answer sec_signed_enforce(ipc::Call& call);
// No arguments: the keys of ~/.ssh.
ipc::Answer sec_ssh_list(ipc::Call& call);
// `path`: null once the agent holds the key.
ipc::Answer sec_ssh_agent_add(ipc::Call& call);
// `path`: null once the agent no longer holds the key.
ipc::Answer sec_ssh_agent_remove(ipc::Call& call);
// `req` (GenerateRequest): the SshKeyInfo of the new key.
ipc::Answer sec_ssh_generate(ipc::Call& call);

}  // namespace qm::commands_security_signing
