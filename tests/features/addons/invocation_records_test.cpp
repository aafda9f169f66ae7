// The values of one add-on command run: typed values, named values and findings as the front end
// sends them (already parsed) and as an add-on's output text holds them, their written form, and
// where gathered input goes among the caller's arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/addons/invocation_records.hpp"
#include "read_failure.hpp"

namespace qm::addons {
namespace {

using test::json_read_failure;
using test::value_read_failure;

// The initializer is positional and follows the same order as the keys in kLocationJson:
// repository, path, line, column, severity, label, explanation. The two constants describe one
// location, and the cases compare one with the other, so change them together.
const SourceLocation kLocation{"/r", "src/a.rs", 3, 9, LocationSeverity::Warning, "Unused", "Remove it."};
// Besides being read, this text is spliced whole into the expected written output, so its key
// order and its lack of spaces are part of what is tested. One case also inserts `"rule":"x",` at
// index 1, which works only while the opening brace is the first character and a key follows it
// directly.
constexpr const char* kLocationJson =
    R"({"repository":"/r","path":"src/a.rs","line":3,"column":9,"severity":"warning","label":"Unused",)"
    R"("explanation":"Remove it."})";

// The tail shared by the messages for an unknown kind. Each case puts its own beginning before it,
// such as "unknown variant `float`, ". The order of the names is part of the message, so a new
// kind has to be added here at the place the reader lists it.
constexpr const char* kWords = "expected one of `text`, `integer`, `decimal`, `boolean`, `locations`, `empty`";

// Each case reads the same in an output's text and in an argument's parsed value, unless the
// case gives the parsed value's own text.
TEST(FieldValueReading, EitherKeyOrderEachKindsContentAndItsFailures) {
    // One row drives both readers. Failing rows leave `expected` at its default, because it is
    // compared only for rows whose `failure` is "read"; rows that need the last member write `{}`
    // to step over it.
    struct Case {
        std::string json;
        std::string failure;  // "read" when it reads
        FieldValue expected{};
        // Null means that both readers give the same result. They part where the parsed value
        // holds other information than the text: for `["text","x","y"]` the text reader takes two
        // elements and meets trailing characters, while the parsed array already knows that its
        // length is 3.
        const char* value_failure = nullptr;  // when the parsed value fails otherwise
    } cases[] = {
        {R"({"type":"text","value":"x"})", "read", FieldValue::text("x")},
        {R"({"value":"x","type":"text"})", "read", FieldValue::text("x")},
        {R"({"type":"text","value":"x","note":[1,{"a":2}]})", "read", FieldValue::text("x")},
        {R"({"type":"empty"})", "read", FieldValue::empty()},
        {R"({"value":null,"type":"empty"})", "read", FieldValue::empty()},
        {R"({"type":"empty","value":0})", "invalid type: integer `0`, expected unit variant FieldValue::Empty"},
        {R"({"type":"integer"})", "missing field `value`"},
        {R"({"value":1})", "missing field `type`"},
        {R"({})", "missing field `type`"},
        {R"({"type":"integer","value":9223372036854775807})", "read",
         FieldValue::integer(std::numeric_limits<std::int64_t>::max())},
        {R"({"type":"integer","value":-9223372036854775808})", "read",
         FieldValue::integer(std::numeric_limits<std::int64_t>::min())},
        {R"({"type":"integer","value":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"type":"integer","value":1.5})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"type":"integer","value":"1"})", "invalid type: string \"1\", expected i64"},
        {R"({"type":"decimal","value":3})", "read", FieldValue::decimal(3.0)},
        {R"({"type":"decimal","value":-0.25})", "read", FieldValue::decimal(-0.25)},
        {R"({"type":"decimal","value":"3"})", "invalid type: string \"3\", expected f64"},
        {R"({"type":"boolean","value":false})", "read", FieldValue::boolean(false)},
        {R"({"type":"boolean","value":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"type":"text","value":null})", "invalid type: null, expected a string"},
        {R"({"type":"locations","value":[]})", "read", FieldValue::locations({})},
        {std::string(R"({"type":"locations","value":[)") + kLocationJson + "]}", "read",
         FieldValue::locations({kLocation})},
        {R"({"type":"locations","value":{}})", "invalid type: map, expected a sequence"},
        {R"({"type":"Text","value":"x"})", std::string("unknown variant `Text`, ") + kWords},
        {R"({"type":"float","value":1})", std::string("unknown variant `float`, ") + kWords},
        {R"({"type":1,"value":1})", "invalid type: integer `1`, expected variant identifier"},
        {R"(["text","x"])", "read", FieldValue::text("x")},
        {R"(["empty",null])", "read", FieldValue::empty()},
        {R"(["integer",7])", "read", FieldValue::integer(7)},
        {R"(["text"])", "invalid length 1, expected adjacently tagged enum FieldValue"},
        {R"([])", "invalid length 0, expected adjacently tagged enum FieldValue"},
        {R"(["text","x","y"])", "trailing characters", {}, "invalid length 3, expected fewer elements in array"},
        {R"("x")", "invalid type: string \"x\", expected adjacently tagged enum FieldValue"},
        // A key twice is seen only in text: a parsed value kept the last.
        {R"({"type":"text","type":"integer","value":"x"})", "duplicate field `type`", {},
         "invalid type: string \"x\", expected i64"},
        {R"({"type":"text","value":"x","value":"y"})", "duplicate field `value`", {}, "read"},
    };
    // The rows fix some limits worth keeping in mind. An integer may be 9223372036854775807 but
    // not one more, a whole number such as 3 is accepted as a decimal while 1.5 is refused as an
    // integer, and an extra key such as `note` is passed over.
    for (const auto& c : cases) {
        EXPECT_EQ(json_read_failure<FieldValue>(c.json), c.failure) << c.json;
        // The same JSON goes in as text, and the row's own value text wins over the common one
        // when it is set. With `type` given twice, the parsed value holds only "integer", so the
        // complaint moves from the repeated key to the string "x".
        EXPECT_EQ(value_read_failure<FieldValue>(c.json), c.value_failure ? c.value_failure : c.failure) << c.json;
        // The condition looks at the text result. The row with `value` given twice reads only as a
        // parsed value, so it must stay out of this block, where from_json would be asked to read
        // text that it refuses.
        if (c.failure == "read") {
            // The helpers above tell only that reading worked; these two comparisons check the
            // kind and the content that came out of each reader.
            EXPECT_EQ(records::from_json<FieldValue>(c.json), c.expected) << c.json;
            EXPECT_EQ(records::from_value<FieldValue>(nlohmann::json::parse(c.json)), c.expected) << c.json;
        }
    }
}

// These records are stricter than a typed value: an unknown key is an error here, whereas
// FieldValue ignores one. Both can also be written as arrays, matched by position, and then the
// length must be exact: 2 for a named value, 7 for a location. A severity may come as a bare word
// or as `{"error":null}`; that row gets past the severity and fails later, on the absent
// explanation.
TEST(InvocationRecords, NamedValuesAndLocationsRefuseWhatTheyDoNotKnow) {
    struct Case {
        std::string json;
        // Each row carries its own reader, so one table can mix the two record types, and can send
        // the same JSON through the text and the parsed reader to show that they may stop at
        // different keys.
        std::string (*read)(std::string_view);
        std::string failure;
    } cases[] = {
        {R"({"name":"a","value":{"type":"empty"}})", value_read_failure<NamedValue>, "read"},
        {R"({"name":"a","value":{"type":"empty"},"kind":1})", value_read_failure<NamedValue>,
         "unknown field `kind`, expected `name` or `value`"},
        {R"({"value":{"type":"empty"}})", value_read_failure<NamedValue>, "missing field `name`"},
        {R"(["a",["text","x"]])", value_read_failure<NamedValue>, "read"},
        {R"(["a"])", value_read_failure<NamedValue>, "invalid length 1, expected struct NamedValue with 2 elements"},
        {R"(["a",["empty",null],1])", value_read_failure<NamedValue>,
         "invalid length 3, expected fewer elements in array"},
        // A parsed value's keys are visited in sorted order: `name` fails before `value`.
        {R"({"value":{"type":"nope"},"name":5})", value_read_failure<NamedValue>,
         "invalid type: integer `5`, expected a string"},
        {R"({"value":{"type":"nope"},"name":5})", json_read_failure<NamedValue>,
         std::string("unknown variant `nope`, ") + kWords},
        {kLocationJson, value_read_failure<SourceLocation>, "read"},
        {std::string(kLocationJson).insert(1, R"("rule":"x",)"), value_read_failure<SourceLocation>,
         "unknown field `rule`, expected one of `repository`, `path`, `line`, `column`, `severity`, `label`, "
         "`explanation`"},
        {R"({"repository":"/r","path":"a","line":-1})", value_read_failure<SourceLocation>,
         "invalid value: integer `-1`, expected u32"},
        {R"({"repository":"/r","path":"a","line":4294967296})", value_read_failure<SourceLocation>,
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"repository":"/r","path":"a","line":1,"column":2.5})", value_read_failure<SourceLocation>,
         "invalid type: floating point `2.5`, expected u32"},
        {R"({"repository":"/r","path":"a","line":1,"column":2,"severity":"Warning"})", value_read_failure<SourceLocation>,
         "unknown variant `Warning`, expected one of `info`, `warning`, `error`"},
        {R"({"repository":"/r","path":"a","line":1,"column":2,"severity":{"error":null},"label":"l"})",
         value_read_failure<SourceLocation>, "missing field `explanation`"},
        {R"(["/r","a",1,2,"info","l","e"])", value_read_failure<SourceLocation>, "read"},
        {R"(["/r","a",1,2,"info","l"])", value_read_failure<SourceLocation>,
         "invalid length 6, expected struct SourceLocation with 7 elements"},
    };
    // Line and column are unsigned 32-bit numbers, so -1 and 4294967296, which is 2 to the power
    // 32, both fail with the number quoted in the message.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.failure) << c.json;

    // Two entries with the same name, one value in object form and one in array form, go in
    // together.
    const auto args = parse_named_values(nlohmann::json::parse(
        R"([{"name":"files","value":{"type":"text","value":"a"}},{"name":"files","value":["integer",2]}])"));
    // Both survive, in the order they came: a list of named values is not a map, and reading it
    // neither merges nor replaces repeated names. Dropping repeats is left to bind_gathered_input.
    EXPECT_EQ(args, (std::vector<NamedValue>{{"files", FieldValue::text("a")}, {"files", FieldValue::integer(2)}}));
    EXPECT_EQ(parse_source_location(nlohmann::json::parse(kLocationJson)), kLocation);
}

TEST(InvocationRecords, WrittenCompactlyTypeFirstEmptyWithoutValue) {
    // Each kind appears once, with two extra decimals that JSON cannot express. The order matters,
    // since the expected text below lists the entries one after another.
    const std::vector<NamedValue> values = {
        {"t", FieldValue::text("a\"b")},
        {"i", FieldValue::integer(-5)},
        {"d", FieldValue::decimal(3.0)},
        {"inf", FieldValue::decimal(std::numeric_limits<double>::infinity())},
        {"nan", FieldValue::decimal(std::nan(""))},
        {"b", FieldValue::boolean(true)},
        {"l", FieldValue::locations({kLocation})},
        {"e", FieldValue::empty()},
    };
    // The decimal 3.0 keeps its fraction in the text instead of shrinking to 3, infinity and NaN
    // both turn into null because JSON has no number for them, and the quote inside `a"b` is
    // escaped.
    EXPECT_EQ(serialize_addon_output({values, "Done."}),
              std::string(R"({"values":[{"name":"t","value":{"type":"text","value":"a\"b"}},)"
                          R"({"name":"i","value":{"type":"integer","value":-5}},)"
                          R"({"name":"d","value":{"type":"decimal","value":3.0}},)"
                          R"({"name":"inf","value":{"type":"decimal","value":null}},)"
                          R"({"name":"nan","value":{"type":"decimal","value":null}},)"
                          R"({"name":"b","value":{"type":"boolean","value":true}},)"
                          R"({"name":"l","value":{"type":"locations","value":[)") +
                  kLocationJson +
                  R"(]}},{"name":"e","value":{"type":"empty"}}],"message":"Done."})");
    // With nothing to report, both keys are still written: an empty list and a null message,
    // rather than an empty object.
    EXPECT_EQ(serialize_addon_output({}), R"({"values":[],"message":null})");
    // The input side writes its arguments in the same form as the output's values; only the
    // surrounding keys differ.
    EXPECT_EQ(serialize_addon_input({"com.example.tool.scan", {{"files", FieldValue::text("x")}}}),
              R"({"commandId":"com.example.tool.scan","arguments":[{"name":"files","value":{"type":"text","value":"x"}}]})");

    // What is written reads back as it was (a decimal that is not finite becomes null, which
    // no longer reads as a decimal).
    std::vector<NamedValue> finite = values;
    // Works on a copy, since `values` is const, and leaves six of the eight entries.
    std::erase_if(finite, [](const NamedValue& v) { return v.name == "inf" || v.name == "nan"; });
    const CommandResult result{finite, std::nullopt};
    // The absent message makes the round trip too: it is written as null and has to come back as
    // no message, not as an empty string.
    EXPECT_EQ(records::from_json<CommandResult>(serialize_addon_output(result)), result);
    // The second way back goes through a parsed document, as for a caller's arguments, so the
    // written list has to suit both readers.
    EXPECT_EQ(parse_named_values(nlohmann::json::parse(records::to_json(finite))), finite);
}

// A true result means that the host gathers the input itself. For three of the sources tried here
// that depends on whether the caller's arguments already hold something under the name; for Fleet
// the answer is true whatever they hold.
TEST(InputBinding, GatheredOnlyWhenTheCallerGaveNothingAFleetReadAlways) {
    using S = GatheredSource;
    using List = std::vector<NamedValue>;
    // These count as nothing given. The third text is made of Unicode spaces, U+00A0 and U+2003,
    // encoded in UTF-8, so a check that knew only the ASCII blanks would take it for real input.
    const FieldValue blank_texts[] = {FieldValue::text(""), FieldValue::text(" \t\r\n"),
                                      FieldValue::text("\xc2\xa0\xe2\x80\x83"),  // no-break and em spaces
                                      FieldValue::empty()};
    // These count as given, although several look empty: zero, false and a list without locations
    // are answers the caller chose. Only blank text and the empty kind fall through to gathering,
    // so a test for a "falsy" value would be wrong here.
    const FieldValue given[] = {FieldValue::text("src/a.rs"), FieldValue::text("  x  "), FieldValue::integer(0),
                                FieldValue::boolean(false), FieldValue::decimal(0), FieldValue::locations({})};
    for (S source : {S::Workspace, S::Changed, S::State, S::Fleet}) {
        // Doubles as the expected result wherever the caller did give input: false for Workspace,
        // Changed and State, true for Fleet.
        const bool fleet = source == S::Fleet;
        EXPECT_TRUE(gathers_input(source, {}, "files"));
        for (const auto& v : blank_texts) EXPECT_TRUE(gathers_input(source, List{{"files", v}}, "files"));
        // For example, the integer 0 under "files" stops gathering for Workspace, while Fleet
        // still gathers.
        for (const auto& v : given) EXPECT_EQ(gathers_input(source, List{{"files", v}}, "files"), fleet);
        // Another name, or the name in another case, is no input for this one.
        EXPECT_TRUE(gathers_input(source, List{{"other", FieldValue::text("x")}, {"Files", FieldValue::text("x")}}, "files"));
        // Any entry of the name that holds input counts, wherever it stands.
        EXPECT_EQ(gathers_input(source, List{{"files", FieldValue::empty()}, {"files", FieldValue::text("x")}}, "files"),
                  fleet);
    }
}

// Binding leaves exactly one entry of the name, at the end of the list, and keeps the others in
// their relative order.
TEST(InputBinding, DropsEveryEntryOfTheNameAndAppendsOne) {
    // The two "files" entries stand apart, one with text and one empty, so removing just the
    // first, or just the blank one, would show. "files2" shares the beginning of the name and must
    // stay.
    std::vector<NamedValue> args = {{"a", FieldValue::integer(1)},
                                    {"files", FieldValue::text("old")},
                                    {"b", FieldValue::integer(2)},
                                    {"files", FieldValue::empty()},
                                    {"files2", FieldValue::integer(3)}};
    bind_gathered_input(args, "files", FieldValue::text("gathered"));
    // Five entries less two plus one makes four. The new entry does not take the place of an old
    // one: "files" was second and is now last.
    EXPECT_EQ(args, (std::vector<NamedValue>{{"a", FieldValue::integer(1)},
                                             {"b", FieldValue::integer(2)},
                                             {"files2", FieldValue::integer(3)},
                                             {"files", FieldValue::text("gathered")}}));
    // An empty list gets the entry as well, and a blank text is appended unchanged: binding does
    // not ask whether the value holds anything, as gathers_input does.
    std::vector<NamedValue> none;
    bind_gathered_input(none, "state", FieldValue::text(""));
    EXPECT_EQ(none, (std::vector<NamedValue>{{"state", FieldValue::text("")}}));
}

}  // namespace
}  // namespace qm::addons
