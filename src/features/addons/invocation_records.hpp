#pragma once
// What crosses between the front end, the host and an add-on when an add-on command runs: typed
// values (FieldValue) under names (NamedValue), navigable findings (SourceLocation), the input
// the host hands the add-on (AddonCommandInput) and the result it returns (CommandResult); and
// the rule by which input the host gathered for a command's declared source takes its place
// among the caller's arguments.
//
// A FieldValue is an object whose `type` names the kind and whose `value` holds the content,
// "empty" having none: {"type":"integer","value":5}, {"type":"empty"}. It reads with its keys in
// either order and skips any other key; the two-element array ["text","x"] reads too. A named
// value and a location refuse keys they do not know. Results are written compactly, a decimal
// that is not finite as null.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/describe.hpp"
#include "core/records/fields.hpp"
#include "core/records/source.hpp"

namespace qm::addons {

enum class LocationSeverity : std::uint8_t { Info, Warning, Error };

constexpr auto keyword_spellings(const LocationSeverity*) {
    return records::keyword<LocationSeverity>("LocationSeverity", {
                                                                      {LocationSeverity::Info, "info"},
                                                                      {LocationSeverity::Warning, "warning"},
                                                                      {LocationSeverity::Error, "error"},
                                                                  });
}

// A finding an add-on points the user at: a place in a file of one of the repositories the
// invocation could read.
struct SourceLocation {
    std::string repository;
    std::string path;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    LocationSeverity severity = LocationSeverity::Info;
    std::string label;
    std::string explanation;

    bool operator==(const SourceLocation&) const = default;
};

constexpr auto record_fields(const SourceLocation*) {
    using namespace records;
    using R = SourceLocation;
    return record<R>("SourceLocation",
                     req("repository", &R::repository),
                     req("path", &R::path),
                     req("line", &R::line),
                     req("column", &R::column),
                     req("severity", &R::severity),
                     req("label", &R::label),
                     req("explanation", &R::explanation))
        .strict();
}

// One typed value. The alternatives stand in the order of their words (kFieldValueWords).
struct FieldValue {
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    using Content = std::variant<std::string, std::int64_t, double, bool, std::vector<SourceLocation>, Empty>;
    Content content = Empty{};

    static FieldValue text(std::string v) { return {Content(std::in_place_index<0>, std::move(v))}; }
    static FieldValue integer(std::int64_t v) { return {Content(std::in_place_index<1>, v)}; }
    static FieldValue decimal(double v) { return {Content(std::in_place_index<2>, v)}; }
    static FieldValue boolean(bool v) { return {Content(std::in_place_index<3>, v)}; }
    static FieldValue locations(std::vector<SourceLocation> v) { return {Content(std::in_place_index<4>, std::move(v))}; }
    static FieldValue empty() { return {}; }

    bool is_empty() const { return std::holds_alternative<Empty>(content); }
    // The text of a "text" value; nothing for the other kinds.
    const std::string* as_text() const { return std::get_if<std::string>(&content); }
    const std::vector<SourceLocation>* as_locations() const { return std::get_if<std::vector<SourceLocation>>(&content); }

    bool operator==(const FieldValue&) const = default;
};

inline constexpr std::array<std::string_view, 6> kFieldValueWords = {"text",    "integer",   "decimal",
                                                                     "boolean", "locations", "empty"};

// Names need not be unique in a list; binding gathered input leaves one entry of its name.
struct NamedValue {
    std::string name;
    FieldValue value;

    bool operator==(const NamedValue&) const = default;
};

constexpr auto record_fields(const NamedValue*) {
    using namespace records;
    return record<NamedValue>("NamedValue", req("name", &NamedValue::name), req("value", &NamedValue::value)).strict();
}

// What the host hands the add-on: the caller's arguments followed by the gathered input.
struct AddonCommandInput {
    std::string command_id;
    std::vector<NamedValue> arguments;

    bool operator==(const AddonCommandInput&) const = default;
};

constexpr auto record_fields(const AddonCommandInput*) {
    using namespace records;
    using R = AddonCommandInput;
    return record<R>("AddonCommandInput", req("commandId", &R::command_id), req("arguments", &R::arguments));
}

struct CommandResult {
    std::vector<NamedValue> values;
    std::optional<std::string> message;  // written as null when the add-on gave none

    bool operator==(const CommandResult&) const = default;
};

constexpr auto record_fields(const CommandResult*) {
    using namespace records;
    return record<CommandResult>("CommandResult", req("values", &CommandResult::values),
                                 opt("message", &CommandResult::message));
}

// The `arguments` of an add-on command and the `location` of a navigation, from their already
// parsed values. Throw records::ReadError.
std::vector<NamedValue> parse_named_values(const nlohmann::json& value);
SourceLocation parse_source_location(const nlohmann::json& value);

// Compact JSON, the texts whose lengths the runtime holds against its limits. Throw
// records::WriteError for a text that is not UTF-8.
std::string serialize_addon_input(const AddonCommandInput& input);
std::string serialize_addon_output(const CommandResult& result);

// The sources whose input the host gathers into an argument before a command runs.
enum class GatheredSource : std::uint8_t { Workspace, Changed, Fleet, State };

// True when the caller already gave the input under `argument`: an entry of that name holds a
// value that is not "empty" and, when it is text, is not blank once Unicode white space is
// trimmed (a number or a list counts as given).
bool caller_supplied_input(std::span<const NamedValue> arguments, std::string_view argument);

// Whether the host gathers a source's input: the workspace, changed and state sources only when
// the caller did not supply it; a fleet read always, replacing whatever was given.
bool gathers_input(GatheredSource source, std::span<const NamedValue> arguments, std::string_view argument);

// Binds gathered input: drops every entry whose name equals `argument` byte for byte, keeping
// the others in their order, and appends the gathered value under that name.
void bind_gathered_input(std::vector<NamedValue>& arguments, std::string_view argument, FieldValue gathered);

}  // namespace qm::addons

namespace qm::records {

template <class T>
struct Codec;

// FieldValue as its adjacently tagged object (tag `type`, content `value`) or as the array of
// its word and content.
template <>
struct Codec<addons::FieldValue> {
    static constexpr std::string_view kExpected = "adjacently tagged enum FieldValue";
    static constexpr std::size_t kEmpty = 5;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    template <class Src>
    static void read(Src& src, addons::FieldValue& out) {
        switch (src.shape()) {
            case Shape::object: read_object(src, out); return;
            case Shape::array: {
                auto arr = src.array();
                if (!arr.next()) src.fail(fmt_length(0));
                std::size_t index;
                {
                    auto&& elem = arr.elem();
                    index = word_index(elem);
                }
                if (!arr.next()) src.fail(fmt_length(1));
                {
                    auto&& elem = arr.elem();
                    read_content(elem, index, out);
                }
                arr.finish(2);
                return;
            }
            default: src.fail_invalid_type(kExpected);
        }
    }

    template <class W, class Locations = std::vector<addons::SourceLocation>>
    static void write(W& w, const addons::FieldValue& v) {
        w.begin_object();
        w.key("type");
        w.string(addons::kFieldValueWords[v.content.index()]);
        if (!v.is_empty()) w.key("value");
        switch (v.content.index()) {
            case 0: w.string(std::get<0>(v.content)); break;
            case 1: w.integer(std::get<1>(v.content)); break;
            case 2: w.number(std::get<2>(v.content)); break;
            case 3: w.boolean(std::get<3>(v.content)); break;
            case 4: Codec<Locations>::write(w, std::get<4>(v.content)); break;
            default: break;
        }
        w.end_object();
    }

private:
    static std::string fmt_length(std::size_t given) {
        return "invalid length " + std::to_string(given) + ", expected " + std::string(kExpected);
    }

    template <class Src>
    static std::size_t word_index(Src& src) {
        std::string word;
        src.read_string(word, "variant identifier");
        for (std::size_t i = 0; i < addons::kFieldValueWords.size(); ++i)
            if (addons::kFieldValueWords[i] == word) return i;
        src.fail(unknown_variant_text(word, addons::kFieldValueWords));
    }

    template <class Src, class Locations = std::vector<addons::SourceLocation>>
    static void read_content(Src& src, std::size_t index, addons::FieldValue& out) {
        switch (index) {
            case 0: {
                std::string text;
                src.read_string(text, "a string");
                out = addons::FieldValue::text(std::move(text));
                return;
            }
            case 1: out = addons::FieldValue::integer(src.template read_int<std::int64_t>("i64")); return;
            case 2: out = addons::FieldValue::decimal(src.template read_float<double>("f64")); return;
            case 3: out = addons::FieldValue::boolean(src.read_bool("a boolean")); return;
            case 4: {
                Locations locations;
                Codec<Locations>::read(src, locations);
                out = addons::FieldValue::locations(std::move(locations));
                return;
            }
            default:
                if (!src.take_null()) src.fail_invalid_type("unit variant FieldValue::Empty");
                out = addons::FieldValue::empty();
        }
    }

    // The word first, wherever it stands, then the content read for it: a first pass over the
    // keys finds `type` and notes `value`, a second reads `value`.
    template <class Src>
    static void read_object(Src& src, addons::FieldValue& out) {
        auto mark = src.mark();
        std::size_t index = kNone;
        bool has_value = false;
        {
            auto obj = src.object();
            std::string_view key;
            while (obj.next_key(key)) {
                if (key == "type") {
                    if (index != kNone) obj.fail_key("duplicate field `type`");
                    auto&& value = obj.value();
                    index = word_index(value);
                } else if (key == "value") {
                    if (has_value) obj.fail_key("duplicate field `value`");
                    has_value = true;
                    obj.skip_value();
                } else {
                    obj.skip_value();
                }
            }
        }
        if (index == kNone) src.fail("missing field `type`");
        if (!has_value) {
            if (index != kEmpty) src.fail("missing field `value`");
            out = addons::FieldValue::empty();
            return;
        }
        src.reset(mark);
        auto obj = src.object();
        std::string_view key;
        while (obj.next_key(key)) {
            if (key != "value") {
                obj.skip_value();
                continue;
            }
            auto&& value = obj.value();
            read_content(value, index, out);
        }
    }
};

}  // namespace qm::records
