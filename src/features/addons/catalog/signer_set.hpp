#pragma once
// The set of keys a signed catalog must be signed with, and the identities derived from it: a
// trust root is one signer set, named by the digest of its keys (its trust identity); the
// catalog identity names the catalog service and schema this build reads.
#include <map>
#include <string>
#include <string_view>

#include "features/addons/workbench_request_records.hpp"

namespace qm::addons {

// Signer key id to its 32-byte Ed25519 public key (raw bytes), ordered by key id.
using CatalogSignerSet = std::map<std::string, std::string>;

// The identifier rule of catalog fields: 1 to 128 bytes of ASCII letters, digits, "-", "." and
// "_". Throws AppError Invalid "catalog {label} is invalid".
void validate_catalog_token(std::string_view label, std::string_view text);

// A report of a catalog add-on as the service takes it: a catalog identifier, one of the five
// reasons, and 10 to 2000 characters of details once trimmed. Throws AppError Invalid.
void validate_catalog_report(const addons::TrustedCatalogReportRequest& report);

// One signer key from its id and standard padded Base64 text. Throws AppError Invalid: the id's
// rule, "trusted signer {} is not valid base64", "trusted signer {} must be 32 bytes",
// "trusted Ed25519 public key is invalid".
std::string parse_catalog_signer_key(std::string_view key_id, std::string_view base64_key);

// A whole set, in key-id order; an empty one is refused ("at least one trusted catalog signer
// is required").
CatalogSignerSet parse_catalog_signer_keys(const std::map<std::string, std::string>& texts);

// The set this build pins (trust_root); throws what parsing it throws.
CatalogSignerSet pinned_catalog_keys();

// Key id to standard padded Base64, in key-id order (the form floor records keep).
std::map<std::string, std::string> collect_trusted_signers(const CatalogSignerSet& signers);

// 64 lower-case hexadecimal digits: SHA-256 over the trust-identity label, a zero byte, then each
// key id and its padded Base64 text (key-id order), each as an 8-byte big-endian length and its
// bytes.
std::string catalog_trust_identity(const CatalogSignerSet& signers);

// 64 lower-case hexadecimal digits: SHA-256 over the catalog-identity label, a zero byte, then
// the account catalog service path, the catalog schema and its version, each length-prefixed.
std::string catalog_identity_digest();

}  // namespace qm::addons
