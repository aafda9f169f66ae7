#include "features/ai/providers/provider_key_binding.hpp"

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider_endpoints.hpp"

namespace qm::ai {
namespace {

// The origin a key of the provider is bound to for a request to `base_url`; none without an address.
std::optional<std::string> key_origin(ProviderKind kind, const std::optional<std::string>& base_url) {
    auto address = provider_call_address(kind, base_url);
    if (!address) return std::nullopt;
    return credentials::address_origin(*address);
}

// Why a key bound to another server than `origin` stays where it is.
std::string elsewhere_text(ProviderKind kind, std::string_view stored, std::string_view origin) {
    const std::string_view label = provider_display_label(kind);
    const auto own = key_origin(kind, std::nullopt);
    if (own && *own != origin && credentials::binding_of(stored, *own) == credentials::Binding::same)
        return fmt::format("the saved {} key belongs to {}, not to {}: it was not sent", label, *own, origin);
    return fmt::format("the saved {} key belongs to another address than {}: it was not sent; enter the key again "
                       "for this address",
                       label, origin);
}

}  // namespace

std::optional<std::string> request_api_key(ProviderKind kind, std::optional<std::string_view> scope,
                                           const std::optional<std::string>& base_url) {
    require_key_storage(kind);
    const auto origin = key_origin(kind, base_url);
    if (!origin) return std::nullopt;
    auto read = [&](std::optional<std::string_view> of) {
        auto key = credentials::credential_get_bound(
            provider_key_account(kind, of), kProviderKeyLabel, *origin,
            [&](std::string_view stored) { return elsewhere_text(kind, stored, *origin); });
        if (key) check_stored_key_text(kind, *key);
        return key;
    };
    if (scope) {
        if (auto key = read(scope)) return key;
    }
    return read(std::nullopt);
}

void provider_api_key_store(ProviderKind kind, std::optional<std::string_view> scope, std::string_view key) {
    require_key_storage(kind);
    check_api_key_text(key);
    // Without an address yet (custom or Azure before an endpoint is set) the key is kept as an
    // earlier version kept it, and bound when it first has one.
    const auto origin = key_origin(kind, std::nullopt);
    credentials::bound_credential_store(provider_key_account(kind, scope), kProviderKeyLabel,
                                     origin ? credentials::bind_secret(key, *origin) : std::string(key));
}

bool provider_key_follows_address(ProviderKind kind, const std::optional<std::string>& previous,
                                  std::optional<std::string_view> next) {
    require_key_storage(kind);
    const std::string account = provider_key_account(kind, std::nullopt);
    std::optional<std::string> previous_origin;
    if (previous) previous_origin = credentials::address_origin(*previous);
    if (!next) {
        if (previous_origin) credentials::credential_bind_unbound(account, kProviderKeyLabel, *previous_origin);
        return false;
    }
    return credentials::credential_rebind_for(account, kProviderKeyLabel, previous_origin,
                                              credentials::address_origin(*next)) == credentials::Rebound::forgotten;
}

}  // namespace qm::ai
