#pragma once
// The staff console's commands: the session ones answer the console status record, the action
// ones the service's grant.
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
// Asks the service for a grant for one staff action; the service carries it out once approved.
ipc::Answer native_admin_action_start(ipc::Call& call);
// The grant's current state.
ipc::Answer native_admin_action_status(ipc::Call& call);

// Every section the session's capabilities name, read in one go.
ipc::Answer native_admin_overview(ipc::Call& call);
// The read-only views: each answers the service's record once it passed every check.
ipc::Answer native_admin_audit_search(ipc::Call& call);
ipc::Answer native_admin_security_incidents(ipc::Call& call);
ipc::Answer native_admin_extension_submissions(ipc::Call& call);
ipc::Answer native_admin_extension_submission(ipc::Call& call);
ipc::Answer native_admin_catalog_health(ipc::Call& call);

}  // namespace qm::commands_staff_console
