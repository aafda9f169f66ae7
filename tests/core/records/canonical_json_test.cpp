// The canonical form signatures are computed over: the same bytes for the same value however its
// text was laid out, checked against a table of numbers and escapes and against python3's json
// on generated values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/digest.hpp"
#include "core/records/json_reader.hpp"
#include "core/records/json_writer.hpp"
#include "core/records/record.hpp"
#include "python_json.hpp"

namespace qm::records {
namespace {

std::string canonical(const nlohmann::json& v) {
    std::string out;
    write_canonical_json(out, v);
    return out;
}

// The value a text holds, read the way a signed document's payload is read.
nlohmann::json parsed(std::string_view text) {
    JsonReader reader(text);
    nlohmann::json v;
    reader.read_any(v);
    reader.finish();
    return v;
}

TEST(CanonicalJson, NumbersKeepTheKindTheyWereReadAs) {
    struct Case {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"1", "1"},
        {"-1", "-1"},
        {"0", "0"},
        {"-0", "0"},
        {"1.0", "1.0"},
        {"1e2", "100.0"},
        {"100.0", "100.0"},
        {"0.5", "0.5"},
        {"0.1", "0.1"},
        {"0.00001", "0.00001"},
        {"0.000001", "1e-6"},
        {"1e15", "1000000000000000.0"},
        {"1e16", "1e+16"},
        {"1.5e16", "1.5e+16"},
        {"12345678.875", "12345678.875"},
        {"1e300", "1e+300"},
        {"-2.5e-7", "-2.5e-7"},
        {"0.0", "0.0"},
        {"-0.0", "-0.0"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551616", "1.8446744073709552e+19"},  // beyond every integer kind: a double
    };
    for (const auto& c : cases) EXPECT_EQ(canonical(parsed(c.text)), c.canonical) << c.text;
}

TEST(CanonicalJson, KeysSortedByBytesStringsEscapedMinimally) {
    EXPECT_EQ(canonical(parsed(R"({"b":1,"a":[true,null,"x"]})")), R"({"a":[true,null,"x"],"b":1})");
    // Other white space, another member order, a repeated key: the same bytes.
    EXPECT_EQ(canonical(parsed("{ \"a\" : [ true , null , \"y\" ] ,\n\t\"b\" : 1, \"a\": [true,null,\"x\"] }")),
              R"({"a":[true,null,"x"],"b":1})");
    // Upper case before lower case, a prefix before its extensions, bytes of UTF-8 as bytes.
    EXPECT_EQ(canonical(parsed(R"({"ab":1,"a":2,"B":3,"é":4,"z":5})")), R"({"B":3,"a":2,"ab":1,"z":5,"é":4})");
    EXPECT_EQ(canonical(parsed(R"(["tab\t quote\" back\\ slash/ é \u001f \u007f \b\f\n\r"])")),
              "[\"tab\\t quote\\\" back\\\\ slash/ \xc3\xa9 \\u001f \x7f \\b\\f\\n\\r\"]");
    EXPECT_EQ(canonical(parsed(R"({"":{},"e":[],"n":[[],[{}]]})")), R"({"":{},"e":[],"n":[[],[{}]]})");
}

// A declared record written canonically: keys sorted whatever their declaration order, floats
// in the canonical layout, nothing indented even when asked.
struct Reading {
    std::string unit;
    double value = 0;
    std::vector<double> samples;
};
constexpr auto record_fields(const Reading*) {
    return record<Reading>("Reading", req("value", &Reading::value), req("unit", &Reading::unit),
                           req("samples", &Reading::samples));
}

TEST(CanonicalJson, RecordsAreWrittenInTheSameForm) {
    const Reading r{"m", 1e16, {1.0, 0.000001, -0.0}};
    EXPECT_EQ(to_json(r, {.pretty = true, .canonical = true}), R"({"samples":[1.0,1e-6,-0.0],"unit":"m","value":1e+16})");
    // The ordinary writer keeps its own layout.
    EXPECT_EQ(to_json(r), R"({"value":10000000000000000.0,"unit":"m","samples":[1.0,1e-6,-0.0]})");
}

// Values without floats (python3 writes floats in its own layout), with every kind of string
// byte that needs care, keys that are prefixes of each other and integers at their limits.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    nlohmann::json value(int depth) {
        switch (rng_() % (depth > 3 ? 5 : 7)) {
            case 0: return nullptr;
            case 1: return rng_() % 2 == 0;
            case 2: return integer();
            case 3:
            case 4: return text();
            case 5: {
                auto a = nlohmann::json::array();
                for (unsigned n = rng_() % 5; n > 0; --n) a.push_back(value(depth + 1));
                return a;
            }
            default: {
                auto o = nlohmann::json::object();
                for (unsigned n = rng_() % 6; n > 0; --n) o[key()] = value(depth + 1);
                return o;
            }
        }
    }

private:
    nlohmann::json integer() {
        switch (rng_() % 6) {
            case 0: return std::numeric_limits<std::int64_t>::min();
            case 1: return std::numeric_limits<std::uint64_t>::max();
            case 2: return std::numeric_limits<std::int64_t>::max();
            case 3: return -static_cast<std::int64_t>(rng_() % 1000);
            default: return static_cast<std::uint64_t>(rng_()) * rng_();
        }
    }
    std::string text() {
        static const char* const kPieces[] = {"a", "Z", "0", " ", "\"", "\\", "/", "\t", "\n", "\r", "\b", "\f",
                                              "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xe2\x80\xa8",
                                              "\xef\xbf\xbf", "\xf0\x9f\x98\x80", "<", "&", "'"};
        std::string s;
        for (unsigned n = rng_() % 8; n > 0; --n) s += kPieces[rng_() % std::size(kPieces)];
        return s;
    }
    std::string key() {
        static const char* const kKeys[] = {"", "a", "ab", "abc", "B", "b", "\xc3\xa9", "\xc3\xa9t\xc3\xa9",
                                            "key", "key_2", "Key", "\x7f", "~", "\xf0\x9f\x98\x80"};
        return rng_() % 3 == 0 ? text() : kKeys[rng_() % std::size(kKeys)];
    }

    std::mt19937 rng_;
};

TEST(CanonicalJson, EqualsPythonsSortedCompactFormOnGeneratedValues) {
    Generator gen(2024);
    std::vector<nlohmann::json> values;
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        values.push_back(gen.value(0));
        // Handed over in another layout than ours: escaped to ASCII, in nlohmann's own writer.
        texts.push_back(values.back().dump(-1, ' ', true));
    }
    const auto python = test::python_canonical(texts);
    ASSERT_EQ(python.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string ours = canonical(values[i]);
        EXPECT_EQ(ours, python[i].text) << texts[i];
        EXPECT_EQ(digest::sha256_hex(ours), python[i].sha256);
        EXPECT_EQ(canonical(parsed(texts[i])), ours);
    }
}

}  // namespace
}  // namespace qm::records
