#pragma once
// The least of the account service client that the hosted AI service needs: the connected
// account's access for a scope, one signed request to the account API, the mapping of a refused
// answer to the text users see (and whether it means the saved device credential was rejected),
// the removal of that credential, and the availability probe of the hosted AI service.
//
// Everything that needs the device credential itself (loading and renewing it, the account API
// origin, the request signature) sits behind `AccountGateway`. The program's gateway has no
// device sign-in yet: it answers that the account is not connected, without touching the
// network. Tests put a gateway of their own in its place.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/records/fields.hpp"

namespace qm::account {

// The only scope the hosted AI service asks for.
inline constexpr std::string_view kAccountReadScope = "account:read";

// Where the device credential lives in the desktop keyring.
inline constexpr std::string_view kAccountCredentialKey =
    "qvx-integration://account/quillmoorapp/customer-device-authorization";
inline constexpr std::string_view kAccountCredentialLabel = "quillmoor-integration";

inline constexpr std::string_view kNotConnectedText = "The QVX account is not connected on this device.";

// What signed requests are sent under: the account API origin and the credential. Opaque to
// everything but the gateway that issued it; never logged or written anywhere.
struct AccountAccess {
    std::string origin;
    std::string credential;
    std::vector<std::string> scopes;
};

// How the HTTP client of one signed request behaves. The account views use the defaults; a
// caller with longer exchanges (the hosted AI service) sets its own time-out.
struct AccountHttpOptions {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(8)};
    std::chrono::milliseconds timeout{std::chrono::seconds(8)};  // the whole exchange
    bool follow_redirects = false;
};

struct SignedAccountRequest {
    std::string method;
    std::string path;  // origin-form, exactly as sent and signed
    std::string body;  // JSON; empty sends none
    AccountHttpOptions options;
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

class AccountGateway {
public:
    virtual ~AccountGateway() = default;
    // The connected account's access carrying `scope` (renewing the credential when due), or why
    // there is none.
    virtual std::expected<AccountAccess, AppError> open_session(std::string_view scope) const = 0;
    // Sends one request to the account API origin, signed with the access's credential, through
    // `client`. Any answer is a reply, whatever its status; only a failed exchange is an error.
    virtual std::expected<AccountReply, AppError> send(const AccountAccess& access, const http::Client& client,
                                                       const SignedAccountRequest& request) const = 0;
};

// The gateway in use: the program's own, or a test's while its override lives.
const AccountGateway& account_gateway();

// Tests only: `gateway` answers until the guard goes (guards nest).
class AccountGatewayOverride {
public:
    explicit AccountGatewayOverride(const AccountGateway& gateway);
    ~AccountGatewayOverride();
    AccountGatewayOverride(const AccountGatewayOverride&) = delete;
    AccountGatewayOverride& operator=(const AccountGatewayOverride&) = delete;

private:
    const AccountGateway* previous_;
};

// Orders every change of the saved credential that follows a decision made from its content.
std::mutex& account_credential_lock();

// The account access for one hosted AI call. A failure carries the text the caller passes on.
std::expected<AccountAccess, AppError> zorvai_core_request(std::string_view scope,
                                                           const AccountGateway& gateway = account_gateway());

// One signed request; the reply head, or the failure of the exchange. Never throws.
std::expected<AccountReply, AppError> send_signed_account_request(const AccountAccess& access,
                                                                  const http::Client& client,
                                                                  SignedAccountRequest request,
                                                                  const AccountGateway& gateway = account_gateway());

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
AccountHttpError zorvai_core_http_error(AccountReply& reply);

// Removes the saved device credential from the keyring under account_credential_lock(). Do not
// call it while holding that lock. Fails with the keyring's text.
std::expected<void, std::string> zorvai_core_complete_step();

// The hosted AI service's availability answer.
struct ZorvAiCoreStatus {
    bool eligible = false;

    bool operator==(const ZorvAiCoreStatus&) const = default;
};

constexpr auto record_fields(const ZorvAiCoreStatus*) {
    using namespace records;
    return record<ZorvAiCoreStatus>("ZorvAiCoreStatus", req("eligible", &ZorvAiCoreStatus::eligible));
}

inline constexpr std::string_view kZorvAiCoreStatusPath = "/api/v1/account/zorvai-core/status";
inline constexpr std::string_view kZorvAiCoreCompletionsPath = "/api/v1/account/zorvai-core/completions";

// Whether the connected account may use the hosted AI service: a signed POST of "{}" answered
// 2xx with `eligible` true. Anything that goes wrong is false; a refused answer leaves the saved
// credential in place. Blocks: call it from a task.
bool zorvai_core_status(const AccountGateway& gateway = account_gateway());

}  // namespace qm::account
