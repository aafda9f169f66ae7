#include "core/platform/base64.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

namespace qm::base64 {
namespace {

// libsodium's strict decoder: no characters ignored, the whole text consumed.
std::optional<std::string> sodium_decode(std::string_view text, int variant) {
    std::string out(text.size() + 1, '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, nullptr, variant) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

void expect_agrees_with_sodium(std::string_view text) {
    EXPECT_EQ(decode(text), sodium_decode(text, sodium_base64_VARIANT_ORIGINAL)) << "standard: \"" << text << '"';
    EXPECT_EQ(decode_url_unpadded(text), sodium_decode(text, sodium_base64_VARIANT_URLSAFE_NO_PADDING))
        << "url: \"" << text << '"';
}

// The test vectors of RFC 4648, plus bytes whose sextets land on the two alphabets' last letters.
TEST(Base64, EncodesTheStandardVectorsInBothAlphabets) {
    struct Case {
        std::string_view in, standard, url;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
        {std::string_view("\0\0", 2), "AAA=", "AAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.in), c.standard) << c.standard;
        EXPECT_EQ(encode_url_unpadded(c.in), c.url) << c.url;
    }
}

// Exactly one text spells a byte string: the padding the last group needs and no other, no
// white space, no letter of the other alphabet, no bits set beyond the last byte.
TEST(Base64, DecodesOnlyTheStrictFormLikeLibsodium) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> standard, url;
    } cases[] = {
        {"", "", ""},
        {"Zg==", "f", std::nullopt},
        {"Zg", std::nullopt, "f"},
        {"Zg=", std::nullopt, std::nullopt},    // padding short of the group
        {"Zg===", std::nullopt, std::nullopt},  // padding beyond it
        {"Zm8=", "fo", std::nullopt},
        {"Zm9v", "foo", "foo"},
        {"Zh==", std::nullopt, std::nullopt},  // stray bits in the last letter
        {"Zh", std::nullopt, std::nullopt},
        {"Zm9=", std::nullopt, std::nullopt},
        {"Zm9", std::nullopt, std::nullopt},
        {"Z", std::nullopt, std::nullopt},      // one letter alone holds no byte
        {"Zm9vY", std::nullopt, std::nullopt},
        {"Zm9v\n", std::nullopt, std::nullopt},  // white space anywhere
        {" Zm9v", std::nullopt, std::nullopt},
        {"Zm 9v", std::nullopt, std::nullopt},
        {"Zm9v\r\n", std::nullopt, std::nullopt},
        {"+/+/", "\xfb\xff\xbf", std::nullopt},  // each alphabet refuses the other's letters
        {"-_-_", std::nullopt, "\xfb\xff\xbf"},
        {"Zg==Zg==", std::nullopt, std::nullopt},  // padding in the middle
        {"====", std::nullopt, std::nullopt},
        {"A===", std::nullopt, std::nullopt},
        {"Zm9v*A==", std::nullopt, std::nullopt},
        {std::string_view("Zm\09v", 5), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.text), c.standard ? std::optional<std::string>(*c.standard) : std::nullopt) << c.text;
        EXPECT_EQ(decode_url_unpadded(c.text), c.url ? std::optional<std::string>(*c.url) : std::nullopt) << c.text;
        expect_agrees_with_sodium(c.text);
    }
    // Bytes beyond ASCII are no letters. (libsodium 1.0.18 reads them as letters through a signed
    // char, so it is no oracle here.)
    for (std::string_view text : {"\xc3\xa9" "AA", "Zm9\xff", "\x80\x80\x80\x80"}) {
        EXPECT_EQ(decode(text), std::nullopt);
        EXPECT_EQ(decode_url_unpadded(text), std::nullopt);
    }
}

TEST(Base64, AgreesWithLibsodiumOnEveryShortTextAndRoundTrips) {
    ASSERT_GE(sodium_init(), 0);
    // Every text of up to four letters drawn from letters that end groups differently, both
    // alphabets' own letters, padding, white space and a stranger.
    static constexpr std::string_view kLetters = "AQgw+/-_= \n*";
    std::string text;
    for (std::size_t len = 0; len <= 4; ++len) {
        std::size_t total = 1;
        for (std::size_t i = 0; i < len; ++i) total *= kLetters.size();
        for (std::size_t n = 0; n < total; ++n) {
            text.clear();
            for (std::size_t i = 0, k = n; i < len; ++i, k /= kLetters.size()) text += kLetters[k % kLetters.size()];
            expect_agrees_with_sodium(text);
        }
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 70, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        EXPECT_EQ(decode(encode(bytes)), bytes);
        EXPECT_EQ(decode_url_unpadded(encode_url_unpadded(bytes)), bytes);
        std::string longer = encode(bytes);
        if (!longer.empty()) {
            longer[rng() % longer.size()] = kLetters[rng() % kLetters.size()];
            expect_agrees_with_sodium(longer);
        }
    }
}

}  // namespace
}  // namespace qm::base64
