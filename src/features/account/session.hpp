#pragma once
// Account sessions: the stored Active credential, renewed when its access token is due (or lacks
// a scope the caller needs) — once, under the credential lock, the service's grant checked
// before it is stored — and the origin and client every signed account request goes out with.
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/http_client.hpp"
#include "core/error/app_error.hpp"
#include "features/account/credential_records.hpp"
#include "features/account/signed_request.hpp"

namespace qm::account {

inline constexpr std::string_view kAccountReadScope = "account:read";
inline constexpr std::string_view kNotConnectedText = "The QVX account is not connected on this device.";
inline constexpr std::string_view kAuthorizationPendingText = "The QVX account authorization is still pending.";

// What one command's account calls go out with. Never logged or written anywhere.
struct AccountSession {
    std::string origin;
    http::Client client;
    ActiveAccountCredential credential;
};

using Scope = std::optional<std::string_view>;

// Throws AppError Other with the first check that fails: the signing contract, the content
// (tokens, a clean account id, the device id expected, a device name, "account:read" and only
// known scopes), the three expiries as RFC 3339 and their order.
void validate_device_credential_grant(const DeviceCredentialGrant& grant, std::string_view expected_device_id);

// The renewed credential: the grant's tokens, expiries and scopes with the stored device secret.
// Throws AppError when the grant fails validation, names another account or rotates the secret.
ActiveAccountCredential apply_refreshed_grant(const DeviceCredentialGrant& grant, const ActiveAccountCredential& stored);

// Whether the credential must be renewed before use: an unclean account id, an access expiry
// that does not read or comes within 60 seconds, or a required scope it lacks.
bool credential_needs_refresh(const ActiveAccountCredential& credential, Scope required_scope);

// Renews the credential when needed; the caller holds account_credential_lock(). A rejected
// credential or an unacceptable grant is removed. Throws AppError.
ActiveAccountCredential refresh_account_credential(const http::Client& client, std::string_view origin,
                                                   const ActiveAccountCredential& credential, Scope required_scope);

// The credential itself when it needs no renewal; otherwise the renewal under the lock.
ActiveAccountCredential require_account_scope(const http::Client& client, std::string_view origin,
                                              const ActiveAccountCredential& credential, Scope required_scope);

// The error of an answer outside 200..299: the text of account_http_error, after removing the
// stored credential (while it still is `sent_with`) when the answer says it is dead; the
// keyring's error when that removal fails.
AppError refused_account_answer(AccountReply& reply, const ActiveAccountCredential& sent_with);

// Throws AppError: the keyring's error, kNotConnectedText, kAuthorizationPendingText, or the
// renewal's texts.
AccountSession open_account_session(Scope required_scope);

}  // namespace qm::account
