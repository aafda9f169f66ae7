#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace fixture {

// One value under the key "v", to read any value kind from TOML.
template <class X>
struct Wrap {
    X v{};
};
template <class X>
constexpr auto record_fields(const Wrap<X>*) {
    return record<Wrap<X>>("Wrap", req("v", &Wrap<X>::v));
}

}  // namespace fixture

namespace qm::records {
namespace {

using fixture::Wrap;

// "message @ line:column", or "" when the read succeeds.
template <class T>
std::string toml_failure(std::string_view text) {
    try {
        (void)from_toml_text<T>(text);
        return {};
    } catch (const ReadError& e) {
        return e.message() + " @ " + std::to_string(e.line()) + ":" + std::to_string(e.column());
    }
}

using Road = std::string (*)(std::string_view);
struct Case {
    const char* toml;
    Road read;
    const char* expected;
};
template <class T>
Case rule(const char* toml, const char* expected) {
    return {toml, &toml_failure<T>, expected};
}

using fixture::Bag;
using fixture::Direction;
using fixture::Item;
using fixture::Named;
using fixture::Point;
using fixture::SettingsDirection;

TEST(TomlRecords, FailureTextsAndThePlaceOfTheFailingValue) {
    const Case cases[] = {
        rule<Item>("", "missing field `id` @ 1:1"),
        rule<Item>("id = \"a\"\n", "missing field `count` @ 1:1"),
        rule<Item>("id = \"a\"\ncount = 1\n", ""),
        rule<Item>("id = \"a\"\ncount = -1\n", "invalid value: integer `-1`, expected u32 @ 2:9"),
        rule<Item>("id = \"a\"\ncount = 4294967296\n", "invalid value: integer `4294967296`, expected u32 @ 2:9"),
        rule<Item>("id = \"a\"\ncount = 4294967295\n", ""),
        rule<Item>("id = \"a\"\ncount = 5.0\n", "invalid type: floating point `5.0`, expected u32 @ 2:9"),
        rule<Item>("id = \"a\"\ncount = \"5\"\n", "invalid type: string \"5\", expected u32 @ 2:9"),
        // an integer for a float field reads as a float
        rule<Item>("id = \"a\"\ncount = 1\nscore = 5\n", ""),
        rule<Item>("id = \"a\"\ncount = 1\ndone = \"true\"\n", "invalid type: string \"true\", expected a boolean @ 3:8"),
        // a date-time is a wrong type where text is expected, and a keyless table where a record is
        rule<Item>("id = 1979-05-27\ncount = 1\n", "invalid type: map, expected a string @ 1:6"),
        rule<Item>("id = \"a\"\ncount = 1\norigin = 1979-05-27T07:32:00Z\n", "missing field `x` @ 3:10"),
        rule<Item>("id = \"a\"\ncount = 1\ntags = { a = 1 }\n", "invalid type: map, expected a sequence @ 3:8"),
        rule<Item>("id = \"a\"\ncount = 1\ntags = 7\n", "invalid type: integer `7`, expected a sequence @ 3:8"),
        rule<Item>("id = \"a\"\ncount = 1\ntags = [\"x\", 2]\n", "invalid type: integer `2`, expected a string @ 3:14"),
        rule<Item>("id = \"a\"\ncount = 1\norigin = 5\n", "invalid type: integer `5`, expected struct Point @ 3:10"),
        rule<Item>("id = \"a\"\ncount = 1\norigin = \"p\"\n", "invalid type: string \"p\", expected struct Point @ 3:10"),
        rule<Item>("id = \"a\"\ncount = 1\norigin = []\n", "invalid length 0, expected struct Point with 2 elements @ 3:10"),
        rule<Item>("id = \"a\"\ncount = 1\norigin = [1, 2, 3]\n", ""),  // surplus elements are ignored
        rule<Item>("id = \"a\"\ncount = 1\n[origin]\ny = 2\n", "missing field `x` @ 3:1"),
        // keys are taken in the order they stand in the text, not the table's sorted order
        rule<Item>("id = 5\ncount = \"x\"\n", "invalid type: integer `5`, expected a string @ 1:6"),
        rule<Item>("count = \"x\"\nid = 5\n", "invalid type: string \"x\", expected u32 @ 1:9"),
        // unknown keys: skipped at any level of a lenient record, refused by a strict one
        rule<Item>("id = \"a\"\ncount = 1\nID = 3\n[origin]\nx = 1\nz = [1]\n[[more]]\nq = 1\n", ""),
        rule<Named>("name = \"x\"\nextra = 1\n", "unknown field `extra`, expected `name` @ 2:9"),
        // a date-time where a strict record stands is refused by its private key
        rule<Wrap<Named>>("v = 1979-05-27T07:32:00Z\n",
                          "unknown field `$__toml_private_datetime`, expected `name` @ 1:5"),
        // keywords: exchange and settings texts
        rule<Item>("id = \"a\"\ncount = 1\ndirection = \"Two_way\"\n",
                   "unknown variant `Two_way`, expected `one_way` or `two_way` @ 3:13"),
        rule<Item>("id = \"a\"\ncount = 1\ndirection = { two_way = {} }\n", ""),
        rule<Item>("id = \"a\"\ncount = 1\ndirection = { Two_way = 1 }\n",
                   "unknown variant `Two_way`, expected `one_way` or `two_way` @ 3:13"),
        rule<Wrap<Direction>>("v = {}\n", "expected table with exactly 1 entry, found empty table @ 1:5"),
        rule<Wrap<Direction>>("v = 1\n", "wanted string or table @ 1:5"),
        rule<Wrap<Direction>>("v = [\"one_way\"]\n", "wanted string or table @ 1:5"),
        rule<Wrap<Direction>>("v = 1979-05-27\n", "wanted string or table @ 1:5"),
        rule<Wrap<Direction>>("v = { one_way = 1, two_way = 2 }\n", "wanted exactly 1 element, more than 1 element @ 1:5"),
        rule<Wrap<SettingsDirection>>("v = {}\n", "wanted exactly 1 element, found 0 elements @ 1:5"),
        rule<Wrap<SettingsDirection>>("v = \"two_way\"\n", ""),
        rule<Wrap<SettingsDirection>>("v = true\n", "wanted string or table @ 1:5"),
        // positional forms of the two families
        rule<Wrap<fixture::Setting>>("v = [\"n\"]\n", ""),
        rule<Wrap<fixture::Stored>>("v = [\"n\"]\n", "invalid length 1, expected struct Stored with 3 elements @ 1:5"),
        // aliases in TOML: the second spelling of one field is a repeat
        rule<fixture::Renamed>("legacy = \"x\"\n", ""),
        rule<fixture::Renamed>("current = \"a\"\nlegacy = \"b\"\n", "duplicate field `current` @ 2:10"),
        // other value kinds
        rule<Wrap<std::uint8_t>>("v = 256\n", "invalid value: integer `256`, expected u8 @ 1:5"),
        rule<Wrap<std::int8_t>>("v = -129\n", "invalid value: integer `-129`, expected i8 @ 1:5"),
        rule<Wrap<float>>("v = 1e39\n", "invalid value: floating point `1e39`, expected f32 @ 1:5"),
        rule<Wrap<std::pair<std::string, std::int64_t>>>("v = [\"a\"]\n", "invalid length 1, expected a tuple of size 2 @ 1:5"),
        rule<Wrap<std::map<std::string, bool>>>("v = { a = true, b = 1 }\n", "invalid type: integer `1`, expected a boolean @ 1:21"),
        rule<Wrap<std::map<std::string, bool>>>("v = [true]\n", "invalid type: sequence, expected a map @ 1:5"),
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.toml), c.expected) << "input:\n" << c.toml;
}

TEST(TomlRecords, FailuresAreFramedWithTheOffendingLine) {
    try {
        (void)from_toml_text<Item>("id = \"a\"\n\ncount = \"deep\"\n");
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(),
                     "TOML parse error at line 3, column 9\n"
                     "  |\n"
                     "3 | count = \"deep\"\n"
                     "  |         ^\n"
                     "invalid type: string \"deep\", expected u32\n");
    }
    // Wider line numbers widen the gutter; columns count characters.
    std::string text = std::string(9, '\n') + "id = \"\xc3\xa9\"\r\ncount = 1\ntags = [\"\xc3\xa9\", 3]\n";
    try {
        (void)from_toml_text<Item>(text);
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(),
                     "TOML parse error at line 12, column 14\n"
                     "   |\n"
                     "12 | tags = [\"\xc3\xa9\", 3]\n"
                     "   |              ^\n"
                     "invalid type: integer `3`, expected a string\n");
    }
    // Control characters in the line are shown as their pictures, one column each, so a NUL does
    // not end the text before the caret and the reason.
    try {
        (void)from_toml_text<Item>(std::string("id = \"a\"\ncount = \x01") + '\0' + "\n");
        FAIL();
    } catch (const ReadError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("\n2 | count = \xe2\x90\x81\xe2\x90\x80\n  |         ^\n"), std::string::npos) << what;
        EXPECT_EQ(what.find('\0'), std::string::npos);
        EXPECT_TRUE(what.ends_with("\n") && what.size() > what.find("^\n") + 3) << what;
    }
    // Syntax errors carry the parser's own message in the same frame.
    try {
        (void)from_toml_text<Item>("id = \"a\"\nid = \"b\"\n");
        FAIL();
    } catch (const ReadError& e) {
        std::string what = e.what();
        EXPECT_TRUE(what.starts_with("TOML parse error at line 2, column ")) << what;
        EXPECT_NE(what.find("\n2 | id = \"b\"\n"), std::string::npos) << what;
        EXPECT_EQ(e.message(), what.substr(what.rfind('\n', what.size() - 2) + 1, e.message().size()));
    }
}

// A failure inside one entry of an array of tables is placed at that entry's header, also when
// the entry has no key at all or the failure is the entry's own missing field.
TEST(TomlRecords, EntriesOfAnArrayOfTablesArePlacedAtTheirHeader) {
    const Case cases[] = {
        rule<Wrap<std::vector<Point>>>("[[v]]\nx = 1\n\n[[v]]\nx = 2\ny = 3\n\n# the third\n[[v]]\ny = 4\n",
                                       "missing field `x` @ 9:1"),
        rule<Wrap<std::vector<Point>>>("[[v]]\nx = 1\n[[v]]\n[[v]]\nx = 3\n", "missing field `x` @ 3:1"),
        rule<Wrap<std::vector<Point>>>("[[v]]\nx = 1\n[[v]]\nx = 2\n[[v]]\n", "missing field `x` @ 5:1"),
        // nested under a table and under another entry
        rule<Wrap<std::map<std::string, std::vector<Point>>>>("[v]\n[[v.a]]\nx = 1\n[[v.a]]\ny = 2\n",
                                                              "missing field `x` @ 4:1"),
        rule<Wrap<std::vector<Wrap<std::vector<Point>>>>>(
            "[[v]]\n[[v.v]]\nx = 1\n[[v]]\n[[v.v]]\nx = 2\n[[v.v]]\ny = 5\n", "missing field `x` @ 7:1"),
        // an inline array of tables points at the inline table
        rule<Wrap<std::vector<Point>>>("v = [\n  { x = 1 },\n  { y = 2 },\n]\n", "missing field `x` @ 3:3"),
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.toml), c.expected) << "input:\n" << c.toml;
}

// TOML integers stop at the signed 64-bit maximum; an unsigned 64-bit field reads on up to its
// own maximum, every narrower field refuses such a value by its width, and the places of later
// failures on the same line stay right.
TEST(TomlRecords, IntegersAboveTheSignedRangeReadIntoUnsigned64BitFields) {
    using U64 = Wrap<std::uint64_t>;
    EXPECT_EQ(from_toml_text<U64>("v = 18446744073709551615\n").v, UINT64_MAX);
    EXPECT_EQ(from_toml_text<U64>("v = 9223372036854775808 # first above\n").v, 9223372036854775808u);
    EXPECT_EQ(from_toml_text<U64>("v = +18_446_744_073_709_551_615\n").v, UINT64_MAX);
    EXPECT_EQ(from_toml_text<Wrap<std::vector<std::uint64_t>>>("v = [18446744073709551615, 0,\n  9223372036854775809]").v,
              (std::vector<std::uint64_t>{UINT64_MAX, 0, 9223372036854775809u}));
    EXPECT_EQ(from_toml_text<Wrap<double>>("v = 18446744073709551615\n").v, 18446744073709551615.0);
    EXPECT_EQ(from_toml_text<Wrap<nlohmann::json>>("[v]\na = 18446744073709551615\nb = 0\n").v,
              nlohmann::json::parse(R"({"a":18446744073709551615,"b":0})"));

    const Case cases[] = {
        rule<Wrap<std::int64_t>>("v = 9223372036854775808\n",
                                 "invalid value: integer `9223372036854775808`, expected i64 @ 1:5"),
        rule<Wrap<std::uint32_t>>("\nv = 18446744073709551615\n",
                                  "invalid value: integer `18446744073709551615`, expected u32 @ 2:5"),
        rule<Wrap<std::string>>("v = 18446744073709551615\n",
                                "invalid type: integer `18446744073709551615`, expected a string @ 1:5"),
        rule<Wrap<std::vector<std::uint64_t>>>("v = [18446744073709551615, \"x\"]\n",
                                               "invalid type: string \"x\", expected u64 @ 1:28"),
        rule<Wrap<std::vector<std::uint64_t>>>("v = [18446744073709551615, 9223372036854775808, -1]\n",
                                               "invalid value: integer `-1`, expected u64 @ 1:49"),
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.toml), c.expected) << "input:\n" << c.toml;

    // Beyond the unsigned maximum, below the signed minimum and in other notations it is the
    // parser's own failure, never a value.
    for (const char* text : {"v = 18446744073709551616\n", "v = -18446744073709551615\n", "v = -9223372036854775809\n",
                             "v = 0xFFFFFFFFFFFFFFFF\n", "v = 1844674407370955161_\n", "v = 18446744073709551615x\n"}) {
        try {
            (void)from_toml_text<U64>(text);
            ADD_FAILURE() << text;
        } catch (const ReadError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("TOML parse error at line 1, column ")) << e.what();
            EXPECT_EQ(e.message().find("expected u64"), std::string::npos) << e.what();
        }
    }
}

TEST(TomlRecords, ValuesRead) {
    auto item = from_toml_text<Item>(
        "title = \"T\"\ncount = 3\nscore = 2\nid = \"x\"\ntags = [\"a\", \"b\"]\ndirection = \"two_way\"\n"
        "[origin]\nx = 4\n[counters]\nb = 2\na = -1\n");
    EXPECT_EQ(item, (Item{"x", "T", 3, 2.0, false, std::nullopt, {"a", "b"}, Point{4, 0}, Direction::two_way,
                          {{"a", -1}, {"b", 2}}}));
    auto any = from_toml_text<Wrap<nlohmann::json>>("[v]\nb = [1, 2.5, \"s\", true]\nd = 1979-05-27\n");
    EXPECT_EQ(any.v, nlohmann::json::parse(R"({"b":[1,2.5,"s",true],"d":"1979-05-27"})"));
}

TEST(TomlWriter, KeepsFieldOrderAndPutsTablesAfterPlainKeys) {
    Item item{"id-1", "T", 7, 0.5, true, std::nullopt, {"a", "b"}, Point{-1, 2}, Direction::two_way,
              {{"plain", 1}, {"needs quotes", 2}}};
    EXPECT_EQ(to_toml(item),
              "id = \"id-1\"\n"
              "title = \"T\"\n"
              "count = 7\n"
              "score = 0.5\n"
              "done = true\n"
              "tags = [\"a\", \"b\"]\n"
              "direction = \"two_way\"\n"
              "\n"
              "[origin]\n"
              "x = -1\n"
              "y = 2\n"
              "\n"
              "[counters]\n"
              "\"needs quotes\" = 2\n"
              "plain = 1\n");
    EXPECT_EQ(from_toml_text<Item>(to_toml(item)), item);

    Item bare{"x"};
    EXPECT_EQ(to_toml(bare),
              "id = \"x\"\ntitle = \"untitled\"\ncount = 0\nscore = 1.5\ndone = false\ntags = []\n"
              "direction = \"one_way\"\ncounters = {}\n");
    EXPECT_EQ(from_toml_text<Item>(to_toml(bare)), bare);

    fixture::Renamed r{"c", "q\"\\\n\t\x01\x7f", "secret", std::nullopt};
    EXPECT_EQ(to_toml(r), "current = \"c\"\ncolour = \"q\\\"\\\\\\n\\t\\u0001\\u007f\"\n");
    EXPECT_EQ(from_toml_text<fixture::Renamed>(to_toml(r)), (fixture::Renamed{"c", r.colour, {}, {}}));
}

TEST(TomlWriter, UnsignedIntegersAboveTheSignedRangeAreWrittenAndReadBack) {
    for (std::uint64_t v : {std::uint64_t{9223372036854775807u}, std::uint64_t{9223372036854775808u}, UINT64_MAX}) {
        const std::string text = to_toml(Wrap<std::uint64_t>{v});
        EXPECT_EQ(text, "v = " + std::to_string(v) + "\n");
        EXPECT_EQ(from_toml_text<Wrap<std::uint64_t>>(text).v, v);
    }
    Wrap<std::vector<std::uint64_t>> list{{UINT64_MAX, 1, UINT64_MAX - 1}};
    EXPECT_EQ(from_toml_text<Wrap<std::vector<std::uint64_t>>>(to_toml(list, {.multiline_arrays = true})).v, list.v);
}

// The pretty form spreads `key = [...]` arrays of two or more elements over lines; everything else,
// and the whole default form, stays as it was.
TEST(TomlWriter, PrettyFormWritesArraysOneElementALine) {
    Bag bag;
    bag.grid = {{1, 2}, {}, {3}};
    bag.flags = {true};
    bag.extra = nlohmann::json::parse(R"({"list":[1,"a"],"mixed":[{"k":[1,2]},1],"none":[]})");
    Item item{"x"};
    item.tags = {"a", "b\"c"};
    item.origin = Point{1, 2};
    EXPECT_EQ(to_toml(item, {.multiline_arrays = true}),
              "id = \"x\"\ntitle = \"untitled\"\ncount = 0\nscore = 1.5\ndone = false\n"
              "tags = [\n    \"a\",\n    \"b\\\"c\",\n]\ndirection = \"one_way\"\ncounters = {}\n\n[origin]\nx = 1\ny = 2\n");
    const std::string pretty = to_toml(bag, {.multiline_arrays = true});
    EXPECT_EQ(pretty,
              "sizes = {}\npair = [\n    \"\",\n    0,\n]\ntriple = [\n    false,\n    0.0,\n    \"\",\n]\n"
              "grid = [\n    [1, 2],\n    [],\n    [3],\n]\nflags = [true]\nmode = \"default\"\n\n"
              "[extra]\nlist = [\n    1,\n    \"a\",\n]\nmixed = [\n    { k = [1, 2] },\n    1,\n]\nnone = []\n")
        << pretty;
    EXPECT_EQ(from_toml_text<Bag>(pretty), bag);
    EXPECT_EQ(to_toml(bag),
              "sizes = {}\npair = [\"\", 0]\ntriple = [false, 0.0, \"\"]\ngrid = [[1, 2], [], [3]]\nflags = [true]\n"
              "mode = \"default\"\n\n[extra]\nlist = [1, \"a\"]\nmixed = [{ k = [1, 2] }, 1]\nnone = []\n");
}

TEST(TomlWriter, ValuesTomlCannotHoldAreRefused) {
    EXPECT_THROW((void)to_toml(Wrap<std::string>{"\xff"}), WriteError);
    EXPECT_THROW((void)to_toml(Wrap<std::vector<std::optional<int>>>{{1, std::nullopt}}), WriteError);
    EXPECT_THROW((void)to_toml(std::string("not a table")), WriteError);
    EXPECT_EQ(to_toml(Wrap<double>{std::numeric_limits<double>::infinity()}), "v = inf\n");
    EXPECT_EQ(to_toml(Wrap<double>{1e21}), "v = 1e21\n");
}

}  // namespace
}  // namespace qm::records
