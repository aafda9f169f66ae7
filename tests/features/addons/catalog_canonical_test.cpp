// The bytes a signed catalog's digest and signature cover: the payload parsed once from the
// received text and made canonical, against python3's json and hashlib; and the payload read
// from that same parsed value.
#include <gtest/gtest.h>

#include <string>

#include "core/platform/digest.hpp"
#include "core/records/record.hpp"
#include "features/addons/catalog_records.hpp"
#include "python_json.hpp"

namespace qm::addons {
namespace {

// Both arguments are pasted in as raw JSON text. That lets a caller pass 7.0, -1 or a quoted "7"
// as the sequence, while extra must bring its own trailing comma, since it lands between two
// members. The keys are written out of sorted order, so the canonical form has real sorting to do.
std::string payload_text(const std::string& sequence = "7", const std::string& extra = "") {
    return R"({"schema":"qvx.extension.catalog","audience":"public","sequence":)" + sequence +
           R"(,"schema_version":"1.0","generated_at":"2025-01-31T12:00:00Z",)" + extra +
           R"("entries":[{"slug":"tool","name":"Tool \u00e9","publisher":"Example","summary":"Checks\tthings \"well\".",)"
           R"("visibility":"public","versions":[{"version":"1.2.0","package_sha256":")" +
           std::string(64, 'a') +
           R"(","package_request_target":"/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e",)"
           R"("published_at":"2025-01-30T00:00:00Z","compatibility":{"minimum_qvx_version":"1.0.0",)"
           R"("maximum_qvx_version":"1.9.0"},"source":{"url":"https://example.test/tool","revision":")" +
           std::string(40, 'b') +
           R"("},"capabilities":[{"name":"workspace.read","configuration":{"required":true,"scopes":["src"]}},)"
           R"({"name":"git.read","configuration":null}]}]}]})";
}

// This only parses: the signature fields are short fillers and nothing here verifies them. The
// signature comes first and there are spaces around the data key, so the result cannot depend on
// member order or on spacing outside the payload.
SignedCatalogWire wire(const std::string& data) {
    return records::from_json<SignedCatalogWire>(
        R"({"signature":{"algorithm":"Ed25519","key_id":"k","payload_sha256":"p","public_key":"pk","signature":"s"},)"
        R"( "data" : )" + data + "}");
}

// The same source text goes down two independent paths, this program's and Python's, and both the
// bytes and the digest must match. Comparing digests alone would show a mismatch without showing
// where the texts part.
TEST(CatalogCanonical, PayloadDigestEqualsPythonsOverTheSortedCompactText) {
    const auto signed_catalog = wire(payload_text());
    const std::string canonical = canonical_payload_text(signed_catalog.data);
    EXPECT_TRUE(canonical.starts_with(R"({"audience":"public","entries":[{"name":"Tool é","publisher":"Example",)"))
        << canonical;
    const auto python = test::python_canonical({payload_text()});
    ASSERT_EQ(python.size(), 1u);
    EXPECT_EQ(canonical, python[0].text);
    EXPECT_EQ(catalog_payload_sha256(signed_catalog.data), python[0].sha256);
    // Hashing the canonical text directly ties the two functions together: the digest covers
    // exactly these bytes, with no prefix or line end added.
    EXPECT_EQ(catalog_payload_sha256(signed_catalog.data), digest::sha256_hex(canonical));
}

// The extra member follows the first sequence, so the payload says 7 and then 9. The canonical
// text, the digest and the reader must all settle on 9; if one of them took 7, the signature would
// cover a different value from the one in use.
TEST(CatalogCanonical, ARepeatedKeyInThePayloadCountsWithItsLastValue) {
    const auto once = wire(payload_text("9"));
    const auto twice = wire(payload_text("7", R"("sequence":9,)"));
    EXPECT_EQ(canonical_payload_text(twice.data), canonical_payload_text(once.data));
    EXPECT_EQ(catalog_payload_sha256(twice.data), test::python_canonical({payload_text("7", R"("sequence":9,)")})[0].sha256);
    EXPECT_EQ(read_catalog_payload(twice.data).sequence, 9u);
    // The document around it still refuses a key given twice.
    EXPECT_THROW(records::from_json<SignedCatalogWire>(R"({"data":{},"data":{},"signature":{}})"), records::ReadError);
}

TEST(CatalogCanonical, ThePayloadIsReadFromTheValueParsedOnce) {
    const auto read = read_catalog_payload(wire(payload_text()).data);
    EXPECT_EQ(read.sequence, 7u);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].name, "Tool é");
    // A null configuration is kept as a null value in the record, and reading it is not an error.
    EXPECT_EQ(read.entries[0].versions.at(0).capabilities.at(1).configuration, nullptr);

    // The word "read" marks success, so a refusal and an acceptance can be compared in the same
    // way. The parse in wire sits inside the try as well, so its ReadError would also come back as
    // text.
    auto failure = [](const std::string& sequence) {
        try {
            (void)read_catalog_payload(wire(payload_text(sequence)).data);
        } catch (const records::ReadError& e) {
            return e.message();
        }
        return std::string("read");
    };
    // This is 2^64 - 1, the largest u64, so the upper bound itself is accepted.
    EXPECT_EQ(failure("18446744073709551615"), "read");
    // 7.0 is refused although it equals a whole number: the reader goes by the kind of number
    // written, not by its value.
    EXPECT_EQ(failure("7.0"), "invalid type: floating point `7.0`, expected u64");
    EXPECT_EQ(failure("-1"), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(failure("\"7\""), "invalid type: string \"7\", expected u64");
    // The exact integer kind is kept through the parse: the largest u64 is written back whole.
    EXPECT_NE(canonical_payload_text(wire(payload_text("18446744073709551615")).data).find(",\"sequence\":18446744073709551615}"),
              std::string::npos);
    // A lone surrogate cannot be part of a signed text.
    EXPECT_THROW(wire(R"({"a":"\ud800"})"), records::ReadError);
    // Here a low surrogate stands without a high one before it, the opposite half of the case
    // above.
    EXPECT_THROW(wire(R"({"a":"\udc00x"})"), records::ReadError);
}

TEST(CatalogCanonical, RotationPayloadIsItsSixKeysAsOneObject) {
    // The fields are filled by position, in the same order as the sorted keys. The three
    // identities use different letters (c, e, d), so swapping two of them would change the
    // expected text.
    const CatalogTrustRotationPayload p{std::string(64, 'c'), std::string(64, 'e'), std::string(64, 'd'), 0,
                                        "qvx.extension.catalog-trust-rotation", "1.0"};
    EXPECT_EQ(canonical_rotation_payload_text(p),
              R"({"catalog_identity":")" + std::string(64, 'c') + R"(","next_trust_identity":")" + std::string(64, 'e') +
                  R"(","previous_trust_identity":")" + std::string(64, 'd') +
                  R"(","reset_sequence_to":0,"schema":"qvx.extension.catalog-trust-rotation","schema_version":"1.0"})");
    // Python gets the record's own JSON and sorts it, so this holds whatever order to_json writes
    // the members in.
    EXPECT_EQ(canonical_rotation_payload_text(p), test::python_canonical({records::to_json(p)})[0].text);
}

}  // namespace
}  // namespace qm::addons
