#include "core/platform/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace qm::utf8 {
namespace {

SequenceCheck check(std::string_view s) {
    return check_sequence(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(Utf8Sequence, LengthOfEachWellFormedForm) {
    EXPECT_EQ(check("a").length, 1u);
    EXPECT_EQ(check("\xC3\xA9x").length, 2u);
    EXPECT_EQ(check("\xE2\x82\xAC").length, 3u);
    EXPECT_EQ(check("\xED\x9F\xBF").length, 3u);      // the last character before the surrogates
    EXPECT_EQ(check("\xF0\x9F\x98\x80").length, 4u);
    EXPECT_EQ(check("\xF4\x8F\xBF\xBF").length, 4u);  // U+10FFFF
}

TEST(Utf8Sequence, WhereAnIllFormedSequenceBreaks) {
    struct Case {
        std::string_view bytes;
        std::size_t valid;
    } cases[] = {
        {"\x80", 0},              // a continuation byte cannot start
        {"\xC0\x80", 0},          // overlong lead bytes are never valid
        {"\xF5\x80\x80\x80", 0},  // beyond U+10FFFF
        {"\xE0\x80\x80", 1},      // overlong three-byte form
        {"\xED\xA0\x80", 1},      // a surrogate
        {"\xF4\x90\x80\x80", 1},  // beyond U+10FFFF
        {"\xE2\x82" "a", 2},      // an ASCII byte where a continuation belongs
        {"\xE2\x82", 2},          // the bytes end inside the sequence
    };
    for (const auto& c : cases) {
        SequenceCheck r = check(c.bytes);
        EXPECT_EQ(r.length, 0u) << c.bytes;
        EXPECT_EQ(r.valid, c.valid) << c.bytes;
        EXPECT_EQ(sequence_length(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), 0u);
    }
}

TEST(Utf8Decode, CodePointsAndTheirEncodingRoundTrip) {
    for (char32_t cp : {U'\0', U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFD},
                        char32_t{0x10000}, char32_t{0x10FFFF}}) {
        std::string text = "x";
        append(text, cp);
        auto d = decode_at(text, 1);
        ASSERT_TRUE(d) << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(d->value, cp);
        EXPECT_EQ(d->length, text.size() - 1);
    }
    EXPECT_FALSE(decode_at("\xC0\xA0", 0));  // an overlong space is no character at all
    EXPECT_FALSE(decode_at("\xE2\x80", 0));
}

TEST(Utf8WhiteSpace, TheUnicodeList) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                       0x205F, 0x3000})
        EXPECT_TRUE(is_white_space(c)) << static_cast<std::uint32_t>(c);
    for (char32_t c : {0x00, 0x08, 0x0E, 0x1C, 0x21, 0x180E, 0x200B, 0x2060, 0xFEFF})
        EXPECT_FALSE(is_white_space(c)) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(white_space_at("a\xE3\x80\x80", 1), 3u);
    EXPECT_EQ(white_space_at("a\xE3\x80\x80", 2), 0u);  // inside a character
    EXPECT_EQ(white_space_at("\xC2\xA0", 0), 2u);
}

TEST(Utf8WhiteSpace, TrimRemovesWholeCharactersAtBothEnds) {
    EXPECT_EQ(trim_white_space(" \t\xE3\x80\x80x y\xC2\xA0\n"), "x y");
    EXPECT_EQ(trim_white_space("\xE2\x80\xA8\xE2\x80\xA9"), "");
    EXPECT_EQ(trim_white_space(""), "");
    // A byte that starts no well-formed sequence is never taken for white space.
    EXPECT_EQ(trim_white_space("\xC0\xA0x\xC0\xA0"), "\xC0\xA0x\xC0\xA0");
    EXPECT_EQ(trim_white_space(" \xA0 "), "\xA0");
}

TEST(Utf8Text, ValidityAndTheLossyCopy) {
    EXPECT_TRUE(is_valid(""));
    EXPECT_TRUE(is_valid("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid("caf\xC3"));
    EXPECT_FALSE(is_valid("\xED\xA0\x80"));
    // Long runs of ASCII are checked many bytes at a time: one bad byte or one good character
    // anywhere in them, at every position of a block and across block ends, still counts.
    for (std::size_t length : {31u, 32u, 33u, 64u, 100u}) {
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
            std::string text(length, 'a');
            text[at] = '\xFF';
            EXPECT_FALSE(is_valid(text));
            text[at] = '\xC3';
            EXPECT_FALSE(is_valid(text)) << "a lead byte followed by ASCII";
            text.insert(at + 1, 1, '\xA9');
            EXPECT_TRUE(is_valid(text));
        }
    }
    EXPECT_EQ(lossy("caf\xC3\xA9"), "caf\xC3\xA9");
    // Each maximal ill-formed part is one U+FFFD; the byte that broke a sequence starts anew.
    EXPECT_EQ(lossy("a\xF0\x9F\x98"), "a\xEF\xBF\xBD");
    EXPECT_EQ(lossy("\xE0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lossy("\xE2\x82" "a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(lossy("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Text, ReplaceAllLeftToRightWithoutSearchingWhatItPutIn) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* out;
    } cases[] = {
        {"${a}-${a}", "${a}", "x", "x-x"},
        {"aaa", "aa", "b", "ba"},                  // not overlapping
        {"{t}", "{t}", "{t}{t}", "{t}{t}"},        // what was put in is not searched again
        {"a â b", "â", "-", "a - b"},
        {"keep", "", "x", "keep"},                 // nothing to look for: unchanged
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        replace_all(text, c.from, c.to);
        EXPECT_EQ(text, c.out) << c.text << " / " << c.from;
    }
}

}  // namespace
}  // namespace qm::utf8
