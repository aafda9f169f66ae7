/*
 * Pins the exact text that to_json gives for doubles, floats, strings and records, in plain,
 * pretty and sorted-key form, and checks that the readers turn that text back into an equal value.
 * The form is chosen by options passed to to_json; the plain one keeps record fields in
 * declaration order. sample_item is the filled record shared by the order, round-trip and sorting
 * tests, and two of them spell out its text, so a change to it means changing both.
 */
#include "core/records/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.hpp"
#include "core/records/record.hpp"

namespace qm::records {
namespace {

using Json = nlohmann::json;

TEST(JsonWriter, FloatsInTheirShortestForm) {
    // In these rows plain notation runs from 0.00001 up to 1e16, with `.0` when there is no
    // fraction, while 1e-6 and 1e17 take an exponent. 12345678901234567 is not a double:
    // neighbours are 2 apart there, and the tie goes to the one ending in 568.
    const std::pair<double, const char*> doubles[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.0, "-2.0"},
        {0.1, "0.1"},
        {0.0004, "0.0004"},
        {123.5, "123.5"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1e16, "10000000000000000.0"},
        {12345678901234567.0, "12345678901234568.0"},
        {1e17, "1e17"},
        {1.2345e17, "1.2345e17"},
        {1e21, "1e21"},
        {-2.5e-300, "-2.5e-300"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : doubles) {
        EXPECT_EQ(to_json(value), text) << text;
        // Non-finite values are written as null, so there is no number to read back.
        if (std::isfinite(value)) {
            EXPECT_EQ(from_json<double>(to_json(value)), value) << text;
        }
    }
    // The digits are the fewest that identify the float: 0.1f gives `0.1`, not the
    // 0.10000000149011612 it widens to.
    const std::pair<float, const char*> floats[] = {
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {16777216.0f, "16777216.0"},
        {1e10f, "10000000000.0"},
        {3.4028235e38f, "3.4028235e38"},
        {1.0e-7f, "1e-7"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& [value, text] : floats) EXPECT_EQ(to_json(value), text) << text;
}

TEST(JsonWriter, StringsAreEscapedMinimallyAndMustBeUtf8) {
    EXPECT_EQ(to_json(std::string("a\"b\\c/\n\r\t\b\f\x01\x1f\x7f")), "\"a\\\"b\\\\c/\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\"");
    EXPECT_EQ(to_json(std::string("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")), "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"");
    EXPECT_EQ(to_json(std::string(1, '\0')), "\"\\u0000\"");
    // In order: a byte UTF-8 never uses, a sequence cut short, an encoded surrogate, an overlong
    // form, and a code point above U+10FFFF that comes after ten plain bytes.
    for (const char* bad : {"\xff", "ab\xc3", "\xed\xa0\x80", "\xc0\xaf", "0123456789\xf4\x90\x80\x80"}) {
        try {
            (void)to_json(std::string(bad));
            // Reached only when the writer does not throw; without it such a string would pass
            // unnoticed.
            ADD_FAILURE() << "written: " << bad;
        } catch (const WriteError& e) {
            EXPECT_STREQ(e.what(), "invalid UTF-8 in string");
        }
    }
    // Keys are held to the same rule.
    EXPECT_THROW((void)to_json(std::map<std::string, int>{{"\xff", 1}}), WriteError);
}

fixture::Item sample_item() {
    return {"id-1", "Title \"q\"", 7, 0.25, true, std::nullopt, {"a", "b"}, fixture::Point{-1, 2},
            fixture::Direction::two_way, {{"z", 1}, {"a", -2}}};
}

TEST(JsonWriter, RecordsInDeclarationOrderWithEveryKey) {
    EXPECT_EQ(to_json(sample_item()),
              R"({"id":"id-1","title":"Title \"q\"","count":7,"score":0.25,"done":true,"note":null,"tags":["a","b"],)"
              R"("origin":{"x":-1,"y":2},"direction":"two_way","counters":{"a":-2,"z":1}})");
    fixture::Item bare{"x"};
    EXPECT_EQ(to_json(bare),
              R"({"id":"x","title":"untitled","count":0,"score":1.5,"done":false,"note":null,"tags":[],"origin":null,)"
              R"("direction":"one_way","counters":{}})");
    // Never-written fields and fields left out when absent.
    using fixture::Renamed;
    // "hush" sits in the field that is never written. The absent hint drops its key altogether,
    // unlike Item's note, which is written as null.
    EXPECT_EQ(to_json(Renamed{"c", "red", "hush", std::nullopt}), R"({"current":"c","colour":"red"})");
    EXPECT_EQ(to_json(Renamed{"c", "red", "hush", "h"}), R"({"current":"c","colour":"red","hint":"h"})");
}

TEST(JsonWriter, RoundTripsThroughTheReaders) {
    fixture::Item item = sample_item();
    EXPECT_EQ(from_json<fixture::Item>(to_json(item)), item);
    EXPECT_EQ(from_json<fixture::Item>(to_json(item, {.pretty = true})), item);
    EXPECT_EQ(from_json<fixture::Item>(to_json(item, {.sorted_keys = true})), item);
    EXPECT_EQ(from_value<fixture::Item>(Json::parse(to_json(item))), item);

    fixture::Bag bag{{{"k", 3}}, {"p", -4}, {false, 2.5f, "t"}, {{1, 2}, {}}, {true}, fixture::Single::only,
                     fixture::Mode::beginner, Json::parse(R"({"b":[1,2.5,"x",null],"a":{}})")};
    EXPECT_EQ(from_json<fixture::Bag>(to_json(bag)), bag);

    // An absent list and an empty one must stay apart: the first is written as null, the second as
    // `[]`.
    for (fixture::RunBatch run : {fixture::RunBatch{fixture::BatchFetch{}, std::nullopt},
                                  fixture::RunBatch{fixture::BatchPull{true, false}, std::vector<std::string>{"/r"}},
                                  fixture::RunBatch{fixture::BatchCommit{"msg"}, std::vector<std::string>{}}}) {
        EXPECT_EQ(from_json<fixture::RunBatch>(to_json(run)), run) << to_json(run);
        // Sorting moves `ff_only` ahead of the `kind` tag, so the reader has to find the tag
        // wherever it stands.
        EXPECT_EQ(from_json<fixture::RunBatch>(to_json(run, {.sorted_keys = true})), run);
    }
}

TEST(JsonWriter, PrettyFormIndentsByTwoSpaces) {
    fixture::RunBatch run{fixture::BatchPull{true, false}, std::vector<std::string>{"a", "b"}};
    EXPECT_EQ(to_json(run, {.pretty = true}),
              "{\n"
              "  \"op\": {\n"
              "    \"kind\": \"pull\",\n"
              "    \"rebase\": true,\n"
              "    \"ff_only\": false\n"
              "  },\n"
              "  \"paths\": [\n"
              "    \"a\",\n"
              "    \"b\"\n"
              "  ]\n"
              "}");
    // Empty containers stay on one line as `[]` and `{}`, even in the pretty form.
    fixture::Item bare{"x"};
    EXPECT_EQ(to_json(bare, {.pretty = true}),
              "{\n  \"id\": \"x\",\n  \"title\": \"untitled\",\n  \"count\": 0,\n  \"score\": 1.5,\n  \"done\": false,\n"
              "  \"note\": null,\n  \"tags\": [],\n  \"origin\": null,\n  \"direction\": \"one_way\",\n"
              "  \"counters\": {}\n}");
    EXPECT_EQ(to_json(std::vector<int>{}, {.pretty = true}), "[]");
}

TEST(JsonWriter, SortedFormOrdersEveryObjectsKeysByBytes) {
    fixture::RunBatch run{fixture::BatchPull{true, false}, std::vector<std::string>{"a"}};
    // The tag is sorted in with the variant's own fields: `ff_only`, `kind`, `rebase`.
    EXPECT_EQ(to_json(run, {.sorted_keys = true}), R"({"op":{"ff_only":false,"kind":"pull","rebase":true},"paths":["a"]})");
    EXPECT_EQ(to_json(fixture::RunBatch{fixture::BatchCommit{"m"}, {}}, {.sorted_keys = true}),
              R"({"op":{"kind":"commit_push","message":"m"},"paths":null})");
    EXPECT_EQ(to_json(sample_item(), {.sorted_keys = true}),
              R"({"count":7,"counters":{"a":-2,"z":1},"direction":"two_way","done":true,"id":"id-1","note":null,)"
              R"("origin":{"x":-1,"y":2},"score":0.25,"tags":["a","b"],"title":"Title \"q\""})");
    // Hash maps too; byte order puts upper case and "_" before lower case, and UTF-8 last.
    std::unordered_map<std::string, int> map{{"b", 1}, {"B", 2}, {"_", 3}, {"\xc3\xa9", 4}, {"a", 5}, {"", 6}};
    // The hash map's own order is unspecified, so only the sorted form can be compared with a
    // fixed text. By first byte, B is 0x42, _ is 0x5f, a is 0x61 and é is 0xc3.
    EXPECT_EQ(to_json(map, {.sorted_keys = true}), "{\"\":6,\"B\":2,\"_\":3,\"a\":5,\"b\":1,\"\xc3\xa9\":4}");
    EXPECT_EQ(to_json(Json::parse(R"({"b":{"d":1,"c":2},"a":[{"z":0,"y":1}]})"), {.sorted_keys = true}),
              R"({"a":[{"y":1,"z":0}],"b":{"c":2,"d":1}})");
}

}  // namespace
}  // namespace qm::records
