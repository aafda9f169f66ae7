#pragma once
// The stored forge accounts from the window: list, add or replace, remove, make one active for
// its host, bind repositories, find tokens that run out soon, replace a token, clone an account.
// Every change answers the whole account configuration as saved.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// No arguments: the MultiForgeConfig (no file is created when there is none).
call::Answer multiforge_accounts_list(call::Call& call);
// `req`: AccountUpsertReq.
call::Answer multiforge_account_upsert(call::Call& call);
// `accountId`: an unknown id changes nothing.
call::Answer multiforge_account_remove(call::Call& call);
// `req`: AccountSetActiveReq.
call::Answer multiforge_account_set_active(call::Call& call);
// `req`: RepoIdentitySetReq; an empty `account_id` clears the binding.
call::Answer multiforge_account_repo_identity_set(call::Call& call);
// `windowDays` (optional, 14): array of ExpiringAccount.
call::Answer multiforge_account_expiring(call::Call& call);
// `req`: TokenRotateReq; a TokenRotateResult.
call::Answer forge_token_rotate(call::Call& call);
// `req`: AccountCloneReq.
call::Answer forge_account_clone(call::Call& call);
// No arguments: array of RepoIdentityRow, sorted by path without regard to case.
call::Answer forge_repo_identity_list(call::Call& call);
// `req`: RepoIdentitySetReq.
call::Answer forge_repo_identity_set(call::Call& call);
// `req`: RepoIdentityClearReq.
call::Answer forge_repo_identity_clear(call::Call& call);

}  // namespace qm::forge::commands
