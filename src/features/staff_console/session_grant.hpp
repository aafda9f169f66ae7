#pragma once
// A session grant from the service (the end of an enrolment, every renewal) checked strictly and
// turned into the approved session the console stores; a grant that fails is refused whole.
#include <string_view>

#include "core/platform/time_text.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

// The approved session made at `now` for this installation. Throws AppError: Invalid for the
// permission list, Other "The native admin access expiry is invalid.", "... refresh expiry ...",
// or "The native admin session grant is invalid.".
ActiveSession validate_native_admin_session_grant(const SessionGrant& grant, std::string_view installation_id,
                                                  time_text::UtcTime now = std::chrono::system_clock::now());

}  // namespace qm::staff_console
