#pragma once
// A signed add-on catalog once its signature and payload are verified: what the host relies on
// to decide which packages it may install, update and keep running. Only the catalog service
// makes one; everything the host keeps about catalogs (the sequence floor, the catalogs cached
// by audience) holds verified ones only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/addons/catalog_listing_records.hpp"
#include "features/addons/catalog_records.hpp"

namespace qm::addons {

// One listed version of one add-on.
struct CatalogPackage {
    std::string addon_id;  // the entry's slug
    std::string version;
    std::string publisher;
    std::string package_sha256;
    std::string package_request_target;
    std::string minimum_qvx_version;
    std::string maximum_qvx_version;
    std::string published_at;
    std::string source_url;
    std::string source_path = ".";
    std::string source_revision;

    bool operator==(const CatalogPackage&) const = default;
};

// A withdrawal: of every version of an add-on, of one version, or of one package.
struct CatalogRevocation {
    std::string addon_id;
    std::string reason_code;
    std::string reason;
    std::optional<std::string> version;
    std::optional<std::string> package_sha256;
    time_text::UtcTime effective_at;

    bool operator==(const CatalogRevocation&) const = default;
};

struct VerifiedCatalog {
    std::string schema;
    std::string schema_version;
    std::string audience;  // "private" or "public"
    std::uint64_t sequence = 0;
    std::string generated_at_text;
    time_text::UtcTime generated_at;
    time_text::UtcTime expires_at;  // generated_at plus 14 days
    std::vector<CatalogPackage> packages;
    std::vector<CatalogRevocation> revocations;
    std::vector<TrustedCatalogListingEntry> entries;  // one per catalog entry, catalog order
    addons::CatalogSignature signature;

    bool operator==(const VerifiedCatalog&) const = default;
};

// The host's verified catalogs by audience ("private" sorts before "public").
using VerifiedCatalogs = std::map<std::string, VerifiedCatalog>;

// Expired from its expiry time on.
inline bool catalog_expired(const VerifiedCatalog& catalog, time_text::UtcTime now) {
    return now >= catalog.expires_at;
}

// True when one of its packages belongs to the add-on.
bool catalog_lists_addon(const VerifiedCatalog& catalog, std::string_view addon_id);

// The cached catalog that governs an add-on: the only one when one is cached; otherwise the one
// that lists the add-on, then the one still current, then the private one, ties going to the
// later audience. Throws AppError Other "The signed extension list has not been downloaded
// yet. Connect to the internet and open Extensions." when nothing is cached.
const VerifiedCatalog& find_catalog_package(const VerifiedCatalogs& catalogs, std::string_view addon_id,
                                            time_text::UtcTime now);

// True when no cached catalog governs the add-on, or the one that does has expired.
bool addon_catalog_listing_expired(const VerifiedCatalogs& catalogs, std::string_view addon_id,
                                   time_text::UtcTime now);

}  // namespace qm::addons
