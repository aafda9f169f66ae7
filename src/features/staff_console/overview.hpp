#pragma once
// Every console section the approved session may see, in one answer: the service names the
// sections, the list is checked against the known ones and the session's own rights, then each
// named section is read in turn. Any failure fails the whole; a section not named is null.
#include <optional>

#include "features/staff_console/views.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

struct NativeAdminOverview {
    NativeAdminCapabilitiesResponse capabilities;
    std::optional<NativeAdminIdentity> identity;
    std::optional<NativeAdminSystemHealth> system_health;
    std::optional<AuditPage> audit;
    std::optional<IncidentPage> security;
    std::optional<NativeAdminFirewall> firewall;
    std::optional<SubmissionPage> extensions;
    std::optional<NativeAdminCatalogHealth> catalog;
    std::optional<NativeAdminCommerceAttention> commerce;

    bool operator==(const NativeAdminOverview&) const = default;
};

// Written only: all nine keys every time, an unread section as null.
constexpr auto record_fields(const NativeAdminOverview*) {
    using namespace records;
    using R = NativeAdminOverview;
    return record<R>("NativeAdminOverview", req("capabilities", &R::capabilities), opt("identity", &R::identity),
                     opt("system_health", &R::system_health), opt("audit", &R::audit), opt("security", &R::security),
                     opt("firewall", &R::firewall), opt("extensions", &R::extensions), opt("catalog", &R::catalog),
                     opt("commerce", &R::commerce));
}

// Throws AppError Other unless every entry is a known section with its label and permission,
// available, held by the session, listed once, and "overview" among them.
void validate_native_admin_capabilities(const NativeAdminCapabilitiesResponse& list, const ActiveSession& session);

// Throws AppError with the first failure's text.
NativeAdminOverview fetch_native_admin_overview();

}  // namespace qm::staff_console
