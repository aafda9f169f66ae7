#pragma once
// The account pages of the window that read and change the account service's views: the profile
// with its display name, and privacy with its links and the telemetry preference (which also
// drives this installation's own telemetry switch). Each answer passes the view's rules before it
// is shown.
#include <string>
#include <string_view>

#include "features/account/projection_records.hpp"

namespace qm::account {

inline constexpr std::string_view kProfilePath = "/api/v1/account/profile";
inline constexpr std::string_view kPrivacyPath = "/api/v1/account/privacy";
inline constexpr std::string_view kSecurityPath = "/api/v1/account/security";

// The name trimmed of white space: 2 to 120 characters, none a control character. Throws
// AppError Invalid.
std::string normalize_display_name(std::string_view requested);

// Throws the "profile" contract error unless the projection is an active, verified account of a
// known role with readable dates.
void validate_profile_projection(const WebsiteAccountProfileProjection& profile);

WebsiteAccountProfileProjection account_profile();
WebsiteAccountProfileProjection update_account_profile(std::string_view display_name);

// Whether the link is on the origin (scheme, host and port) with no user, password, query or
// fragment.
bool is_account_origin_link(std::string_view link, std::string_view origin);

// Throws the "privacy" contract error unless both links are on the origin and the telemetry state
// is consistent, unlinked and may be turned off.
void validate_privacy_projection(const WebsiteAccountPrivacyProjection& privacy, std::string_view origin);

// Whether telemetry may go on locally after asking for `requested`; throws the "privacy update"
// contract error when the service kept another preference.
bool confirm_privacy_update(bool requested, const WebsiteAccountPrivacyProjection& answered);

// Sets `telemetry_enabled` in config.toml under its lock; writes nothing when it already holds.
void set_local_telemetry_enabled(bool enabled);

WebsiteAccountPrivacyProjection account_privacy();
// The local switch goes off first and on again only once the service confirms telemetry is in
// effect. Throws AppError (when turning off, wrapped in the text that asks for a retry).
WebsiteAccountPrivacyProjection update_account_privacy(bool telemetry_enabled);

// "/api/v1/account/devices/{id}" for another device of the account named canonically. Throws
// AppError Invalid.
std::string device_revoke_path(std::string_view requested, std::string_view this_device);

// Throws the "security" contract error unless every device and browser entry reads, MFA is on,
// the e-mail is verified and the service takes this device for the current, active one.
void validate_security_projection(const WebsiteAccountSecurityProjection& security, std::string_view this_device);

WebsiteAccountSecurityProjection account_security();
// Revokes another desktop device of the account; this one leaves through the disconnect.
WebsiteAccountSecurityProjection revoke_account_device(std::string_view device_id);

// Null, or an absolute http(s) address with a host and no user or password.
bool is_optional_web_link(const std::optional<std::string>& link);

// Each throws its view's contract error ("Account Center", "developer", "extensions") on the
// first rule the projection breaks.
void validate_center_projection(const WebsiteAccountCenterProjection& center);
void validate_developer_projection(const WebsiteAccountDeveloperProjection& developer);
void validate_extensions_projection(const WebsiteAccountExtensionsProjection& extensions);

WebsiteAccountCenterProjection account_center();
WebsiteAccountDeveloperProjection account_developer();
WebsiteAccountExtensionsProjection account_extensions();

struct HandoffTarget {
    std::string_view path;
    std::string_view section;
};

// The web path and section of a hand-off action ("security", "privacy"). Throws AppError Invalid.
HandoffTarget handoff_action_target(std::string_view action);

// Whether an API origin may be handed off to: https, or http on a loopback host; no user,
// password, query or fragment; the path "/".
bool is_handoff_origin(std::string_view origin);

// Throws the "handoff" contract error unless the record answers the action with its fixed path
// on the API origin, for the external browser, behind every requirement.
void validate_handoff(const WebsiteAccountHandoff& handoff, std::string_view action, std::string_view origin);

WebsiteAccountHandoff account_handoff(std::string_view action);

}  // namespace qm::account
