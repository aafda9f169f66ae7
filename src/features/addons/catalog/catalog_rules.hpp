#pragma once
// The field rules every signed catalog document applies, and the strict signature check. Each
// is a pure function of its input and refuses with AppError Invalid and a fixed text; checks stop
// at the first failure, in the order written.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/addons/catalog_version_records.hpp"
#include "features/addons/manifest_records.hpp"
#include "features/addons/manifest_validation.hpp"  // VersionTriple: major, minor, patch

namespace qm::addons {

// The text before its first "-", split at "."; three unsigned decimal pieces, each with at most
// one leading "+" and any leading zeros. "semantic version {} is invalid".
VersionTriple parse_version_triple(std::string_view text);
// The same, 0.0.0 for a text that does not read.
VersionTriple version_triple_or_zero(std::string_view text);

// 1 to `max_bytes` bytes, no surrounding Unicode white space, no control character
// (below U+0020, U+007F to U+009F). "catalog {label} is invalid".
void validate_catalog_text(std::string_view label, std::string_view text, std::size_t max_bytes);

// RFC 3339 ("T", "t" or a space between date and time). "catalog {label} timestamp is invalid".
time_text::UtcTime parse_catalog_timestamp(std::string_view label, std::string_view text);

// Exactly 64 of "0123456789abcdef". "catalog SHA-256 digest must be lowercase hexadecimal".
void validate_catalog_sha256(std::string_view text);
bool is_lowercase_sha256(std::string_view text);

// SHA-256 of the bytes, 64 lower-case hexadecimal digits.
std::string catalog_sha256_hex(std::string_view bytes);

// Both bounds read, the minimum not above the maximum.
void validate_catalog_compatibility(const addons::WebsiteCompatibility& compatibility);

// An absolute https URL without credentials, query or fragment, with a host and a path; a 40 or
// 64 digit lower-case hexadecimal revision; a safe repository-relative path or ".".
void validate_catalog_source(const addons::WebsiteSource& source);

// A private catalog holds private and public entries, a public one public entries only.
void validate_entry_visibility(std::string_view audience, std::string_view visibility);

// At most 64 requests, each converted (a known capability name; `required` and string `scopes`
// read from an object configuration).
std::vector<CapabilityRequest> validate_catalog_capabilities(
    std::span<const addons::WebsiteCatalogCapability> capabilities);
CapabilityRequest parse_catalog_capability(const addons::WebsiteCatalogCapability& capability);

// Strict RFC 8032 Ed25519 over `message` with the 32-byte key; the signature is strict padded
// standard Base64 of 64 bytes. Refusals: "catalog Ed25519 signature is not strict base64",
// "catalog Ed25519 signature must contain 64 bytes", "catalog Ed25519 signature verification
// failed".
void verify_ed25519_signature(std::string_view public_key, std::string_view signature_text, std::string_view message);

// Strict Ed25519 over raw bytes: the signature's scalar reduced, its point and the key decoding
// and neither of small order. False on any failure.
bool ed25519_verify_strict(std::string_view public_key, std::string_view signature, std::string_view message);

// The service paths the host may ask for: the two catalog paths, or the package path followed
// by a canonical lower-case UUID. "extension package request target is invalid" for a package
// path with any other rest, "extension resource request target is not allowed" otherwise.
void validate_extension_request_target(std::string_view target);

}  // namespace qm::addons
