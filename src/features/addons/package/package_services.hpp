#pragma once
// What package validation asks outside the package store: whether a signed package's signature
// is made by a key this build trusts, and whether its files pass the publication scan. Until
// this build can verify package signatures, the services it runs with refuse every signed
// package; unsigned developer packages are not affected.
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "features/addons/manifest_records.hpp"
#include "features/addons/package_records.hpp"

namespace qm::addons {

// One admitted entry of a package archive, in archive order.
struct PackageEntry {
    std::string path;  // as stored
    std::string data;

    bool operator==(const PackageEntry&) const = default;
};

struct PackageSignatureRequest {
    std::string_view content_digest;
    std::string_view package_digest;
    const AddonManifest& manifest;
    const SignatureBundle& bundle;
};

class PackageSignatureVerifier {
public:
    virtual ~PackageSignatureVerifier() = default;
    // The key id of the trusted signer whose signature verifies, or the reason it does not.
    virtual std::expected<std::string, std::string> verify(const PackageSignatureRequest& request) const = 0;
};

class PublicationScanner {
public:
    virtual ~PublicationScanner() = default;
    // Nothing, or AppError Invalid naming the unsafe findings.
    virtual void publication_scan(std::span<const PackageEntry> entries) const = 0;
};

// The verifier of a build without package signatures: every signature is refused with the
// reason "package signature verification is not available in this build".
std::shared_ptr<const PackageSignatureVerifier> unavailable_package_signature_verifier();

// The scanner of a build without the publication scan: every package is refused with AppError
// Invalid "extension publication scan is not available in this build".
std::shared_ptr<const PublicationScanner> unavailable_publication_scanner();

}  // namespace qm::addons
