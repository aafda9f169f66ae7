// The reading rules of declared records, on the JSON text road and the parsed-value road.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"
#include "core/records/record.hpp"

namespace qm::records {
namespace {

using Json = nlohmann::json;
using Road = std::string (*)(std::string_view);

// Each road gives the failure text, or "" when the read succeeds.
template <class T>
std::string from_text(std::string_view text) {
    // Reads straight from the text, so faults carry a position and repeated keys are still
    // visible. The value itself is dropped; only success or failure counts.
    try {
        (void)from_json<T>(text);
        return {};
    } catch (const ReadError& e) {
        return e.what();
    }
}

template <class T>
std::string from_parsed(std::string_view text) {
    // Applies the same rules to a tree that nlohmann has already parsed. Its parse errors are not
    // caught here, so inputs must be well-formed JSON. The tree keeps no positions, so the
    // messages have none.
    try {
        (void)from_value<T>(Json::parse(text));
        return {};
    } catch (const ReadError& e) {
        return e.what();
    }
}

// One input with what both roads should say about it. The function pointers hide the record type,
// so rows for different records fit in one array.
struct Case {
    const char* input;
    Road text;
    Road parsed;
    const char* text_expected;    // with the position
    const char* parsed_expected;  // without
};

// T is named by the caller, as in rule<Item>(...), and fixes both readers at once, so a row cannot
// test one type on one road and another type on the other.
template <class T>
Case rule(const char* input, const char* text_expected, const char* parsed_expected) {
    return {input, &from_text<T>, &from_parsed<T>, text_expected, parsed_expected};
}

using fixture::BatchOp;
using fixture::Capability;
using fixture::Item;
using fixture::Named;
using fixture::Nothing;
using fixture::Pair2;
using fixture::RunBatch;
using fixture::Setting;
using fixture::Source;
using fixture::Stored;

// The roads differ in a few kinds of row. A repeated key is gone once a tree is built, with the
// last value kept. Too long a list is `trailing characters` in the text, where the reader stops at
// the first surplus element, but `invalid length 3` in a tree, whose size is known. A keyword
// given as a number, null or list is just `expected value` in the text, while the tree names the
// type it found.
TEST(RecordRules, FailureTextsOnBothJsonRoads) {
    // In a record's positional form the number in `invalid length` is the index of the first field
    // that needs an element and has none, not the count given. For Item, `["a"]` fails at 2: title
    // (1) has a default, count (2) does not. `["a","t",3]` fails at 5: score and done have
    // defaults, but the optional note needs an element. Six elements fail at 7, origin. Eight are
    // enough, because the last two fields have defaults.
    const Case cases[] = {
        // missing fields: the first required one in declaration order
        rule<Item>("{}", "missing field `id` at line 1 column 2", "missing field `id`"),
        rule<Item>(R"({"id":"a"})", "missing field `count` at line 1 column 10", "missing field `count`"),
        rule<Item>(R"({"ID":"a","count":1})", "missing field `id` at line 1 column 20", "missing field `id`"),
        rule<Item>(R"({"count":1,"id":"a"})", "", ""),
        // unknown keys are skipped by lenient records, whatever their value
        rule<Item>(R"({"id":"a","count":1,"zzz":[1,{"q":null}],"Id":"b"})", "", ""),
        // a repeated key fails even with an equal value; a parse keeps only the last
        rule<Item>(R"({"id":"a","count":1,"id":"a"})", "duplicate field `id` at line 1 column 24", ""),
        // wrong types, field by field
        rule<Item>(R"({"id":5,"count":1})", "invalid type: integer `5`, expected a string at line 1 column 7",
                   "invalid type: integer `5`, expected a string"),
        rule<Item>(R"({"id":null,"count":1})", "invalid type: null, expected a string at line 1 column 10",
                   "invalid type: null, expected a string"),
        rule<Item>(R"({"id":"a","count":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 21",
                   "invalid type: string \"1\", expected u32"),
        rule<Item>(R"({"id":"a","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20",
                   "invalid value: integer `-1`, expected u32"),
        rule<Item>(R"({"id":"a","count":4294967296})",
                   "invalid value: integer `4294967296`, expected u32 at line 1 column 28",
                   "invalid value: integer `4294967296`, expected u32"),
        rule<Item>(R"({"id":"a","count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21",
                   "invalid type: floating point `1.0`, expected u32"),
        rule<Item>(R"({"id":"a","count":1e2})", "invalid type: floating point `100.0`, expected u32 at line 1 column 21",
                   "invalid type: floating point `100.0`, expected u32"),
        rule<Item>(R"({"id":"a","count":1,"score":"x"})",
                   "invalid type: string \"x\", expected f64 at line 1 column 31",
                   "invalid type: string \"x\", expected f64"),
        rule<Item>(R"({"id":"a","count":1,"score":2})", "", ""),
        rule<Item>(R"({"id":"a","count":1,"done":"true"})",
                   "invalid type: string \"true\", expected a boolean at line 1 column 33",
                   "invalid type: string \"true\", expected a boolean"),
        // null: none for an optional field, refused for a defaulted one
        rule<Item>(R"({"id":"a","count":1,"note":null})", "", ""),
        rule<Item>(R"({"id":"a","count":1,"title":null})", "invalid type: null, expected a string at line 1 column 32",
                   "invalid type: null, expected a string"),
        // lists and maps
        rule<Item>(R"({"id":"a","count":1,"tags":{}})", "invalid type: map, expected a sequence at line 1 column 28",
                   "invalid type: map, expected a sequence"),
        rule<Item>(R"({"id":"a","count":1,"tags":["x",1]})",
                   "invalid type: integer `1`, expected a string at line 1 column 33",
                   "invalid type: integer `1`, expected a string"),
        rule<Item>(R"({"id":"a","count":1,"counters":[]})", "invalid type: sequence, expected a map at line 1 column 32",
                   "invalid type: sequence, expected a map"),
        rule<Item>(R"({"id":"a","count":1,"counters":{"":1,"b":-2}})", "", ""),
        // nested records, by key and by position
        rule<Item>(R"({"id":"a","count":1,"origin":5})", "invalid type: integer `5`, expected struct Point at line 1 column 30",
                   "invalid type: integer `5`, expected struct Point"),
        rule<Item>(R"({"id":"a","count":1,"origin":{"y":1}})", "missing field `x` at line 1 column 36",
                   "missing field `x`"),
        rule<Item>(R"({"id":"a","count":1,"origin":[]})",
                   "invalid length 0, expected struct Point with 2 elements at line 1 column 31",
                   "invalid length 0, expected struct Point with 2 elements"),
        rule<Item>(R"({"id":"a","count":1,"origin":[1]})", "", ""),
        rule<Item>(R"({"id":"a","count":1,"origin":[1,2,3]})", "trailing characters at line 1 column 35",
                   "invalid length 3, expected fewer elements in array"),
        // keywords
        rule<Item>(R"({"id":"a","count":1,"direction":"Two_way"})",
                   "unknown variant `Two_way`, expected `one_way` or `two_way` at line 1 column 41",
                   "unknown variant `Two_way`, expected `one_way` or `two_way`"),
        rule<Item>(R"({"id":"a","count":1,"direction":"two-way"})",
                   "unknown variant `two-way`, expected `one_way` or `two_way` at line 1 column 41",
                   "unknown variant `two-way`, expected `one_way` or `two_way`"),
        rule<Item>(R"({"id":"a","count":1,"direction":""})",
                   "unknown variant ``, expected `one_way` or `two_way` at line 1 column 34",
                   "unknown variant ``, expected `one_way` or `two_way`"),
        rule<Item>(R"({"id":"a","count":1,"direction":{"two_way":null}})", "", ""),
        rule<Item>(R"({"id":"a","count":1,"direction":5})", "expected value at line 1 column 33",
                   "invalid type: integer `5`, expected enum MirrorDirection"),
        rule<Item>(R"({"id":"a","count":1,"direction":null})", "expected value at line 1 column 33",
                   "invalid type: null, expected enum MirrorDirection"),
        rule<Item>(R"({"id":"a","count":1,"direction":["one_way"]})", "expected value at line 1 column 33",
                   "invalid type: sequence, expected enum MirrorDirection"),
        rule<Item>(R"({"id":"a","count":1,"direction":{"two_way":null,"one_way":null}})",
                   "expected value at line 1 column 49", "invalid value: map, expected map with a single key"),
        rule<Item>(R"({"id":"a","count":1,"direction":{"two_way":1}})",
                   "invalid type: integer `1`, expected unit variant MirrorDirection::two_way at line 1 column 44",
                   "invalid type: integer `1`, expected unit variant MirrorDirection::two_way"),
        // the whole value
        rule<Item>("5", "invalid type: integer `5`, expected struct Item at line 1 column 1",
                   "invalid type: integer `5`, expected struct Item"),
        rule<Item>(R"("x")", "invalid type: string \"x\", expected struct Item at line 1 column 3",
                   "invalid type: string \"x\", expected struct Item"),
        rule<Item>("null", "invalid type: null, expected struct Item at line 1 column 4",
                   "invalid type: null, expected struct Item"),
        rule<Item>("true", "invalid type: boolean `true`, expected struct Item at line 1 column 4",
                   "invalid type: boolean `true`, expected struct Item"),
        rule<Item>("2.5", "invalid type: floating point `2.5`, expected struct Item at line 1 column 3",
                   "invalid type: floating point `2.5`, expected struct Item"),
        // the positional form: the position of the first field that needs its element
        rule<Item>("[]", "invalid length 0, expected struct Item with 10 elements at line 1 column 2",
                   "invalid length 0, expected struct Item with 10 elements"),
        rule<Item>(R"(["a"])", "invalid length 2, expected struct Item with 10 elements at line 1 column 5",
                   "invalid length 2, expected struct Item with 10 elements"),
        rule<Item>(R"(["a","t",3])", "invalid length 5, expected struct Item with 10 elements at line 1 column 11",
                   "invalid length 5, expected struct Item with 10 elements"),
        rule<Item>(R"(["a","t",3,2.5,true,null])",
                   "invalid length 7, expected struct Item with 10 elements at line 1 column 25",
                   "invalid length 7, expected struct Item with 10 elements"),
        rule<Item>(R"(["a","t",3,2.5,true,null,[],null])", "", ""),
        rule<Item>(R"(["a","t",3,2.5,true,null,[],null,"two_way",{},0])", "trailing characters at line 1 column 47",
                   "invalid length 11, expected fewer elements in array"),
        // strict records: the expected key list in its three forms
        rule<Named>(R"({"name":"x","extra":1})", "unknown field `extra`, expected `name` at line 1 column 19",
                    "unknown field `extra`, expected `name`"),
        rule<Named>(R"({"Name":"x"})", "unknown field `Name`, expected `name` at line 1 column 7",
                    "unknown field `Name`, expected `name`"),
        rule<Pair2>(R"({"c":1})", "unknown field `c`, expected `a` or `b` at line 1 column 4",
                    "unknown field `c`, expected `a` or `b`"),
        rule<Source>(R"({"branch":"x"})", "unknown field `branch`, expected one of `path`, `revision`, `url` at line 1 column 9",
                     "unknown field `branch`, expected one of `path`, `revision`, `url`"),
        rule<Nothing>(R"({"a":1})", "unknown field `a`, there are no fields at line 1 column 4",
                      "unknown field `a`, there are no fields"),
        rule<Nothing>("{}", "", ""),
        rule<Named>("[]", "invalid length 0, expected struct Named with 1 element at line 1 column 2",
                    "invalid length 0, expected struct Named with 1 element"),
        rule<Source>(R"({"revision":"r","url":"u"})", "", ""),
        rule<Source>(R"({"path":null,"revision":"r","url":"u"})", "", ""),
        rule<Source>(R"({"path":"p","url":"u"})", "missing field `revision` at line 1 column 22",
                     "missing field `revision`"),
        rule<Source>(R"(["p","r"])", "invalid length 2, expected struct WebsiteSource with 3 elements at line 1 column 9",
                     "invalid length 2, expected struct WebsiteSource with 3 elements"),
        rule<Source>(R"([null,"r","u"])", "", ""),
        rule<Capability>(R"({"name":"x"})", "missing field `configuration` at line 1 column 12",
                         "missing field `configuration`"),
        rule<Capability>(R"({"configuration":null,"name":"x"})", "", ""),
        rule<Capability>(R"([{"a":[1]},"x",3])", "trailing characters at line 1 column 16",
                         "invalid length 3, expected fewer elements in array"),
        // the two rule families in the positional form: may an optional field be left off?
        rule<Setting>(R"(["n"])", "", ""),
        rule<Stored>(R"(["n"])", "invalid length 1, expected struct Stored with 3 elements at line 1 column 5",
                     "invalid length 1, expected struct Stored with 3 elements"),
        rule<Stored>(R"(["n",null])", "", ""),
        // internally tagged variants
        rule<RunBatch>(R"({"op":{"kind":"pull","rebase":true}})", "missing field `ff_only` at line 1 column 35",
                       "missing field `ff_only`"),
        rule<RunBatch>(R"({"op":{"rebase":true}})", "missing field `kind` at line 1 column 21", "missing field `kind`"),
        rule<RunBatch>(R"({"op":{"kind":"Pull"}})",
                       "unknown variant `Pull`, expected one of `fetch`, `pull`, `commit_push` at line 1 column 20",
                       "unknown variant `Pull`, expected one of `fetch`, `pull`, `commit_push`"),
        rule<RunBatch>(R"({"op":{"kind":"fetch","extra":1}})", "", ""),
        rule<RunBatch>(R"({"op":{"extra":1,"kind":"fetch"}})", "", ""),
        rule<RunBatch>(R"({"op":{"kind":"fetch","kind":"pull"}})", "duplicate field `kind` at line 1 column 28",
                       "missing field `rebase`"),
        rule<RunBatch>(R"({"op":5})", "invalid type: integer `5`, expected internally tagged enum BatchOp at line 1 column 7",
                       "invalid type: integer `5`, expected internally tagged enum BatchOp"),
        rule<RunBatch>(R"({"op":{"kind":5}})", "invalid type: integer `5`, expected variant identifier at line 1 column 15",
                       "invalid type: integer `5`, expected variant identifier"),
        rule<RunBatch>(R"({"op":{"message":"m","kind":"commit_push","x":1}})",
                       "unknown field `x`, expected `message` at line 1 column 45",
                       "unknown field `x`, expected `message`"),
        rule<RunBatch>(R"({"op":["pull",true]})",
                       "invalid length 1, expected struct variant BatchOp::Pull with 2 elements at line 1 column 19",
                       "invalid length 1, expected struct variant BatchOp::Pull with 2 elements"),
        rule<RunBatch>(R"({"op":["pull",true,false]})", "", ""),
        rule<RunBatch>("[]", "invalid length 0, expected struct RunBatchBody with 2 elements at line 1 column 2",
                       "invalid length 0, expected struct RunBatchBody with 2 elements"),
    };
    // In the tagged rows the other members can be judged only once the tag is known, wherever it
    // stands. With `commit_push` the key `x` is refused, while `fetch` lets extra keys pass. When
    // `kind` is given twice, the tree holds only the last, `pull`, so the failure there is the
    // missing `rebase`. In a list the tag comes first and is not counted: `["pull",true]` has
    // length 1.
    for (const auto& c : cases) {
        // A wrong scalar is reported at its last byte: in `{"id":"a","count":"1"}` the string ends
        // at column 21. A map or list of the wrong type is reported at its opening bracket, a
        // missing field at the closing brace, and an unknown or repeated field at the end of its
        // key.
        EXPECT_EQ(c.text(c.input), c.text_expected) << "text road: " << c.input;
        // An empty expected text means the read must succeed. Setting and Stored show that this
        // can depend on the record: `["n"]` is enough for Setting, while Stored needs an element
        // for its second field, even if that is null.
        EXPECT_EQ(c.parsed(c.input), c.parsed_expected) << "parsed road: " << c.input;
    }
}

TEST(RecordRules, PositionsOnMultiLineText) {
    const char* text = "{\n  \"id\": \"a\",\n  \"count\": \"x\"\n}";
    EXPECT_EQ(from_text<Item>(text), "invalid type: string \"x\", expected u32 at line 3 column 14");
    EXPECT_EQ(from_text<Item>("{\n  \"id\": \"a\"\n}\n"), "missing field `count` at line 3 column 1");
    // The record itself reads well; the fault is the `x` left after it, past an empty line and two
    // spaces.
    EXPECT_EQ(from_text<Item>("{\"id\":\"a\",\"count\":1}\n\n  x"), "trailing characters at line 3 column 3");
    try {
        (void)from_json<Item>(text);
        // Fails the test if the read gets through, since the checks in the handler would then be
        // skipped.
        FAIL();
    } catch (const ReadError& e) {
        // message() is the text without the position, which line() and column() give as numbers.
        // what() joins the three, as the first check of this test shows.
        EXPECT_EQ(e.message(), "invalid type: string \"x\", expected u32");
        EXPECT_EQ(e.line(), 3u);
        EXPECT_EQ(e.column(), 14u);
    }
}

TEST(RecordRules, ReadValuesAreTheOnesGiven) {
    // The keys stand in an order other than the declared one, and some values use the looser
    // forms: origin as a list too short for y, direction as a map holding null, and `b` twice in
    // counters.
    const char* text = R"({"counters":{"b":2,"a":1,"b":3},"origin":[4],"id":"x","count":7,"tags":["t"],
                           "note":"n","direction":{"two_way":null},"score":-0.25,"done":true,"title":"T"})";
    // In a map the last value for a repeated key wins, so b is 3; a record's own fields, by
    // contrast, may not repeat in the text. `[4]` fills x, and y falls back to 0.
    Item expected{"x", "T", 7, -0.25, true, "n", {"t"}, fixture::Point{4, 0}, fixture::Direction::two_way,
                  {{"a", 1}, {"b", 3}}};
    EXPECT_EQ(from_json<Item>(text), expected);
    // The parse has already dropped the first `b`, so both roads reach the same record although
    // they meet different input.
    EXPECT_EQ(from_value<Item>(Json::parse(text)), expected);

    // Absent fields: defaults from the struct, none for optional ones.
    Item sparse = from_json<Item>(R"({"id":"y","count":0})");
    EXPECT_EQ(sparse.title, "untitled");
    EXPECT_EQ(sparse.score, 1.5);
    // note and origin may be left out when a record is read by key, though its positional form
    // needs an element for them.
    EXPECT_FALSE(sparse.note.has_value());
    EXPECT_FALSE(sparse.origin.has_value());

    // "Any JSON value" keeps what stands there, null included.
    auto cap = from_json<Capability>(R"({"configuration":{"z":[1,2.5,null],"a":"s"},"name":"n"})");
    // Both sides are nlohmann objects, which compare by content, so the different key order in the
    // two texts does not matter.
    EXPECT_EQ(cap.configuration, Json::parse(R"({"a":"s","z":[1,2.5,null]})"));
    // Null is a value for this field, not its absence: leaving `configuration` out is refused, as
    // the table of failure texts shows.
    EXPECT_TRUE(from_json<Capability>(R"({"configuration":null,"name":"n"})").configuration.is_null());

    // Tagged variants.
    auto batch = from_json<RunBatch>(R"({"op":{"ff_only":false,"kind":"pull","rebase":true}})");
    // ASSERT, because std::get below would throw if another alternative were held. The tag stands
    // second in this text, after `ff_only`.
    ASSERT_TRUE(std::holds_alternative<fixture::BatchPull>(batch.op));
    EXPECT_TRUE(std::get<fixture::BatchPull>(batch.op).rebase);
    EXPECT_FALSE(batch.paths.has_value());
    // BatchOp is read on its own here, without the record around it, and `fetch` passes over the
    // unknown `x` although it holds a nested value.
    EXPECT_TRUE(std::holds_alternative<fixture::BatchFetch>(from_json<BatchOp>(R"({"kind":"fetch","x":[{}]})")));
}

TEST(RecordRules, AliasesAndGivenDefaults) {
    using fixture::Renamed;
    // The alias fills the first field. The colour left out becomes "blue", and nothing in the text
    // fills the last two fields.
    EXPECT_EQ(from_json<Renamed>(R"({"legacy":"x"})"), (Renamed{"x", "blue", {}, {}}));
    EXPECT_EQ(from_json<Renamed>(R"({"older":"x","colour":"red"})"), (Renamed{"x", "red", {}, {}}));
    // Two different keys lead to one field, so the second is a repeat. It is named by the declared
    // key, not by the alias in the text, and the position is the end of `"legacy"`, column 23.
    EXPECT_EQ(from_text<Renamed>(R"({"current":"a","legacy":"b"})"), "duplicate field `current` at line 1 column 23");
    // An identical key given twice vanishes in the parse, but these are two distinct keys, so the
    // tree keeps both and this road finds the repeat too.
    EXPECT_EQ(from_parsed<Renamed>(R"({"current":"a","legacy":"b"})"), "duplicate field `current`");
    // The aliases are not mentioned: a missing field goes by its declared key.
    EXPECT_EQ(from_text<Renamed>("{}"), "missing field `current` at line 1 column 2");
}

TEST(RecordRules, ContainersAndKeywordsOutsideRecords) {
    using fixture::Bag;
    Bag bag = from_json<Bag>(R"({"sizes":{"a":1,"a":2,"":255},"pair":["p",-3],"triple":[true,0.5,"t"],
                                 "grid":[[1],[],[2,3]],"flags":[true,false],"single":"only","mode":"pro",
                                 "extra":[{"k":1}]})");
    // `a` is given twice and the later 2 stands; 255 is the largest value a uint8_t takes, and 256
    // is refused below.
    EXPECT_EQ(bag.sizes, (std::unordered_map<std::string, std::uint8_t>{{"a", 2}, {"", 255}}));
    EXPECT_EQ(bag.pair, (std::pair<std::string, std::int64_t>{"p", -3}));
    // 0.5 is exact as a float, so the comparison needs no tolerance.
    EXPECT_EQ(bag.triple, (std::tuple<bool, float, std::string>{true, 0.5f, "t"}));
    EXPECT_EQ(bag.grid, (std::vector<std::vector<std::int32_t>>{{1}, {}, {2, 3}}));
    // std::vector<bool> hands out proxies rather than bool&, so a reader cannot fill its elements
    // in place as it can for other vectors.
    EXPECT_EQ(bag.flags, (std::vector<bool>{true, false}));
    // Keywords are matched exactly; `Only` and `Pro` are refused in the table below.
    EXPECT_EQ(bag.single, fixture::Single::only);
    EXPECT_EQ(bag.mode, fixture::Mode::pro);

    // Pairs and tuples are read as lists of a fixed size: `["p"]` lacks its second element, and a
    // third is surplus, which the two roads word differently. 256 is an integer, but outside a
    // uint8_t, hence `invalid value` and not `invalid type`. For `{"mode":{}}` the text reader
    // meets the closing brace at column 10 where it needs a keyword, while the parsed road sees a
    // map without its single key.
    const Case cases[] = {
        rule<Bag>(R"({"sizes":{"a":256}})", "invalid value: integer `256`, expected u8 at line 1 column 17",
                  "invalid value: integer `256`, expected u8"),
        rule<Bag>(R"({"pair":["p"]})", "invalid length 1, expected a tuple of size 2 at line 1 column 13",
                  "invalid length 1, expected a tuple of size 2"),
        rule<Bag>(R"({"pair":["p",1,2]})", "trailing characters at line 1 column 16",
                  "invalid length 3, expected fewer elements in array"),
        rule<Bag>(R"({"pair":{"p":1}})", "invalid type: map, expected a tuple of size 2 at line 1 column 9",
                  "invalid type: map, expected a tuple of size 2"),
        rule<Bag>(R"({"triple":[1,0.5,"t"]})", "invalid type: integer `1`, expected a boolean at line 1 column 12",
                  "invalid type: integer `1`, expected a boolean"),
        rule<Bag>(R"({"grid":[[1],"x"]})", "invalid type: string \"x\", expected a sequence at line 1 column 16",
                  "invalid type: string \"x\", expected a sequence"),
        rule<Bag>(R"({"single":"Only"})", "unknown variant `Only`, expected `only` at line 1 column 16",
                  "unknown variant `Only`, expected `only`"),
        rule<Bag>(R"({"mode":"Pro"})", "unknown variant `Pro`, expected one of `beginner`, `pro`, `default` at line 1 column 13",
                  "unknown variant `Pro`, expected one of `beginner`, `pro`, `default`"),
        rule<Bag>(R"({"mode":true})", "expected value at line 1 column 9", "invalid type: boolean `true`, expected enum mode"),
        rule<Bag>(R"({"mode":{}})", "expected value at line 1 column 10", "invalid value: map, expected map with a single key"),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text(c.input), c.text_expected) << "text road: " << c.input;
        EXPECT_EQ(c.parsed(c.input), c.parsed_expected) << "parsed road: " << c.input;
    }
    // A keyword with no spellings cannot be declared; its text still has a form.
    EXPECT_EQ(unknown_variant_text("x", {}), "unknown variant `x`, there are no variants");
}

}  // namespace
}  // namespace qm::records
