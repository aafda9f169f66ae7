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

// An unbound value (kept as it was by an earlier version) has served this server until now, and
// serves only it from here on. A failed store leaves it for the next request.
void bind_in_place(std::string_view key_url, std::string_view label, std::string_view stored,
                   std::string_view server) {
    try {
        os_credential_store(key_url, label, bind_secret(stored, server));
    } catch (const AppError&) {
    }
}

std::optional<std::string> answer_bound(std::optional<std::string> stored, std::string_view key_url,
                                        std::string_view label, std::string_view server,
                                        const std::function<std::string(std::string_view)>& elsewhere) {
    if (!stored) return std::nullopt;
    switch (binding_of(*stored, server)) {
        case Binding::same: return unbind_secret(*stored, server);
        case Binding::other: throw AppError::invalid(elsewhere(*stored));
        case Binding::unbound: break;
    }
    bind_in_place(key_url, label, *stored, server);
    return stored;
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

std::string_view stored_secret(std::string_view stored) {
    if (!stored.starts_with(kBoundPrefix)) return stored;
    stored.remove_prefix(kBoundPrefix.size());
    if (stored.size() <= kDigestLength || stored[kDigestLength] != ':') return {};
    return stored.substr(kDigestLength + 1);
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
    return answer_bound(vault_get(name, scope), vault_item_key(name, scope), VAULT_LABEL, server,
                        [&](std::string_view) { return std::string(elsewhere); });
}

bool vault_rebind_for(std::string_view name, std::optional<std::string_view> scope,
                      std::optional<std::string_view> previous, std::string_view next) {
    // Only the binding is compared, read past the vault's idle lock.
    return credential_rebind_for(vault_item_key(name, scope), VAULT_LABEL, previous, next) == Rebound::kept;
}

std::optional<std::string> credential_get_bound(std::string_view key_url, std::string_view label,
                                                std::string_view server,
                                                const std::function<std::string(std::string_view)>& elsewhere) {
    auto stored = os_credential_get(key_url, label);
    return answer_bound(stored ? std::optional<std::string>(std::move(stored->password)) : std::nullopt, key_url,
                        label, server, elsewhere);
}

void credential_bind_unbound(std::string_view key_url, std::string_view label, std::string_view server) {
    auto stored = os_credential_get(key_url, label);
    if (stored && binding_of(stored->password, server) == Binding::unbound)
        os_credential_store(key_url, label, bind_secret(stored->password, server));
}

Rebound credential_rebind_for(std::string_view key_url, std::string_view label,
                              std::optional<std::string_view> previous, std::string_view next) {
    auto stored = os_credential_get(key_url, label);
    if (!stored) return Rebound::absent;
    switch (binding_of(stored->password, next)) {
        case Binding::same: return Rebound::kept;
        case Binding::other: break;
        case Binding::unbound:
            if (!previous || *previous == next) {
                os_credential_store(key_url, label, bind_secret(stored->password, next));
                return Rebound::kept;
            }
            break;
    }
    os_credential_erase(key_url, label);
    return Rebound::forgotten;
}

}  // namespace qm::credentials
