#pragma once
// Replacing the token of a stored forge account, and with it optionally the account's expiry.
// Blocks (multiforge.toml, the credential store).
#include "features/forge/multiforge_request_records.hpp"

namespace qm::forge {

// Under the accounts file's lock: finds the account with exactly `account_id`, stores the new
// token (exactly as sent) over the account's key, then sets the expiry when one is given (an
// empty text included), makes the account active for its provider and host when none is, and
// saves. The new token is stored before anything else changes and nothing is erased under the
// key, so a store that refuses the write leaves the old token in place and the file unchanged.
// Throws AppError Invalid "new_token is empty" (nothing read), Invalid "no such account `{}`",
// and the errors of the store and of the credential store.
forge::TokenRotateResult rotate_account_token(const forge::TokenRotateReq& req);

}  // namespace qm::forge
