#pragma once
// A secret kept together with the server it was given for: a token saved for one address is never
// handed to a request for another, whatever a settings file (where the address lives, and one edit
// could change it) says later. The bound form of a secret is "qvx-bound1:", the first 24 hex
// digits of the server text's SHA-256, ":" and the secret. The server text is the caller's: an
// origin ("https://host:port"), or every field that names where the secret goes (a database
// server's driver, host, port and user).
//
// In the credential store the secret stays byte for byte under its own item, where the user's other
// tools read it, and the binding ("qvx-bound1:" and the digits) is kept in an item of its own beside
// it (binding_item_key). An item stored whole in the bound form, as the version before kept it,
// still reads as bound, and is split so when it is read; one stored before secrets were bound reads
// as unbound.
//
// The two items are read and written under one lock across the user's processes (binding_lock),
// so that no reader pairs one writer's secret with another's binding.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/os_store.hpp"

namespace qm::credentials {

class CredentialMutex;

// Held by every function here from its first read of an item and its binding to its last write,
// and by the vault's own writes and removals of an item that may have a binding: not to be held
// by their callers.
CredentialMutex& binding_lock();

// The value to store for `secret` given for `server`.
std::string bind_secret(std::string_view secret, std::string_view server);

// How a stored value stands to a server.
enum class Binding {
    same,     // bound to this server
    other,    // bound to another one
    unbound,  // stored before secrets were bound (the value is the secret itself)
};

Binding binding_of(std::string_view stored, std::string_view server);

// The secret when `stored` was bound to `server`; nothing for another server or an unbound value.
std::optional<std::string> unbind_secret(std::string_view stored, std::string_view server);

// The secret of a stored value whatever server it is bound to: only to tell what is stored, never
// to send it anywhere.
std::string_view stored_secret(std::string_view stored);

// The origin a secret for an HTTP service is bound to: scheme, host and port as the URL parser
// reads `base_url` (a missing port is the scheme's); the text itself when it is no address a
// request could go to.
std::string address_origin(std::string_view base_url);

// The item that keeps the binding of the secret under `key_url`: the same address under the scheme
// with "-origin" added ("qvx-ai://provider/x" -> "qvx-ai-origin://provider/x"), so that a look-up
// of the secret by its own attributes never finds it.
std::string binding_item_key(std::string_view key_url);

// The item under `key_url` and `label` with its secret in the bound form when a binding is kept
// for it, else the secret as stored. An item the version before stored whole in the bound form is
// answered so and split in place. Throws the credential store's AppError.
std::optional<StoredCredential> bound_credential_get(std::string_view key_url, std::string_view label);

// Stores `value`, a secret in the bound form (bind_secret) or an unbound one: the secret byte for
// byte under its own item and the binding beside it, or no binding at all for an unbound one. No
// reader sees the new secret with the old binding, or the old secret with the new one, while
// the two are written: one that reads between them finds a binding to no server. Throws the
// credential store's AppError.
void bound_credential_store(std::string_view key_url, std::string_view label, std::string_view value);

// Removes the item and its binding. Throws the credential store's AppError.
void bound_credential_erase(std::string_view key_url, std::string_view label);

// Vault items (core/config/vault.hpp) holding a bound secret.

// Stores `secret` bound to `server` (vault_set: a blank secret is refused, the vault unlocked).
void vault_set_bound(std::string_view name, std::optional<std::string_view> scope, std::string_view secret,
                     std::string_view server);

// The item's secret for a request to `server`, nothing when there is no item. One bound to another
// server throws AppError Invalid `elsewhere`, and nothing is sent. An unbound one (stored by an
// earlier version) is answered and bound to `server` from now on. Throws the vault's AppError
// ("vault is locked", the credential store's own).
std::optional<std::string> vault_get_bound(std::string_view name, std::optional<std::string_view> scope,
                                           std::string_view server, std::string_view elsewhere);

// The item, now that the address its secret goes to moves to `next`: forgotten when it is bound
// to another server, or when it is unbound and `previous` (the server it went to until now) is
// another one; an unbound one that stays with its server, or that had none yet (`previous`
// nothing: saved before any address was set), is bound to `next`. Only the binding is compared and
// the secret never leaves, so this works while the vault is locked. True when the item is still
// there afterwards. Throws the credential store's AppError.
bool vault_rebind_for(std::string_view name, std::optional<std::string_view> scope,
                      std::optional<std::string_view> previous, std::string_view next);

// Entries of the credential store of their own (an account and a label, not vault items) that hold
// a bound secret, by the same rules.

// As vault_get_bound, read with os_credential_get; a value bound to another server throws AppError
// Invalid with the text `elsewhere` gives for the stored value.
std::optional<std::string> credential_get_bound(std::string_view key_url, std::string_view label,
                                                std::string_view server,
                                                const std::function<std::string(std::string_view stored)>& elsewhere);

enum class Rebound {
    absent,     // there was no entry
    kept,       // the entry is there, bound to `next`
    forgotten,  // it was for another server, and is gone
};

// An entry an earlier version kept unbound is bound to `server`, the one it has served until now;
// a bound one, or none, is left as it is. Throws the credential store's AppError.
void credential_bind_unbound(std::string_view key_url, std::string_view label, std::string_view server);

// As vault_rebind_for.
Rebound credential_rebind_for(std::string_view key_url, std::string_view label,
                              std::optional<std::string_view> previous, std::string_view next);

}  // namespace qm::credentials
