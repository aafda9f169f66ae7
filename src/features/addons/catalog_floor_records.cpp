/*
 * Builds floor records and converts them to and from JSON, carrying the raw catalog bytes as
 * Base64 so that they come back unchanged.
 */
#include "features/addons/catalog_floor_records.hpp"

#include <fmt/format.h>

#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "core/records/record.hpp"

namespace qm::addons {

CatalogSequenceFloorRecord new_floor_record(std::string_view catalog_bytes, std::uint64_t sequence,
                                            std::string catalog_identity, std::string trust_identity,
                                            std::map<std::string, std::string> trusted_signers) {
    CatalogSequenceFloorRecord r;
    r.catalog_identity = std::move(catalog_identity);
    // Digest and Base64 come from the same bytes, so decoding signed_catalog and hashing it gives
    // this value again.
    r.catalog_sha256 = digest::sha256_hex(catalog_bytes);
    r.sequence = sequence;
    r.signed_catalog = base64::encode(catalog_bytes);
    r.trust_identity = std::move(trust_identity);
    r.trusted_signers = std::move(trusted_signers);
    return r;
}

// The largest 64-bit sequence has 20 digits, so names are equally long and sorting them as text is
// numeric order: 9 comes before 10.
std::string floor_file_name(std::uint64_t sequence) { return fmt::format("{:020}.json", sequence); }

CatalogSequenceFloorRecord parse_floor_record(std::string_view text) {
    return records::from_json<CatalogSequenceFloorRecord>(text);
}

std::string write_floor_record(const CatalogSequenceFloorRecord& record) {
    return records::to_json(record, {.pretty = true});
}

}  // namespace qm::addons
