#include "features/account/status.hpp"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/endpoint.hpp"
#include "features/account/session.hpp"
#include "features/account/signed_request.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kInvalidProjection = "The QVX account service returned an invalid account projection.";
constexpr std::string_view kLegacyDeviceKey = "qvx-integration://account/quillmoorapp/developer-api-device";
constexpr std::string_view kLegacyKey = "qvx-integration://account/quillmoorapp/developer-api";

std::atomic<NativeAdminSessionClearer> g_admin_clearer{nullptr};

spdlog::logger& logger() { return log::logger("quillmoor_lib::account"); }

bool blank(std::string_view s) { return utf8::trim_white_space(s).empty(); }

WebsiteAccountStatusDevice device_of(const ActiveAccountCredential& c) {
    return {c.device_id, c.device_name, c.device_expires_at};
}

// The online check of an Active credential: the service's account, confirmed.
WebsiteAccountStatus confirm_online(const std::string& origin, const ActiveAccountCredential& stored) {
    http::Client client = account_http_client();
    ActiveAccountCredential credential = require_account_scope(client, origin, stored, std::nullopt);
    SignedAccountRequest request;
    request.method = "GET";
    request.path = "/api/v1/account";
    auto reply = send_signed_account_request(request, origin, client, credential);
    if (!reply) throw reply.error();
    if (reply->status < 200 || reply->status > 299) throw refused_account_answer(*reply, credential);
    AccountResponse answer;
    try {
        auto body = reply->read_body(std::string::npos);
        if (!body) throw body.error();
        answer = records::from_json<AccountResponse>(*body);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("QVX account response was invalid: {}", e.what()));
    }
    WebsiteAccountStatus status = connected_account_status(answer, credential, origin);
    erase_legacy_developer_credentials();
    return status;
}

}  // namespace

WebsiteAccountStatus disconnected_account_status(std::string_view origin, std::optional<std::string> error) {
    WebsiteAccountStatus s;
    s.origin = std::string(origin);
    s.error = std::move(error);
    return s;
}

WebsiteAccountStatus pending_authorization_status(const PendingAccountAuthorization& pending, std::string_view state,
                                                  std::string_view origin) {
    WebsiteAccountStatus s = disconnected_account_status(origin);
    s.authorization = WebsiteAccountAuthorizationState{std::string(state), pending.verification_uri, pending.user_code,
                                                       pending.expires_at, pending.poll_interval_seconds};
    return s;
}

WebsiteAccountStatus connected_account_status(const AccountResponse& answer, const ActiveAccountCredential& credential,
                                              std::string_view origin) {
    const AccountProjection& a = answer.account;
    const bool valid = answer.contract_version == 1 && !blank(a.id) && a.id == credential.account_id &&
                       !blank(a.display_name) && !blank(a.email) && a.status == "active" && a.email_verified &&
                       answer.security.mfa_enabled;
    if (!valid) throw AppError::other(std::string(kInvalidProjection));
    WebsiteAccountStatus s;
    s.configured = true;
    s.connected = true;
    s.origin = std::string(origin);
    s.device = device_of(credential);
    s.identity = WebsiteAccountStatusIdentity{a.display_name, a.email};
    s.account_state = a.status;
    s.developer_capability = answer.capabilities.developer_status == "approved" &&
                             std::find(credential.scopes.begin(), credential.scopes.end(), "developer:read") !=
                                 credential.scopes.end();
    return s;
}

WebsiteAccountStatus account_status_with_error(const AppError& error, const ActiveAccountCredential& credential,
                                               std::string_view origin) {
    WebsiteAccountStatus s = disconnected_account_status(origin);
    s.configured = true;
    s.device = device_of(credential);
    s.error = error.text();
    return s;
}

void erase_legacy_developer_credentials() {
    credentials::os_credential_erase(kLegacyDeviceKey, kAccountCredentialLabel);
    credentials::os_credential_erase(kLegacyKey, kAccountCredentialLabel);
}

WebsiteAccountStatus account_connection_status() {
    const std::string origin(account_api_origin());
    std::optional<StoredAccountCredential> stored;
    try {
        stored = load_account_credential();
    } catch (const AppError& e) {
        if (e.text() != kInvalidStoredCredentialText) throw;
        try {
            forget_account_credential();
        } catch (const std::exception&) {
        }
        clear_native_admin_session();
        return disconnected_account_status(origin, "The invalid local account credential was removed. Reconnect this device.");
    }
    if (!stored) return disconnected_account_status(origin);
    if (const auto* pending = std::get_if<PendingAccountAuthorization>(&*stored)) {
        if (!is_expired_now(*pending)) return pending_authorization_status(*pending, "pending", origin);
        forget_account_credential_if_unchanged(*stored);
        return disconnected_account_status(origin, std::string(kAuthorizationExpiredText));
    }
    AppError first = AppError::other("");
    try {
        return confirm_online(origin, std::get<ActiveAccountCredential>(*stored));
    } catch (const AppError& e) {
        first = e;
    } catch (const std::exception&) {
        first = AppError::other("The QVX account request could not be completed. Try again.");
    }
    // The entry may have changed meanwhile (removed after a rejection, say).
    auto now = load_account_credential();
    if (now)
        if (const auto* active = std::get_if<ActiveAccountCredential>(&*now))
            return account_status_with_error(first, *active, origin);
    return disconnected_account_status(origin, first.text());
}

WebsiteAccountStatus disconnect_account() {
    const std::string origin(account_api_origin());
    {
        std::lock_guard lock(account_credential_lock());
        std::optional<StoredAccountCredential> stored;
        try {
            stored = load_account_credential();
        } catch (const std::exception&) {
        }
        if (stored)
            if (const auto* active = std::get_if<ActiveAccountCredential>(&*stored)) {
                // Best effort: the local entry goes whatever the service says.
                try {
                    http::Client client = account_http_client();
                    ActiveAccountCredential credential =
                        refresh_account_credential(client, origin, *active, std::nullopt);
                    SignedAccountRequest request;
                    request.method = "DELETE";
                    request.path = "/api/v1/account/device-credentials";
                    (void)send_signed_account_request(request, origin, client, credential);
                } catch (const std::exception& e) {
                    logger().info("account device revocation skipped: {}", e.what());
                }
            }
        delete_account_credential();
    }
    clear_native_admin_session();
    return disconnected_account_status(origin);
}

void set_native_admin_session_clearer(NativeAdminSessionClearer clearer) { g_admin_clearer.store(clearer); }

void clear_native_admin_session() {
    if (auto clearer = g_admin_clearer.load()) {
        try {
            clearer();
        } catch (const std::exception& e) {
            logger().warn("the staff console session could not be cleared: {}", e.what());
        }
    }
}

}  // namespace qm::account
