#pragma once
// What the host does with a verified catalog: one listing entry per add-on (newest version, its
// fit with this build, a withdrawal in effect), the listing completed from the registry, the
// selection of a package for install, update and provenance, and the update notices.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/addons/catalog/catalog_service.hpp"
#include "features/addons/catalog/verified_catalog.hpp"
#include "features/addons/catalog_listing_records.hpp"
#include "features/addons/catalog_records.hpp"
#include "features/addons/registry_entry_records.hpp"

namespace qm::addons {

inline constexpr std::string_view kCatalogOutOfDateText =
    "The signed extension list is out of date. Connect to the internet and open Extensions to refresh it.";

// The first revocation, in list order, in effect at `now` that matches the add-on and (when it
// names them) the version and the package digest.
const CatalogRevocation* find_active_revocation(std::span<const CatalogRevocation> revocations,
                                                std::string_view addon_id, std::string_view version,
                                                std::string_view package_sha256, time_text::UtcTime now);

// The refused-capabilities sentence for requests this build cannot serve, or none.
std::optional<std::string> unsupported_capability_message(std::span<const CapabilityRequest> requests);

// The listing entry of one verified catalog entry, judged at `now`.
TrustedCatalogListingEntry build_catalog_listing_entry(const addons::WebsiteCatalogEntry& entry,
                                                       std::span<const CatalogRevocation> revocations,
                                                       time_text::UtcTime now);

// The catalog view with its freshness at `now`; `source` is "online" or "signedCache".
TrustedCatalogListing catalog_freshness(const VerifiedCatalog& catalog, std::string_view source,
                                        time_text::UtcTime now);

// Installed version, update, permission changes and local state from the registry.
void annotate_catalog_entries(TrustedCatalogListing& listing, std::span<const AddonRegistryEntry> registry);

// The catalog's sequence when it is current and addresses exactly this package unrevoked; the
// out-of-date text (AppError Other), "signed package is not addressed by the verified catalog"
// or the revoked text (Invalid) otherwise.
std::uint64_t select_catalog_version(const VerifiedCatalog& catalog, std::string_view addon_id,
                                     std::string_view version, std::string_view package_digest,
                                     time_text::UtcTime now);

// The newest listed package of the add-on (of that version when given); a revoked newest one is
// refused, never replaced by an older one.
CatalogPackage find_catalog_package_for_addon(const VerifiedCatalog& catalog, std::string_view addon_id,
                                              std::optional<std::string_view> version, time_text::UtcTime now);

// Where update notices go: the workspace's notifications, in the program.
struct CatalogNoticeSink {
    struct Notice {
        std::string title;
        std::string body;
        bool dismissed = false;
        std::int64_t created_at_ms = 0;
    };
    std::function<std::vector<Notice>()> list;  // every stored notice, dismissed ones included
    std::function<void(const std::string& title, const std::string& body, const std::string& link)> push;
};

// The workspace notification centre as a sink.
CatalogNoticeSink workspace_notice_sink();

// One warning per entry with an update, linking to "qvx:extensions/updates", unless the same
// notice is still shown (not dismissed, at most 8 days old). A failed post is passed over.
void notify_catalog_updates(const TrustedCatalogListing& listing, const CatalogNoticeSink& sink, std::int64_t now_ms);

// The catalog service of this build: verification under the signer set, the rules above.
std::shared_ptr<const SignedCatalogService> signed_catalog_service();

}  // namespace qm::addons
