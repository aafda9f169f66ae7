#pragma once
// The signed catalog's own rules, as the registry needs them: verifying a downloaded catalog or
// a trust-root rotation, finding a package in a verified catalog, and the catalog view the
// front end shows. The registry, the sequence floor and the package checks reach them only
// through this interface; signed_catalog_service() (catalog_listing.hpp) is the one the program
// runs with.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/platform/time_text.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/catalog/verified_catalog.hpp"
#include "features/addons/catalog_listing_records.hpp"
#include "features/addons/catalog_records.hpp"
#include "features/addons/registry_entry_records.hpp"

namespace qm::addons {

class SignedCatalogService {
public:
    virtual ~SignedCatalogService() = default;

    // The document verified under the signer set, at `now`; a catalog below `minimum_sequence`
    // is stale. Throws AppError (Invalid for a refused document).
    virtual VerifiedCatalog verify_signed_catalog(const CatalogSignerSet& signers, std::string_view document,
                                                  std::optional<std::uint64_t> minimum_sequence,
                                                  time_text::UtcTime now) const = 0;

    // A rotation document signed by the previous root that authorises exactly the change from
    // `previous_identity` to `next_identity` of this catalog. Throws AppError Invalid.
    virtual addons::CatalogTrustRotationPayload verify_catalog_trust_rotation(
        const CatalogSignerSet& previous_signers, std::string_view document, std::string_view catalog_identity,
        std::string_view previous_identity, std::string_view next_identity) const = 0;

    // The catalog's sequence when it is current and lists this package unrevoked; throws the
    // out-of-date (Other), not-addressed or revoked (Invalid) refusal otherwise.
    virtual std::uint64_t select_catalog_version(const VerifiedCatalog& catalog, std::string_view addon_id,
                                                 std::string_view version, std::string_view package_digest,
                                                 time_text::UtcTime now) const = 0;

    // The newest listed package of the add-on (of that version, when given); throws like
    // select_catalog_version, or "no signed catalog package matches add-on {}".
    virtual CatalogPackage find_catalog_package_for_addon(const VerifiedCatalog& catalog, std::string_view addon_id,
                                                          std::optional<std::string_view> version,
                                                          time_text::UtcTime now) const = 0;

    // The catalog view: its freshness, with the source label ("online", "signedCache"), and its
    // listing entries.
    virtual TrustedCatalogListing catalog_freshness(const VerifiedCatalog& catalog, std::string_view source,
                                                    time_text::UtcTime now) const = 0;

    // Completes the view's entries from the registry: installed version, update, permission
    // changes, local state.
    virtual void annotate_catalog_entries(TrustedCatalogListing& listing,
                                          std::span<const AddonRegistryEntry> registry) const = 0;
};

}  // namespace qm::addons
