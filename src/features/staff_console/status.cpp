/*
 * Works out the administrator state from the stored record and, for an approved session, from the
 * service's answer. The status command holds the session lock across the load, the installation
 * check, any deletion and the requests, including a renewal. Pending enrolments are judged from
 * the record alone. The builders fill only the parts of the status that belong to a state, and the
 * other session commands use them too.
 */
#include "features/staff_console/status.hpp"

#include "core/error/app_error.hpp"
#include "features/staff_console/requests.hpp"
#include "features/staff_console/session_vault.hpp"

namespace qm::staff_console {

namespace {

constexpr std::string_view kMePath = "/api/v1/admin/me";

bool is_2xx(long status) { return status >= 200 && status <= 299; }

// The service's answer for the stored session, or why it does not confirm it.
NativeAdminStatus confirmed(AccountReply& reply, const ActiveSession& stored,
                            const account::NativeAdminRequestContext& context) {
    const auto answer = parse_native_admin_response<SessionStatusResponse>(reply, kMePath);
    // The answer must echo the request id of this context and match the stored session, actor,
    // device and permissions. The actor and device ids each occur twice in the answer, and both
    // places are compared, so an answer that mixes two sessions is refused.
    const bool ok = answer.state == "approved" && answer.request_id == context.request_id &&
                    answer.session.id == stored.session_id && answer.session.actor_id == stored.actor.id &&
                    answer.actor.id == stored.actor.id && answer.session.device_id == stored.device.id &&
                    answer.device.id == stored.device.id && answer.session.permissions == stored.permissions;
    if (!ok) throw AppError::other("The native admin session status is invalid.");
    NativeAdminStatus s{"approved"};
    // The details shown come from the answer that has just been matched, so fields outside the
    // comparison carry the service's values and not the stored ones.
    s.session = answer.session;
    s.actor = answer.actor;
    s.device = answer.device;
    s.request_id = answer.request_id;
    return s;
}

// Asks with the stored session and, when the error names expiry, renews and asks one more time. A
// second expiry error is thrown like other failures, so the exchange cannot loop. Revocation is
// returned as a state for the console to show instead of an exception.
NativeAdminStatus approved_status(const ActiveSession& stored, const account::NativeAdminRequestContext& context) {
    const NativeAdminRequest me{RequestKind::session_status, {}, {}, {}};
    AccountReply reply = send_native_admin(me, {}, &stored, context);
    if (is_2xx(reply.status)) return confirmed(reply, stored, context);
    AppError error = native_admin_service_error(reply);
    if (names_expired(error)) {
        // The lock held since the load covers the renewal: no reload.
        const ActiveSession renewed = renew_native_admin_session(stored, context);
        AccountReply again = send_native_admin(me, {}, &renewed, context);
        // The second answer is compared with the renewed session, since that is the one it was
        // asked about.
        if (is_2xx(again.status)) return confirmed(again, renewed, context);
        AppError second = native_admin_service_error(again);
        if (names_revoked(second)) return native_admin_status_outcome("revoked", "session_revoked");
        throw second;
    }
    if (names_revoked(error)) return native_admin_status_outcome("revoked", "session_revoked");
    throw error;
}

}  // namespace

NativeAdminStatus native_admin_status_disconnected(std::optional<std::string> reason) {
    NativeAdminStatus s{"disconnected"};
    s.reason = std::move(reason);
    return s;
}

NativeAdminStatus native_admin_status_approved(const ActiveSession& a) {
    NativeAdminStatus s{"approved"};
    // Built by position from the stored session. The expiry handed over is the refresh expiry, not
    // the access expiry, which a renewal can outlive.
    s.session = NativeAdminSessionProjection{a.session_id,  a.actor.id,          a.device.id,         a.permissions,
                                             a.issued_at,   a.refresh_expires_at, a.device.last_used_at};
    s.actor = a.actor;
    s.device = a.device;
    return s;
}

NativeAdminStatus native_admin_status_with_enrollment(std::string state, const PendingEnrollment& e,
                                                      std::optional<std::string> reason,
                                                      std::optional<std::string> request_id) {
    NativeAdminStatus s{std::move(state)};
    // Copied field by field in the view's member order, so the stored installation id, for one,
    // does not reach the status.
    s.enrollment = NativeAdminEnrollmentView{e.challenge_id,       e.user_code,          e.verification_uri,
                                             e.expires_at,         e.interval_seconds,   e.approvals_required,
                                             e.approvals_received};
    s.reason = std::move(reason);
    s.request_id = std::move(request_id);
    return s;
}

NativeAdminStatus native_admin_status_outcome(std::string state, std::string reason) {
    NativeAdminStatus s{std::move(state)};
    s.reason = std::move(reason);
    return s;
}

void require_same_installation(std::string_view stored_installation_id,
                               const account::NativeAdminRequestContext& context) {
    if (stored_installation_id != context.installation_id) throw AppError::other(std::string(kOtherInstallationText));
}

void forget_unless_same_installation(std::string_view stored_installation_id,
                                     const account::NativeAdminRequestContext& context) {
    if (stored_installation_id == context.installation_id) return;
    // The deletion comes before the throw, so the next load after a successful deletion finds
    // nothing stored.
    delete_native_admin_session();
    throw AppError::other(std::string(kOtherInstallationText));
}

bool native_admin_enrollment_expired(const PendingEnrollment& enrollment, time_text::UtcTime now) {
    const auto at = time_text::parse_rfc3339(enrollment.expires_at);
    // The expiry moment itself counts as expired: an enrolment ending at 12:00:00 is over when
    // `now` is 12:00:00. Treating an unreadable time the same way lets the status command drop the
    // record instead of reporting it pending for good.
    return !at || now >= *at;
}

NativeAdminStatus native_admin_status() {
    // One context serves the installation check, the requests and the renewal, so the request id
    // compared in the answer is the one that was sent.
    const auto context = account::native_admin_device_headers();
    std::lock_guard lock(native_admin_session_lock());
    auto stored = load_native_admin_session();
    if (!stored) return native_admin_status_disconnected();
    if (const auto* pending = std::get_if<PendingEnrollment>(&*stored)) {
        // A pending enrolment of another installation is refused but stays stored, unlike an
        // active session, which is deleted on a mismatch.
        require_same_installation(pending->installation_id, context);
        if (native_admin_enrollment_expired(*pending)) {
            // The expired state is reported once: with the record gone, the next call returns
            // "disconnected".
            delete_native_admin_session();
            return native_admin_status_outcome("expired", "enrollment_expired");
        }
        return native_admin_status_with_enrollment("pending", *pending, std::nullopt, std::nullopt);
    }
    const auto& active = std::get<ActiveSession>(*stored);
    forget_unless_same_installation(active.installation_id, context);
    return approved_status(active, context);
}

}  // namespace qm::staff_console
