#pragma once
// A provider's API key goes only to the server it was saved for. The keyring entry holds the key
// bound to the origin of the provider's address (core/config/bound_secret.hpp), so neither an
// endpoint changed in the settings file nor a routing or fallback address names another server
// for it; the address itself is read by provider_call_address (provider_endpoints.hpp).
#include <optional>
#include <string>
#include <string_view>

#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The key for a request going to `base_url` (none: the provider's own address): the scoped key
// when a scope is given and one is stored, else the global key. One saved for another origin
// throws AppError Invalid naming the address, and nothing is sent; one stored by an earlier
// version, bound to no server, is bound to this origin from now on. Nothing, without asking the
// keyring, when the request has no address (custom or Azure without an endpoint: the provider
// then says what to set). Other errors as provider_api_key_get throws them; only a missing entry
// falls through. Throws for a keyless provider.
std::optional<std::string> request_api_key(ProviderKind kind, std::optional<std::string_view> scope,
                                           const std::optional<std::string>& base_url = std::nullopt);

// Stores (creating or replacing) the key of that scope, bound to the origin of the provider's
// address now: its public API address, or the endpoint stored for custom and Azure (a key saved
// before their endpoint is bound to the first one set, or else to the first address it serves).
// A key holding a line break is refused before the keyring is asked; the keyring refuses an empty
// one. Throws AppError.
void provider_api_key_store(ProviderKind kind, std::optional<std::string_view> scope, std::string_view key);

// The key for every repository, now that the stored address of custom or Azure moves from
// `previous` (none: none was stored) to `next`: forgotten when it was saved for another origin
// than next's (one stored by an earlier version: when previous's is another), else bound to
// next's. With `next` none (the address is removed) only a key of an earlier version is bound, to
// previous's origin, so that the next address does not take it for a first one. True when it was
// forgotten. Only the binding is compared; the key never leaves. Throws the keyring's AppError.
bool provider_key_follows_address(ProviderKind kind, const std::optional<std::string>& previous,
                                  std::optional<std::string_view> next);

}  // namespace qm::ai
