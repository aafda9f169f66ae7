#pragma once
// Which stored forge account serves a forge host, and for a local repository which one serves
// its origin; making an account the active one of its host; the accounts whose tokens run out
// soon. Every function here blocks (multiforge.toml, the credential store).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/forge/multiforge_records.hpp"
#include "features/forge/multiforge_request_records.hpp"

namespace qm::forge {

// Which rule chose the account.
enum class AccountRule { identity, active, sole };

struct AccountWithToken {
    ForgeAccount account;
    std::optional<std::string> token;  // none: the credential store holds none for the account
    AccountRule rule = AccountRule::sole;
};

// The host as stored and keyed: trimmed, lower case, and a trailing ":443" dropped (the forges
// are reached over https, so it names the same server as no port).
std::string selection_host(std::string_view host);

// The account that serves `provider` at `host` (a remote's host, with its port when it names
// one), in this order: the repository's binding when `repo_path` is given, the active account of
// the provider and host, the only account of that provider and host. A bound or active account
// serves only when its own provider and host equal the ones asked for; otherwise the next rule
// applies, so an account's token never reaches another host. None when no rule applies. Throws
// the errors of loading multiforge.toml and of reading the chosen account's token.
std::optional<AccountWithToken> resolve_forge_account(ForgeKind provider, std::string_view host,
                                                      const std::optional<std::string>& repo_path);

// The account with its stored token. Throws the credential store's errors.
AccountWithToken forge_account_with_token(const ForgeAccount& account, AccountRule rule = AccountRule::sole);

// Makes the account with exactly this id, provider and (normalised) host the active one of that
// provider and host, under the store's lock, and answers the saved configuration. Throws
// AppError Invalid "no such account `{}` for {}:{}" (the id, the provider's name, the trimmed
// host; nothing written), and the store's errors.
MultiForgeConfig set_active_account(ForgeKind provider, std::string_view host, std::string_view account_id);

// The accounts whose `expires_at` (RFC 3339) lies at most `window_days` whole days ahead,
// expired ones included, soonest first and in stored order among equals; unreadable expiries are
// skipped. `now` is the present (the clock's when none).
std::vector<forge::ExpiringAccount> list_expiring_accounts(std::int64_t window_days,
                                                           std::optional<time_text::UtcTime> now = {});

}  // namespace qm::forge
