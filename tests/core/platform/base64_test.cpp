#include "core/platform/base64.hpp"

#include <gtest/gtest.h>

namespace qm::base64 {
namespace {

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

}  // namespace
}  // namespace qm::base64
