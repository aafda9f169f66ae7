#pragma once
// In which administrator state this desktop is: nothing stored, an enrolment waiting for
// approvals, an approved session the service still confirms, or one that has ended. The status
// record and its builders serve every session command.
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/time_text.hpp"
#include "features/account/staff_request.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

inline constexpr std::string_view kOtherInstallationText =
    "The native admin credential belongs to a different QVX installation.";

NativeAdminStatus native_admin_status_disconnected(std::optional<std::string> reason = std::nullopt);
NativeAdminStatus native_admin_status_approved(const ActiveSession& session);
NativeAdminStatus native_admin_status_with_enrollment(std::string state, const PendingEnrollment& enrollment,
                                                      std::optional<std::string> reason,
                                                      std::optional<std::string> request_id);
NativeAdminStatus native_admin_status_outcome(std::string state, std::string reason);

// Throws AppError Other kOtherInstallationText unless the ids are the same bytes.
void require_same_installation(std::string_view stored_installation_id,
                               const account::NativeAdminRequestContext& context);

// require_same_installation, with the stored record deleted first on a mismatch (the deletion's
// error then replaces the installation error).
void forget_unless_same_installation(std::string_view stored_installation_id,
                                     const account::NativeAdminRequestContext& context);

// Whether the enrolment's expiry has come (or does not read).
bool native_admin_enrollment_expired(const PendingEnrollment& enrollment,
                                     time_text::UtcTime now = std::chrono::system_clock::now());

// The state, confirmed with the service for an approved session. Throws AppError.
NativeAdminStatus native_admin_status();

}  // namespace qm::staff_console
