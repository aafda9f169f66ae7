#pragma once
// The root record of a smart-workflow rules text when that text reads as TOML: only the number of
// its rules matters, so the entries are kept as whatever values they are and never read further.
// A missing `rules` is an empty list and other keys are passed over; a `rules` that is not an
// array, or a second `rules`, fails the read (the caller then scans the text's lines instead).
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::automation {

struct YamlRoot {
    std::vector<nlohmann::json> rules;
};

constexpr auto record_fields(const YamlRoot*) {
    using namespace records;
    return record<YamlRoot>("YamlRoot", def("rules", &YamlRoot::rules)).settings_rules();
}

}  // namespace qm::automation
