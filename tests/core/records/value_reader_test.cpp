/*
 * Checks how read_value turns an in-memory JSON value into a C++ type, and the exact text of the
 * ReadError thrown when the value does not fit. Failing reads go through a helper that turns the
 * exception into a string, so failures and successes can sit in one table. The texts for strings
 * and floats are also checked directly through describe_unexpected, which supplies the middle part
 * of those messages. The tests share no state and can run in any order.
 */
#include "core/records/value_reader.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm::records {
namespace {

using Json = nlohmann::json;

// The message a read fails with; empty when it succeeds.
template <class T>
std::string failure(const Json& v) {
    // Only ReadError is turned into text; another exception type leaves the helper and fails the
    // running test.
    try {
        (void)read_value<T>(v);
        return {};
    } catch (const ReadError& e) {
        return e.what();
    }
}

// One row pairs an input with a reader already bound to its target type. All instantiations of the
// helper share one signature, so rows for different types fit in one array.
struct Case {
    // Kept as text because the spelling decides the parsed kind: `1` becomes an integer and `1.0`
    // a float, which fail with different messages.
    const char* json;
    std::function<std::string(const Json&)> read;
    const char* expected;  // "" when the read succeeds
};

// "Invalid type" means the wrong kind of value, "invalid value" an integer outside the target's
// range. For u32, 4294967295 reads, 4294967296 is an invalid value, and 1.0 is an invalid type
// although it is whole.
TEST(ValueReader, FailureTextsNameTheValueAndTheExpectedType) {
    const Case cases[] = {
        // every kind of unexpected value, against a string
        {"5", failure<std::string>, "invalid type: integer `5`, expected a string"},
        {"-5", failure<std::string>, "invalid type: integer `-5`, expected a string"},
        {"1.5", failure<std::string>, "invalid type: floating point `1.5`, expected a string"},
        {"1.0", failure<std::string>, "invalid type: floating point `1.0`, expected a string"},
        {"true", failure<std::string>, "invalid type: boolean `true`, expected a string"},
        {"null", failure<std::string>, "invalid type: null, expected a string"},
        {"[1]", failure<std::string>, "invalid type: sequence, expected a string"},
        {"{}", failure<std::string>, "invalid type: map, expected a string"},
        {"\"x\"", failure<std::string>, ""},
        // booleans are never read from strings
        {"\"true\"", failure<bool>, "invalid type: string \"true\", expected a boolean"},
        {"1", failure<bool>, "invalid type: integer `1`, expected a boolean"},
        // integers: wrong type, out of range, fractions, whole floats
        {"\"x\"", failure<std::uint32_t>, "invalid type: string \"x\", expected u32"},
        {"4294967295", failure<std::uint32_t>, ""},
        {"4294967296", failure<std::uint32_t>, "invalid value: integer `4294967296`, expected u32"},
        {"-1", failure<std::uint32_t>, "invalid value: integer `-1`, expected u32"},
        {"1.5", failure<std::uint32_t>, "invalid type: floating point `1.5`, expected u32"},
        {"1.0", failure<std::uint32_t>, "invalid type: floating point `1.0`, expected u32"},
        {"256", failure<std::uint8_t>, "invalid value: integer `256`, expected u8"},
        {"65536", failure<std::uint16_t>, "invalid value: integer `65536`, expected u16"},
        {"-129", failure<std::int8_t>, "invalid value: integer `-129`, expected i8"},
        {"-128", failure<std::int8_t>, ""},
        {"32768", failure<std::int16_t>, "invalid value: integer `32768`, expected i16"},
        {"-2147483649", failure<std::int32_t>, "invalid value: integer `-2147483649`, expected i32"},
        {"9223372036854775808", failure<std::int64_t>, "invalid value: integer `9223372036854775808`, expected i64"},
        {"-9223372036854775808", failure<std::int64_t>, ""},
        {"18446744073709551615", failure<std::uint64_t>, ""},
        {"null", failure<std::uint64_t>, "invalid type: null, expected u64"},
        // floating point takes integers too
        {"5", failure<double>, ""},
        {"\"1.5\"", failure<double>, "invalid type: string \"1.5\", expected f64"},
        {"false", failure<float>, "invalid type: boolean `false`, expected f32"},
        // containers, with the first failing element deciding
        {"{\"a\":1}", failure<std::vector<std::string>>, "invalid type: map, expected a sequence"},
        {"[1,\"x\",true]", failure<std::vector<std::uint32_t>>, "invalid type: string \"x\", expected u32"},
        {"[]", failure<std::map<std::string, std::uint32_t>>, "invalid type: sequence, expected a map"},
        {"{\"a\":-1}", failure<std::map<std::string, std::uint32_t>>, "invalid value: integer `-1`, expected u32"},
        // optional values: null is none, anything else must fit
        {"null", failure<std::optional<std::uint32_t>>, ""},
        {"\"x\"", failure<std::optional<std::uint32_t>>, "invalid type: string \"x\", expected u32"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(Json::parse(c.json)), c.expected) << c.json;
    }
}

// The parser stores non-negative integers as unsigned, while code often stores them as signed, so
// both storage kinds must give the same results and texts.
TEST(ValueReader, ValuesBuiltInCodeAreDescribedLikeParsedOnes) {
    // Integers held as signed values (as code builds them) read and describe the same way.
    EXPECT_EQ(read_value<std::uint32_t>(Json(std::int64_t{7})), 7u);
    EXPECT_EQ(failure<std::uint8_t>(Json(std::int64_t{300})), "invalid value: integer `300`, expected u8");
    EXPECT_EQ(failure<std::string>(Json(std::int64_t{7})), "invalid type: integer `7`, expected a string");
    // The opposite crossing: unsigned storage read into a signed target.
    EXPECT_EQ(read_value<std::int64_t>(Json(std::uint64_t{9})), 9);
}

TEST(ValueReader, StringsAreShownWithDebugEscaping) {
    // std::string rather than const char* lets a row hold a NUL. The explicit length 7 counts it;
    // without the length the text would end at "nul".
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "string \"plain\""},
        {"a\"b\\c", "string \"a\\\"b\\\\c\""},
        {"l1\nl2\r\tx", "string \"l1\\nl2\\r\\tx\""},
        {std::string("nul\0end", 7), "string \"nul\\0end\""},
        {"\x01\x1b\x7f", "string \"\\u{1}\\u{1b}\\u{7f}\""},
        {"\xc2\x85", "string \"\\u{85}\""},  // a C1 control character
        {"caf\xc3\xa9 \xe2\x82\xac", "string \"caf\xc3\xa9 \xe2\x82\xac\""},
        {"'single'", "string \"'single'\""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(describe_unexpected(Json(text)), expected) << text;
}

// Whole floats keep a trailing .0, so they cannot be mistaken for integers. The exponent form
// starts between 0.00001 and 0.000001 at the small end, and between 1e15 and 1e16 at the large
// end.
TEST(ValueReader, FloatsUseTheShortestFormWithPointOrExponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.5", "1.5"},          {"-2.25", "-2.25"},      {"1.0", "1.0"},
        {"-0.0", "-0.0"},        {"0.0", "0.0"},          {"123.456", "123.456"},
        {"0.1", "0.1"},          {"0.0001", "0.0001"},    {"0.00001", "0.00001"},
        {"0.000001", "1e-6"},    {"1.25e-7", "1.25e-7"},  {"1e15", "1000000000000000.0"},
        {"1e16", "1e16"},        {"1.5e300", "1.5e300"},  {"12340000000.0", "12340000000.0"},
    };
    // Each input has a point or an exponent, so the parser yields a float even for whole numbers.
    for (const auto& [json, shown] : cases) {
        EXPECT_EQ(describe_unexpected(Json::parse(json)), std::string("floating point `") + shown + "`") << json;
    }
    // An integer too large for 64 bits arrives as a float.
    EXPECT_EQ(failure<std::uint64_t>(Json::parse("18446744073709551616")),
              "invalid type: floating point `1.8446744073709552e19`, expected u64");
}

TEST(ValueReader, SuccessfulReadsKeepTheValue) {
    EXPECT_EQ(read_value<std::string>(Json("x")), "x");
    EXPECT_TRUE(read_value<bool>(Json(true)));
    EXPECT_EQ(read_value<std::int32_t>(Json::parse("-42")), -42);
    // The parsed value is an integer here, so this also covers the conversion to floating point.
    EXPECT_DOUBLE_EQ(read_value<double>(Json::parse("2")), 2.0);
    // The extra parentheses stop the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(read_value<std::vector<std::uint16_t>>(Json::parse("[1,2,3]")), (std::vector<std::uint16_t>{1, 2, 3}));
    auto m = read_value<std::map<std::string, std::optional<bool>>>(Json::parse(R"({"a":true,"b":null})"));
    EXPECT_EQ(m.at("a"), true);
    // at() throws for an absent key, so this shows that a null entry is kept as an empty optional
    // and not dropped.
    EXPECT_EQ(m.at("b"), std::nullopt);
    EXPECT_EQ(read_value<Json>(Json::parse("[1]")), Json::parse("[1]"));
}

}  // namespace
}  // namespace qm::records
