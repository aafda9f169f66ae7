#pragma once
// The closed vocabulary of staff rights the console shares with the service, and the checks on
// a permission name, a permission list and a grant's scope. Names compare byte for byte.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qm::staff_console {

// All eleven, in ascending byte order.
inline constexpr std::array<std::string_view, 11> kNativeAdminPermissions = {
    "admin.audit",    "admin.catalog",   "admin.commerce.read", "admin.commerce.refund",
    "admin.content",  "admin.credentials", "admin.extensions",  "admin.finance",
    "admin.identity", "admin.security",  "admin.settings",
};

// What a staff device's enrolment asks for, in ascending byte order.
inline constexpr std::array<std::string_view, 6> kEnrollmentPermissions = {
    "admin.audit", "admin.catalog", "admin.commerce.read", "admin.extensions", "admin.identity", "admin.security",
};

// The name when it is one of the eleven; else throws AppError Invalid.
std::string check_native_admin_permission(std::string name);

// Whether a temporary grant may hand the name out (seven of the eleven).
bool is_temporary_permission(std::string_view name);

// Throws AppError Invalid "Native admin permissions must be unique, sorted, and
// contract-defined." unless the list holds 1 to 11 names, strictly ascending, all known.
void check_native_admin_permission_list(const std::vector<std::string>& permissions);

enum class ScopePart { type, id };
// The scope type ([a-z][a-z0-9_.-]{0,79}) or scope id ([A-Za-z0-9*_.:-]{1,120}) unchanged; else
// throws AppError Invalid "The native admin permission scope is invalid.".
std::string check_native_admin_permission_scope(std::string text, ScopePart part);

// Whether the session's list holds exactly this name (no wildcard, no hierarchy).
bool session_approves(const std::vector<std::string>& session_permissions, std::string_view name);

}  // namespace qm::staff_console
