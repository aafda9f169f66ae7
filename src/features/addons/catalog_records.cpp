/*
 * Derives canonical text, digests and typed records from parsed payloads.
 */
#include "features/addons/catalog_records.hpp"

#include "core/platform/digest.hpp"
#include "core/records/record.hpp"

namespace qm::addons {

std::string canonical_payload_text(const nlohmann::json& data) {
    std::string out;
    records::write_canonical_json(out, data);
    return out;
}

// Hashes the output of canonical_payload_text itself, so digest and signed text cannot differ.
std::string catalog_payload_sha256(const nlohmann::json& data) { return digest::sha256_hex(canonical_payload_text(data)); }

std::string canonical_rotation_payload_text(const CatalogTrustRotationPayload& payload) {
    // Starts from the typed record; its strict reading means no unknown key was silently dropped.
    return records::to_json(payload, {.canonical = true});
}

CatalogPayload read_catalog_payload(const nlohmann::json& data) { return records::from_value<CatalogPayload>(data); }

}  // namespace qm::addons
