#pragma once
// What the account client keeps and exchanges to sign a device in and to sign its requests: the
// stored credential (an active device credential or a sign-in waiting for the browser), the
// grant the service issues with its signing contract, the device sign-in's requests and answers,
// and the account answer of the status check. The tokens, the device secret and the device code
// are kept only in the OS credential store; none of these records is ever logged or answered.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::account {

struct ActiveAccountCredential {
    std::string access_token;
    std::string refresh_token;
    std::string device_id;  // sent as "X-QVX-Device-ID"
    std::string device_name;
    std::string device_secret;  // its UTF-8 bytes key the request signature
    std::string access_expires_at;
    std::string refresh_expires_at;
    std::string device_expires_at;
    std::vector<std::string> scopes;
    std::string account_id;

    bool operator==(const ActiveAccountCredential&) const = default;
};

constexpr auto record_fields(const ActiveAccountCredential*) {
    using namespace records;
    using R = ActiveAccountCredential;
    return record<R>("ActiveAccountCredential", req("access_token", &R::access_token),
                     req("refresh_token", &R::refresh_token), req("device_id", &R::device_id),
                     req("device_name", &R::device_name), req("device_secret", &R::device_secret),
                     req("access_expires_at", &R::access_expires_at), req("refresh_expires_at", &R::refresh_expires_at),
                     req("device_expires_at", &R::device_expires_at), req("scopes", &R::scopes),
                     req("account_id", &R::account_id));
}

// A device sign-in between its start and the user's approval in the browser.
struct PendingAccountAuthorization {
    std::string authorization_id;
    std::string device_code;
    std::string device_public_id;  // what this device sent; the device id of the first credential
    std::string verification_uri;
    std::string user_code;
    std::string expires_at;
    std::uint64_t poll_interval_seconds = 0;

    bool operator==(const PendingAccountAuthorization&) const = default;
};

constexpr auto record_fields(const PendingAccountAuthorization*) {
    using namespace records;
    using R = PendingAccountAuthorization;
    return record<R>("PendingAccountAuthorization", req("authorization_id", &R::authorization_id),
                     req("device_code", &R::device_code), req("device_public_id", &R::device_public_id),
                     req("verification_uri", &R::verification_uri), req("user_code", &R::user_code),
                     req("expires_at", &R::expires_at), req("poll_interval_seconds", &R::poll_interval_seconds));
}

// Stored as an object with exactly one member, "Active" or "Pending" (stored_credential_json and
// parse_stored_credential in credential_store.hpp).
using StoredAccountCredential = std::variant<ActiveAccountCredential, PendingAccountAuthorization>;

struct StoredAccountCredentialForm {
    std::optional<ActiveAccountCredential> active;
    std::optional<PendingAccountAuthorization> pending;
};

constexpr auto record_fields(const StoredAccountCredentialForm*) {
    using namespace records;
    using R = StoredAccountCredentialForm;
    return record<R>("StoredAccountCredential", opt("Active", &R::active).omit_when_absent(),
                     opt("Pending", &R::pending).omit_when_absent());
}

struct AccountDeviceHeaders {
    std::string device_id;
    std::string timestamp;
    std::string nonce;
    std::string signature;
};

constexpr auto record_fields(const AccountDeviceHeaders*) {
    using namespace records;
    using R = AccountDeviceHeaders;
    return record<R>("AccountDeviceHeaders", req("device_id", &R::device_id), req("timestamp", &R::timestamp),
                     req("nonce", &R::nonce), req("signature", &R::signature));
}

// How the service checks this device's signatures, announced with every credential it issues.
struct AccountDeviceSigning {
    std::string algorithm;
    std::string protocol;
    std::uint64_t clock_window_seconds = 0;
    AccountDeviceHeaders headers;
    std::vector<std::string> canonical_order;
    std::string canonical_separator;
    std::string secret_key_encoding;
    std::string signature_encoding;
    std::string request_target;
};

constexpr auto record_fields(const AccountDeviceSigning*) {
    using namespace records;
    using R = AccountDeviceSigning;
    return record<R>("AccountDeviceSigning", req("algorithm", &R::algorithm), req("protocol", &R::protocol),
                     req("clock_window_seconds", &R::clock_window_seconds), req("headers", &R::headers),
                     req("canonical_order", &R::canonical_order), req("canonical_separator", &R::canonical_separator),
                     req("secret_key_encoding", &R::secret_key_encoding),
                     req("signature_encoding", &R::signature_encoding), req("request_target", &R::request_target));
}

struct DeviceCredentialGrant {
    std::string access_token;
    std::string refresh_token;
    std::string account_id;
    std::string device_id;
    std::string device_name;
    std::string access_expires_at;
    std::string refresh_expires_at;
    std::string device_expires_at;
    std::vector<std::string> scopes;
    AccountDeviceSigning signing;
    std::optional<std::string> device_secret;  // a renewal may leave it out
};

constexpr auto record_fields(const DeviceCredentialGrant*) {
    using namespace records;
    using R = DeviceCredentialGrant;
    return record<R>("DeviceCredentialGrant", req("access_token", &R::access_token),
                     req("refresh_token", &R::refresh_token), req("account_id", &R::account_id),
                     req("device_id", &R::device_id), req("device_name", &R::device_name),
                     req("access_expires_at", &R::access_expires_at), req("refresh_expires_at", &R::refresh_expires_at),
                     req("device_expires_at", &R::device_expires_at), req("scopes", &R::scopes),
                     req("signing", &R::signing), opt("device_secret", &R::device_secret));
}

struct RefreshTokenBody {
    std::string refresh_token;
};

constexpr auto record_fields(const RefreshTokenBody*) {
    using namespace records;
    return record<RefreshTokenBody>("RefreshTokenBody", req("refresh_token", &RefreshTokenBody::refresh_token));
}

struct DeviceAuthorizationStartRequest {
    std::string device_name;
    std::string device_public_id;
};

constexpr auto record_fields(const DeviceAuthorizationStartRequest*) {
    using namespace records;
    using R = DeviceAuthorizationStartRequest;
    return record<R>("DeviceAuthorizationStartRequest", req("device_name", &R::device_name),
                     req("device_public_id", &R::device_public_id));
}

struct DeviceAuthorizationTokenRequest {
    std::string device_code;
};

constexpr auto record_fields(const DeviceAuthorizationTokenRequest*) {
    using namespace records;
    using R = DeviceAuthorizationTokenRequest;
    return record<R>("DeviceAuthorizationTokenRequest", req("device_code", &R::device_code));
}

struct DeviceAuthorizationStartResponse {
    std::string authorization_id;
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string expires_at;
    std::uint64_t interval_seconds = 0;
};

constexpr auto record_fields(const DeviceAuthorizationStartResponse*) {
    using namespace records;
    using R = DeviceAuthorizationStartResponse;
    return record<R>("DeviceAuthorizationStartResponse", req("authorization_id", &R::authorization_id),
                     req("device_code", &R::device_code), req("user_code", &R::user_code),
                     req("verification_uri", &R::verification_uri), req("expires_at", &R::expires_at),
                     req("interval_seconds", &R::interval_seconds));
}

// The answer of GET "/api/v1/account".
struct AccountProjection {
    std::string id;
    std::string display_name;
    std::string email;
    std::string status;
    bool email_verified = false;
};

constexpr auto record_fields(const AccountProjection*) {
    using namespace records;
    using R = AccountProjection;
    return record<R>("AccountProjection", req("id", &R::id), req("display_name", &R::display_name),
                     req("email", &R::email), req("status", &R::status), req("email_verified", &R::email_verified));
}

struct AccountSecurityProjection {
    bool mfa_enabled = false;
};

constexpr auto record_fields(const AccountSecurityProjection*) {
    using namespace records;
    return record<AccountSecurityProjection>("AccountSecurityProjection",
                                             req("mfa_enabled", &AccountSecurityProjection::mfa_enabled));
}

struct AccountCapabilitiesProjection {
    std::optional<std::string> developer_status;
    bool can_open_admin = false;
};

constexpr auto record_fields(const AccountCapabilitiesProjection*) {
    using namespace records;
    using R = AccountCapabilitiesProjection;
    return record<R>("AccountCapabilitiesProjection", opt("developer_status", &R::developer_status),
                     req("can_open_admin", &R::can_open_admin));
}

struct AccountResponse {
    std::uint8_t contract_version = 0;
    AccountProjection account;
    AccountSecurityProjection security;
    AccountCapabilitiesProjection capabilities;
};

constexpr auto record_fields(const AccountResponse*) {
    using namespace records;
    using R = AccountResponse;
    return record<R>("AccountResponse", req("contract_version", &R::contract_version), req("account", &R::account),
                     req("security", &R::security), req("capabilities", &R::capabilities));
}

}  // namespace qm::account
