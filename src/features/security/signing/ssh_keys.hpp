#pragma once
// The user's SSH keys in ~/.ssh: listed with type, comment, fingerprint, agent state and whether
// they are passphrase-protected; added to or removed from the agent; generated.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/security/dependency_records.hpp"
#include "features/security/ssh_request_records.hpp"

namespace qm::security {

// Whether a private key's text is protected by a passphrase: an OpenSSH container whose header
// names a cipher other than "none", or a PEM key marked "ENCRYPTED" (or naming an AES-CTR cipher).
bool private_key_has_passphrase(std::string_view key_text);

// Sorted by path. Throws AppError Io when the SSH folder cannot be listed.
std::vector<SshKeyInfo> list_ssh_keys();

// Throws AppError Other "ssh-add failed to start: {}" / "ssh-add failed: {}" (and the same with
// "ssh-add -d" for removal).
void ssh_agent_add(const std::string& path);
void ssh_agent_remove(const std::string& path);

// Whether `filename` may name a new key in the SSH folder: not empty, no "/", not "." or "..",
// no leading "-", no NUL.
bool plain_key_file_name(std::string_view filename);

// Generates the pair without a passphrase. Throws AppError Other "ssh-keygen is not on PATH.
// Install OpenSSH client and retry.", Invalid "unsupported key kind", Invalid "key file name '{}'
// must be a plain file name inside the SSH folder", Invalid "key file name '{}' must begin with
// "id_" ..." (before anything is written), Other "no home dir", Io, Invalid "key file
// '{}' already exists; refusing to overwrite", Other "ssh-keygen failed to start: {}",
// "ssh-keygen failed: {}", "generated key not visible".
SshKeyInfo generate_ssh_key(const GenerateRequest& req);

}  // namespace qm::security
