#pragma once
// The device sign-in commands. None takes arguments; each answers the WebsiteAccountStatus.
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

}  // namespace qm::commands_account
