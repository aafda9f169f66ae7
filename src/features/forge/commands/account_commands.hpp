#pragma once
// The stored forge accounts from the window: list, add or replace, remove, make one active for
// its host, bind repositories, find tokens that run out soon, replace a token, clone an account.
// Every change answers the whole account configuration as saved.
#include "core/call/wrapper.hpp"

namespace qm::commands_forge_accounts {

// No arguments: the MultiForgeConfig (no file is created when there is none).
ipc::Answer multiforge_accounts_list(ipc::Call& call);
// `req`: AccountUpsertReq.
ipc::Answer multiforge_account_upsert(ipc::Call& call);
// `accountId`: an unknown id changes nothing.
ipc::Answer multiforge_account_remove(ipc::Call& call);
// `req`: AccountSetActiveReq.
ipc::Answer multiforge_account_set_active(ipc::Call& call);
// `req`: RepoIdentitySetReq; an empty `account_id` clears the binding.
ipc::Answer multiforge_account_repo_identity_set(ipc::Call& call);
// `windowDays` (optional, 14): array of ExpiringAccount.
ipc::Answer multiforge_account_expiring(ipc::Call& call);
// `req`: TokenRotateReq; a TokenRotateResult.
ipc::Answer forge_token_rotate(ipc::Call& call);
// `req`: AccountCloneReq.
ipc::Answer forge_account_clone(ipc::Call& call);
// No arguments: array of RepoIdentityRow, sorted by path without regard to case.
ipc::Answer forge_repo_identity_list(ipc::Call& call);
// `req`: RepoIdentitySetReq.
ipc::Answer forge_repo_identity_set(ipc::Call& call);
// `req`: RepoIdentityClearReq.
ipc::Answer forge_repo_identity_clear(ipc::Call& call);

}  // namespace qm::commands_forge_accounts
