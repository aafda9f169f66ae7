// The request signer checked against the worked examples AWS publishes for S3 (header-based
// signing, credentials AKIAIOSFODNN7EXAMPLE, 24 May 2013), the published signing-key derivation
// and the HMAC-SHA256 test vectors of RFC 4231.
#include <gtest/gtest.h>

#include <chrono>

#include "features/sync/s3_sign.hpp"

namespace qm::sync {
namespace {

constexpr std::string_view kKeyId = "AKIAIOSFODNN7EXAMPLE";
constexpr std::string_view kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
constexpr std::string_view kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct PublishedExample {
    const char* name;
    const char* method;
    const char* path;
    const char* query;
    std::string payload_sha;
    std::vector<std::pair<std::string, std::string>> extra;
    const char* signed_headers;
    const char* signature;
};

TEST(SigV4Published, S3ExamplesGiveThePublishedSignatures) {
    const std::vector<PublishedExample> cases = {
        {"get object", "GET", "/test.txt", "", std::string(kEmptySha), {{"Range", "bytes=0-9"}},
         "host;range;x-amz-content-sha256;x-amz-date",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"put object", "PUT", "/test%24file.text", "", payload_sha256_hex("Welcome to Amazon S3."),
         {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
         "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"get bucket lifecycle", "GET", "/", "lifecycle=", std::string(kEmptySha), {},
         "host;x-amz-content-sha256;x-amz-date",
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        {"list objects", "GET", "/", "max-keys=2&prefix=J", std::string(kEmptySha), {},
         "host;x-amz-content-sha256;x-amz-date",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SigV4Request r{kKeyId, kSecret, "us-east-1", "s3", c.method, "examplebucket.s3.amazonaws.com",
                       c.path, c.query, c.payload_sha, c.extra};
        const auto parts = sigv4_parts(r, "20130524T000000Z");
        EXPECT_EQ(parts.signature, c.signature);
        EXPECT_EQ(parts.authorization,
                  std::string("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                              "SignedHeaders=") + c.signed_headers + ", Signature=" + c.signature);
    }
    EXPECT_EQ(payload_sha256_hex("Welcome to Amazon S3."),
              "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    EXPECT_EQ(payload_sha256_hex(""), kEmptySha);
}

TEST(SigV4Published, SigningKeyChainMatchesTheDerivationExample) {
    std::string key = "AWS4wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    for (std::string_view part : {"20120215", "us-east-1", "iam", "aws4_request"}) key = hmac_sha256(key, part);
    EXPECT_EQ(lower_hex(key), "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(SigV4Published, HmacMatchesRfc4231IncludingKeysLongerThanABlock) {
    EXPECT_EQ(lower_hex(hmac_sha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(lower_hex(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(SigV4, CanonicalRequestOfAPlainGetIsLaidOutLineByLine) {
    SigV4Request r{"id", "secret", "eu-west-1", "s3", "GET", "b.example:9000", "/a%20b", "", kEmptySha, {}};
    const auto parts = sigv4_parts(r, "20240102T030405Z");
    EXPECT_EQ(parts.canonical_request,
              "GET\n/a%20b\n\nhost:b.example:9000\nx-amz-content-sha256:" + std::string(kEmptySha) +
                  "\nx-amz-date:20240102T030405Z\n\nhost;x-amz-content-sha256;x-amz-date\n" + std::string(kEmptySha));
    EXPECT_TRUE(parts.string_to_sign.starts_with("AWS4-HMAC-SHA256\n20240102T030405Z\n20240102/eu-west-1/s3/aws4_request\n"));
}

TEST(SigV4, ExtraHeadersAreLoweredTrimmedAndNeverReplaceBuiltInOnes) {
    SigV4Request r{"id", "secret", "us-east-1", "s3", "PUT", "h.example", "/k", "", kEmptySha,
                   {{"X-Meta-Thing", "  v  "}, {"Host", "evil.example"}, {"X-AMZ-DATE", "19990101T000000Z"}}};
    const auto parts = sigv4_parts(r, "20240102T030405Z");
    EXPECT_EQ(parts.headers, (std::vector<std::pair<std::string, std::string>>{
                                 {"host", "h.example"},
                                 {"x-amz-content-sha256", std::string(kEmptySha)},
                                 {"x-amz-date", "20240102T030405Z"},
                                 {"x-meta-thing", "v"}}));
}

TEST(SigV4, SignedRequestCarriesUrlAndHeadersInOrderWithoutHost) {
    using namespace std::chrono;
    // 2013-05-24T23:59:59Z: date, scope and header all from the one instant.
    const auto when = system_clock::time_point(seconds(1369439999));
    SigV4Request r{kKeyId, kSecret, "us-east-1", "s3", "HEAD", "b.example", "/", "", kEmptySha, {}};
    const auto s = sigv4_authorization_at(r, when);
    EXPECT_EQ(s.url, "https://b.example/");
    ASSERT_EQ(s.headers.size(), 3u);
    EXPECT_EQ(s.headers[0], (std::pair<std::string, std::string>{"x-amz-content-sha256", std::string(kEmptySha)}));
    EXPECT_EQ(s.headers[1], (std::pair<std::string, std::string>{"x-amz-date", "20130524T235959Z"}));
    EXPECT_EQ(s.headers[2].first, "authorization");
    EXPECT_NE(s.headers[2].second.find("Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request"),
              std::string::npos);
    EXPECT_EQ(s.headers[2].second, sigv4_parts(r, "20130524T235959Z").authorization);

    r.query = "a=1";
    EXPECT_EQ(sigv4_authorization_at(r, when).url, "https://b.example/?a=1");
}

}  // namespace
}  // namespace qm::sync
