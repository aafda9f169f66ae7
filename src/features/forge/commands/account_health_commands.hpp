#pragma once
// Forge account set-up from the window: the browser sign-in (begin, then complete once the
// browser has come back), an account added for a self-hosted Gitea or Forgejo server by token,
// and the list of stored accounts with their health.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `req`: OAuthBeginRequest; the state, authorize URL, redirect URI, port and code verifier. The
// caller opens the authorize URL itself.
call::Answer forge_oauth_flow_begin(call::Call& call);
// `req`: OAuthCompleteReq; an OAuthFlowResult. Fails only for an unreadable request or a port
// with no sign-in begun on it; every outcome of the wait and the exchange is a result.
call::Answer forge_oauth_flow_complete(call::Call& call);
// No arguments: every stored account with its health, sorted by provider, host and label.
call::Answer forge_account_list_with_health(call::Call& call);
// `req`: ForgejoStubReq; asks the server what it runs (without the token), then saves the account
// with its token. Answers what was detected and the accounts after the save.
call::Answer forgejo_detect_and_add_account(call::Call& call);

}  // namespace qm::forge::commands
