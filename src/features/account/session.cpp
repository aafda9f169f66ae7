#include "features/account/session.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/records/record.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/endpoint.hpp"
#include "features/account/signed_request.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kRefreshPath = "/api/v1/account/device-credentials/refresh";
constexpr std::chrono::seconds kRenewalMargin{60};

bool is_known_scope(std::string_view scope) {
    return scope == "account:read" || scope == "account:write" || scope == "developer:read";
}

bool holds(const std::vector<std::string>& scopes, std::string_view scope) {
    return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

[[noreturn]] void fail(std::string_view text) { throw AppError::other(std::string(text)); }

time_text::UtcTime expiry(std::string_view text, std::string_view failure) {
    auto at = time_text::parse_rfc3339(text);
    if (!at) fail(failure);
    return *at;
}

ActiveAccountCredential with_scope(ActiveAccountCredential credential, Scope required_scope) {
    if (required_scope && !holds(credential.scopes, *required_scope))
        throw AppError::other(fmt::format(
            "The QVX account connection does not include {}. Reconnect this device to continue.", *required_scope));
    return credential;
}

// The credential removed after the service rejected it; the deletion's own error wins.
[[noreturn]] void drop_and_fail(const AppError& error) {
    delete_account_credential();
    throw error;
}

}  // namespace

void validate_device_credential_grant(const DeviceCredentialGrant& grant, std::string_view expected_device_id) {
    check_signing_contract(grant.signing);
    const bool complete = is_sendable_token(grant.access_token) && is_sendable_token(grant.refresh_token) &&
                          is_clean_identifier(grant.account_id) && grant.device_id == expected_device_id &&
                          !grant.device_name.empty() && holds(grant.scopes, kAccountReadScope) &&
                          std::all_of(grant.scopes.begin(), grant.scopes.end(),
                                      [](const std::string& s) { return is_known_scope(s); });
    if (!complete) fail("The QVX account service returned an incomplete device credential.");
    auto access = expiry(grant.access_expires_at, "The QVX account service returned an invalid access expiry.");
    auto refresh = expiry(grant.refresh_expires_at, "The QVX account service returned an invalid refresh expiry.");
    auto device = expiry(grant.device_expires_at, "The QVX account service returned an invalid device expiry.");
    if (!(access < refresh) || refresh > device) fail("The QVX account service returned inconsistent credential expiries.");
}

ActiveAccountCredential apply_refreshed_grant(const DeviceCredentialGrant& grant, const ActiveAccountCredential& stored) {
    validate_device_credential_grant(grant, stored.device_id);
    if (!stored.account_id.empty() && grant.account_id != stored.account_id)
        fail("The QVX account service returned credentials for a different account.");
    if (grant.device_secret && *grant.device_secret != stored.device_secret)
        fail("The QVX account service attempted an unsupported device-secret rotation.");
    return {grant.access_token,       grant.refresh_token,      grant.device_id,         grant.device_name,
            stored.device_secret,     grant.access_expires_at,  grant.refresh_expires_at, grant.device_expires_at,
            grant.scopes,             grant.account_id};
}

bool credential_needs_refresh(const ActiveAccountCredential& credential, Scope required_scope) {
    if (!is_clean_identifier(credential.account_id)) return true;
    auto access = time_text::parse_rfc3339(credential.access_expires_at);
    if (!access) return true;
    if (*access <= std::chrono::system_clock::now() + kRenewalMargin) return true;
    return required_scope && !holds(credential.scopes, *required_scope);
}

ActiveAccountCredential refresh_account_credential(const http::Client& client, std::string_view origin,
                                                   const ActiveAccountCredential& credential, Scope required_scope) {
    if (!credential_needs_refresh(credential, required_scope)) return with_scope(credential, required_scope);

    auto stored = load_account_credential();
    const auto* loaded = stored ? std::get_if<ActiveAccountCredential>(&*stored) : nullptr;
    if (!loaded) fail("The QVX account credential is no longer available for refresh.");
    // Another task may have renewed it while this one waited for the lock.
    if (!credential_needs_refresh(*loaded, required_scope)) return with_scope(*loaded, required_scope);

    SignedAccountRequest request;
    request.method = "POST";
    request.path = std::string(kRefreshPath);
    try {
        request.body = records::to_json(RefreshTokenBody{loaded->refresh_token});
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("QVX account refresh request failed: {}", e.what()));
    }
    request.send_bearer = false;  // the refresh token in the signed body is the proof
    auto reply = send_signed_account_request(request, origin, client, *loaded);
    if (!reply) throw reply.error();
    if (reply->status < 200 || reply->status > 299) {
        AccountHttpError refused = account_http_error(*reply);
        if (refused.credential_rejected) drop_and_fail(AppError::other(refused.text));
        fail(refused.text);
    }
    DeviceCredentialGrant grant;
    try {
        auto body = reply->read_body(std::string::npos);
        if (!body) throw body.error();
        grant = records::from_json<DeviceCredentialGrant>(*body);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("QVX account refresh response was invalid: {}", e.what()));
    }
    ActiveAccountCredential renewed;
    try {
        renewed = apply_refreshed_grant(grant, *loaded);
    } catch (const AppError& e) {
        drop_and_fail(e);
    }
    save_account_credential(renewed);
    return with_scope(std::move(renewed), required_scope);
}

ActiveAccountCredential require_account_scope(const http::Client& client, std::string_view origin,
                                              const ActiveAccountCredential& credential, Scope required_scope) {
    if (!credential_needs_refresh(credential, required_scope)) return credential;
    std::lock_guard lock(account_credential_lock());
    return refresh_account_credential(client, origin, credential, required_scope);
}

AppError refused_account_answer(AccountReply& reply, const ActiveAccountCredential& sent_with) {
    AccountHttpError refused = account_http_error(reply);
    if (refused.credential_rejected) {
        try {
            forget_account_credential_if_unchanged(sent_with);
        } catch (const AppError& e) {
            return e;
        }
    }
    return AppError::other(refused.text);
}

AccountSession open_account_session(Scope required_scope) {
    const std::string origin(account_api_origin());
    auto stored = load_account_credential();
    if (!stored) fail(kNotConnectedText);
    if (std::holds_alternative<PendingAccountAuthorization>(*stored)) fail(kAuthorizationPendingText);
    http::Client client = account_http_client();
    ActiveAccountCredential credential =
        require_account_scope(client, origin, std::get<ActiveAccountCredential>(*stored), required_scope);
    return {origin, std::move(client), std::move(credential)};
}

}  // namespace qm::account
