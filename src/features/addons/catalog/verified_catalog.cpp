/*
 * Ranks the cached catalogs in a single pass to pick the one that governs an add-on; the expiry
 * check goes through the same pick, so both agree on the catalog.
 */
#include "features/addons/catalog/verified_catalog.hpp"

#include <algorithm>
#include <tuple>

#include "core/error/app_error.hpp"

namespace qm::addons {

bool catalog_lists_addon(const VerifiedCatalog& catalog, std::string_view addon_id) {
    return std::ranges::any_of(catalog.packages, [&](const CatalogPackage& p) { return p.addon_id == addon_id; });
}

const VerifiedCatalog& find_catalog_package(const VerifiedCatalogs& catalogs, std::string_view addon_id,
                                            time_text::UtcTime now) {
    if (catalogs.empty())
        throw AppError::other(
            "The signed extension list has not been downloaded yet. Connect to the internet and open Extensions.");
    // Returned even when it is expired or does not list the add-on.
    if (catalogs.size() == 1) return catalogs.begin()->second;
    const VerifiedCatalog* best = nullptr;
    std::tuple<bool, bool, bool> best_key{};
    for (const auto& [audience, catalog] : catalogs) {
        // Tuples compare left to right, so an expired public catalog that lists the add-on (true,
        // false, false) beats a current private one that does not (false, true, true).
        const std::tuple<bool, bool, bool> key{catalog_lists_addon(catalog, addon_id), !catalog_expired(catalog, now),
                                               audience == "private"};
        // ">=": among equal keys the later audience wins.
        if (!best || key >= best_key) {
            best = &catalog;
            best_key = key;
        }
    }
    return *best;
}

bool addon_catalog_listing_expired(const VerifiedCatalogs& catalogs, std::string_view addon_id,
                                   time_text::UtcTime now) {
    // Tested first because find_catalog_package throws on an empty map.
    if (catalogs.empty()) return true;
    return catalog_expired(find_catalog_package(catalogs, addon_id, now), now);
}

}  // namespace qm::addons
