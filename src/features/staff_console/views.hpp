#pragma once
// The console's read-only views: the audit search, the incident and extension submission lists,
// one submission in detail and the catalog's health. Arguments are checked before the session is
// read; each answer is read strictly and checked again before the window sees it, so a view is
// shown whole or not at all.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

using AuditPage = NativeAdminPageResponse<NativeAdminAuditEvent>;
using IncidentPage = NativeAdminPageResponse<NativeAdminSecurityIncident>;
using SubmissionPage = NativeAdminPageResponse<NativeAdminExtensionSubmission>;

// Throws AppError Invalid "The native admin session is not approved for {label} access." unless
// the session holds the permission.
void require_session_permission(const ActiveSession& session, std::string_view permission, std::string_view label);

// Absent, or 1 to 4096 bytes of printable characters (sent unchanged); else throws Invalid.
std::optional<std::string> validate_native_admin_cursor(std::optional<std::string> cursor);
// The query trimmed, at most 120 printable characters; else throws Invalid.
std::string normalize_native_admin_audit_query(std::string query);

bool is_valid_extension_submission(const NativeAdminExtensionSubmission& s);
// Throws AppError Other "The native admin extension response is invalid.".
void validate_native_admin_extension_page(const SubmissionPage& page);
// Whether a key anywhere in the value names a secret: its ASCII lower-case form is one of the
// known secret names, ends in "secret", "token" or "password", or is "api_key".
bool configuration_has_secret_key(const nlohmann::json& value);
// Throws AppError Other "The native admin extension detail response is invalid.".
void validate_native_admin_extension_detail(const NativeAdminExtensionSubmissionDetail& detail);
bool is_valid_catalog_snapshot(const NativeAdminCatalogSnapshot& snapshot);
// Throws AppError Other "The native admin catalog response is invalid.".
void validate_native_admin_catalog_health(const NativeAdminCatalogHealth& health);

// The views; each throws AppError with the text the window shows.
AuditPage native_admin_audit_search(std::string query, std::optional<std::string> cursor);
IncidentPage native_admin_security_incidents(std::optional<std::string> cursor);
SubmissionPage native_admin_extension_submissions(std::optional<std::string> cursor);
NativeAdminExtensionSubmissionDetail native_admin_extension_submission(std::string submission_id);
NativeAdminCatalogHealth native_admin_catalog_health();

}  // namespace qm::staff_console
