#pragma once
// The add-on registry file, registry.json: one stored add-on per registered add-on, in ascending
// order of its id, each with its registry entry, where it came from, a catalog hold while it
// waits for a refreshed signed extension list, and its lifecycle metadata.
//
// The document refuses keys it does not know; a stored add-on skips them (what a later version
// adds still reads) and keys given twice are refused everywhere. A stored add-on without
// `lifecycle` reads with the default lifecycle record and without `catalogHold` (or with null)
// as having no hold. The file is JSON indented by two spaces, an empty list as [] on its key's
// line, no line feed after the last brace; a hold that does not exist is left out, the lifecycle
// always written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/addons/keyword_records.hpp"
#include "features/addons/registry_entry_records.hpp"

namespace qm::addons {

struct StoredAddon {
    AddonRegistryEntry entry;
    AddonOrigin origin = AddonOrigin::ImportedManifest;
    std::optional<CatalogHold> catalog_hold;
    AddonLifecycleMetadata lifecycle;

    bool operator==(const StoredAddon&) const = default;
};

constexpr auto record_fields(const StoredAddon*) {
    using namespace records;
    using R = StoredAddon;
    return record<R>("StoredAddon",
                     req("entry", &R::entry),
                     req("origin", &R::origin),
                     opt("catalogHold", &R::catalog_hold).omit_when_absent(),
                     def("lifecycle", &R::lifecycle));
}

struct RegistryDocument {
    std::vector<StoredAddon> addons;  // ascending by the entry's id

    bool operator==(const RegistryDocument&) const = default;
};

constexpr auto record_fields(const RegistryDocument*) {
    using namespace records;
    return record<RegistryDocument>("RegistryDocument", req("addons", &RegistryDocument::addons)).strict();
}

// Reads the text of registry.json; throws records::ReadError.
RegistryDocument parse_registry_document(std::string_view text);
// The text of registry.json.
std::string write_registry_document(const RegistryDocument& document);

}  // namespace qm::addons
