#pragma once
// The catalog sequence floor: one record per signed catalog the host accepted, holding the raw
// catalog text with its digest and sequence, bound to the catalog identity and to the trust
// identity and signer set it was verified under. The records of one trust root, one file per
// sequence, form the history whose highest sequence is the floor below which a catalog is stale.
//
// A record refuses keys it does not know and keys given twice; inside `trustedSigners` a key id
// given twice keeps its last key. Every key is required. Written as JSON indented by two spaces,
// the signers sorted by key id, with no line feed after the last brace.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::addons {

inline constexpr std::string_view kCatalogFloorSchema = "qvx.extension.catalog-sequence-floor";
inline constexpr std::uint32_t kCatalogFloorSchemaVersion = 1;

struct CatalogSequenceFloorRecord {
    std::string catalog_identity;  // 64 lower-case hex digits
    std::string catalog_sha256;    // of the raw signed catalog bytes
    std::string schema{kCatalogFloorSchema};
    std::uint32_t schema_version = kCatalogFloorSchemaVersion;
    std::uint64_t sequence = 0;
    std::string signed_catalog;  // the raw bytes as received, standard Base64 with padding
    std::string trust_identity;
    std::map<std::string, std::string> trusted_signers;  // key id to its Ed25519 public key, standard Base64

    bool operator==(const CatalogSequenceFloorRecord&) const = default;
};

constexpr auto record_fields(const CatalogSequenceFloorRecord*) {
    using namespace records;
    using R = CatalogSequenceFloorRecord;
    return record<R>("CatalogSequenceFloorRecord",
                     req("catalogIdentity", &R::catalog_identity),
                     req("catalogSha256", &R::catalog_sha256),
                     req("schema", &R::schema),
                     req("schemaVersion", &R::schema_version),
                     req("sequence", &R::sequence),
                     req("signedCatalog", &R::signed_catalog),
                     req("trustIdentity", &R::trust_identity),
                     req("trustedSigners", &R::trusted_signers))
        .strict();
}

// The record of a newly accepted catalog: its raw bytes, their digest and its sequence, under
// the current identities and signer set.
CatalogSequenceFloorRecord new_floor_record(std::string_view catalog_bytes, std::uint64_t sequence,
                                            std::string catalog_identity, std::string trust_identity,
                                            std::map<std::string, std::string> trusted_signers);

// The name of the record file of a sequence: 20 decimal digits with leading zeros, ".json"
// (00000000000000000042.json).
std::string floor_file_name(std::uint64_t sequence);

// Reads the text of a floor file; throws records::ReadError.
CatalogSequenceFloorRecord parse_floor_record(std::string_view text);
// The text of a new floor file.
std::string write_floor_record(const CatalogSequenceFloorRecord& record);

}  // namespace qm::addons
