#pragma once
// The staff console's commands: the session ones answer the console status record, the action
// ones the service's grant.
#include "core/call/wrapper.hpp"

namespace qm::staff_console::commands {

// Nothing stored, an enrolment waiting for approvals, or the approved session as the service
// confirms it.
call::Answer native_admin_status(call::Call& call);
// Asks the service for an enrolment challenge (or answers the one still waiting).
call::Answer native_admin_enrollment_start(call::Call& call);
// Asks the service once how far the approvals have come; exchanges an approved challenge.
call::Answer native_admin_enrollment_poll(call::Call& call);
// Renews the approved session.
call::Answer native_admin_session_refresh(call::Call& call);
// Ends the session at the service and forgets it here.
call::Answer native_admin_disconnect(call::Call& call);
// Asks the service for a grant for one staff action; the service carries it out once approved.
call::Answer native_admin_action_start(call::Call& call);
// The grant's current state.
call::Answer native_admin_action_status(call::Call& call);

// Every section the session's capabilities name, read in one go.
call::Answer native_admin_overview(call::Call& call);
// The read-only views: each answers the service's record once it passed every check.
call::Answer native_admin_audit_search(call::Call& call);
call::Answer native_admin_security_incidents(call::Call& call);
call::Answer native_admin_extension_submissions(call::Call& call);
call::Answer native_admin_extension_submission(call::Call& call);
call::Answer native_admin_catalog_health(call::Call& call);

}  // namespace qm::staff_console::commands
