#pragma once
// The device sign-in commands (each answers the WebsiteAccountStatus) and the account pages.
#include "core/call/wrapper.hpp"

namespace qm::commands_account {

// Whether this device is connected, confirmed by the service on every call.
ipc::Answer website_account_status(ipc::Call& call);
// Revokes the device credential at the service when it can, and removes it here.
ipc::Answer website_account_disconnect(ipc::Call& call);
// Opens a device sign-in (or resumes the pending one): the user code and the address to approve it.
ipc::Answer website_account_authorization_start(ipc::Call& call);
// Asks the service once whether the sign-in was approved.
ipc::Answer website_account_authorization_poll(ipc::Call& call);

// The account's profile; the update sets its display name (`displayName`).
ipc::Answer website_account_profile(ipc::Call& call);
ipc::Answer website_account_profile_update(ipc::Call& call);
// The privacy links and telemetry preference; the update sets it (`telemetryEnabled`).
ipc::Answer website_account_privacy(ipc::Call& call);
ipc::Answer website_account_privacy_update(ipc::Call& call);

// MFA, e-mail, the account's desktop devices and trusted browsers; the revocation of another
// desktop device (`deviceId`) answers the state after it.
ipc::Answer website_account_security(ipc::Call& call);
ipc::Answer website_account_device_revoke(ipc::Call& call);

// The checked address of an account task ("security", "privacy") for the external browser.
ipc::Answer website_account_handoff(ipc::Call& call);

// The Account Center (who, the role, where the views live), the developer application and API
// access, and the extension program with the user's extension interests.
ipc::Answer website_account_center(ipc::Call& call);
ipc::Answer website_account_developer(ipc::Call& call);
ipc::Answer website_account_extensions(ipc::Call& call);

// Whether sign-up asks for the bot challenge, and its public site key.
ipc::Answer website_account_bot_check(ipc::Call& call);
// Creates an account from the form (`request`); it then waits for its e-mail address.
ipc::Answer website_account_register(ipc::Call& call);

}  // namespace qm::commands_account
