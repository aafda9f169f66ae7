#pragma once
// The device's one piece of persistent account state, the StoredAccountCredential, kept as
// compact JSON in the OS credential store and nowhere else. Reads take no lock; every change
// that follows a decision made from the stored content is made under account_credential_lock().
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/credential_lock.hpp"
#include "features/account/credential_records.hpp"

namespace qm::account {

// Where the device credential lives in the desktop keyring.
inline constexpr std::string_view kAccountCredentialKey =
    "qvx-integration://account/quillmoorapp/customer-device-authorization";
inline constexpr std::string_view kAccountCredentialLabel = "quillmoor-integration";

inline constexpr std::string_view kInvalidStoredCredentialText = "The stored QVX account credential is invalid.";

// Orders every change of the saved credential that follows a decision made from its content.
// Held across the network exchange of a renewal, a sign-in step or a disconnect, against every
// other process on this HOME as well (a renewal spends the refresh token once).
credentials::CredentialMutex& account_credential_lock();

// {"Active":{...}} or {"Pending":{...}}, members in their declared order.
std::string stored_credential_json(const StoredAccountCredential& credential);
// The credential a stored text holds; throws AppError Other kInvalidStoredCredentialText for
// anything but an object with exactly one of the two members, each complete.
StoredAccountCredential parse_stored_credential(std::string_view text);

// Nothing when the device is not connected. Throws AppError: the keyring's own error, or
// kInvalidStoredCredentialText for an entry that does not read (the entry is left as it is).
std::optional<StoredAccountCredential> load_account_credential();
// Creates or replaces the entry. Throws the keyring's AppError; the old entry then stays.
void save_account_credential(const StoredAccountCredential& credential);
// Removes the entry (an absent entry is no failure). Throws the keyring's AppError.
void delete_account_credential();
// delete_account_credential() under account_credential_lock(); never call it holding that lock.
void forget_account_credential();
// Under account_credential_lock(), removes the entry only while it still is `seen`: one that
// another task replaced meanwhile (renewed, signed in again, a new sign-in) stays. Never call it
// holding that lock. Throws the keyring's AppError.
void forget_account_credential_if_unchanged(const StoredAccountCredential& seen);

}  // namespace qm::account
