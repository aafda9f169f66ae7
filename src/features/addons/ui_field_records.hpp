#pragma once
// The input fields an add-on's user-interface contribution declares in its manifest
// ("addon.toml", or the JSON the add-on registry keeps): one record per input and one per choice
// of a selection. Both are strict: a key they do not know refuses the manifest, so a misspelt
// key is never silently dropped.
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::addons {

enum class UiFieldKind { text, multiline, checkbox, select };

constexpr auto keyword_spellings(const UiFieldKind*) {
    return records::keyword<UiFieldKind>("UiFieldKind", {
                                                            {UiFieldKind::text, "text"},
                                                            {UiFieldKind::multiline, "multiline"},
                                                            {UiFieldKind::checkbox, "checkbox"},
                                                            {UiFieldKind::select, "select"},
                                                        })
        .settings_rules();
}

struct UiSelectOption {
    std::string value;  // stored when the option is chosen
    std::string label;

    bool operator==(const UiSelectOption&) const = default;
};

constexpr auto record_fields(const UiSelectOption*) {
    using namespace records;
    return record<UiSelectOption>("UiSelectOption",
                                  req("value", &UiSelectOption::value),
                                  req("label", &UiSelectOption::label))
        .strict()
        .settings_rules();
}

// Every key is required: a field that is not a selection still declares `options = []`.
struct UiField {
    std::string id;
    std::string label;
    UiFieldKind kind = UiFieldKind::text;
    bool required = false;
    std::vector<UiSelectOption> options;

    bool operator==(const UiField&) const = default;
};

constexpr auto record_fields(const UiField*) {
    using namespace records;
    return record<UiField>("UiField",
                           req("id", &UiField::id),
                           req("label", &UiField::label),
                           req("kind", &UiField::kind),
                           req("required", &UiField::required),
                           req("options", &UiField::options))
        .strict()
        .settings_rules();
}

}  // namespace qm::addons
