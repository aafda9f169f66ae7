#pragma once
// Every request a connected device makes to the account service: signed with HMAC-SHA256 keyed
// by the device secret over a canonical text of the request (protocol, method, target,
// timestamp, nonce and body digest; a staff request adds its identity and admin token), sent
// once with the account client's settings. Also how a refused answer or a failed exchange
// becomes the text users see, and when an answer means the stored credential is dead.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/records/fields.hpp"
#include "features/account/credential_records.hpp"

namespace qm::account {

inline constexpr std::string_view kSigningProtocol = "QVX-HMAC-SHA256-V1";

// How the HTTP client of one signed request behaves. The account views use the defaults; a
// caller with longer exchanges (the hosted AI service) sets its own time-out.
struct AccountHttpOptions {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(8)};
    std::chrono::milliseconds timeout{std::chrono::seconds(8)};  // the whole exchange; zero: none
    bool follow_redirects = false;
    // The longest answer body taken: an announced longer one is refused unread, a longer one
    // stops at the cap. Either ends the exchange with kAccountBodyOverCapText, which each caller
    // words for its own user.
    std::uint64_t max_body_bytes = 256 * 1024;
    // Seconds without data after which a transfer with no total time-out ends.
    std::chrono::seconds stall_timeout{0};
};

inline constexpr std::string_view kAccountBodyOverCapText = "The QVX account response was larger than allowed.";

// The per-request identity of a staff-console request, covered by the signature.
struct StaffRequestContext {
    std::string request_id;
    std::string installation_id;
};

struct SignedAccountRequest {
    std::string method;
    std::string path;  // origin-form, exactly as sent and signed
    std::string body;  // JSON; empty sends none
    AccountHttpOptions options;
    bool send_bearer = true;  // false only for the credential renewal
    std::optional<std::string> admin_token;
    std::optional<StaffRequestContext> staff_context;
    // Called once the answer's head has arrived, before its body.
    http::HeadFn on_head;
};

// An answer's head, its body still unread.
struct AccountReply {
    long status = 0;
    std::vector<http::Header> headers;
    // The body: all of it, or its first `limit` bytes when it is longer. Call it once.
    std::function<std::expected<std::string, AppError>(std::size_t limit)> read_body;

    // The length the head announced, when it announced a readable one.
    std::optional<std::uint64_t> content_length() const;
};

// The signature of one request: 64 lower-case hexadecimal digits of HMAC-SHA256 keyed with the
// secret's bytes over the canonical lines joined by line feeds.
std::string sign_account_request(std::string_view device_secret, std::string_view method, std::string_view path,
                                 std::string_view timestamp, std::string_view nonce, std::string_view body,
                                 const std::optional<StaffRequestContext>& staff = std::nullopt,
                                 const std::optional<std::string>& admin_token = std::nullopt);

// 43 characters: URL-safe Base64 without padding of the SHA-256 of three fresh random UUIDs.
std::string new_account_nonce();

// Signs and sends one request through `client` to origin + path. Any answer is a reply,
// whatever its status; only a failed exchange is an error (account_transport_error's texts).
std::expected<AccountReply, AppError> send_signed_account_request(const SignedAccountRequest& request,
                                                                  std::string_view origin, const http::Client& client,
                                                                  const ActiveAccountCredential& credential);

// Throws AppError Other "The QVX account service returned an unsupported device-signing
// contract." unless every field is the one this client signs by.
void check_signing_contract(const AccountDeviceSigning& signing);

// The account service's error object.
struct AuthorizationError {
    std::string error;
    std::optional<std::string> error_description;
    std::optional<std::uint64_t> interval_seconds;

    bool operator==(const AuthorizationError&) const = default;
};

constexpr auto record_fields(const AuthorizationError*) {
    using namespace records;
    using R = AuthorizationError;
    return record<R>("AuthorizationError", req("error", &R::error), opt("error_description", &R::error_description),
                     opt("interval_seconds", &R::interval_seconds));
}

struct AccountHttpError {
    std::string text;
    bool credential_rejected = false;  // the saved device credential is no longer any good

    bool operator==(const AccountHttpError&) const = default;
};

// Reads a refused answer (status outside 200..299): "{description} ({code})" from the service's
// error object (the description cut after 240 characters), else a text chosen by the status.
AccountHttpError account_http_error(AccountReply& reply);

// The error object of an answer, when its body is one.
std::optional<AuthorizationError> read_authorization_error(AccountReply& reply);

// The text of a failed exchange: timed out, not reachable, or not completed.
AppError account_transport_error(const std::exception& failure);

// The reply of an answer the HTTP client read whole.
AccountReply account_reply(http::Response response);

}  // namespace qm::account
