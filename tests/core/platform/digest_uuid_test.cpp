// The digests against their published test vectors, and UUID texts in each spelling.
#include <gtest/gtest.h>

#include "core/platform/digest.hpp"
#include "core/platform/uuid.hpp"

namespace qm {
namespace {

TEST(Digest, PublishedVectors) {
    EXPECT_EQ(digest::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest::sha256("abc").size(), 32u);
    // RFC 4231 cases 2 and 6 (a key longer than the block is hashed first).
    EXPECT_EQ(digest::lower_hex(digest::hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(digest::lower_hex(digest::hmac_sha256(std::string(131, '\xaa'),
                                                    "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    EXPECT_EQ(digest::hmac_sha256("", "x").size(), 32u);
    EXPECT_EQ(digest::lower_hex(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
}

TEST(Uuid, EverySpellingReadsToTheSameValueAndNothingElseDoes) {
    const std::string canonical = "0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1c";
    for (const std::string& spelling :
         {canonical, std::string("0B6F2A5E-8C1D-4E7A-9F3B-2D4C6E8A0B1C"), std::string("0b6f2a5e8c1d4e7a9f3b2d4c6e8a0b1c"),
          "{" + canonical + "}", "urn:uuid:" + canonical}) {
        auto bytes = uuid::parse(spelling);
        ASSERT_TRUE(bytes) << spelling;
        EXPECT_EQ(uuid::format(*bytes), canonical) << spelling;
    }
    for (const std::string& bad :
         {std::string(""), " " + canonical, canonical + " ", canonical.substr(1), std::string("0b6f2a5e-8c1d4-e7a-9f3b-2d4c6e8a0b1c"),
          std::string("0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1g"), "{" + canonical, "urn:uuid:{" + canonical + "}", "URN:UUID:" + canonical})
        EXPECT_FALSE(uuid::parse(bad)) << bad;

    const std::string fresh = uuid::new_v4();
    ASSERT_EQ(fresh.size(), 36u);
    EXPECT_EQ(fresh[14], '4');
    EXPECT_NE(std::string("89ab").find(fresh[19]), std::string::npos);
    EXPECT_EQ(uuid::format(*uuid::parse(fresh)), fresh);
    EXPECT_NE(uuid::new_v4(), fresh);
}

}  // namespace
}  // namespace qm
