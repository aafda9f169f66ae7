#pragma once
// The commands of the per-URL Git credentials (the work is git_credentials.hpp's).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/wrapper.hpp"
#include "features/settings/git_credentials.hpp"

namespace qm::settings::commands {

using settings::AddCredentialRequest;
using settings::GitCredentialEntry;
using settings::parse_credential_usernames;

// No arguments: the GitCredentialEntry array.
call::Answer git_creds_list(call::Call& call);
// `req`: AddCredentialRequest; null.
call::Answer git_creds_add(call::Call& call);
// `url`, `username`: null.
call::Answer git_creds_remove(call::Call& call);

}  // namespace qm::settings::commands
