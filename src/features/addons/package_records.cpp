/*
 * Turns the package store's small records into JSON and back through the generic record layer,
 * which takes each type's keys and strictness from its record_fields; the signature bundle is only
 * read here, never written.
 */
#include "features/addons/package_records.hpp"

#include "core/records/record.hpp"

namespace qm::addons {

SignatureBundle parse_signature_bundle(std::string_view bytes) { return records::from_json<SignatureBundle>(bytes); }

PackageSlot parse_package_slot(std::string_view text) { return records::from_json<PackageSlot>(text); }

RuntimeSessionRecord parse_runtime_session_record(std::string_view text) {
    return records::from_json<RuntimeSessionRecord>(text);
}

std::string write_package_slot(const PackageSlot& slot) { return records::to_json(slot, {.pretty = true}); }

std::string write_runtime_session_record(const RuntimeSessionRecord& record) {
    return records::to_json(record, {.pretty = true});
}

}  // namespace qm::addons
