#pragma once
// The approved session renewed on demand, or ended at the service and forgotten here.
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

// The renewed session's status ("approved"). Throws AppError.
NativeAdminStatus native_admin_session_refresh();

// "disconnected" once nothing is stored (a pending enrolment is dropped without asking the
// service), "revoked" when the service had already ended the session. A session the service
// could not be asked about stays stored: the error says why. Throws AppError.
NativeAdminStatus native_admin_disconnect();

}  // namespace qm::staff_console
