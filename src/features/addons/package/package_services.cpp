#include "features/addons/package/package_services.hpp"

#include "core/error/app_error.hpp"

namespace qm::addons {
namespace {

class UnavailableVerifier final : public PackageSignatureVerifier {
public:
    std::expected<std::string, std::string> verify(const PackageSignatureRequest&) const override {
        return std::unexpected("package signature verification is not available in this build");
    }
};

class UnavailableScanner final : public PublicationScanner {
public:
    void publication_scan(std::span<const PackageEntry>) const override {
        throw AppError::invalid("extension publication scan is not available in this build");
    }
};

}  // namespace

std::shared_ptr<const PackageSignatureVerifier> unavailable_package_signature_verifier() {
    // One stateless instance is made on first use and shared by later callers, with thread-safe
    // initialisation.
    static const auto verifier = std::make_shared<UnavailableVerifier>();
    return verifier;
}

std::shared_ptr<const PublicationScanner> unavailable_publication_scanner() {
    static const auto scanner = std::make_shared<UnavailableScanner>();
    return scanner;
}

}  // namespace qm::addons
