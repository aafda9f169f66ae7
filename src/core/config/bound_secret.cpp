#include "core/config/bound_secret.hpp"

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::credentials {
namespace {

constexpr std::string_view kBoundPrefix = "qvx-bound1:";
constexpr std::size_t kDigestLength = 24;

std::string server_digest(std::string_view server) { return digest::sha256_hex(server).substr(0, kDigestLength); }

// The stored value of a vault item, read past the idle lock: only for comparing its binding.
std::optional<std::string> stored_value(std::string_view name, std::optional<std::string_view> scope) {
    auto stored = os_credential_get(vault_item_key(name, scope), VAULT_LABEL);
    if (!stored) return std::nullopt;
    return std::move(stored->password);
}

void store_value(std::string_view name, std::optional<std::string_view> scope, std::string_view value) {
    os_credential_store(vault_item_key(name, scope), VAULT_LABEL, value);
}

}  // namespace

std::string bind_secret(std::string_view secret, std::string_view server) {
    return fmt::format("{}{}:{}", kBoundPrefix, server_digest(server), secret);
}

Binding binding_of(std::string_view stored, std::string_view server) {
    if (!stored.starts_with(kBoundPrefix)) return Binding::unbound;
    stored.remove_prefix(kBoundPrefix.size());
    if (stored.size() <= kDigestLength || stored[kDigestLength] != ':') return Binding::other;
    return stored.substr(0, kDigestLength) == server_digest(server) ? Binding::same : Binding::other;
}

std::optional<std::string> unbind_secret(std::string_view stored, std::string_view server) {
    if (binding_of(stored, server) != Binding::same) return std::nullopt;
    return std::string(stored.substr(kBoundPrefix.size() + kDigestLength + 1));
}

std::string address_origin(std::string_view base_url) {
    auto parsed = url::request_target(base_url, url::Reach::any);
    return parsed ? parsed->origin() : std::string(base_url);
}

void vault_set_bound(std::string_view name, std::optional<std::string_view> scope, std::string_view secret,
                     std::string_view server) {
    if (utf8::trim_white_space(secret).empty()) throw AppError::invalid("vault value is empty");
    vault_set(name, scope, bind_secret(secret, server));
}

std::optional<std::string> vault_get_bound(std::string_view name, std::optional<std::string_view> scope,
                                           std::string_view server, std::string_view elsewhere) {
    auto stored = vault_get(name, scope);
    if (!stored) return std::nullopt;
    switch (binding_of(*stored, server)) {
        case Binding::same: return unbind_secret(*stored, server);
        case Binding::other: throw AppError::invalid(std::string(elsewhere));
        case Binding::unbound: break;
    }
    // Kept as it was by an earlier version: it has served this server until now, and serves only
    // it from here on. A failed store leaves it for the next request.
    try {
        store_value(name, scope, bind_secret(*stored, server));
    } catch (const AppError&) {
    }
    return stored;
}

bool vault_rebind_for(std::string_view name, std::optional<std::string_view> scope,
                      std::optional<std::string_view> previous, std::string_view next) {
    auto stored = stored_value(name, scope);
    if (!stored) return false;
    switch (binding_of(*stored, next)) {
        case Binding::same: return true;
        case Binding::other: break;
        case Binding::unbound:
            if (!previous || *previous == next) {
                store_value(name, scope, bind_secret(*stored, next));
                return true;
            }
            break;
    }
    os_credential_erase(vault_item_key(name, scope), VAULT_LABEL);
    return false;
}

}  // namespace qm::credentials
