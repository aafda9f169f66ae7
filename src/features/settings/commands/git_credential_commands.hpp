#pragma once
// The commands of the per-URL Git credentials (the work is git_credentials.hpp's).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/wrapper.hpp"
#include "features/settings/git_credentials.hpp"

namespace qm::commands_settings {

using settings::AddCredentialRequest;
using settings::GitCredentialEntry;
using settings::parse_credential_usernames;

// No arguments: the GitCredentialEntry array.
ipc::Answer git_creds_list(ipc::Call& call);
// `req`: AddCredentialRequest; null.
ipc::Answer git_creds_add(ipc::Call& call);
// `url`, `username`: null.
ipc::Answer git_creds_remove(ipc::Call& call);

}  // namespace qm::commands_settings
