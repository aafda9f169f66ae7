#pragma once
// Per-URL Git credentials outside any one repository: the user name as a
// "credential.<url>.username" key of the global Git configuration, the secret in the OS
// credential store under (url, user name). Listing never reads a secret.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/wrapper.hpp"
#include "core/records/fields.hpp"

namespace qm::commands_settings {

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

// No arguments: the GitCredentialEntry array.
ipc::Answer git_creds_list(ipc::Call& call);
// `req`: AddCredentialRequest; null.
ipc::Answer git_creds_add(ipc::Call& call);
// `url`, `username`: null.
ipc::Answer git_creds_remove(ipc::Call& call);

}  // namespace qm::commands_settings
