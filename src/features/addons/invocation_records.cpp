/*
 * Turns invocation values to and from JSON through the record codecs and decides, for one argument
 * name, whether gathered input is needed and how it replaces what the caller gave.
 */
#include "features/addons/invocation_records.hpp"

#include <algorithm>

#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"

namespace qm::addons {

std::vector<NamedValue> parse_named_values(const nlohmann::json& value) {
    return records::from_value<std::vector<NamedValue>>(value);
}

SourceLocation parse_source_location(const nlohmann::json& value) { return records::from_value<SourceLocation>(value); }

std::string serialize_addon_input(const AddonCommandInput& input) { return records::to_json(input); }

std::string serialize_addon_output(const CommandResult& result) { return records::to_json(result); }

bool caller_supplied_input(std::span<const NamedValue> arguments, std::string_view argument) {
    return std::ranges::any_of(arguments, [&](const NamedValue& v) {
        if (v.name != argument || v.value.is_empty()) return false;
        const std::string* text = v.value.as_text();
        // A null text means another kind of value, so integer 0 or boolean false counts as
        // supplied, while a text of two spaces trims to nothing and does not.
        return !text || !utf8::trim_white_space(*text).empty();
    });
}

bool gathers_input(GatheredSource source, std::span<const NamedValue> arguments, std::string_view argument) {
    return source == GatheredSource::Fleet || !caller_supplied_input(arguments, argument);
}

void bind_gathered_input(std::vector<NamedValue>& arguments, std::string_view argument, FieldValue gathered) {
    // The erase has to come first, since the entry appended below bears the same name.
    std::erase_if(arguments, [&](const NamedValue& v) { return v.name == argument; });
    arguments.push_back({std::string(argument), std::move(gathered)});
}

}  // namespace qm::addons
