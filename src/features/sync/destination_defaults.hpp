#pragma once
// What the form for a new destination shows for each kind: the display name, an example of the
// path or endpoint, a region to preselect, the labels of the two credential fields and a help link.
// Fixed in the program.
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::sync {

// Empty texts mean the kind has no such value.
struct DestinationDefaults {
    std::string kind;  // wire name
    std::string display;
    std::string default_endpoint_hint;
    std::string default_region;
    std::string access_key_label;
    std::string secret_key_label;
    std::string docs_url;

    bool operator==(const DestinationDefaults&) const = default;
};

constexpr auto record_fields(const DestinationDefaults*) {
    using namespace records;
    using R = DestinationDefaults;
    return record<R>("DestinationDefaults", req("kind", &R::kind), req("display", &R::display),
                     req("default_endpoint_hint", &R::default_endpoint_hint),
                     req("default_region", &R::default_region), req("access_key_label", &R::access_key_label),
                     req("secret_key_label", &R::secret_key_label), req("docs_url", &R::docs_url));
}

// The row of the kind named by its wire name (exact, case-sensitive); none for any other text.
std::optional<DestinationDefaults> destination_defaults(std::string_view wire_kind);

}  // namespace qm::sync
