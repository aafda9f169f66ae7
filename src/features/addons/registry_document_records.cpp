/*
 * Converts the registry document to and from JSON text using its field declarations; ordering and
 * file access are left to callers.
 */
#include "features/addons/registry_document_records.hpp"

#include "core/records/record.hpp"

namespace qm::addons {

RegistryDocument parse_registry_document(std::string_view text) { return records::from_json<RegistryDocument>(text); }

std::string write_registry_document(const RegistryDocument& document) {
    return records::to_json(document, {.pretty = true});
}

}  // namespace qm::addons
