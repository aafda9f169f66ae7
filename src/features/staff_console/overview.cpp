/*
 * Builds the console's overview by fetching the service's capability list and then reading the
 * records of each listed section. validate_native_admin_capabilities must pass before any section
 * is read, so the reads follow only entries that match kSections and the session's rights. The
 * reads run one after another with the same session copy, and an exception from any of them leaves
 * no partial result.
 */
#include "features/staff_console/overview.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "core/error/app_error.hpp"
#include "features/staff_console/permissions.hpp"
#include "features/staff_console/requests.hpp"

namespace qm::staff_console {

namespace {

struct Section {
    std::string_view id;
    std::string_view label;
    std::string_view permission;  // "" for the overview itself, which needs none
};

// fetch_native_admin_overview looks sections up by these same ids, so a new section needs an entry
// here and a read there. Without the entry, a service that names it makes the whole list fail.
constexpr std::array<Section, 8> kSections = {{
    {"overview", "Overview", ""},
    {"system_health", "System health", "admin.audit"},
    {"identity", "Identity and access", "admin.identity"},
    {"audit", "Audit", "admin.audit"},
    {"security", "Security", "admin.security"},
    {"extensions", "Extensions", "admin.extensions"},
    {"commerce", "Commerce", "admin.commerce.read"},
    {"catalog", "Catalog publication", "admin.catalog"},
}};

constexpr std::string_view kUnavailable = "The native admin overview capability is unavailable.";
constexpr std::string_view kInvalid = "The native admin capability response is invalid.";

bool listed(const NativeAdminCapabilitiesResponse& list, std::string_view id) {
    return std::any_of(list.capabilities.begin(), list.capabilities.end(), [&](const auto& c) { return c.id == id; });
}

}  // namespace

void validate_native_admin_capabilities(const NativeAdminCapabilitiesResponse& list, const ActiveSession& session) {
    if (list.capabilities.empty()) throw AppError::other(std::string(kUnavailable));
    std::set<std::string_view> seen;
    for (const auto& c : list.capabilities) {
        const auto known = std::find_if(kSections.begin(), kSections.end(), [&](const Section& s) { return s.id == c.id; });
        if (known == kSections.end())
            throw AppError::other("The native admin capability response contains an unknown capability.");
        // insert reports false for an id already seen, which is how a section listed twice is
        // refused.
        bool ok = seen.insert(known->id).second && c.label == known->label && c.available;
        // The overview entry must carry no permission at all. Any other entry must name the
        // table's right and the session must hold it, so "audit" with "admin.audit" still fails
        // for a session without that right.
        if (known->permission.empty())
            ok = ok && !c.permission;
        else
            ok = ok && c.permission == known->permission && session_approves(session.permissions, known->permission);
        if (!ok) throw AppError::other(std::string(kInvalid));
    }
    if (!seen.count("overview")) throw AppError::other(std::string(kUnavailable));
}

NativeAdminOverview fetch_native_admin_overview() {
    using K = RequestKind;
    // A renewal during one read does not update this copy. If a later read is answered as expired,
    // read_with_renewal finds the newer access token in the vault and uses that instead of
    // renewing again.
    const ActiveSession session = require_admin_session();
    NativeAdminOverview out;
    out.capabilities = read_native_admin_record<NativeAdminCapabilitiesResponse>({K::capabilities, {}, {}, {}}, session);
    validate_native_admin_capabilities(out.capabilities, session);
    const auto& caps = out.capabilities;
    auto read = [&]<class T>(std::optional<T>& into, K kind) {
        into = read_native_admin_record<T>({kind, {}, {}, {}}, session);
    };
    if (listed(caps, "system_health")) read(out.system_health, K::system_health);
    if (listed(caps, "identity")) read(out.identity, K::identity);
    if (listed(caps, "audit")) read(out.audit, K::audit_events);
    // One capability covers two records, so the firewall is read exactly when the incidents are.
    if (listed(caps, "security")) {
        read(out.security, K::security_incidents);
        read(out.firewall, K::firewall);
    }
    if (listed(caps, "extensions")) {
        read(out.extensions, K::extension_submissions);
        // read has either filled the optional or thrown, so the dereference is valid here.
        validate_native_admin_extension_page(*out.extensions);
    }
    if (listed(caps, "commerce")) read(out.commerce, K::orders_attention);
    if (listed(caps, "catalog")) {
        read(out.catalog, K::catalog_health);
        validate_native_admin_catalog_health(*out.catalog);
    }
    return out;
}

}  // namespace qm::staff_console
