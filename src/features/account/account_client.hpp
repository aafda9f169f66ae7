#pragma once
// The account road of the hosted AI service and of the security-event upload: the connected
// account's session for a scope, one signed request to the account API, the mapping of a
// refused answer to the text users see (and whether it means the saved device credential was
// rejected), the removal of that credential, and the availability probe of the hosted AI service.
//
// These callers go through `AccountGateway`. The program's gateway is the account client itself
// (open_account_session, send_signed_account_request); tests of the callers put a gateway of
// their own in its place.
#include <expected>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/records/fields.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/session.hpp"
#include "features/account/signed_request.hpp"

namespace qm::account {

// What signed requests are sent under: the account API origin and the Active credential.
using AccountAccess = AccountSession;

class AccountGateway {
public:
    virtual ~AccountGateway() = default;
    // The connected account's session carrying `scope` (empty: none in particular), renewing
    // the credential when due, or why there is none.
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

// The account session for one hosted AI call. A failure carries the text the caller passes on.
std::expected<AccountAccess, AppError> zorvai_core_request(std::string_view scope,
                                                           const AccountGateway& gateway = account_gateway());

// One signed request; the reply head, or the failure of the exchange. Never throws.
std::expected<AccountReply, AppError> send_signed_account_request(const AccountAccess& access,
                                                                  const http::Client& client,
                                                                  SignedAccountRequest request,
                                                                  const AccountGateway& gateway = account_gateway());

// forget_account_credential(): removes the saved device credential from the keyring under
// account_credential_lock(). Do not call it while holding that lock. Fails with the keyring's text.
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
