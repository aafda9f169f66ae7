#pragma once
// Device sign-in: the start asks the service for a one-time user code (or resumes the pending
// one), the user approves it in the browser, and each poll asks once whether the service has
// issued the device's first credential. The pending sign-in is kept as the Pending credential,
// so it survives a restart. Both requests are plain: no signature, no bearer token.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "features/account/credential_records.hpp"
#include "features/account/signed_request.hpp"
#include "features/account/status_records.hpp"

namespace qm::account {

inline constexpr std::string_view kDeviceName = "QVX desktop";

// Throws AppError Other unless the address is the origin's own verification page carrying
// exactly this user code.
void check_verification_uri(std::string_view verification_uri, std::string_view origin, std::string_view user_code);

// "/api/v1/account/device-authorizations/{id}/token" for a canonical UUID; throws AppError.
std::string authorization_token_path(std::string_view authorization_id);

struct PollPending {};
struct PollSlowDown {
    std::optional<std::uint64_t> interval_seconds;
};
struct PollDenied {};
struct PollExpired {};
struct PollFailed {
    std::string message;
};
using AuthorizationPollOutcome = std::variant<PollPending, PollSlowDown, PollDenied, PollExpired, PollFailed>;

// What a refused poll answer means.
AuthorizationPollOutcome classify_authorization_poll(long status, const std::optional<AuthorizationError>& body);

// The first credential of the device; throws AppError when the grant fails validation or has no
// device secret.
ActiveAccountCredential active_credential_from_grant(const DeviceCredentialGrant& grant,
                                                     const PendingAccountAuthorization& pending);

// The command bodies' work. Throw AppError.
WebsiteAccountStatus start_device_authorization();
WebsiteAccountStatus poll_device_authorization();

}  // namespace qm::account
