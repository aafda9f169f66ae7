// Package signatures made by python3's independent signer over the label and the canonical
// payload, checked by the verifier this build runs with, and whole packages validated with it
// and with the publication scan.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "addon_doubles.hpp"
#include "addon_packer.hpp"
#include "core/platform/base64.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/trust_root.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/addons/scan/publication_scan.hpp"
#include "features/addons/signing/package_signature.hpp"
#include "python_signer.hpp"
#include "temp_env.hpp"
#include "wasm_sections.hpp"

namespace qm::test {
namespace {

using namespace addons;
using nlohmann::json;

// Signs package payloads with an external python3 signer and checks what the pinned verifier says
// of them, first alone through verify(), then inside validate_addon_package on packages written to
// disk. signed_payload() builds the JSON from a manifest, sign() turns a batch of payloads into
// signatures in the same order, and verify() folds success and refusal into one string so both
// compare alike. The fixture works in two passes, since the digest to sign is known only after an
// unsigned copy has been written and validated.
const std::string kContent(64, 'c');

// with_path decides whether the path key exists at all, which is not the same as a path of ".".
// The order of the keys here does not matter, as nlohmann::json keeps object keys sorted.
json signed_payload(const AddonManifest& m, const std::string& schema, bool with_path, const std::string& content = kContent) {
    json p = {{"schemaVersion", schema}, {"addonId", m.id}, {"version", m.version}, {"publisherId", m.publisher_id},
              {"contentDigest", content}, {"sourceRepositoryUrl", m.source.repository_url},
              {"sourceCommit", m.source.commit}};
    if (with_path) p["sourceRepositoryPath"] = m.source.repository_path;
    return p;
}

// The seed picks the private key while the key id stays the same, so a caller can sign with
// another key under the pinned id.
std::vector<std::string> sign(const std::vector<json>& payloads, const std::string& label = "QVX-PACKAGE-SIG-V1-0",
                              const std::string& seed = "package-signer.seed") {
    return python_signer({"package", "qvx-test-package-2026", test_key_file(seed), label}, payloads);
}

// The content digest is passed apart from the one in the signed payload, so a test can present
// other content than was signed. The second digest, all "d", appears in no payload, and signatures
// verify regardless of it.
std::string verify(const AddonManifest& m, const std::string& signature, const std::string& key_id = "qvx-test-package-2026",
                   const std::string& algorithm = "ed25519", const std::string& content = kContent) {
    const auto verified = pinned_package_signature_verifier()->verify(
        {content, std::string(64, 'd'), m, SignatureBundle{algorithm, key_id, signature}});
    return verified ? "signed by " + *verified : verified.error();
}

TEST(PackageSignature, EachPayloadFormAndEachRefusal) {
    // sign() spells the label out as its default. If the build used another one, each signature
    // below would fail with the same general message, so the label is compared first.
    EXPECT_EQ(trust_root::package_signature_label(), "QVX-PACKAGE-SIG-V1-0");
    AddonManifest nested = test_manifest("acme.tools", "1.0.0");
    nested.source.repository_path = "addons/x";
    AddonManifest root = nested;
    root.source.repository_path = ".";
    // Both schema spellings, "1" and "1.0", are crossed with both path forms: present for the
    // nested package, absent for the root one. verify() is not told which form was signed, so the
    // verifier has to accept each from the manifest alone.
    const auto sigs = sign({signed_payload(nested, "1.0", true), signed_payload(root, "1", false),
                            signed_payload(root, "1.0", false), signed_payload(nested, "1", true)});
    ASSERT_EQ(sigs.size(), 4u);
    EXPECT_EQ(verify(nested, sigs[0]), "signed by qvx-test-package-2026");
    EXPECT_EQ(verify(root, sigs[1]), "signed by qvx-test-package-2026");
    EXPECT_EQ(verify(root, sigs[2]), "signed by qvx-test-package-2026");
    EXPECT_EQ(verify(nested, sigs[3]), "signed by qvx-test-package-2026");
    // Leaving the source path out is accepted only for a package at the repository root.
    const auto without_path = sign({signed_payload(nested, "1", false)}).at(0);
    EXPECT_EQ(verify(nested, without_path), "package Ed25519 signature verification failed");

    // The base for the refusals below: most cases change one thing about this accepted signature.
    const std::string good = sigs[3];
    // The bit is flipped in the decoded bytes, not in the text. Encoded again, the signature is
    // still canonical and 64 bytes long, so it passes the format checks and fails in the Ed25519
    // step.
    std::string flipped = *base64::decode_url_unpadded(good);
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    const auto unlabelled = sign({signed_payload(nested, "1", true)}, "").at(0);
    // The 64 signature bytes take 86 characters unpadded. Cut to 84, they leave 21 whole groups of
    // four, or 63 bytes, which still decode, so the length check answers and not the encoding
    // check. The standard alphabet and the added "==" carry the right bytes and are refused for
    // their form alone.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {verify(nested, good, "qvx-test-package-2026", "Ed25519"), "package signature algorithm must be ed25519"},
        {verify(nested, good, "someone-else"), "package signer key is not pinned by this QVX build"},
        {verify(nested, base64::encode(*base64::decode_url_unpadded(good))),
         "package signature is not canonical base64url"},
        {verify(nested, good + "=="), "package signature is not canonical base64url"},
        {verify(nested, good.substr(0, 84)), "package signature must contain 64 bytes"},
        {verify(nested, base64::encode_url_unpadded(flipped)), "package Ed25519 signature verification failed"},
        {verify(nested, good, "qvx-test-package-2026", "ed25519", std::string(63, 'c') + "d"),
         "package Ed25519 signature verification failed"},
        {verify(nested, unlabelled), "package Ed25519 signature verification failed"},
        {verify(nested, sign({signed_payload(nested, "1", true)}, "QVX-PACKAGE-SIG-V1-0", "catalog-signer.seed").at(0)),
         "package Ed25519 signature verification failed"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

class SignedPackage : public ::testing::Test {
protected:
    TempDir dir;
    TestHostServices doubles;
    // Members are initialised in declaration order, so dir and doubles must stay above host, which
    // takes its path, catalog and clock from them.
    PackageHost host{dir.path() / "packages", {}, pinned_package_signature_verifier(), publication_scanner(),
                     doubles.catalog, {}, doubles.clock};

    // The package signed by python3 over its content digest.
    std::filesystem::path signed_package(TestPackage package) {
        // An unsigned package validates only for a developer, so the mode is opened for one minute
        // of the test clock. The package is a by-value copy, and the caller's stays unsigned.
        host.developer_mode.expiry = doubles.clock->now() + std::chrono::minutes(1);
        const auto unsigned_path = package.write(dir.path(), "unsigned.qvx-addon");
        // This pass serves only to learn the digest. Signing it works because adding the bundle
        // leaves the content digest as it was: the signed package later validates against this
        // same value.
        const std::string content = validate_addon_package(host, unsigned_path.string(), true).content_digest;
        // Closed again before the signed package is returned, so that its acceptance cannot come
        // from developer mode.
        host.developer_mode.expiry.reset();
        package.bundle = SignatureBundle{"ed25519", "qvx-test-package-2026",
                                         sign({signed_payload(package.packed_manifest(), "1", true, content)}).at(0)};
        return package.write(dir.path());
    }
};

TEST_F(SignedPackage, ValidatesAsSignedWithItsKeyIdAndPassesTheScan) {
    TestPackage package("acme.tools", "1.0.0");
    package.files["component.wasm"] = component(wasm_section(1, core_module("")));
    const ValidatedPackage ok = validate_addon_package(host, signed_package(package).string(), false);
    EXPECT_EQ(ok.trust, PackageTrust::Signed);
    EXPECT_EQ(ok.signer_key_id, "qvx-test-package-2026");

    // The component as a toolchain leaves it (producers and name sections) is refused; stripped
    // of them it passes.
    TestPackage built = package;
    // Two findings are expected: the producers section of the component itself and the name
    // section of the core module nested in it. The scan therefore looks inside nested modules too.
    built.files["component.wasm"] =
        component(custom_section("producers", "processed-by jco") + wasm_section(1, core_module(custom_section("name", "m"))));
    // signed_package() signs these files afresh, so the signature holds and the refusal comes from
    // the scan.
    EXPECT_TRUE(error_of([&] { validate_addon_package(host, signed_package(built).string(), false); })
                    .starts_with("invalid argument: extension publication scan rejected 2 unsafe findings"));
    // Stripping changes the bytes and with them the digest, so the package is signed once more on
    // the next line.
    built.files["component.wasm"] = strip_custom_sections(built.files["component.wasm"]);
    EXPECT_EQ(validate_addon_package(host, signed_package(built).string(), false).trust, PackageTrust::Signed);

    // Another file after signing changes the content digest: the signature no longer holds.
    TestPackage changed = package;
    changed.files["LICENSE"] = "changed";
    // The bundle is well formed and made with the pinned key, but over kContent and not over the
    // digest of the packed files, so it passes the format checks and fails only in verification.
    changed.bundle = SignatureBundle{"ed25519", "qvx-test-package-2026",
                                     sign({signed_payload(changed.packed_manifest(), "1", true)}).at(0)};
    EXPECT_EQ(error_of([&] { validate_addon_package(host, changed.write(dir.path(), "changed.qvx-addon").string(), false); }),
              "invalid argument: package signature rejected: package Ed25519 signature verification failed");
}

}  // namespace
}  // namespace qm::test
