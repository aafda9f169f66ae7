#pragma once
// Every exchange of the staff console with the service: the request kinds and their paths, the
// approved-session requirement, answer bodies read under the console's limit, error answers
// mapped (and the stored session ended where the service says so), records read with their
// request binding, and one renewal when the service calls the session expired.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/account/staff_request.hpp"
#include "features/staff_console/session_vault.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

using account::NativeAdminRequestContext;
using account::AccountReply;

inline constexpr std::uint64_t kNativeAdminBodyLimit = 262144;

enum class RequestKind {
    challenge_create,
    challenge_status,
    challenge_exchange,
    session_status,
    session_renewal,
    current_session,
    capabilities,
    system_health,
    audit_events,
    identity,
    firewall,
    security_incidents,
    extension_submissions,
    extension_submission,
    catalog_health,
    orders_attention,
    action_grant_create,
    action_grant_status,
};

struct NativeAdminRequest {
    RequestKind kind;
    std::string id;  // the challenge, submission or grant the kind names
    std::optional<std::string> q;
    std::optional<std::string> cursor;
};

struct BuiltNativeAdminRequest {
    std::string method;
    std::string path;  // with its query
};

// Throws AppError Invalid "The {label} ID is invalid." for an identifier outside its rule.
BuiltNativeAdminRequest build_native_admin_request(const NativeAdminRequest& request);
// The path the request goes to, or "native-admin" when it cannot be built.
std::string native_admin_request_path(const NativeAdminRequest& request);

// "/api/v1/admin/session-challenges/{id}" for a canonical id; else throws Invalid.
std::string require_uuid_identifier(std::string_view id, std::string_view label);

// The stored approved session, loaded under the lock. Throws the vault's AppError or Invalid
// "An approved native admin session is required.".
ActiveSession require_admin_session();

// Sends one console request: `session`'s access token as the admin token when there is one.
// Throws AppError when it cannot be built or sent (nothing stored is changed then).
AccountReply send_native_admin(const NativeAdminRequest& request, std::string body, const ActiveSession* session,
                               const NativeAdminRequestContext& context);

// The whole body, at most kNativeAdminBodyLimit bytes. Throws AppError Other.
std::string read_native_admin_body(AccountReply& reply);

struct NativeAdminHttpError {
    AppError error;
    bool ends_session = false;  // a non-retryable session-ending code
};
// The error of an answer outside 200..299: "{message} ({code})" from the service's error body, else
// "Native admin service returned HTTP {status}.".
NativeAdminHttpError native_admin_http_error(AccountReply& reply);
// native_admin_http_error, with the stored session deleted (without the lock) when it ends it.
AppError native_admin_service_error(AccountReply& reply);

// The answer's body read as one T. Throws AppError Other "The native admin response was invalid
// ({path}): {reason}" or the body reader's error.
template <class T>
T parse_native_admin_response(AccountReply& reply, std::string_view path_text) {
    const std::string body = read_native_admin_body(reply);
    try {
        return records::from_json<T>(body);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("The native admin response was invalid ({}): {}", path_text, e.what()));
    }
}

// Renews the session (the caller holds the lock) and saves it. Throws AppError.
ActiveSession renew_native_admin_session(const ActiveSession& session, const NativeAdminRequestContext& context);

// Whether an error's text names the session as expired, or as revoked.
bool names_expired(const AppError& error);
bool names_revoked(const AppError& error);

namespace detail {
// The 2xx answer of a console read made with `session`, renewed once (under the lock) when the
// service calls it expired. Throws AppError.
AccountReply read_with_renewal(const NativeAdminRequest& request, const ActiveSession& session,
                               const NativeAdminRequestContext& context);
void check_request_binding(std::string_view answered, const NativeAdminRequestContext& context);
}  // namespace detail

// A console record read: the installation checked, the answer's `request_id` bound to the request.
template <class T>
T read_native_admin_record(const NativeAdminRequest& request, const ActiveSession& session) {
    const NativeAdminRequestContext context = account::native_admin_device_headers();
    const std::string path = native_admin_request_path(request);
    AccountReply reply = detail::read_with_renewal(request, session, context);
    T record = parse_native_admin_response<T>(reply, path);
    detail::check_request_binding(record.request_id, context);
    return record;
}

}  // namespace qm::staff_console
