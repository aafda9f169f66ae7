/*
 * Supplies a SignedCatalogService whose operations throw the same error, for use where signed
 * catalogs cannot be verified. Callers can hold and call it through the interface like a working
 * service, and learn of the limitation when they make a call.
 */
#include "features/addons/catalog/catalog_service.hpp"

#include "core/error/app_error.hpp"

namespace qm::addons {
namespace {

// Throws the Other kind, not Invalid, so callers can tell an unavailable service from a refused
// document. Being noreturn, it lets the overrides below have result types without returning
// anything.
[[noreturn]] void refuse() { throw AppError::other("signed catalog verification is not available in this build"); }

// Holds no data, and its overrides ignore their arguments, so one instance can serve callers on
// several threads.
class UnavailableCatalogService final : public SignedCatalogService {
public:
    VerifiedCatalog verify_signed_catalog(const CatalogSignerSet&, std::string_view, std::optional<std::uint64_t>,
                                          time_text::UtcTime) const override {
        refuse();
    }
    extensions::CatalogTrustRotationPayload verify_catalog_trust_rotation(const CatalogSignerSet&, std::string_view,
                                                                          std::string_view, std::string_view,
                                                                          std::string_view) const override {
        refuse();
    }
    std::uint64_t select_catalog_version(const VerifiedCatalog&, std::string_view, std::string_view,
                                         std::string_view, time_text::UtcTime) const override {
        refuse();
    }
    CatalogPackage find_catalog_package_for_addon(const VerifiedCatalog&, std::string_view,
                                                  std::optional<std::string_view>, time_text::UtcTime) const override {
        refuse();
    }
    TrustedCatalogListing catalog_freshness(const VerifiedCatalog&, std::string_view,
                                            time_text::UtcTime) const override {
        refuse();
    }
    void annotate_catalog_entries(TrustedCatalogListing&, std::span<const AddonRegistryEntry>) const override {
        refuse();
    }
};

}  // namespace

// The instance is created on the first call, which C++ makes safe against concurrent callers, and
// later calls share it.
std::shared_ptr<const SignedCatalogService> unavailable_catalog_service() {
    static const auto service = std::make_shared<UnavailableCatalogService>();
    return service;
}

}  // namespace qm::addons
