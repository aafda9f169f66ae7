#include "core/config/vault.hpp"

#include <mutex>

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/config/credential_lock.hpp"
#include "core/config/os_store.hpp"
#include "core/config/stored_names.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/utf8.hpp"
#include "core/config/idle_lock.hpp"
#include "core/records/record.hpp"

namespace qm::credentials {
namespace {

constexpr std::string_view kKeyPrefix = "qvx-sec://vault/";
constexpr const char* kLocked = "vault is locked";

// The first 12 bytes of the scope's SHA-256, two lower-case hex digits each.
std::string scope_digest(std::string_view scope) { return digest::lower_hex(digest::sha256(scope).substr(0, 12)); }

// Encodes what the URL parser would otherwise read as structure ("/" a new segment, "?" a query,
// "#" a fragment, "%" an escape) or drop (tabs, line breaks, white space at the ends). Every
// other character the parser encodes, if at all, the same way, so plain names keep their key.
std::string encode_name(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '%' || c == '?' || c == '#' || c == ' ' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string to_json(const VaultState& s) { return records::to_json(s); }

std::string vault_item_key(std::string_view name, std::optional<std::string_view> scope) {
    if (name.empty() || name == "." || name == "..") throw AppError::invalid("vault item name is invalid");
    if (name.size() > kMaxNameBytes)
        throw AppError::invalid(fmt::format("vault item name is longer than {} bytes", kMaxNameBytes));
    std::string key(kKeyPrefix);
    key += encode_name(name);
    if (scope && !utf8::trim_white_space(*scope).empty()) {
        key += '/';
        key += scope_digest(*scope);
    }
    return key;
}

SecretVault::SecretVault(Clock clock) : clock_(std::move(clock)) {}

std::optional<std::string> SecretVault::get(std::string_view name, std::optional<std::string_view> scope) {
    std::string key = vault_item_key(name, scope);
    bool idle_expired = false;
    {
        std::shared_lock read(mutex_);
        if (state_.locked) throw AppError::other(kLocked);
        // The policy is read under the vault's lock: the policy's own lock always comes second.
        std::uint32_t minutes = config::idle_lock_minutes();
        if (minutes != 0 && state_.last_activity) {
            auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_() - *state_.last_activity);
            idle_expired = elapsed.count() >= 0 && elapsed.count() / 60 >= static_cast<std::int64_t>(minutes);
        }
    }
    if (idle_expired) {
        std::unique_lock write(mutex_);
        state_.locked = true;
        throw AppError::other(kLocked);
    }
    // No lock is held while the helper runs.
    auto credential = os_credential_get(key, VAULT_LABEL);
    if (!credential) return std::nullopt;
    {
        std::unique_lock write(mutex_);
        state_.last_activity = clock_();
        state_.locked = false;
    }
    return std::move(credential->password);
}

bool SecretVault::exists(std::string_view name, std::optional<std::string_view> scope) {
    return os_credential_get(vault_item_key(name, scope), VAULT_LABEL).has_value();
}

void SecretVault::set(std::string_view name, std::optional<std::string_view> scope, std::string_view value) {
    if (utf8::trim_white_space(value).empty()) throw AppError::invalid("vault value is empty");
    os_credential_store(vault_item_key(name, scope), VAULT_LABEL, value);
    std::unique_lock write(mutex_);
    state_.last_activity = clock_();
    state_.locked = false;
}

void SecretVault::erase(std::string_view name, std::optional<std::string_view> scope) {
    const std::string key = vault_item_key(name, scope);
    std::lock_guard hold(binding_lock());
    os_credential_erase(key, VAULT_LABEL);
    // And what a bound secret was bound to (core/config/bound_secret.hpp).
    os_credential_erase(binding_item_key(key), VAULT_LABEL);
}

void SecretVault::mark_locked_for_tests() {
    std::unique_lock write(mutex_);
    state_.locked = true;
}

VaultState SecretVault::status() const {
    std::shared_lock read(mutex_);
    VaultState out;
    out.locked = state_.locked;
    out.idle_minutes = config::idle_lock_minutes();
    if (state_.last_activity) {
        // The activity's own wall-clock time: now, less the time since it on the monotonic clock.
        auto since = clock_() - *state_.last_activity;
        auto wall = std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(since);
        out.last_activity_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    }
    return out;
}

SecretVault& process_vault() {
    static SecretVault vault;
    return vault;
}

std::optional<std::string> vault_get(std::string_view name, std::optional<std::string_view> scope) {
    return process_vault().get(name, scope);
}

bool vault_exists(std::string_view name, std::optional<std::string_view> scope) {
    return process_vault().exists(name, scope);
}

void vault_set(std::string_view name, std::optional<std::string_view> scope, std::string_view value) {
    std::lock_guard hold(binding_lock());
    process_vault().set(name, scope, value);
    // A value stored unbound is bound to nothing, whatever the item held before.
    os_credential_erase(binding_item_key(vault_item_key(name, scope)), VAULT_LABEL);
}

void vault_erase(std::string_view name, std::optional<std::string_view> scope) { process_vault().erase(name, scope); }

VaultState vault_status() { return process_vault().status(); }

bool is_vault_locked(const AppError& error) { return error.kind() == ErrorKind::Other && error.payload() == kLocked; }

}  // namespace qm::credentials
