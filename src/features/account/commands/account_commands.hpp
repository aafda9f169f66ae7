#pragma once
// The device sign-in commands (each answers the WebsiteAccountStatus) and the account pages.
#include "core/call/wrapper.hpp"

namespace qm::account::commands {

// Whether this device is connected, confirmed by the service on every call.
call::Answer website_account_status(call::Call& call);
// Revokes the device credential at the service when it can, and removes it here.
call::Answer website_account_disconnect(call::Call& call);
// Opens a device sign-in (or resumes the pending one): the user code and the address to approve it.
call::Answer website_account_authorization_start(call::Call& call);
// Asks the service once whether the sign-in was approved.
call::Answer website_account_authorization_poll(call::Call& call);

// The account's profile; the update sets its display name (`displayName`).
call::Answer website_account_profile(call::Call& call);
call::Answer website_account_profile_update(call::Call& call);
// The privacy links and telemetry preference; the update sets it (`telemetryEnabled`).
call::Answer website_account_privacy(call::Call& call);
call::Answer website_account_privacy_update(call::Call& call);

// MFA, e-mail, the account's desktop devices and trusted browsers; the revocation of another
// desktop device (`deviceId`) answers the state after it.
call::Answer website_account_security(call::Call& call);
call::Answer website_account_device_revoke(call::Call& call);

// The checked address of an account task ("security", "privacy") for the external browser.
call::Answer website_account_handoff(call::Call& call);

// The Account Center (who, the role, where the views live), the developer application and API
// access, and the extension program with the user's extension interests.
call::Answer website_account_center(call::Call& call);
call::Answer website_account_developer(call::Call& call);
call::Answer website_account_extensions(call::Call& call);

// Whether sign-up asks for the bot challenge, and its public site key.
call::Answer website_account_bot_check(call::Call& call);
// Creates an account from the form (`request`); it then waits for its e-mail address.
call::Answer website_account_register(call::Call& call);

}  // namespace qm::account::commands
