#include "core/config/bound_secret.hpp"

#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/config/credential_lock.hpp"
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

// What the binding item holds while a secret and its binding are replaced: a binding no server's
// digest equals (it is not hexadecimal), so a reader in between refuses the secret.
constexpr std::string_view kPendingDigest = "------------------------";

std::string binding_text(std::string_view digest) { return fmt::format("{}{}", kBoundPrefix, digest); }

// The digest a binding item holds, nothing for a value that is no binding.
std::optional<std::string_view> binding_digest(std::string_view kept) {
    if (!kept.starts_with(kBoundPrefix)) return std::nullopt;
    kept.remove_prefix(kBoundPrefix.size());
    if (kept.size() != kDigestLength) return std::nullopt;
    return kept;
}

// A value in the bound form split into its digest and its secret; nothing for an unbound value.
std::optional<std::pair<std::string_view, std::string_view>> split_bound(std::string_view value) {
    if (!value.starts_with(kBoundPrefix)) return std::nullopt;
    std::string_view rest = value.substr(kBoundPrefix.size());
    if (rest.size() <= kDigestLength || rest[kDigestLength] != ':') return std::nullopt;
    return std::pair{rest.substr(0, kDigestLength), rest.substr(kDigestLength + 1)};
}

// The stored secret with the binding kept beside it, in the bound form.
std::string with_binding(std::string secret, std::string_view key_url, std::string_view label) {
    // A secret still stored whole in the bound form (the version before, or a split cut short
    // before its second write) carries its own binding.
    if (split_bound(secret)) return secret;
    auto kept = os_credential_get(binding_item_key(key_url), label);
    if (!kept) return secret;
    const auto digest = binding_digest(kept->password);
    return fmt::format("{}{}:{}", kBoundPrefix, digest ? *digest : kPendingDigest, secret);
}

// Writes a secret (`write_secret`) and its binding to `digest`. While the secret changes under a
// binding to another server, the binding names none; without a binding kept, the secret there went
// to any server, the new one included, and the binding goes first.
void store_with_binding(std::string_view key_url, std::string_view label, std::string_view digest,
                        const std::function<void()>& write_secret) {
    const std::string binding_key = binding_item_key(key_url);
    const std::string binding = binding_text(digest);
    const auto kept = os_credential_get(binding_key, label);
    if (!kept) os_credential_store(binding_key, label, binding);
    else if (kept->password != binding) os_credential_store(binding_key, label, binding_text(kPendingDigest));
    write_secret();
    if (kept && kept->password != binding) os_credential_store(binding_key, label, binding);
}

// An item the version before stored whole in the bound form is split: the binding first, so that
// the item reads as bound at every step. A failed write leaves it for the next read.
void split_in_place(std::string_view key_url, std::string_view label, std::string_view stored) {
    const auto parts = split_bound(stored);
    if (!parts) return;
    try {
        os_credential_store(binding_item_key(key_url), label, binding_text(parts->first));
        os_credential_store(key_url, label, parts->second);
    } catch (const AppError&) {
    }
}

// An unbound value (kept as it was by an earlier version) has served this server until now, and
// serves only it from here on. A failed store leaves it for the next request.
void bind_in_place(std::string_view key_url, std::string_view label, std::string_view server) {
    try {
        os_credential_store(binding_item_key(key_url), label, binding_text(server_digest(server)));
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
    bind_in_place(key_url, label, server);
    return stored;
}

// The bodies of bound_credential_get, _store and _erase, for a caller holding binding_lock().

std::optional<StoredCredential> get_locked(std::string_view key_url, std::string_view label) {
    auto stored = os_credential_get(key_url, label);
    if (!stored) return std::nullopt;
    if (split_bound(stored->password)) {
        split_in_place(key_url, label, stored->password);
        return stored;
    }
    stored->password = with_binding(std::move(stored->password), key_url, label);
    return stored;
}

void store_locked(std::string_view key_url, std::string_view label, std::string_view value) {
    const auto parts = split_bound(value);
    if (!parts) {
        os_credential_store(key_url, label, value);
        os_credential_erase(binding_item_key(key_url), label);
        return;
    }
    store_with_binding(key_url, label, parts->first, [&] { os_credential_store(key_url, label, parts->second); });
}

void erase_locked(std::string_view key_url, std::string_view label) {
    os_credential_erase(key_url, label);
    os_credential_erase(binding_item_key(key_url), label);
}

}  // namespace

CredentialMutex& binding_lock() {
    static CredentialMutex lock("bound-secrets");
    return lock;
}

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

std::string binding_item_key(std::string_view key_url) {
    const std::size_t scheme_end = key_url.find("://");
    if (scheme_end == std::string_view::npos) return fmt::format("{}-origin", key_url);
    return fmt::format("{}-origin{}", key_url.substr(0, scheme_end), key_url.substr(scheme_end));
}

std::optional<StoredCredential> bound_credential_get(std::string_view key_url, std::string_view label) {
    std::lock_guard hold(binding_lock());
    return get_locked(key_url, label);
}

void bound_credential_store(std::string_view key_url, std::string_view label, std::string_view value) {
    std::lock_guard hold(binding_lock());
    store_locked(key_url, label, value);
}

void bound_credential_erase(std::string_view key_url, std::string_view label) {
    std::lock_guard hold(binding_lock());
    erase_locked(key_url, label);
}

std::string address_origin(std::string_view base_url) {
    auto parsed = url::request_target(base_url, url::Reach::any);
    return parsed ? parsed->origin() : std::string(base_url);
}

void vault_set_bound(std::string_view name, std::optional<std::string_view> scope, std::string_view secret,
                     std::string_view server) {
    if (utf8::trim_white_space(secret).empty()) throw AppError::invalid("vault value is empty");
    std::lock_guard hold(binding_lock());
    // The secret through the vault, which a write unlocks.
    store_with_binding(vault_item_key(name, scope), VAULT_LABEL, server_digest(server),
                       [&] { process_vault().set(name, scope, secret); });
}

std::optional<std::string> vault_get_bound(std::string_view name, std::optional<std::string_view> scope,
                                           std::string_view server, std::string_view elsewhere) {
    const std::string key = vault_item_key(name, scope);
    std::lock_guard hold(binding_lock());
    auto stored = vault_get(name, scope);
    if (stored) {
        if (split_bound(*stored)) split_in_place(key, VAULT_LABEL, *stored);
        else stored = with_binding(std::move(*stored), key, VAULT_LABEL);
    }
    return answer_bound(std::move(stored), key, VAULT_LABEL, server, [&](std::string_view) { return std::string(elsewhere); });
}

bool vault_rebind_for(std::string_view name, std::optional<std::string_view> scope,
                      std::optional<std::string_view> previous, std::string_view next) {
    // Only the binding is compared, read past the vault's idle lock.
    return credential_rebind_for(vault_item_key(name, scope), VAULT_LABEL, previous, next) == Rebound::kept;
}

std::optional<std::string> credential_get_bound(std::string_view key_url, std::string_view label,
                                                std::string_view server,
                                                const std::function<std::string(std::string_view)>& elsewhere) {
    std::lock_guard hold(binding_lock());
    auto stored = get_locked(key_url, label);
    return answer_bound(stored ? std::optional<std::string>(std::move(stored->password)) : std::nullopt, key_url,
                        label, server, elsewhere);
}

void credential_bind_unbound(std::string_view key_url, std::string_view label, std::string_view server) {
    std::lock_guard hold(binding_lock());
    auto stored = get_locked(key_url, label);
    if (stored && binding_of(stored->password, server) == Binding::unbound)
        os_credential_store(binding_item_key(key_url), label, binding_text(server_digest(server)));
}

Rebound credential_rebind_for(std::string_view key_url, std::string_view label,
                              std::optional<std::string_view> previous, std::string_view next) {
    std::lock_guard hold(binding_lock());
    auto stored = get_locked(key_url, label);
    if (!stored) return Rebound::absent;
    switch (binding_of(stored->password, next)) {
        case Binding::same: return Rebound::kept;
        case Binding::other: break;
        case Binding::unbound:
            if (!previous || *previous == next) {
                os_credential_store(binding_item_key(key_url), label, binding_text(server_digest(next)));
                return Rebound::kept;
            }
            break;
    }
    erase_locked(key_url, label);
    return Rebound::forgotten;
}

}  // namespace qm::credentials
