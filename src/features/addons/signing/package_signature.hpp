#pragma once
// The signature of an add-on package: signature.bundle.json ties the manifest's identity and
// source and the package's content digest to a key of the package signer list this build pins.
// The signed message is the package label, a zero byte, then the canonical JSON of the payload;
// signers have written the payload with schema version "1" or "1.0", with or without the source
// path (only a package at the repository root may leave it out), so each form is tried in turn.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/package/package_services.hpp"

namespace qm::addons {

// The canonical payload text of one attempt.
std::string package_signature_payload(std::string_view content_digest, const AddonManifest& manifest,
                                      std::string_view schema_version, bool with_repository_path);

// The bundle's key id when one attempt verifies; otherwise the last attempt's reason ("package
// Ed25519 signature verification failed", ...), or "package signature algorithm must be ed25519".
std::expected<std::string, std::string> verify_addon_package_signature(const CatalogSignerSet& signers,
                                                                       std::string_view content_digest,
                                                                       const AddonManifest& manifest,
                                                                       const SignatureBundle& bundle);

// The verifier over a signer set; `pinned_package_signature_verifier` holds this build's
// package signer list (empty in a build without production keys: nothing signed verifies).
std::shared_ptr<const PackageSignatureVerifier> package_signature_verifier(CatalogSignerSet signers);
std::shared_ptr<const PackageSignatureVerifier> pinned_package_signature_verifier();

}  // namespace qm::addons
