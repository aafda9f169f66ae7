#pragma once
// Secrets in the desktop keyring: every read, write and removal runs the chosen Git credential
// helper once and speaks Git's credential protocol to it. Nothing is cached between calls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/backend.hpp"
#include "core/error/app_error.hpp"

namespace qm::credentials {

// What a read returns. Never log or format it.
struct StoredCredential {
    std::string username;
    std::string password;
};

// The outcome of one helper run.
struct HelperResult {
    std::optional<int> exit_code;  // normal exit
    std::optional<int> signal;     // ended by a signal
    std::string out;
    std::string err;
    bool success() const { return exit_code == 0; }
};

// The item under `key_url` (a URL with a host: its scheme, host, port and path select the item)
// and `label` (the protocol's username); nothing when the helper has none. A keyring that
// cannot be reached or is locked is an error, not an absent item. Throws AppError.
std::optional<StoredCredential> os_credential_get(std::string_view key_url, std::string_view label);
// Creates or replaces the item. The secret must not be empty. Throws AppError.
void os_credential_store(std::string_view key_url, std::string_view label, std::string_view secret);
// Removes the item. Throws AppError.
void os_credential_erase(std::string_view key_url, std::string_view label);

// The protocol request: protocol=, host=, path= (when the path is more than "/"), username=,
// password= (when a secret is given) and an empty line. Throws AppError Invalid: a line break in
// the label or secret, a label longer than 256 bytes or holding a control character, a URL longer
// than 2048 bytes or whose host is longer than 253, a URL that does not parse or has no host.
std::string build_credential_request(std::string_view key_url, std::string_view label,
                                     std::optional<std::string_view> secret);

// One attribute of an item in the desktop keyring.
struct KeyringAttribute {
    std::string name;
    std::string value;
};

// The attributes under which the helper built with the program keeps the item of `key_url` and
// `label`: protocol, host, port (when the URL names one), path (when it has one) and user, in that
// order; what `secret-tool lookup` takes to find the item. Throws AppError Invalid as
// build_credential_request does.
std::vector<KeyringAttribute> keyring_item_attributes(std::string_view key_url, std::string_view label);

// Runs the helper with the operation word ("get", "store" or "erase") and the request on its
// standard input. No time limit. Throws AppError.
HelperResult run_credential_helper(const CredentialBackend& backend, std::string_view operation,
                                   std::string_view request);

// Reads a "get" reply. The values are taken exactly as sent (only a CR before the LF goes);
// without a non-empty password the item is absent; without a username line the label stands in.
std::optional<StoredCredential> parse_credential_reply(std::string_view out, std::string_view label);

// The Secret Service text when the helper's error output says the keyring could not be reached
// or is locked; otherwise `fallback` followed by the setup hint.
AppError secret_service_unreachable_error(std::string_view err, std::string_view fallback);

}  // namespace qm::credentials
