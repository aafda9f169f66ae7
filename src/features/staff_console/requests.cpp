/*
 * Turns console requests into HTTP exchanges and keeps the stored session in step with the
 * answers. A read goes from read_with_renewal through send_native_admin, which builds the path and
 * attaches the access token; a 2xx answer goes back for parsing, and other answers become errors
 * through native_admin_service_error. That function may delete the stored session, and an error
 * that speaks of expiry leads to one renewal and one more send. The vault is the shared state, and
 * renewal must run with its lock held because it reads, replaces or deletes what is stored there.
 */
#include "features/staff_console/requests.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/platform/http_status.hpp"
#include "features/staff_console/field_checks.hpp"
#include "features/staff_console/session_grant.hpp"

namespace qm::staff_console {

namespace {

constexpr std::string_view kChallenges = "/api/v1/admin/session-challenges";
constexpr std::string_view kOverLimit = "The native admin response exceeded the size limit.";
// An answer with one of these codes deletes the stored session, but only when the service also
// marks the error as not retryable.
constexpr std::array<std::string_view, 5> kSessionEndingCodes = {"mfa_reset", "not_eligible", "device_mismatch",
                                                                 "session_revoked", "invalid_admin_token"};

std::string decimal_identifier(std::string_view id, std::string_view label) {
    if (!is_canonical_decimal_id(id))
        throw AppError::invalid(fmt::format("The {} ID is invalid.", label));
    return std::string(id);
}

bool is_2xx(long status) { return status >= 200 && status <= 299; }

}  // namespace

// The result goes straight into a request path. The canonical form leaves no room for a slash, a
// question mark or a percent escape, so an id cannot alter the path around it.
std::string require_uuid_identifier(std::string_view id, std::string_view label) {
    if (!is_canonical_uuid(id)) throw AppError::invalid(fmt::format("The {} ID is invalid.", label));
    return std::string(id);
}

BuiltNativeAdminRequest build_native_admin_request(const NativeAdminRequest& r) {
    using K = RequestKind;
    const std::string challenges(kChallenges);
    // Each kind has its own case and there is no default, so the throw after the switch is reached
    // only by a value outside the enumeration.
    switch (r.kind) {
        case K::challenge_create: return {"POST", challenges};
        case K::challenge_status:
            return {"GET", challenges + "/" + require_uuid_identifier(r.id, "admin enrollment challenge")};
        case K::challenge_exchange:
            return {"POST", challenges + "/" + require_uuid_identifier(r.id, "admin enrollment challenge") + "/exchange"};
        case K::session_status: return {"GET", "/api/v1/admin/me"};
        case K::session_renewal: return {"POST", "/api/v1/admin/sessions/refresh"};
        case K::current_session: return {"DELETE", "/api/v1/admin/sessions/current"};
        case K::capabilities: return {"GET", "/api/v1/admin/capabilities"};
        case K::system_health: return {"GET", "/api/v1/admin/system-health"};
        case K::audit_events: return {"GET", account::append_query_params("/api/v1/admin/audit-events", r.q, r.cursor)};
        case K::identity: return {"GET", "/api/v1/admin/identity"};
        case K::firewall: return {"GET", "/api/v1/admin/firewall"};
        case K::security_incidents:
            // This list takes only a cursor; a q set on the request is ignored here, as it is for
            // extension submissions.
            return {"GET", account::append_query_params("/api/v1/admin/security-incidents", std::nullopt, r.cursor)};
        case K::extension_submissions:
            return {"GET", account::append_query_params("/api/v1/admin/extension-submissions", std::nullopt, r.cursor)};
        case K::extension_submission:
            return {"GET", "/api/v1/admin/extension-submissions/" + decimal_identifier(r.id, "extension submission")};
        case K::catalog_health: return {"GET", "/api/v1/admin/catalog/health"};
        case K::orders_attention: return {"GET", "/api/v1/admin/orders/attention"};
        case K::action_grant_create: return {"POST", "/api/v1/admin/action-grants"};
        case K::action_grant_status:
            return {"GET", "/api/v1/admin/action-grants/" + require_uuid_identifier(r.id, "native admin action grant")};
    }
    throw AppError::invalid("The native admin request is invalid.");
}

// Gives a path for error texts without throwing. A request with a bad id yields the placeholder
// here, and the real Invalid error comes when send_native_admin builds the request again.
std::string native_admin_request_path(const NativeAdminRequest& request) {
    try {
        return build_native_admin_request(request).path;
    } catch (const AppError&) {
        return "native-admin";
    }
}

ActiveSession require_admin_session() {
    std::optional<StoredNativeAdminSession> stored;
    {
        // The lock covers only the load. The caller gets its own copy, which can become outdated
        // when another task renews the session.
        std::lock_guard lock(native_admin_session_lock());
        stored = load_native_admin_session();
    }
    if (stored)
        if (auto* active = std::get_if<ActiveSession>(&*stored)) return std::move(*active);
    throw AppError::invalid("An approved native admin session is required.");
}

AccountReply send_native_admin(const NativeAdminRequest& request, std::string body, const ActiveSession* session,
                               const NativeAdminRequestContext& context) {
    BuiltNativeAdminRequest built = build_native_admin_request(request);
    account::NativeAdminSend send{std::move(built.method), std::move(built.path), std::move(body), std::nullopt,
                                  kNativeAdminBodyLimit};
    if (session) send.admin_token = session->access_token;
    auto reply = account::send_native_admin_request(send, context);
    if (!reply) {
        // The account layer reports an oversized body by its text, so that text is compared and
        // replaced with the console's wording. Other errors pass on unchanged.
        if (reply.error().text() == account::kAccountBodyOverCapText) throw AppError::other(std::string(kOverLimit));
        throw reply.error();
    }
    return std::move(*reply);
}

std::string read_native_admin_body(AccountReply& reply) {
    // A declared length over the limit is refused before any of the body is read. The declaration
    // may be absent, so the size is checked again after reading.
    if (auto declared = reply.content_length(); declared && *declared > kNativeAdminBodyLimit)
        throw AppError::other(std::string(kOverLimit));
    if (!reply.read_body) return {};
    // Asking for one byte more than the limit separates a full body from an oversized one: 262144
    // bytes pass, while 262145 are caught by the size check below.
    auto body = reply.read_body(kNativeAdminBodyLimit + 1);
    if (!body) {
        if (body.error().text() == account::kAccountBodyOverCapText) throw AppError::other(std::string(kOverLimit));
        throw AppError::other(fmt::format("Native admin response failed: {}", body.error().text()));
    }
    if (body->size() > kNativeAdminBodyLimit) throw AppError::other(std::string(kOverLimit));
    return std::move(*body);
}

// Maps the answer without touching the vault. A body that is missing, too large or not in the
// expected form falls back to the HTTP status text and never ends the session.
NativeAdminHttpError native_admin_http_error(AccountReply& reply) {
    std::string body;
    try {
        body = read_native_admin_body(reply);
    } catch (const AppError&) {
        body.clear();  // an unreadable error body reads as none
    }
    try {
        const auto e = records::from_json<AdminErrorProjection>(body);
        const bool ending = !e.retryable && std::find(kSessionEndingCodes.begin(), kSessionEndingCodes.end(), e.code) !=
                                                kSessionEndingCodes.end();
        // The code is written into the text because names_expired and names_revoked search that
        // text. A message "Access ended" with code "session_revoked" becomes "Access ended
        // (session_revoked)", which names_revoked recognises.
        return {AppError::other(fmt::format("{} ({})", e.message, e.code)), ending};
    } catch (const std::exception&) {
        return {AppError::other(fmt::format("Native admin service returned HTTP {}.", http::status_text(reply.status))),
                false};
    }
}

AppError native_admin_service_error(AccountReply& reply) {
    NativeAdminHttpError mapped = native_admin_http_error(reply);
    if (!mapped.ends_session) return mapped.error;
    try {
        delete_native_admin_session();
    } catch (const AppError& e) {
        // The service's own error stays in front, so a failed deletion adds to the reason without
        // hiding it.
        return AppError::other(fmt::format("{} Admin vault cleanup failed: {}", mapped.error.text(), e.text()));
    }
    return mapped.error;
}

bool names_expired(const AppError& error) { return error.text().find("expired") != std::string::npos; }

bool names_revoked(const AppError& error) {
    return error.text().find("session_revoked") != std::string::npos ||
           error.text().find("invalid_admin_token") != std::string::npos;
}

// Sends the refresh token in the body and the current access token as the admin token, then checks
// the grant before storing it. Failing to write the body as JSON throws before anything is sent or
// stored.
ActiveSession renew_native_admin_session(const ActiveSession& session, const NativeAdminRequestContext& context) {
    std::string body;
    try {
        body = records::to_json(SessionRefreshRequest{session.session_id, session.refresh_token});
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    AccountReply reply = send_native_admin({RequestKind::session_renewal, {}, {}, {}}, std::move(body), &session, context);
    if (!is_2xx(reply.status)) throw native_admin_service_error(reply);
    const auto grant = parse_native_admin_response<SessionGrant>(reply, "/api/v1/admin/sessions/refresh");
    ActiveSession renewed = validate_native_admin_session_grant(grant, context.installation_id);
    // A renewal may change the tokens but not the identity behind them. If the session or device
    // id differs, the stored session is deleted and the new grant is not saved, so the user has no
    // approved session left.
    if (renewed.session_id != session.session_id || renewed.device.id != session.device.id) {
        delete_native_admin_session();
        throw AppError::other("The native admin refresh changed the bound session or device.");
    }
    // Saving comes before returning, so a task that waits for the lock finds the new access token
    // and does not renew a second time.
    save_native_admin_session(renewed);
    return renewed;
}

namespace detail {

void check_request_binding(std::string_view answered, const NativeAdminRequestContext& context) {
    if (answered != context.request_id) throw AppError::other("The native admin response request binding is invalid.");
}

// Sends the read, and on an error that names expiry picks newer tokens and sends it once more. The
// same context serves both sends and the renewal, so the caller can check the final answer against
// one request id.
AccountReply read_with_renewal(const NativeAdminRequest& request, const ActiveSession& session,
                               const NativeAdminRequestContext& context) {
    // Checked before sending, so a session bound to another installation never has its token sent
    // from here.
    if (session.installation_id != context.installation_id)
        throw AppError::other("The native admin credential belongs to a different QVX installation.");
    AccountReply reply = send_native_admin(request, {}, &session, context);
    if (is_2xx(reply.status)) return reply;
    AppError error = native_admin_service_error(reply);
    if (!names_expired(error)) throw error;
    ActiveSession chosen;
    {
        // The lock is held from the load through the renewal. Otherwise two tasks with the same
        // expired session could both load the old refresh token and both try to renew with it.
        std::lock_guard lock(native_admin_session_lock());
        auto stored = load_native_admin_session();
        const auto* active = stored ? std::get_if<ActiveSession>(&*stored) : nullptr;
        // If the stored session is gone or has another id, the caller's session was ended or
        // replaced in the meantime. The first error is then thrown, rather than repeating the read
        // under a different session.
        if (!active || active->session_id != session.session_id) throw error;
        // Another task renewed it meanwhile: its tokens serve as they are.
        chosen = active->access_token != session.access_token ? *active : renew_native_admin_session(*active, context);
    }
    // The lock is released before this send, so a slow read does not hold up other users of the
    // vault. A second failure is final, even if it names expiry again, which prevents a renewal
    // loop.
    AccountReply again = send_native_admin(request, {}, &chosen, context);
    if (!is_2xx(again.status)) throw native_admin_service_error(again);
    return again;
}

}  // namespace detail

}  // namespace qm::staff_console
