#pragma once
// The device's link to the account service as the front end sees it: the status check (which
// asks the service for the account on every call and removes an unreadable or expired entry),
// the builders of the one status record, and the disconnect (a best-effort revocation at the
// service, then the local credential removed).
#include <optional>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "features/account/credential_records.hpp"
#include "features/account/status_records.hpp"

namespace qm::account {

inline constexpr std::string_view kAuthorizationExpiredText =
    "The QVX account authorization expired. Start again to connect this device.";

// Not connected; `error` says why, when there is a reason to tell.
WebsiteAccountStatus disconnected_account_status(std::string_view origin, std::optional<std::string> error = std::nullopt);
WebsiteAccountStatus pending_authorization_status(const PendingAccountAuthorization& pending, std::string_view state,
                                                  std::string_view origin);
// Throws AppError Other "The QVX account service returned an invalid account projection." unless
// the answer confirms an active, verified account with two-factor sign-in, the stored one.
WebsiteAccountStatus connected_account_status(const AccountResponse& answer, const ActiveAccountCredential& credential,
                                              std::string_view origin);
WebsiteAccountStatus account_status_with_error(const AppError& error, const ActiveAccountCredential& credential,
                                               std::string_view origin);

// Removes the two keyring items earlier versions kept for the developer API. Throws the
// keyring's AppError; the second is tried only when the first removal succeeded.
void erase_legacy_developer_credentials();

// Asks the service; a failure of the online check is answered inside the record. Throws
// AppError only when the keyring cannot be read. Call it without holding the credential lock.
WebsiteAccountStatus account_connection_status();

// Revokes the device credential at the service when it can (failures ignored) and removes the
// stored entry under the credential lock. Throws the removal's AppError.
WebsiteAccountStatus disconnect_account();

// The staff console's session goes with the account; the console registers how it is removed.
// Failures of the clearer are ignored.
using NativeAdminSessionClearer = void (*)();
void set_native_admin_session_clearer(NativeAdminSessionClearer clearer);
void clear_native_admin_session();

}  // namespace qm::account
