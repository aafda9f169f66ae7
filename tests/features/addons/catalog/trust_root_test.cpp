// This build's trust root: the test keys it pins are those of tests/keys/, the labels have their
// fixed lengths, and the identities derived from a signer set depend on its keys alone.
#include <gtest/gtest.h>

#include "addon_doubles.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/catalog/trust_root.hpp"

namespace qm::test {
namespace {

using namespace addons;

// Each expected map holds exactly one entry, so an extra pinned key fails the comparison just as a
// wrong one does. The key texts are base64 of the raw public key bytes.
TEST(TrustRoot, TheTestVariantPinsTheKeysOfTestsKeys) {
    ASSERT_TRUE(trust_root::is_test_variant());
    const auto catalog = test_catalog_signer();
    EXPECT_EQ(trust_root::pinned_catalog_key_texts(),
              (std::map<std::string, std::string>{{catalog.key_id, base64::encode(catalog.public_key)}}));
    const auto package = test_package_signer();
    EXPECT_EQ(trust_root::pinned_package_key_texts(),
              (std::map<std::string, std::string>{{package.key_id, base64::encode(package.public_key)}}));
    // The typed set must agree with the text form checked above, so the test holds both views of
    // the pinned key together.
    EXPECT_EQ(pinned_catalog_keys(), signer_set(catalog));
    EXPECT_FALSE(trust_root::catalog_rotation_authorization());

    EXPECT_EQ(trust_root::package_signature_label().size(), 20u);
    EXPECT_EQ(trust_root::trust_identity_label().size(), 30u);
    EXPECT_EQ(trust_root::catalog_identity_label().size(), 33u);
    EXPECT_EQ(trust_root::trust_rotation_label().size(), 39u);
}

TEST(TrustRoot, SignerKeysAndIdentities) {
    const auto key = base64::encode(test_catalog_signer().public_key);
    // An empty set is refused outright, so a trust identity is not built from a parsed set without
    // signers.
    EXPECT_EQ(error_of([] { parse_catalog_signer_keys({}); }), "invalid argument: at least one trusted catalog signer is required");
    EXPECT_EQ(error_of([&] { parse_catalog_signer_key("bad id", key); }), "invalid argument: catalog signer key ID is invalid");
    // 32 bytes encode to 44 base64 characters, the last one a padding sign. Cutting at 43 drops
    // only that sign, and the decoder must still refuse the text.
    EXPECT_EQ(error_of([&] { parse_catalog_signer_key("k", key.substr(0, 43)); }),
              "invalid argument: trusted signer k is not valid base64");
    // 31 bytes make well-formed base64, so this input passes decoding and reaches the length
    // check.
    EXPECT_EQ(error_of([] { parse_catalog_signer_key("k", base64::encode(std::string(31, 'x'))); }),
              "invalid argument: trusted signer k must be 32 bytes");
    // The point of order two, (0, -1), is no Ed25519 public key.
    std::string small(32, '\0');
    // Ed25519 stores y little-endian. With p = 2^255 - 19, y = -1 is p - 1, whose bytes are EC,
    // then thirty times FF, then 7F. The length is right, so only the check of the point itself
    // can refuse it.
    small[0] = static_cast<char>(0xEC);
    for (int i = 1; i < 31; ++i) small[i] = static_cast<char>(0xFF);
    small[31] = 0x7F;
    EXPECT_EQ(error_of([&] { parse_catalog_signer_key("k", base64::encode(small)); }),
              "invalid argument: trusted Ed25519 public key is invalid");

    const auto a = signer_set(test_catalog_signer()), b = signer_set(previous_catalog_signer());
    EXPECT_EQ(catalog_trust_identity(a), catalog_trust_identity(signer_set(test_catalog_signer())));
    // The signer sets differ, so their identities must too; the line above shows that the same set
    // built afresh gives the same identity.
    EXPECT_NE(catalog_trust_identity(a), catalog_trust_identity(b));
    EXPECT_EQ(catalog_trust_identity(a).size(), 64u);
    EXPECT_EQ(catalog_identity_digest(), catalog_identity_digest());
}

}  // namespace
}  // namespace qm::test
