/*
 * Enrols this installation for staff access: it asks the service for a challenge, keeps it as a
 * pending enrolment, polls it while approvals come in, and exchanges an approved one for a
 * session. The session store links the steps and yields either a pending enrolment or an active
 * session. Start and poll both hold the session lock from loading the store until they return,
 * network requests included, so their changes to it cannot interleave.
 */
#include "features/staff_console/enrollment.hpp"

#include <algorithm>

#include "core/error/app_error.hpp"
#include "core/platform/app_version.hpp"
#include "core/platform/env.hpp"
#include "core/platform/utf8.hpp"
#include "features/staff_console/field_checks.hpp"
#include "features/staff_console/permissions.hpp"
#include "features/staff_console/requests.hpp"
#include "features/staff_console/session_grant.hpp"
#include "features/staff_console/session_vault.hpp"
#include "features/staff_console/status.hpp"

namespace qm::staff_console {

namespace {

bool is_2xx(long status) { return status >= 200 && status <= 299; }

// The interval must be 5 to 60 seconds, and at least one approval must be required: 0 of 2 and 2
// of 2 pass, 3 of 2 fails.
bool counts_read(std::uint64_t interval, std::uint32_t required, std::uint32_t received) {
    return interval >= 5 && interval <= 60 && required >= 1 && received <= required;
}

// A value that is not valid UTF-8 counts as unset, so chosen_device_name moves on to its next
// choice.
std::optional<std::string> unicode_variable(const char* name) {
    auto value = env::get(name);
    if (!value || !utf8::is_valid(*value)) return std::nullopt;
    return value;
}

// Settled by the service without a session: the enrolment is gone.
bool ends_enrollment(std::string_view state) {
    // Pending and approved are left out because native_admin_enrollment_poll handles them itself;
    // a state outside all of these ends in its final throw.
    return state == "denied" || state == "expired" || state == "revoked" || state == "mfa_reset" ||
           state == "device_mismatch";
}

// Runs while native_admin_enrollment_poll holds the session lock, so it takes none. No session
// goes with the request, since this is the step that obtains one; the exchange secret in the body
// stands for the enrolment. The session is saved after its grant has been validated, and before
// the approved status is answered.
NativeAdminStatus exchange(const PendingEnrollment& pending) {
    std::string body;
    try {
        body = records::to_json(ChallengeExchangeRequest{pending.exchange_secret});
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    // The exchange is a request of its own, with its own request id.
    const auto context = account::native_admin_device_headers();
    require_same_installation(pending.installation_id, context);
    const NativeAdminRequest request{RequestKind::challenge_exchange, pending.challenge_id, {}, {}};
    AccountReply reply = send_native_admin(request, std::move(body), nullptr, context);
    if (!is_2xx(reply.status)) throw native_admin_service_error(reply);
    const auto grant = parse_native_admin_response<SessionGrant>(reply, native_admin_request_path(request));
    const ActiveSession session = validate_native_admin_session_grant(grant, context.installation_id);
    save_native_admin_session(session);
    return native_admin_status_approved(session);
}

}  // namespace

std::string chosen_device_name() {
    if (auto name = unicode_variable("COMPUTERNAME")) return *name;
    if (auto name = unicode_variable("HOSTNAME")) return *name;
    return "QVX desktop";
}

// The length check sees the name as given, and the trimmed form is what goes to the service.
std::string native_admin_device_name(std::string name) {
    if (!is_native_admin_text(name, 120))
        throw AppError::invalid("Native admin device name must be between 1 and 120 characters.");
    return std::string(utf8::trim_white_space(name));
}

PendingEnrollment validate_native_admin_challenge(const ChallengeCreateResponse& c,
                                                  const account::NativeAdminRequestContext& context,
                                                  const std::vector<std::string>& requested_permissions) {
    // The secret is measured in bytes, at least 32. The expiry merely has to be readable here;
    // whether it has passed is tested when the stored enrolment is next used.
    const bool ok = c.state == "pending" && is_canonical_uuid(c.challenge_id) && c.exchange_secret.size() >= 32 &&
                    !utf8::trim_white_space(c.user_code).empty() &&
                    is_native_admin_verification_uri(c.verification_uri, context.origin) &&
                    time_text::parse_rfc3339(c.expires_at).has_value() &&
                    counts_read(c.interval_seconds, c.approvals_required, c.approvals_received);
    if (!ok) throw AppError::other("The native admin enrollment response is invalid.");
    return {c.challenge_id,       c.exchange_secret,    c.user_code,          c.verification_uri,
            c.expires_at,         c.interval_seconds,   c.approvals_required, c.approvals_received,
            requested_permissions, context.installation_id};
}

NativeAdminStatus native_admin_enrollment_start() {
    const auto context = account::native_admin_device_headers();
    const std::string device_name = native_admin_device_name(chosen_device_name());
    std::vector<std::string> permissions(kEnrollmentPermissions.begin(), kEnrollmentPermissions.end());
    // Sorted before it is checked, sent and stored, so all three see the same order.
    std::sort(permissions.begin(), permissions.end());
    check_native_admin_permission_list(permissions);

    // Held across the request so that a second start waits, then finds the enrolment saved by the
    // first and answers it instead of creating another challenge.
    std::lock_guard lock(native_admin_session_lock());
    if (auto stored = load_native_admin_session()) {
        if (std::holds_alternative<ActiveSession>(*stored))
            throw AppError::invalid("Disconnect the current native admin session before enrolling again.");
        const auto& pending = std::get<PendingEnrollment>(*stored);
        // An enrolment that has not expired is answered again from the store, without a request,
        // and so without a reason or request id.
        if (!native_admin_enrollment_expired(pending))
            return native_admin_status_with_enrollment("pending", pending, std::nullopt, std::nullopt);
        delete_native_admin_session();
    }
    const std::string body = records::to_json(
        ChallengeCreateRequest{context.installation_id, device_name, "linux", std::string(app_version()), permissions});
    AccountReply reply = send_native_admin({RequestKind::challenge_create, {}, {}, {}}, body, nullptr, context);
    if (reply.status != 201) throw native_admin_service_error(reply);
    const auto challenge = parse_native_admin_response<ChallengeCreateResponse>(reply, "/api/v1/admin/session-challenges");
    const PendingEnrollment pending = validate_native_admin_challenge(challenge, context, permissions);
    save_native_admin_session(pending);
    return native_admin_status_with_enrollment("pending", pending, std::nullopt, std::nullopt);
}

NativeAdminStatus native_admin_enrollment_poll() {
    const auto context = account::native_admin_device_headers();
    std::lock_guard lock(native_admin_session_lock());
    auto stored = load_native_admin_session();
    if (!stored) throw AppError::invalid("No native admin enrollment is pending.");
    // Polling again after approval answers the stored session and does not repeat the exchange.
    if (const auto* active = std::get_if<ActiveSession>(&*stored)) {
        forget_unless_same_installation(active->installation_id, context);
        return native_admin_status_approved(*active);
    }
    const auto& pending = std::get<PendingEnrollment>(*stored);
    forget_unless_same_installation(pending.installation_id, context);
    // An enrolment already expired by its stored time is dropped without asking the service.
    if (native_admin_enrollment_expired(pending)) {
        delete_native_admin_session();
        return native_admin_status_outcome("expired", "enrollment_expired");
    }
    const NativeAdminRequest request{RequestKind::challenge_status, pending.challenge_id, {}, {}};
    AccountReply reply = send_native_admin(request, {}, nullptr, context);
    if (!is_2xx(reply.status)) throw native_admin_service_error(reply);
    const auto answer = parse_native_admin_response<ChallengeStatusResponse>(reply, native_admin_request_path(request));
    // The answer must name both the stored challenge and this very request; a mismatch throws
    // before the stored enrolment is changed.
    const bool ok = answer.challenge_id == pending.challenge_id && answer.request_id == context.request_id &&
                    time_text::parse_rfc3339(answer.expires_at).has_value() &&
                    counts_read(answer.interval_seconds, answer.approvals_required, answer.approvals_received);
    if (!ok) throw AppError::other("The native admin enrollment status is invalid.");
    // Progress is written to a copy. The four fields below come from the answer, while the secret,
    // user code, address, permissions and installation stay as they were first stored.
    PendingEnrollment updated = pending;
    updated.expires_at = answer.expires_at;
    updated.interval_seconds = answer.interval_seconds;
    updated.approvals_required = answer.approvals_required;
    updated.approvals_received = answer.approvals_received;
    if (answer.state == "pending") {
        // Saving matters beyond the counts: the new expires_at is what the next poll or start
        // tests for expiry.
        save_native_admin_session(updated);
        return native_admin_status_with_enrollment("pending", updated, answer.reason, answer.request_id);
    }
    if (ends_enrollment(answer.state)) {
        // Removing the enrolment lets the next start create a new challenge; the service's state
        // is passed on as the status.
        delete_native_admin_session();
        NativeAdminStatus s{answer.state};
        s.request_id = answer.request_id;
        s.reason = answer.reason;
        return s;
    }
    if (answer.state == "approved") return exchange(updated);
    throw AppError::other("The native admin enrollment state is invalid.");
}

}  // namespace qm::staff_console
