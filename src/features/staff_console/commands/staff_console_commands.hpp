#pragma once
// The staff console's session commands: each answers the console status record.
#include "core/call/wrapper.hpp"

namespace qm::commands_staff_console {

// Nothing stored, an enrolment waiting for approvals, or the approved session as the service
// confirms it.
ipc::Answer native_admin_status(ipc::Call& call);
// Asks the service for an enrolment challenge (or answers the one still waiting).
ipc::Answer native_admin_enrollment_start(ipc::Call& call);
// Asks the service once how far the approvals have come; exchanges an approved challenge.
ipc::Answer native_admin_enrollment_poll(ipc::Call& call);
// Renews the approved session.
ipc::Answer native_admin_session_refresh(ipc::Call& call);
// Ends the session at the service and forgets it here.
ipc::Answer native_admin_disconnect(ipc::Call& call);

}  // namespace qm::commands_staff_console
