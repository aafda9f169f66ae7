#pragma once
// A second account made from a stored one (same forge and host, its own id and token), and the
// bindings of local repositories to accounts. Only multiforge.toml and, for a clone's token, the
// credential store change: no repository is read or written. Every function here blocks.
#include <string_view>
#include <vector>

#include "features/forge/account_records.hpp"
#include "features/forge/account_request_records.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

// Binds the trimmed path to the account with exactly `account_id` (untrimmed), dropping its
// earlier bindings and appending the new one at the end; a blank account id only drops them.
// Under the store's lock. Throws AppError Invalid "repo_path is empty", Invalid "no such account
// `{}`" (nothing saved: the old binding stays), and the store's errors.
MultiForgeConfig set_repo_identity(std::string_view repo_path, std::string_view account_id);

// Every binding with its account's label, provider, host and username ("(missing account)",
// custom and empty texts for an account that is gone), sorted by the lower-cased path, stably.
std::vector<forge::RepoIdentityRow> forge_repo_identity_list_body();

// Checks the request (Invalid "new_token is required so the cloned account is a distinct
// identity", "new_account_id is empty", "new_account_id must differ from source_account_id",
// then "no such source account `{}`"), then adds the copy of the source account with the new id,
// label, username and note, no expiry and not signed in through the browser, with its token
// (multiforge_account_upsert_body). The source account, its token and its bindings stay.
MultiForgeConfig forge_account_clone_body(const forge::AccountCloneReq& req);

}  // namespace qm::forge
