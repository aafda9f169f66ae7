/*
 * Checks the JSON text reader in three ways: exact failure texts with line and column, values at
 * the limits of their types, and agreement with nlohmann's parser on generated input. Reads go
 * through from_json, except in the repeated-key test, which drives a JsonReader by hand: read_any,
 * then finish. In the last test Generator builds valid texts and damages copies of them, and
 * expect_agreement puts both kinds to the two parsers. It also counts the reference's verdicts in
 * file-level counters, so the test can check at its end that both outcomes were well covered.
 */
#include "core/records/json_reader.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "core/records/record.hpp"

namespace qm::records {
namespace {

using Json = nlohmann::json;

// The full failure text of reading `text` as any JSON value; empty when it reads.
std::string failure(std::string_view text) {
    try {
        (void)from_json<Json>(text);
        return {};
    } catch (const ReadError& e) {
        return e.what();
    }
}

// The innermost list is empty, and the bracket at column n opens level n: nested(2) is `[[]]`.
std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

TEST(JsonReader, SyntaxFailuresNameTheFirstFaultAndItsPosition) {
    const std::pair<std::string, std::string> cases[] = {
        // end of input
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\n\n", "EOF while parsing a value at line 3 column 0"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        // structure
        {"x", "expected value at line 1 column 1"},
        {"[1,x]", "expected value at line 1 column 4"},
        {"trux", "expected ident at line 1 column 4"},
        {"nul1", "expected ident at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,,}", "key must be a string at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{} {}", "trailing characters at line 1 column 4"},
        // strings
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
        {"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"[\"\xff\"]", "invalid UTF-8 in string at line 1 column 3"},
        {"\"\xc3(\"", "invalid UTF-8 in string at line 1 column 3"},
        {"\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 3"},  // an encoded surrogate
        {"\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2"},      // an overlong form
        {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 3"},  // above U+10FFFF
        {"\xff", "expected value at line 1 column 1"},
        // numbers
        {"-a", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"-01", "invalid number at line 1 column 3"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[-1.5e99999]", "number out of range at line 1 column 11"},
        // nesting
        {nested(129), "recursion limit exceeded at line 1 column 129"},
        {"{\"a\":" + nested(128) + "}", "recursion limit exceeded at line 1 column 133"},
        // positions across lines; a fault at a line break is reported at the end of its line
        {"{\n  \"a\": [1,\n    2,]\n}", "trailing comma at line 3 column 7"},
        {"[\n  tru\n]", "expected ident at line 2 column 5"},
        {"\r\n\t[1,\r\n x]", "expected value at line 3 column 2"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(failure(text), expected) << "input: " << text;
}

// A repeat is reported beside the value and is no failure: the text still reads to its end, and
// the caller learns the key.
TEST(JsonReader, ReadingAnyValueAsSentNotesTheFirstKeyGivenTwice) {
    const struct {
        const char* text;
        std::optional<std::string> repeated;
    } cases[] = {
        {R"({"a":1,"b":2})", std::nullopt},
        {R"({"a":{"x":1},"b":{"x":2}})", std::nullopt},  // the same key in two objects is no repeat
        {R"([{"x":1},{"x":2}])", std::nullopt},
        {R"({"a":1,"a":1})", "a"},                       // equal values too
        {R"({"a":{"b":[0,{"c":1,"c":2}]}})", "c"},       // at any depth
        {R"({"x":{"y":1,"y":2},"x":3})", "y"},           // the first met
        {R"({"":1,"":2})", ""},                          // the empty key is a key
        {R"({"a\u0062":1,"ab":2})", "ab"},               // compared as decoded
    };
    for (const auto& c : cases) {
        JsonReader r(c.text);
        Json value;
        // Starts without a value, so an empty optional after the read means no repeat. An optional
        // holding the empty key is a different result.
        std::optional<std::string> repeated;
        r.read_any(value, repeated);
        r.finish();
        EXPECT_EQ(repeated, c.repeated) << c.text;
        // The value is the one the plain reading gives.
        EXPECT_EQ(value, from_json<Json>(c.text)) << c.text;
    }
}

TEST(JsonReader, ValuesAtTheEdgesOfTheirRanges) {
    EXPECT_EQ(from_json<Json>(nested(128)), Json::parse(nested(128)));
    EXPECT_EQ(from_json<std::int64_t>("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(from_json<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(from_json<double>("18446744073709551616"), 18446744073709551616.0);
    EXPECT_EQ(from_json<double>("-9223372036854775809"), -9223372036854775809.0);
    EXPECT_EQ(from_json<double>("1.7976931348623157e308"), 1.7976931348623157e308);
    // This rounds past the largest finite double and is refused rather than read as infinity; 22
    // is the length of the number. Numbers too small become zero instead.
    EXPECT_EQ(failure("1.7976931348623159e308"), "number out of range at line 1 column 22");
    EXPECT_EQ(from_json<double>("4.9e-324"), 4.9e-324);
    EXPECT_EQ(from_json<double>("1e-400"), 0.0);  // below the smallest subnormal
    // signbit is needed because -0.0 compares equal to 0.0. `-0`, written like an integer, has to
    // keep its sign too.
    EXPECT_TRUE(std::signbit(from_json<double>("-0.0")));
    EXPECT_TRUE(std::signbit(from_json<double>("-0")));
    // Exact decimal parsing, for both widths.
    EXPECT_EQ(from_json<double>("0.1"), 0.1);
    EXPECT_EQ(from_json<double>("2.2250738585072011e-308"), 2.2250738585072011e-308);
    EXPECT_EQ(from_json<float>("0.1"), 0.1f);
    // 2^24 + 1 lies midway between the floats 16777216 and 16777218, and the tie goes to the even
    // one.
    EXPECT_EQ(from_json<float>("16777217"), 16777216.0f);
    // The digits lie just under the midpoint between the floats 1.0000001 and 1.0000002, so one
    // rounding gives the lower. Going through double would first round them to the midpoint
    // itself, and the tie would then go to 1.0000002f.
    EXPECT_EQ(from_json<float>("1.00000017881393432617187499"), 1.0000001f);  // one float rounding, not two

    // Integers beyond 64 bits are floats; an integer field then names them as such.
    auto text_failure = [](std::string_view text, auto tag) -> std::string {
        // Only the type of `tag` is used, to choose what to read. An empty result means the read
        // succeeded.
        try {
            (void)from_json<decltype(tag)>(text);
            return {};
        } catch (const ReadError& e) {
            return e.what();
        }
    };
    // The number is already a double when the integer field refuses it, so the text shows its
    // rounded form and not the digits sent.
    EXPECT_EQ(text_failure("18446744073709551616", std::uint64_t{}),
              "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20");
    EXPECT_EQ(text_failure("-9223372036854775809", std::int64_t{}),
              "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20");
    // 2^63 still fits an unsigned 64-bit integer, so it stays an integer, and the fault is its
    // value, not its type.
    EXPECT_EQ(text_failure("9223372036854775808", std::int64_t{}),
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
    // 1e39 fits a double but exceeds the float maximum of about 3.4e38, so the target type refuses
    // it. 1e309 fails earlier, as a number no double can hold.
    EXPECT_EQ(text_failure("1e39", float{}), "invalid value: floating point `1e39`, expected f32 at line 1 column 4");
    EXPECT_EQ(text_failure("1e309", float{}), "number out of range at line 1 column 5");
    EXPECT_EQ(text_failure("-0", std::uint8_t{}), "");
}

TEST(JsonReader, StringsDecodeEscapesAndSurrogatePairs) {
    EXPECT_EQ(from_json<std::string>(R"("a\"b\\c\/d\b\f\n\r\t")"), "a\"b\\c/d\b\f\n\r\t");
    // The last two escapes make one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
    // f0 9f 98 80 in UTF-8.
    EXPECT_EQ(from_json<std::string>(R"("\u0041\u00e9\u20AC\ud83d\ude00")"), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    // Built from a count because a plain literal would stop at the NUL and give an empty string.
    EXPECT_EQ(from_json<std::string>(R"("\u0000")"), std::string(1, '\0'));
    EXPECT_EQ(from_json<std::string>("\"caf\xc3\xa9 \xf0\x9f\x98\x80\x7f\""), "caf\xc3\xa9 \xf0\x9f\x98\x80\x7f");
    // Long strings cross the word-at-a-time scan with specials at every offset.
    for (std::size_t at = 0; at < 20; ++at) {
        std::string plain(24, 'x');
        std::string text = "\"" + plain.substr(0, at) + "\\n" + plain.substr(at) + "\"";
        EXPECT_EQ(from_json<std::string>(text), plain.substr(0, at) + "\n" + plain.substr(at));
        std::string bad = "\"" + plain.substr(0, at) + "\x02" + plain.substr(at) + "\"";
        // The opening quote is column 1 and `at` letters follow, so the bad byte is at column at +
        // 2: 2 for at = 0, 9 for at = 7.
        EXPECT_EQ(failure(bad),
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                      std::to_string(at + 2));
    }
    // Keys with escapes match fields like plain ones.
    auto item = from_json<fixture::Item>(R"({"\u0069d":"x","co\u0075nt":2})");
    EXPECT_EQ(item.id, "x");
    EXPECT_EQ(item.count, 2u);
}

// ---- differential syntax test against another strict parser ----------------------------

class Generator {
public:
    // The same seed repeats the same texts within one build. Another standard library may give
    // others, since the distribution's algorithm is not fixed by the standard.
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Past depth 5 only the six scalar cases can be drawn, so the recursion ends and a text nests
    // at most six levels, far below the reader's limit of 128.
    std::string value(int depth) {
        switch (pick(depth > 5 ? 6 : 8)) {
            case 0: return "null";
            case 1: return pick(2) ? "true" : "false";
            case 2: return number();
            case 3:
            case 4: return string();
            case 5: return number();
            case 6: {
                std::string out = "[" + ws();
                int n = pick(4);
                // C++ leaves open in which order the operands of `+` draw their random numbers.
                // That changes which text comes out, not whether it is valid.
                for (int i = 0; i < n; ++i) out += (i ? "," + ws() : "") + value(depth + 1) + ws();
                return out + "]";
            }
            default: {
                std::string out = "{" + ws();
                int n = pick(4);
                // Keys come from a small set, so an object can get one twice; both parsers must
                // then keep the same value.
                for (int i = 0; i < n; ++i) out += (i ? "," + ws() : "") + string() + ws() + ":" + ws() + value(depth + 1);
                return out + ws() + "}";
            }
        }
    }

    // One random edit: a byte removed, replaced or inserted from a set that stresses the grammar.
    std::string mutate(std::string s) {
        static const std::string bytes = std::string("{}[],:\"\\u0-.eE+19 \n\ttfn/") + '\x01' + '\x7f' + "\xff\xc3\x80\xed\xa0";
        // The outcome can still be valid JSON, for example when a space lands between two tokens.
        // That is why expect_agreement asks the reference parser instead of expecting a refusal.
        int edits = 1 + pick(2);
        for (int e = 0; e < edits; ++e) {
            // An empty text is handled apart because pick(0) would ask for the range 0 to -1,
            // which the distribution does not allow. A first edit can empty a text such as `7`.
            std::size_t at = s.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(s.size())));
            char b = bytes[static_cast<std::size_t>(pick(static_cast<int>(bytes.size())))];
            switch (pick(3)) {
                case 0:
                    if (!s.empty()) s.erase(at, 1);
                    break;
                case 1:
                    if (!s.empty()) s[at] = b;
                    break;
                default: s.insert(at, 1, b);
            }
        }
        return s;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string ws() {
        static const char* spaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
        // The argument must match the number of entries; a larger one would read past the array.
        // The same holds in number() and string().
        return spaces[pick(7)];
    }
    std::string number() {
        static const char* numbers[] = {"0", "-0", "7", "-12", "3.25", "-0.5e-3", "1E10", "2e+2", "1.5e300",
                                        "18446744073709551615", "18446744073709551616", "-9223372036854775808",
                                        "-9223372036854775809", "1e-400", "123456789012345678901234567890"};
        return numbers[pick(15)];
    }
    std::string string() {
        static const char* strings[] = {"\"\"", "\"a\"", "\"with space\"", "\"\\\"q\\\"\"", "\"\\u00e9\\n\"",
                                        "\"\\ud83d\\ude00\"", "\"caf\xc3\xa9\"", "\"\xe2\x82\xac\"", "\"k\""};
        return strings[pick(9)];
    }

    std::mt19937 rng_;
};

// Whether our reader accepts a text, and what it reads, agree with the reference parser.
int g_accepted = 0;
// Counted by the reference's verdict, not ours, and never reset, so a repeated run in one process
// adds to them.
int g_refused = 0;

void expect_agreement(const std::string& text) {
    bool reference_accepts = Json::accept(text);
    ++(reference_accepts ? g_accepted : g_refused);
    Json ours;
    bool we_accept = true;
    try {
        ours = from_json<Json>(text);
    } catch (const ReadError&) {
        we_accept = false;
    }
    // ASSERT returns from this function only, so the loops calling it go on with the next text.
    ASSERT_EQ(we_accept, reference_accepts) << "input: [" << text << "]";
    if (we_accept) {
        ASSERT_EQ(ours, Json::parse(text)) << "input: [" << text << "]";
    }
}

TEST(JsonReader, AcceptsExactlyWhatAStrictParserAccepts) {
    const char* hand_made[] = {
        "0", "-0", "-0.0e-0", "1E+2", "[]", "{}", "[[]]", "{\"\":{}}", " \t\r\n[1] \n", "\"\\/\"", "\"\\u0000\"",
        "\"\\uD834\\uDD1E\"", "\"\\uDD1E\"", "\"\\uD834\"", "\"\\uD834x\"", "\"\\uD834\\u0020\"", "\"\xf0\x9f\x98\x80\"",
        "\"\xf0\x9f\x98\"", "\"\xe0\x80\x80\"", "\"\xef\xbf\xbf\"", "\"\x7f\"", "1e400", "-1e400", "1e-400",
        "18446744073709551616", "-9223372036854775809", "1.7976931348623157e308", "1.7976931348623159e308",
        "{\"a\":1,\"a\":2}", "[1,2,]", "[,]", "{,}", "01", "1.", ".1", "1e", "-", "--1", "0x10", "Infinity", "NaN",
        "true false", "nulll", "[\"a\"\"b\"]", "{\"a\" : 1 , \"b\" : [ ] }", "\"\\a\"", "\"\t\"", "\xef\xbb\xbf[]",
    };
    for (const char* text : hand_made) {
        if (std::string_view(text).starts_with("\xef\xbb\xbf")) {
            // A byte-order mark is not JSON text; the reference parser skips it, we refuse it.
            EXPECT_EQ(failure(text), "expected value at line 1 column 1");
            continue;
        }
        expect_agreement(text);
    }
    Generator gen(20240611);
    for (int i = 0; i < 4000; ++i) {
        std::string valid = gen.value(0);
        expect_agreement(valid);
        // mutate works on a copy, so the four damaged texts start from the same valid one and do
        // not build on each other.
        for (int m = 0; m < 4; ++m) expect_agreement(gen.mutate(valid));
    }
    // The mutations must leave a good share of texts on each side for the comparison to mean much.
    EXPECT_GT(g_accepted, 6000);
    // The loop makes 4000 valid texts and 16000 mutated ones. The accepted limit therefore needs
    // roughly 2000 mutants that stayed valid, and the refused one nearly 6000 that did not.
    EXPECT_GT(g_refused, 6000);
}

}  // namespace
}  // namespace qm::records
