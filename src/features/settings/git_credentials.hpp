#pragma once
// Per-URL Git credentials outside any one repository: the user name as a
// "credential.<url>.username" key of the global Git configuration, the secret in the OS
// credential store under (url, user name). Listing never reads a secret. The window's settings
// and the bridge both work through here.
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::settings {

struct AddCredentialRequest {
    std::string url;
    std::string username;
    std::string password;  // empty: no secret is stored
};

constexpr auto record_fields(const AddCredentialRequest*) {
    using namespace records;
    return record<AddCredentialRequest>("AddCredentialRequest",
                                        req("url", &AddCredentialRequest::url),
                                        req("username", &AddCredentialRequest::username),
                                        req("password", &AddCredentialRequest::password));
}

struct GitCredentialEntry {
    std::string url;
    std::string username;

    bool operator==(const GitCredentialEntry&) const = default;
};

constexpr auto record_fields(const GitCredentialEntry*) {
    using namespace records;
    return record<GitCredentialEntry>("GitCredentialEntry",
                                      req("url", &GitCredentialEntry::url),
                                      req("username", &GitCredentialEntry::username));
}

// The entries in the output of `git config --global --get-regexp` over the user-name keys, sorted
// by lower-cased URL (stable). Lines that are not "credential.<url>.username <value>" are left out.
std::vector<GitCredentialEntry> parse_credential_usernames(std::string_view output);

// The user names of the global Git configuration, sorted as parse_credential_usernames sorts
// them; none when git finds none (or its configuration cannot be read). Throws AppError Other
// "git config failed to start: {}".
std::vector<GitCredentialEntry> list_git_credentials();
// Stores the secret (when given) and then the user-name key. Throws Invalid "URL required" /
// "Username required", the stored-name checks' errors, the store's, and Other "git config
// --global {} failed: {}".
void add_git_credential(const AddCredentialRequest& req);
// Erases the secret and the user-name key (a missing key is fine).
void remove_git_credential(const std::string& url, const std::string& username);

}  // namespace qm::settings
