#pragma once
// The secret vault: named secrets (with an optional scope) kept in the OS credential store, with
// an idle lock that refuses reads once the vault has gone unused for the security policy's
// `idle_lock_minutes`. Writing a value is the only thing that unlocks it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm {
class AppError;
}

namespace qm::credentials {

// Every vault item is stored under this label.
inline constexpr std::string_view VAULT_LABEL = "quillmoor";

struct VaultLockState {
    bool locked = false;
    // When the last successful read or write finished, on the monotonic clock.
    std::optional<std::chrono::steady_clock::time_point> last_activity;
};

// The vault's status for the front end.
struct VaultState {
    bool locked = false;
    std::uint32_t idle_minutes = 0;
    std::int64_t last_activity_ms = 0;  // Unix milliseconds; 0 before the first activity

    bool operator==(const VaultState&) const = default;
};

constexpr auto record_fields(const VaultState*) {
    using namespace records;
    using R = VaultState;
    return record<R>("VaultState", req("locked", &R::locked), req("idle_minutes", &R::idle_minutes),
                     req("last_activity_ms", &R::last_activity_ms));
}

// {"locked":...,"idle_minutes":...,"last_activity_ms":...} in that order.
std::string to_json(const VaultState& state);

// "qvx-sec://vault/<name>" or, with a scope that is not blank, "qvx-sec://vault/<name>/<first 12
// bytes of the scope's SHA-256 in hex>". "/", "%", "?", "#", space and control characters of the
// name are percent-encoded, so that no two names (or a name and a scope) share an item; a name
// of letters, digits, "-", "_" and "." gives the key unchanged. Throws AppError Invalid for the
// names "", "." and "..", which a URL path cannot keep apart from others, and for a name longer
// than 256 bytes.
std::string vault_item_key(std::string_view name, std::optional<std::string_view> scope);

// One vault with its lock state; the program uses the process-wide one behind the free functions.
class SecretVault {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit SecretVault(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // The value, or nothing when there is no such item. Throws AppError ("vault is locked", or
    // the credential store's error).
    std::optional<std::string> get(std::string_view name, std::optional<std::string_view> scope);
    // Answers even while the vault is locked; does not count as activity.
    bool exists(std::string_view name, std::optional<std::string_view> scope);
    // Stores the value exactly as given; refuses a blank value. Unlocks the vault.
    void set(std::string_view name, std::optional<std::string_view> scope, std::string_view value);
    // Removes the item; removing one that is not there succeeds. Answers even while the vault is
    // locked (forgetting a secret needs no unlock) and does not count as activity.
    void erase(std::string_view name, std::optional<std::string_view> scope);
    VaultState status() const;
    // Marks the vault locked, as the idle minutes running out do (for tests of what a locked
    // vault refuses); a write unlocks it again.
    void mark_locked_for_tests();

private:
    Clock clock_;
    mutable std::shared_mutex mutex_;
    VaultLockState state_;
};

SecretVault& process_vault();

std::optional<std::string> vault_get(std::string_view name, std::optional<std::string_view> scope);
bool vault_exists(std::string_view name, std::optional<std::string_view> scope);
void vault_set(std::string_view name, std::optional<std::string_view> scope, std::string_view value);
// Removes the item; an absent item is no failure. Throws the credential store's AppError.
void vault_erase(std::string_view name, std::optional<std::string_view> scope);
VaultState vault_status();

// Whether `error` is the vault's refusal of a read while it is locked, AppError Other "vault is
// locked" (the credential store's own failures are not): a caller that reads an unreadable item
// as absent still tells the user about the lock, which a vault write lifts.
bool is_vault_locked(const AppError& error);

}  // namespace qm::credentials
