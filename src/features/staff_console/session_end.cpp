/*
 * Renews the stored approved session or ends it. Both commands gather the device headers first,
 * then hold the session lock from the load, through the service call, to the change of the record,
 * so another holder of that lock cannot replace the record in between. The installation check
 * comes before the session is put to use. Disconnecting settles an unreadable, absent or pending
 * record locally and asks the service only about an active one.
 */
#include "features/staff_console/session_end.hpp"

#include "core/error/app_error.hpp"
#include "features/staff_console/requests.hpp"
#include "features/staff_console/session_vault.hpp"
#include "features/staff_console/status.hpp"

namespace qm::staff_console {

NativeAdminStatus native_admin_session_refresh() {
    const auto context = account::native_admin_device_headers();
    std::lock_guard lock(native_admin_session_lock());
    auto stored = load_native_admin_session();
    const auto* active = stored ? std::get_if<ActiveSession>(&*stored) : nullptr;
    if (!active) throw AppError::invalid("No native admin session is active.");
    forget_unless_same_installation(active->installation_id, context);
    return native_admin_status_approved(renew_native_admin_session(*active, context));
}

NativeAdminStatus native_admin_disconnect() {
    const auto context = account::native_admin_device_headers();
    std::lock_guard lock(native_admin_session_lock());
    std::optional<StoredNativeAdminSession> stored;
    try {
        stored = load_native_admin_session();
    } catch (const AppError& e) {
        // A stored record that no longer reads would block every console command for good:
        // disconnecting removes it (the keyring's own failures still stop here).
        if (e.text() != kInvalidVaultRecordText) throw;
        delete_native_admin_session();
        return native_admin_status_disconnected();
    }
    if (!stored) return native_admin_status_disconnected();
    if (std::holds_alternative<PendingEnrollment>(*stored)) {
        delete_native_admin_session();
        return native_admin_status_disconnected();
    }
    const auto& active = std::get<ActiveSession>(*stored);
    forget_unless_same_installation(active.installation_id, context);
    AccountReply reply = send_native_admin({RequestKind::current_session, {}, {}, {}}, {}, &active, context);
    if (reply.status == 204) {
        delete_native_admin_session();
        return native_admin_status_disconnected();
    }
    NativeAdminHttpError mapped = native_admin_http_error(reply);
    // An error that does not end the session leaves the record in place, so disconnecting can be
    // tried again with the same session.
    if (!mapped.ends_session) throw mapped.error;
    delete_native_admin_session();
    return native_admin_status_outcome("revoked", "session_revoked");
}

}  // namespace qm::staff_console
