/*
 * Sends account sessions and signed requests through a replaceable gateway and turns exceptions
 * into error values. The gateway is the one in g_override or, when that is null, the constant one
 * that calls the account client. The status probe uses the whole chain: session, signed request,
 * body, parsed answer.
 */
#include "features/account/account_client.hpp"

#include <atomic>

#include "core/records/record.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kRequestNotCompleted = "The QVX account request could not be completed. Try again.";

// The account client itself.
class ProgramGateway final : public AccountGateway {
public:
    std::expected<AccountAccess, AppError> open_session(std::string_view scope) const override {
        return open_account_session(scope.empty() ? Scope{} : Scope{scope});
    }
    std::expected<AccountReply, AppError> send(const AccountAccess& access, const http::Client& client,
                                               const SignedAccountRequest& request) const override {
        return send_signed_account_request(request, access.origin, client, access.credential);
    }
};

const ProgramGateway kProgramGateway;
std::atomic<const AccountGateway*> g_override{nullptr};

}  // namespace

const AccountGateway& account_gateway() {
    // The pointer is loaded once, so the test and the dereference see the same gateway.
    if (const AccountGateway* g = g_override.load()) return *g;
    return kProgramGateway;
}

// Keeps the address, so the gateway must outlive the guard. Guards must end in reverse order: if A
// ends before a later B, B's destructor puts A's gateway back.
AccountGatewayOverride::AccountGatewayOverride(const AccountGateway& gateway) : previous_(g_override.exchange(&gateway)) {}

AccountGatewayOverride::~AccountGatewayOverride() { g_override.store(previous_); }

std::expected<AccountAccess, AppError> zorvai_core_request(std::string_view scope, const AccountGateway& gateway) {
    try {
        return gateway.open_session(scope);
    } catch (const AppError& e) {
        // An AppError keeps its own text; other standard exceptions are replaced by a fixed one.
        return std::unexpected(e);
    } catch (const std::exception&) {
        return std::unexpected(AppError::other(std::string(kNotConnectedText)));
    }
}

std::expected<AccountReply, AppError> send_signed_account_request(const AccountAccess& access,
                                                                  const http::Client& client,
                                                                  SignedAccountRequest request,
                                                                  const AccountGateway& gateway) {
    try {
        return gateway.send(access, client, request);
    } catch (const AppError& e) {
        return std::unexpected(e);
    } catch (const std::exception&) {
        return std::unexpected(AppError::other(std::string(kRequestNotCompleted)));
    }
}

std::expected<void, std::string> zorvai_core_complete_step() {
    try {
        forget_account_credential();
    } catch (const AppError& e) {
        return std::unexpected(e.text());
    } catch (const std::exception& e) {
        // Unlike the two calls above, this passes the exception's own text to the caller.
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

bool zorvai_core_status(const AccountGateway& gateway) {
    try {
        auto access = zorvai_core_request(kAccountReadScope, gateway);
        // Without a session no request is sent.
        if (!access) return false;
        auto reply = send_signed_account_request(*access, access->client,
                                                 {"POST", std::string(kZorvAiCoreStatusPath), "{}", {}}, gateway);
        // read_body is checked for being set before it is called.
        if (!reply || reply->status < 200 || reply->status > 299 || !reply->read_body) return false;
        auto body = reply->read_body(std::string::npos);
        if (!body) return false;
        // An exception while parsing ends in the handler below and counts as not eligible.
        return records::from_json<ZorvAiCoreStatus>(*body).eligible;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qm::account
