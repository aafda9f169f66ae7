/*
 * Turns a staff action into a grant request, sends it, and refuses an answer that does not fit
 * what was asked. The input is a variant: its index picks a table row giving the action name,
 * resource type and permission, and a check overload for the kind tests the fields and builds the
 * payload. A grant that comes back passes one set of consistency tests, and is also compared with
 * the body sent or with the identifiers a status query names. The request context is fetched once
 * per call, because the grant must carry the request id that went out with it.
 */
#include "features/staff_console/actions.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "features/staff_console/field_checks.hpp"
#include "features/staff_console/permissions.hpp"
#include "features/staff_console/requests.hpp"
#include "features/staff_console/views.hpp"

namespace qm::staff_console {

namespace {

using json = nlohmann::json;
using F = ResourceIdForm;

// Two lookups read these rows: validate_native_admin_action by position, from the variant's index,
// and kind_of_action by the action string. A row out of order would send one kind's payload under
// another's action name and permission. The permission is listed because it does not follow from
// the action's prefix: security.device.revoke_one needs admin.identity, while
// security.incident.transition needs admin.security.
constexpr std::array<NativeAdminActionKind, 19> kKinds = {{
    {"update_user_status", "identity.user.status.update", "user", "admin.identity", F::decimal, ""},
    {"revoke_device", "security.device.revoke_one", "desktop_device", "admin.identity", F::uuid, ""},
    {"revoke_admin_session", "security.admin_session.revoke", "native_admin_session", "admin.identity", F::uuid, ""},
    {"transition_incident", "security.incident.transition", "security_incident", "admin.security", F::uuid, ""},
    {"contain_account", "security.global_containment", "user", "admin.security", F::decimal, ""},
    {"restore_account", "security.global_restoration", "user", "admin.security", F::decimal, ""},
    {"grant_temporary_permission", "admin.permission.grant.non_financial_temporary", "native_admin_session",
     "admin.identity", F::uuid, ""},
    {"grant_financial_or_permanent_permission", "admin.permission.grant.financial_or_permanent", "user",
     "admin.identity", F::decimal, ""},
    {"revoke_permission", "admin.permission.revoke", "native_admin_permission_grant", "admin.identity", F::uuid, ""},
    {"run_alert_drill", "security.alert.drill", "system", "admin.security", F::fixed, "security"},
    {"retry_extension_pipeline", "extension.pipeline.retry", "extension_submission", "admin.extensions", F::decimal, ""},
    {"request_extension_changes", "extension.submission.request_changes", "extension_submission", "admin.extensions",
     F::decimal, ""},
    {"reject_extension_submission", "extension.submission.reject", "extension_submission", "admin.extensions",
     F::decimal, ""},
    {"approve_publish_extension", "extension.submission.approve_publish", "extension_submission", "admin.extensions",
     F::decimal, ""},
    {"grant_extension_review_exception", "extension.review_exception.grant", "extension_submission",
     "admin.extensions", F::decimal, ""},
    {"revoke_extension_review_exception", "extension.review_exception.revoke", "extension_review_exception",
     "admin.extensions", F::decimal, ""},
    {"revoke_extension_version", "extension.version.revoke", "extension_version", "admin.extensions", F::uuid, ""},
    {"revoke_extension_listing", "extension.listing.revoke", "extension_listing", "admin.extensions", F::decimal, ""},
    {"publish_catalog", "catalog.publish", "system", "admin.catalog", F::fixed, "catalog"},
}};
// Catches a kind added to the variant without a row, whose index would run past the table. It
// compares counts, not order, so swapped rows still compile.
static_assert(kKinds.size() == std::variant_size_v<NativeAdminActionInput>);

constexpr std::string_view kUser = "user identifier";
constexpr std::string_view kSession = "session identifier";
constexpr std::string_view kSubmission = "extension submission identifier";
constexpr std::string_view kGrantInvalid = "The native admin action grant response is invalid.";

// What a kind's checks give: the resource it works on and its own payload keys.
struct Checked {
    std::string resource_id;
    std::uint64_t resource_version = 0;
    // Starts as an object, so kinds without keys of their own, such as a device revocation, send
    // {} rather than null.
    json payload = json::object();
};

// Keeps an optional key in the payload with an explicit null instead of leaving the key out.
json or_null(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

std::string one_of(std::string value, std::initializer_list<std::string_view> allowed, std::string_view message) {
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) throw AppError::invalid(std::string(message));
    return value;
}

// Absent text skips the check, but text that is present is checked like a required field, even
// when it is empty.
std::optional<std::string> bounded_if(std::optional<std::string> text, std::size_t max, std::string_view label) {
    if (!text) return std::nullopt;
    return require_native_admin_text(std::move(*text), max, label);
}

// Absent passes; else an RFC 3339 instant strictly after now, passed on as written.
std::optional<std::string> exception_expiry(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    // Compared in whole seconds first: a far-off year does not fit a nanosecond clock.
    const auto at = time_text::parse_rfc3339_parts(*text);
    if (!at) throw AppError::invalid("The native admin exception expiry is invalid.");
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto now_s = std::chrono::floor<std::chrono::seconds>(now);
    // Brings the fraction to exactly nine digits so it reads as nanoseconds: "5" becomes
    // "500000000", a twelve-digit fraction loses its last three digits, and no fraction becomes
    // nine zeros.
    std::string digits = at->fraction.substr(0, 9);
    digits.resize(9, '0');
    // Different seconds settle the order alone. Within the same second the nanoseconds decide:
    // with now at 400000000, a fraction of "5" gives 500000000 and passes, while "4" gives
    // 400000000 and fails, because equal is not later.
    const bool later = at->unix_seconds != now_s.count()
                           ? at->unix_seconds > now_s.count()
                           : std::stoll(digits) > std::chrono::duration_cast<std::chrono::nanoseconds>(now - now_s).count();
    if (!later) throw AppError::invalid("The native admin exception expiry must be in the future.");
    return text;
}

std::string scope(std::string text, ScopePart part) { return check_native_admin_permission_scope(std::move(text), part); }

// The check overloads move fields out of the input, so an input can be checked once. None of them
// touches reason, which validate_native_admin_action takes afterwards. Here a bad status is
// reported before a bad user id, because the id is checked in the return.
Checked check(UpdateUserStatus& a) {
    json p = json::object();
    p["status"] = one_of(std::move(a.status), {"active", "suspended", "closed"},
                         "The native admin account status is invalid.");
    return {require_native_admin_decimal_id(std::move(a.user_id), kUser), a.resource_version, std::move(p)};
}
Checked check(RevokeDevice& a) {
    return {require_native_admin_uuid(std::move(a.device_id), "device identifier"), a.resource_version};
}
Checked check(RevokeAdminSession& a) {
    return {require_native_admin_uuid(std::move(a.session_id), kSession), a.resource_version};
}
Checked check(TransitionIncident& a) {
    json p = json::object();
    p["transition"] = one_of(std::move(a.transition), {"acknowledge", "resolve", "false_positive"},
                             "The native admin incident transition is invalid.");
    p["note"] = require_native_admin_text(std::move(a.note), 1000, "incident note");
    return {require_native_admin_uuid(std::move(a.incident_id), "incident identifier"), a.resource_version,
            std::move(p)};
}
// Containment and its restoration differ only in their labels.
template <class A>
Checked account_change(A& a, std::string_view what) {
    json p = json::object();
    // The label is built from what: "containment" gives "public containment reason". This reason
    // is required, with a limit of 500, whereas the internal note may be absent and has a limit of
    // 2000.
    p["public_reason"] = require_native_admin_text(std::move(a.public_reason), 500, fmt::format("public {} reason", what));
    p["internal_note"] = or_null(bounded_if(std::move(a.internal_note), 2000, fmt::format("internal {} note", what)));
    return {require_native_admin_decimal_id(std::move(a.user_id), kUser), a.resource_version, std::move(p)};
}
Checked check(ContainAccount& a) { return account_change(a, "containment"); }
Checked check(RestoreAccount& a) { return account_change(a, "restoration"); }
// Both ends of the range count: 5 and 1440 minutes (24 hours) pass, 4 and 1441 fail. A permission
// that passes the general check but is not a temporary one is turned away and has to go through
// GrantFinancialOrPermanentPermission. The resource is the session, so its id is a UUID.
Checked check(GrantTemporaryPermission& a) {
    if (a.duration_minutes < 5 || a.duration_minutes > 1440)
        throw AppError::invalid("Temporary admin access must last between 5 and 1440 minutes.");
    std::string permission = check_native_admin_permission(std::move(a.permission));
    if (!is_temporary_permission(permission))
        throw AppError::invalid("This native admin permission requires the financial or permanent approval path.");
    json p = json::object();
    p["duration_minutes"] = a.duration_minutes;
    p["permission"] = std::move(permission);
    p["scope_type"] = scope(std::move(a.scope_type), ScopePart::type);
    p["scope_id"] = scope(std::move(a.scope_id), ScopePart::id);
    return {require_native_admin_uuid(std::move(a.session_id), kSession), a.resource_version, std::move(p)};
}
// Permanent and timed access exclude each other: permanent passes without a duration and fails
// with 60, while timed access needs a duration from 5 to 525600 minutes, which is 365 days. Unlike
// the temporary path, the resource is the user, and the session is an optional payload key that
// goes out as null when absent.
Checked check(GrantFinancialOrPermanentPermission& a) {
    const bool duration_ok = a.permanent ? !a.duration_minutes
                                         : a.duration_minutes && *a.duration_minutes >= 5 && *a.duration_minutes <= 525600;
    if (!duration_ok) throw AppError::invalid("The permanent or financial admin access duration is invalid.");
    json p = json::object();
    p["duration_minutes"] = a.duration_minutes ? json(*a.duration_minutes) : json(nullptr);
    p["native_admin_session_id"] = a.native_admin_session_id
                                       ? json(require_native_admin_uuid(std::move(*a.native_admin_session_id), kSession))
                                       : json(nullptr);
    p["permanent"] = a.permanent;
    p["permission"] = check_native_admin_permission(std::move(a.permission));
    p["scope_type"] = scope(std::move(a.scope_type), ScopePart::type);
    p["scope_id"] = scope(std::move(a.scope_id), ScopePart::id);
    return {require_native_admin_decimal_id(std::move(a.user_id), kUser), a.resource_version, std::move(p)};
}
Checked check(RevokePermission& a) {
    return {require_native_admin_uuid(std::move(a.grant_id), "permission grant identifier"), a.resource_version};
}
// The drill acts on the system, so the resource is a fixed id at version 0. Both values must agree
// with what validate_native_admin_action_status_input accepts for this action, or the grant could
// not be queried later.
Checked check(RunAlertDrill& a) {
    json p = json::object();
    p["note"] = require_native_admin_text(std::move(a.note), 255, "alert drill note");
    return {"security", 0, std::move(p)};
}
Checked check(RetryExtensionPipeline& a) {
    return {require_native_admin_decimal_id(std::move(a.submission_id), kSubmission), a.resource_version};
}
// Serves the three review decisions whose payload is just notes. The id is checked into a local
// first, so a bad id is reported before bad notes; checking it in the return, as account_change
// does, would reverse that.
template <class A>
Checked review_decision(A& a) {
    std::string id = require_native_admin_decimal_id(std::move(a.submission_id), kSubmission);
    json p = json::object();
    p["notes"] = require_native_admin_text(std::move(a.notes), 2000, "extension review notes");
    return {std::move(id), a.resource_version, std::move(p)};
}
Checked check(RequestExtensionChanges& a) { return review_decision(a); }
Checked check(RejectExtensionSubmission& a) { return review_decision(a); }
Checked check(ApprovePublishExtension& a) { return review_decision(a); }
// Errors surface in the order id, code, expiry, justification. A given expiry must lie in the
// future at the moment of this check.
Checked check(GrantExtensionReviewException& a) {
    std::string id = require_native_admin_decimal_id(std::move(a.submission_id), kSubmission);
    json p = json::object();
    p["code"] = require_native_admin_text(std::move(a.code), 120, "extension exception code");
    p["expires_at"] = or_null(exception_expiry(std::move(a.expires_at)));
    p["justification"] = require_native_admin_text(std::move(a.justification), 2000, "extension exception justification");
    return {std::move(id), a.resource_version, std::move(p)};
}
Checked check(RevokeExtensionReviewException& a) {
    return {require_native_admin_decimal_id(std::move(a.exception_id), "extension review exception identifier"),
            a.resource_version};
}
Checked check(RevokeExtensionVersion& a) {
    std::string id = require_native_admin_uuid(std::move(a.version_id), "extension version identifier");
    json p = json::object();
    p["reason_code"] = require_revocation_reason_code(std::move(a.reason_code));
    return {std::move(id), a.resource_version, std::move(p)};
}
Checked check(RevokeExtensionListing& a) {
    std::string id = require_native_admin_decimal_id(std::move(a.listing_id), "extension listing identifier");
    json p = json::object();
    p["reason_code"] = require_revocation_reason_code(std::move(a.reason_code));
    return {std::move(id), a.resource_version, std::move(p)};
}
Checked check(PublishCatalog&) { return {"catalog", 0}; }

// Searches by the name sent to the service, not by tag: "catalog.publish" finds a row,
// "publish_catalog" gives null. The pointer refers to the constant table, so it stays valid for
// the whole run.
const NativeAdminActionKind* kind_of_action(std::string_view action) {
    for (const auto& k : kKinds)
        if (k.action == action) return &k;
    return nullptr;
}

// Tells whether a grant is consistent in itself and answers this request, leaving the throw to
// validate_native_admin_action_grant. For a newly created grant status is null and the comparison
// with asked identifiers is skipped; native_admin_action_start then makes its own.
bool grant_fits(const NativeAdminActionGrant& g, const account::NativeAdminRequestContext& context,
                const NativeAdminActionStatusInput* status) {
    static constexpr std::array<std::string_view, 6> kStates = {"pending", "approved", "consumed",
                                                                "denied",  "expired",  "revoked"};
    if (std::find(kStates.begin(), kStates.end(), g.state) == kStates.end()) return false;
    // A user code and verification address belong to a pending grant: both must be there while it
    // waits, and neither in the other five states. An approved grant that still carries a user
    // code is refused.
    if (g.state == "pending") {
        if (!g.user_code || !is_native_admin_text(*g.user_code, 64)) return false;
        if (!g.verification_uri || !is_native_admin_verification_uri(*g.verification_uri, context.origin)) return false;
    } else if (g.user_code || g.verification_uri) {
        return false;
    }
    // A consumed grant must carry a result object, and a result in another state is refused:
    // consumed with [] fails, and so does approved with {}.
    if (g.state == "consumed" ? !(g.result && g.result->is_object()) : g.result.has_value()) return false;
    // The request id ties the answer to the request sent with this context, so an answer to an
    // earlier request is refused even when it describes the same grant.
    if (g.request_id != context.request_id || !is_canonical_uuid(g.id)) return false;
    if (status && (g.id != status->grant_id || g.action != status->action ||
                   g.resource_type != status->resource_type || g.resource_id != status->resource_id ||
                   g.resource_version != status->resource_version || g.payload_digest != status->payload_digest))
        return false;
    // Counted as received, not trimmed.
    if (utf8::trim_white_space(g.reason).empty() || utf8::first_chars(g.reason, 255).size() != g.reason.size())
        return false;
    if (!is_native_admin_digest(g.payload_digest)) return false;
    // One or two approvals may be required, and no more than that received: 0 of 1 and 2 of 2
    // pass, 3 of 2 fails.
    if (g.approvals_required < 1 || g.approvals_required > 2 || g.approvals_received > g.approvals_required)
        return false;
    // The expiry has to be readable but may lie in the past, since expired is one of the accepted
    // states.
    return time_text::parse_rfc3339_parts(g.expires_at).has_value();
}

void check_installation(const ActiveSession& session, const account::NativeAdminRequestContext& context) {
    if (session.installation_id != context.installation_id)
        throw AppError::other("The native admin credential belongs to a different QVX installation.");
}

NativeAdminActionGrant read_grant(AccountReply& reply, const NativeAdminRequest& request,
                                  const account::NativeAdminRequestContext& context,
                                  const NativeAdminActionStatusInput* status) {
    auto grant = parse_native_admin_response<NativeAdminActionGrant>(reply, native_admin_request_path(request));
    return validate_native_admin_action_grant(std::move(grant), context, status);
}

}  // namespace

const std::array<NativeAdminActionKind, 19>& native_admin_action_kinds() { return kKinds; }

// Takes the input by value because its strings are moved out in two passes: check takes the kind's
// own fields, then the second visit takes reason. A bad field is therefore reported before a bad
// reason.
NativeAdminActionRequest validate_native_admin_action(NativeAdminActionInput input) {
    const NativeAdminActionKind& kind = kKinds[input.index()];
    Checked checked = std::visit([](auto& a) { return check(a); }, input);
    // Drawn anew on each call that gets past the field checks, so starting the same action twice
    // sends two different keys.
    std::string key = uuid::new_v4_simple();
    std::string reason = std::visit([](auto& a) { return std::move(a.reason); }, input);
    NativeAdminActionRequest out;
    out.body.reason = require_native_admin_text(std::move(reason), 255, "operation reason");
    out.body.action = kind.action;
    out.body.idempotency_key = std::move(key);
    out.body.payload = std::move(checked.payload);
    out.body.resource_id = std::move(checked.resource_id);
    out.body.resource_type = kind.resource_type;
    out.body.resource_version = checked.resource_version;
    out.permission = kind.permission;
    return out;
}

// The checks' results are dropped and the input itself is returned, so the grant is later compared
// with the text as the caller gave it. The action is looked up before the resource, because its
// row decides which type, id form and version apply.
NativeAdminActionStatusInput validate_native_admin_action_status_input(NativeAdminActionStatusInput input) {
    require_native_admin_uuid(input.grant_id, "action grant identifier");
    const NativeAdminActionKind* kind = kind_of_action(input.action);
    if (!kind) throw AppError::invalid("The native admin action status type is invalid.");
    if (input.resource_type != kind->resource_type)
        throw AppError::invalid("The native admin action status resource type is invalid.");
    constexpr std::string_view kResource = "action resource identifier";
    switch (kind->id_form) {
        case F::decimal: require_native_admin_decimal_id(input.resource_id, kResource); break;
        case F::uuid: require_native_admin_uuid(input.resource_id, kResource); break;
        case F::fixed:
            if (input.resource_id != kind->fixed_id)
                throw AppError::invalid("The native admin action status resource identifier is invalid.");
            break;
    }
    // The fixed system resources use version 0 and the others start at 1: catalog.publish with
    // version 1 fails, and so does a user action with version 0.
    const bool version_ok = kind->id_form == F::fixed ? input.resource_version == 0 : input.resource_version >= 1;
    if (!version_ok) throw AppError::invalid("The native admin action status resource version is invalid.");
    if (!is_native_admin_digest(input.payload_digest))
        throw AppError::invalid("The native admin action status payload digest is invalid.");
    return input;
}

NativeAdminActionGrant validate_native_admin_action_grant(NativeAdminActionGrant grant,
                                                          const account::NativeAdminRequestContext& context,
                                                          const NativeAdminActionStatusInput* status) {
    if (!grant_fits(grant, context, status)) throw AppError::other(std::string(kGrantInvalid));
    return grant;
}

// Local checks come before the request: a session must exist, the input must validate, the session
// must hold the permission and the installation must match. Validation has to precede the
// permission check, because it supplies the permission to look for.
NativeAdminActionGrant native_admin_action_start(NativeAdminActionInput input) {
    const ActiveSession session = require_admin_session();
    NativeAdminActionRequest request = validate_native_admin_action(std::move(input));
    require_session_permission(session, request.permission, "administrator operation");
    std::string body;
    try {
        body = records::to_json(request.body);
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    // This one context serves both for sending and for checking the grant. Fetching it again for
    // the check could bring another request id, and the right answer would be refused.
    const auto context = account::native_admin_device_headers();
    check_installation(session, context);
    const NativeAdminRequest create{RequestKind::action_grant_create, {}, {}, {}};
    AccountReply reply = send_native_admin(create, std::move(body), &session, context);
    // Creation is accepted at exactly 201, so a 200 counts as a service error here, while the
    // status query takes the whole 2xx range.
    if (reply.status != 201) throw native_admin_service_error(reply);
    NativeAdminActionGrant grant = read_grant(reply, create, context, nullptr);
    const auto& b = request.body;
    // The grant checks ran without a status to compare with, so the action and resource are
    // matched here against the body that was sent.
    if (grant.action != b.action || grant.resource_type != b.resource_type || grant.resource_id != b.resource_id ||
        grant.resource_version != b.resource_version)
        throw AppError::other("The native admin action grant does not match the requested operation.");
    return grant;
}

// The input is checked before a session is asked for, so a malformed query fails the same way with
// or without one. The checked copy then gives the grant id for the request and the values the
// answer must repeat.
NativeAdminActionGrant native_admin_action_status(NativeAdminActionStatusInput input) {
    const NativeAdminActionStatusInput asked = validate_native_admin_action_status_input(std::move(input));
    const ActiveSession session = require_admin_session();
    const auto context = account::native_admin_device_headers();
    check_installation(session, context);
    const NativeAdminRequest request{RequestKind::action_grant_status, asked.grant_id, {}, {}};
    AccountReply reply = send_native_admin(request, {}, &session, context);
    if (reply.status < 200 || reply.status > 299) throw native_admin_service_error(reply);
    return read_grant(reply, request, context, &asked);
}

}  // namespace qm::staff_console
