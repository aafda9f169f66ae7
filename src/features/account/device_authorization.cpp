#include "features/account/device_authorization.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/record.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/endpoint.hpp"
#include "features/account/session.hpp"
#include "features/account/status.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kStartPath = "/api/v1/account/device-authorizations";
constexpr std::string_view kVerificationPath = "/account/security-devices";

[[noreturn]] void fail(std::string_view text) { throw AppError::other(std::string(text)); }

// One plain JSON POST to the service; the failure's text goes into `failure_template`.
http::Response post_plain(std::string_view origin, std::string_view path, std::string body,
                          std::string_view failure_template) {
    const http::Client client = account_http_client();
    http::Request r = account_http_request("POST", join_account_url(origin, path));
    r.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    r.body = std::move(body);
    try {
        return client.send(r);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format(fmt::runtime(failure_template), e.what()));
    }
}

// A fresh Pending record from the service's start answer, checked.
PendingAccountAuthorization pending_from(const DeviceAuthorizationStartResponse& a, const std::string& public_id,
                                         std::string_view origin) {
    check_verification_uri(a.verification_uri, origin, a.user_code);
    if (a.authorization_id.empty() || a.device_code.size() < 43 || a.user_code.size() != 9 || a.interval_seconds < 5)
        fail("The QVX account service returned an incomplete authorization request.");
    return {a.authorization_id, a.device_code, public_id, a.verification_uri, a.user_code, a.expires_at,
            a.interval_seconds};
}

std::optional<PendingAccountAuthorization> reloaded_pending() {
    auto stored = load_account_credential();
    if (!stored) return std::nullopt;
    if (const auto* pending = std::get_if<PendingAccountAuthorization>(&*stored)) return *pending;
    return std::nullopt;
}

}  // namespace

void check_verification_uri(std::string_view verification_uri, std::string_view origin, std::string_view user_code) {
    auto uri = url::parse(verification_uri);
    if (!uri) fail("The QVX account service returned an invalid verification URL.");
    auto home = url::parse(origin);
    if (!home) fail("The QVX account service returned an invalid verification URL.");
    auto port_of = [](const url::Url& u) { return u.port ? u.port : url::default_port(u.scheme); };
    const auto pairs = uri->query ? url::form_pairs(*uri->query) : std::vector<std::pair<std::string, std::string>>{};
    const bool safe = uri->scheme == home->scheme && uri->host == home->host && port_of(*uri) == port_of(*home) &&
                      uri->username.empty() && uri->password.empty() && uri->path == kVerificationPath &&
                      !uri->fragment && pairs.size() == 1 && pairs[0].first == "user_code" &&
                      pairs[0].second == user_code;
    if (!safe) fail("The QVX account service returned an unsafe verification URL.");
}

std::string authorization_token_path(std::string_view authorization_id) {
    auto bytes = uuid::parse(authorization_id);
    if (!bytes) fail("The QVX account service returned an invalid authorization ID.");
    if (uuid::format(*bytes) != authorization_id) fail("The QVX account service returned a non-canonical authorization ID.");
    return fmt::format("{}/{}/token", kStartPath, authorization_id);
}

AuthorizationPollOutcome classify_authorization_poll(long status, const std::optional<AuthorizationError>& body) {
    if (body) {
        if (body->error == "authorization_pending") return PollPending{};
        if (body->error == "slow_down" || body->error == "rate_limited") return PollSlowDown{body->interval_seconds};
        if (body->error == "access_denied") return PollDenied{};
        if (body->error == "expired_token") return PollExpired{};
    }
    if (status == 429) return PollSlowDown{};
    if (body)
        return PollFailed{body->error_description ? std::string(utf8::first_chars(*body->error_description, 240))
                                                  : fmt::format("QVX account authorization was rejected ({}).", body->error)};
    return PollFailed{fmt::format("QVX account service returned HTTP {}.", status)};
}

ActiveAccountCredential active_credential_from_grant(const DeviceCredentialGrant& grant,
                                                     const PendingAccountAuthorization& pending) {
    validate_device_credential_grant(grant, pending.device_public_id);
    if (!grant.device_secret || grant.device_secret->empty())
        fail("The QVX account service omitted the one-time device credential.");
    return {grant.access_token,      grant.refresh_token,      grant.device_id,         grant.device_name,
            *grant.device_secret,    grant.access_expires_at,  grant.refresh_expires_at, grant.device_expires_at,
            grant.scopes,            grant.account_id};
}

WebsiteAccountStatus start_device_authorization() {
    const std::string origin(account_api_origin());
    std::lock_guard lock(account_credential_lock());
    if (auto stored = load_account_credential()) {
        if (std::holds_alternative<ActiveAccountCredential>(*stored))
            fail("Disconnect the current QVX account before authorizing another account.");
        const auto& pending = std::get<PendingAccountAuthorization>(*stored);
        // A sign-in still open is resumed: the same code, no new request.
        if (!is_expired_now(pending)) return pending_authorization_status(pending, "pending", origin);
        delete_account_credential();
    }
    const std::string public_id = uuid::new_v4();
    http::Response answer =
        post_plain(origin, kStartPath, records::to_json(DeviceAuthorizationStartRequest{std::string(kDeviceName), public_id}),
                   "QVX account authorization failed: {}");
    if (answer.status != 201) {
        AccountReply reply = account_reply(std::move(answer));
        fail(account_http_error(reply).text);
    }
    DeviceAuthorizationStartResponse started;
    try {
        started = records::from_json<DeviceAuthorizationStartResponse>(answer.body);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("QVX account authorization response was invalid: {}", e.what()));
    }
    save_account_credential(pending_from(started, public_id, origin));
    auto saved = reloaded_pending();
    if (!saved) fail("The QVX account authorization could not be saved.");
    return pending_authorization_status(*saved, "pending", origin);
}

WebsiteAccountStatus poll_device_authorization() {
    const std::string origin(account_api_origin());
    std::unique_lock lock(account_credential_lock());
    auto stored = load_account_credential();
    if (!stored) return disconnected_account_status(origin);
    if (std::holds_alternative<ActiveAccountCredential>(*stored)) {
        lock.unlock();  // the status check may need the lock to renew or remove the credential
        return account_connection_status();
    }
    PendingAccountAuthorization pending = std::get<PendingAccountAuthorization>(*stored);
    if (is_expired_now(pending)) {
        delete_account_credential();
        return disconnected_account_status(origin, std::string(kAuthorizationExpiredText));
    }
    const std::string token_path = authorization_token_path(pending.authorization_id);
    http::Response answer = post_plain(origin, token_path, records::to_json(DeviceAuthorizationTokenRequest{pending.device_code}),
                                       "QVX account authorization polling failed: {}");
    if (answer.status >= 200 && answer.status <= 299) {
        DeviceCredentialGrant grant;
        try {
            grant = records::from_json<DeviceCredentialGrant>(answer.body);
        } catch (const std::exception& e) {
            throw AppError::other(fmt::format("QVX account token exchange response was invalid: {}", e.what()));
        }
        save_account_credential(active_credential_from_grant(grant, pending));
        lock.unlock();
        return account_connection_status();
    }
    const long status = answer.status;
    AccountReply reply = account_reply(std::move(answer));
    const AuthorizationPollOutcome outcome = classify_authorization_poll(status, read_authorization_error(reply));
    if (std::holds_alternative<PollPending>(outcome)) return pending_authorization_status(pending, "pending", origin);
    if (const auto* slow = std::get_if<PollSlowDown>(&outcome)) {
        const std::uint64_t current = pending.poll_interval_seconds;
        pending.poll_interval_seconds = slow->interval_seconds
                                            ? std::clamp<std::uint64_t>(*slow->interval_seconds, 5, 60)
                                            : (current >= 55 ? 60 : current + 5);
        save_account_credential(pending);
        auto saved = reloaded_pending();
        if (!saved) fail("The QVX account authorization could not be reloaded.");
        return pending_authorization_status(*saved, "slow_down", origin);
    }
    if (std::holds_alternative<PollDenied>(outcome)) {
        delete_account_credential();
        return disconnected_account_status(origin, "The QVX account authorization was denied in the browser.");
    }
    if (std::holds_alternative<PollExpired>(outcome)) {
        delete_account_credential();
        return disconnected_account_status(origin, std::string(kAuthorizationExpiredText));
    }
    WebsiteAccountStatus s = pending_authorization_status(pending, "pending", origin);
    s.error = std::get<PollFailed>(outcome).message;
    return s;
}

}  // namespace qm::account
