#pragma once
// What package validation asks outside the package store: whether a signed package's signature
// is made by a key this build trusts, and whether its files pass the publication scan. The
// program runs with signing/package_signature.hpp's verifier and scan/publication_scan.hpp's
// scanner.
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

}  // namespace qm::addons
