/*
 * Checks a service grant and builds the session record from it, writing nothing to the vault. The
 * permission list and the two expiry texts come first because each has its own error; the
 * remaining conditions share one.
 */
#include "features/staff_console/session_grant.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/account/endpoint.hpp"
#include "features/staff_console/field_checks.hpp"
#include "features/staff_console/permissions.hpp"

namespace qm::staff_console {

ActiveSession validate_native_admin_session_grant(const SessionGrant& g, std::string_view installation_id,
                                                  time_text::UtcTime now) {
    check_native_admin_permission_list(g.permissions);
    const auto access = time_text::parse_rfc3339(g.access_expires_at);
    if (!access) throw AppError::other("The native admin access expiry is invalid.");
    const auto refresh = time_text::parse_rfc3339(g.refresh_expires_at);
    if (!refresh) throw AppError::other("The native admin refresh expiry is invalid.");
    // The order of the expiries is strict: access and refresh both ending at 10:00 are refused.
    // The permissions appear twice in a grant, on the actor and at the top, and must agree.
    const bool ok = g.state == "approved" && is_canonical_uuid(g.session_id) && account::is_sendable_token(g.access_token) &&
                    account::is_sendable_token(g.refresh_token) && *access < *refresh && !utf8::trim_white_space(g.actor.id).empty() &&
                    !utf8::trim_white_space(g.device.id).empty() && g.actor.permissions == g.permissions &&
                    g.device.status == "active" && time_text::parse_rfc3339(g.device.last_used_at).has_value();
    if (!ok) throw AppError::other("The native admin session grant is invalid.");
    // The values follow the member order of ActiveSession, and with several neighbouring strings a
    // swap would still compile. The time text in the middle comes from `now`, not from the
    // service.
    return {g.session_id,
            g.access_token,
            g.refresh_token,
            g.access_expires_at,
            g.refresh_expires_at,
            time_text::utc_offset_text(now),
            g.actor,
            g.device,
            g.permissions,
            std::string(installation_id)};
}

}  // namespace qm::staff_console
