#pragma once
// Enrolling this desktop as a staff device: a challenge from the service (a user code and a link
// the staff member approves in the browser, with the approvals it needs), polled until the
// service decides, then exchanged for the approved session.
#include <optional>
#include <string>
#include <string_view>

#include "features/account/staff_request.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

// COMPUTERNAME, else HOSTNAME, else "QVX desktop" (a variable set to "" is taken as it is).
std::string chosen_device_name();
// The name trimmed; throws AppError Invalid "Native admin device name must be between 1 and 120
// characters." unless it is a bounded text of at most 120 characters.
std::string native_admin_device_name(std::string name);

// The pending enrolment made from an accepted challenge; throws AppError Other "The native admin
// enrollment response is invalid." unless every rule holds.
PendingEnrollment validate_native_admin_challenge(const ChallengeCreateResponse& challenge,
                                                  const account::NativeAdminRequestContext& context,
                                                  const std::vector<std::string>& requested_permissions);

NativeAdminStatus native_admin_enrollment_start();
NativeAdminStatus native_admin_enrollment_poll();

}  // namespace qm::staff_console
