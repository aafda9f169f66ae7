// Records built as JSON values: the same value, type for type and byte for byte once written, as
// their text read back, and the same refusal of text that is not UTF-8.
#include "core/records/json_value_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fixtures.hpp"

namespace {
using namespace fixture;
using nlohmann::json;
using qm::records::to_json;
using qm::records::to_value;

// The value and its written text agree with what reading the record's text back gives: types
// (signed or not, float or not) included, so a later dump cannot tell them apart.
template <class T>
void expect_as_read_back(const T& record, const char* what) {
    const json read_back = json::parse(to_json(record));
    const json built = to_value(record);
    EXPECT_EQ(built, read_back) << what;
    // The dumps are compared as well because nlohmann's == takes 1 and 1.0 as equal, while their
    // texts differ.
    EXPECT_EQ(built.dump(), read_back.dump()) << what;
    // A std::function, since the lambda has to call itself; it holds itself by reference and is
    // used only within this call.
    std::function<void(const json&, const json&, std::string)> same_types = [&](const json& a, const json& b,
                                                                                  std::string at) {
        // ASSERT leaves only the current call of the lambda, so siblings are still checked, but
        // nothing below a mismatch is.
        ASSERT_EQ(a.type(), b.type()) << what << " at " << at;
        if (a.is_object())
            for (auto it = a.begin(); it != a.end(); ++it) same_types(it.value(), b.at(it.key()), at + "/" + it.key());
        if (a.is_array())
            for (std::size_t i = 0; i < a.size(); ++i) same_types(a[i], b[i], at + "/" + std::to_string(i));
        if (a.is_number_float()) {
            // -0.0 == 0.0, so the sign needs its own check.
            EXPECT_EQ(std::signbit(a.get<double>()), std::signbit(b.get<double>())) << what << " at " << at;
        }
    };
    same_types(built, read_back, "");
}

TEST(JsonValueWriter, BuildsTheValueItsTextReadsBackAs) {
    Item item{"id-1", "é ✓ \"quoted\"\n\t\x01", 7, 0.1, true, "note", {"a", "b"}, Point{-3, 0},
              Direction::two_way, {{"z", -1}, {"a", std::numeric_limits<std::int64_t>::min()}}};
    expect_as_read_back(item, "every common kind");
    Item bare;
    bare.id = "x";
    expect_as_read_back(bare, "absent options and empty containers");

    // NaN and infinity are written as null, so the built value must be a JSON null too. 1e16 and
    // 1e17 sit on either side of the change to exponent form.
    for (double score : {0.1, -0.0, 1e300, 5e-324, 1e16, 1e17, 123.5, 2.0, std::nan(""),
                         std::numeric_limits<double>::infinity()}) {
        Item scored;
        scored.score = score;
        expect_as_read_back(scored, "a double");
    }

    Bag bag;
    bag.sizes = {{"b", 2}, {"a", 1}, {"c", 255}};
    bag.pair = {"p", std::numeric_limits<std::int64_t>::max()};
    // The text of 0.1f is `0.1`, which reads back as the double 0.1. Widening the float directly
    // would give 0.10000000149011612 and fail.
    bag.triple = {true, 0.1f, "t"};
    bag.grid = {{1, -2}, {}, {3}};
    bag.flags = {true, false};
    bag.single = Single::only;
    bag.mode = Mode::pro;
    // JSON text has no binary kind and reads 1 back as unsigned, while json::array holds it as
    // signed. Such a member therefore has to be converted, not copied as it is.
    bag.extra = {{"n", json::array({1, -1, 1.5, nullptr, "s"})},
                 {"bytes", json::binary({1, 2})},
                 {"u", 18446744073709551615ull},
                 {"o", {{"k", {{"deep", true}}}}}};
    expect_as_read_back(bag, "containers, a float and any value");
    for (float f : {0.1f, 3.4e38f, -1.5f, std::numeric_limits<float>::quiet_NaN()}) {
        Bag b;
        std::get<1>(b.triple) = f;
        expect_as_read_back(b, "a float");
    }

    expect_as_read_back(RunBatch{BatchPull{true, false}, std::vector<std::string>{"/a", "/b"}}, "a tagged variant");
    expect_as_read_back(RunBatch{BatchCommit{"msg"}, std::nullopt}, "another alternative");
    // "never" must be missing from both forms, and so must the key of the empty last field.
    expect_as_read_back(Renamed{"c", "red", "never", std::nullopt}, "a field never written, one left off");
    expect_as_read_back(std::vector<Point>{{1, 2}, {3, 4}}, "a list of records");
    expect_as_read_back(std::map<std::string, Point>{{"one", {1, 1}}}, "a map of records");
    expect_as_read_back(std::string("top"), "a bare string");
}

TEST(JsonValueWriter, TextThatIsNotUtf8IsRefusedAsTheTextWriterRefusesIt) {
    Item bad_string;
    // 0xe9 opens a three-byte UTF-8 sequence, but the string ends there. The bad key below is held
    // to the same rule.
    bad_string.id = "caf\xe9";
    EXPECT_THROW(to_json(bad_string), qm::records::WriteError);
    EXPECT_THROW(to_value(bad_string), qm::records::WriteError);
    Item bad_key;
    bad_key.counters = {{"\xff", 1}};
    EXPECT_THROW(to_json(bad_key), qm::records::WriteError);
    EXPECT_THROW(to_value(bad_key), qm::records::WriteError);
}

}  // namespace
