// A package file checked whole: the file rules, each contents rule with its text, trust (signed
// by a pinned test key, or unsigned under developer mode), and the two digests, the content
// digest recomputed by python3 from the archive through its own ZIP reader.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "addon_doubles.hpp"
#include "addon_packer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/process.hpp"
#include "error_text.hpp"
#include "features/addons/package/canonical_zip.hpp"
#include "features/addons/package/package_validation.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// Each test gets a fresh host with test doubles for the verifier, scanner, catalog and clock. No
// store folders are made, because validation works on the package file alone.
class PackageValidation : public ::testing::Test {
protected:
    TempDir dir;
    TestHostServices doubles;
    PackageHost host{dir.path() / "packages", {}, doubles.verifier, doubles.scanner, doubles.catalog, {}, doubles.clock};

    // Gives "valid" or the error's text, for tests about refusals. Unsigned packages are not
    // admitted unless the caller asks, so by default the trust rules apply.
    std::string check(const TestPackage& package, bool allow_unsigned = false) {
        return error_of([&] { validate_addon_package(host, package.write(dir.path()).string(), allow_unsigned); }, "valid");
    }
    // For tests that need the result; an error is not caught here and fails the test.
    ValidatedPackage validate(const TestPackage& package, bool allow_unsigned = false) {
        return validate_addon_package(host, package.write(dir.path()).string(), allow_unsigned);
    }
};

TEST_F(PackageValidation, FileRules) {
    TestPackage p("acme.tools", "1.0.0");
    // Signed, so the trust rules are met and only the file's name, kind or size can decide.
    sign_package(p);
    const std::string bytes = p.bytes();
    // Writes the same good bytes under each name, which leaves the name as the only difference.
    auto at = [&](const std::string& name) {
        write_file(dir.path() / name, bytes);
        return error_of([&] { validate_addon_package(host, (dir.path() / name).string(), false); }, "valid");
    };
    // The suffix is compared with its case, and a name made up of the suffix alone does not count
    // as having one.
    EXPECT_EQ(at("pkg.QVX-ADDON"), "invalid argument: package path must use the .qvx-addon suffix");
    EXPECT_EQ(at(".qvx-addon"), "invalid argument: package path must use the .qvx-addon suffix");
    EXPECT_EQ(at("a.b.qvx-addon"), "valid");
    // A link is followed to its target, so the rule for regular files holds for what it points to.
    fs::create_symlink(dir.path() / "a.b.qvx-addon", dir.path() / "link.qvx-addon");
    EXPECT_EQ(error_of([&] { validate_addon_package(host, (dir.path() / "link.qvx-addon").string(), false); }, "valid"),
              "valid");
    // The suffix is right, so the check gets as far as the kind of file.
    fs::create_directories(dir.path() / "folder.qvx-addon");
    EXPECT_EQ(error_of([&] { validate_addon_package(host, (dir.path() / "folder.qvx-addon").string(), false); }),
              "invalid argument: package path must name a regular file");
    // A missing file is an I/O error and not an invalid argument, so callers can tell it from a
    // bad package.
    EXPECT_EQ(app_error_of([&] { validate_addon_package(host, (dir.path() / "missing.qvx-addon").string(), false); })
                  .kind(),
              ErrorKind::Io);

    // The size is tested before anything is read: 64 MiB passes it, one byte more does not.
    write_file(dir.path() / "limit.qvx-addon", std::string(kPackageArchiveLimit, 'x'));
    EXPECT_EQ(error_of([&] { validate_addon_package(host, (dir.path() / "limit.qvx-addon").string(), false); }),
              "invalid argument: package is not a canonical ZIP archive");
    write_file(dir.path() / "over.qvx-addon", std::string(kPackageArchiveLimit + 1, 'x'));
    EXPECT_EQ(error_of([&] { validate_addon_package(host, (dir.path() / "over.qvx-addon").string(), false); }),
              "invalid argument: package exceeds the 64 MiB archive limit");
}

TEST_F(PackageValidation, EachContentsRuleWithItsText) {
    struct Case {
        const char* rule;
        // Edits a package that is already signed. Rows that alter contents sign again, so the
        // signature fits the new contents and the rule under test is the one that fails; rows
        // about the bundle leave it broken.
        std::function<void(TestPackage&)> change;
        // Compared as a prefix, so a row may give only the start of the text, as the TOML row
        // does.
        std::string expected;
    };
    const Case cases[] = {
        {"addon.toml not UTF-8", [](auto& p) { p.manifest_text = "name = \"\xff\"\n"; sign_package(p); },
         "invalid argument: addon.toml must be UTF-8"},
        {"addon.toml not TOML", [](auto& p) { p.manifest_text = "schemaVersion = \n"; sign_package(p); },
         "toml parse error"},
        {"manifest invalid", [](auto& p) { p.manifest.version = "1.0"; sign_package(p); },
         "invalid argument: add-on manifest validation failed: invalid_semantic_version: version contains an invalid "
         "numeric component"},
        {"undeclared file", [](auto& p) { p.files["notes.txt"] = "notes"; sign_package(p); },
         "invalid argument: package contains undeclared file notes.txt"},
        {"a declared digest that does not match",
         [](auto& p) {
             // Keeps the digests exactly as written below; filled in automatically, the wrong one
             // would be corrected.
             p.fill_digests = false;
             // Both files are listed, so neither counts as undeclared, and only the digest of
             // LICENSE is wrong.
             p.manifest.files = {{"LICENSE", std::string(64, '0')},
                                 {"component.wasm", digest::sha256_hex(p.files["component.wasm"])}};
             sign_package(p);
         },
         "invalid argument: manifest checksum mismatch for LICENSE"},
        {"a declared file missing",
         [](auto& p) {
             // The entry is added to the manifest only. This is the reverse of the undeclared file
             // above: declared files and packed files must agree in both directions.
             p.manifest.files.push_back({"docs/readme.txt", std::string(64, '0')});
             sign_package(p);
         },
         "invalid argument: manifest-declared file docs/readme.txt is missing"},
        {"addon.toml listed as a file",
         [](auto& p) {
             // A manifest cannot hold its own checksum, since writing it in would change the file
             // it describes.
             p.manifest.files.push_back({"addon.toml", std::string(64, '0')});
             sign_package(p);
         },
         "invalid argument: addon.toml is package metadata and must not appear in manifest files"},
        {"a core module as entry component", [](auto& p) { p.files["component.wasm"] = core_module_bytes(); sign_package(p); },
         "invalid argument: entryComponent must be a WebAssembly Component Model binary"},
        {"unsigned without developer mode", [](auto& p) { p.bundle.reset(); },
         "invalid argument: unsigned packages require visible, time-bounded developer mode"},
        {"a bundle of an unknown key", [](auto& p) { sign_package(p, previous_catalog_signer()); },
         "invalid argument: package signature rejected: package signer key is not pinned by this QVX build"},
        {"an upper-case algorithm", [](auto& p) { p.bundle->algorithm = "Ed25519"; },
         "invalid argument: signature bundle fields are invalid or unbounded"},
        {"a signature with a non-ASCII character", [](auto& p) { p.bundle->signature = "\xC3\xA9"; },
         "invalid argument: signature bundle fields are invalid or unbounded"},
        {"a flipped signature", [](auto& p) { p.bundle->signature[3] = p.bundle->signature[3] == 'A' ? 'B' : 'A'; },
         "invalid argument: package signature rejected: package Ed25519 signature verification failed"},
        {"a source map in a signed package",
         [](auto& p) {
             // The file is declared and the package signed again, so neither the manifest rules
             // nor the signature objects, and the refusal shows that a valid signature does not
             // spare a package the scan.
             p.files["lib/app.json.map"] = "{}";
             p.manifest.files.push_back({"lib/app.json.map", ""});
             sign_package(p);
         },
         "invalid argument: extension publication scan rejected 1 unsafe finding"},
    };
    for (const auto& c : cases) {
        TestPackage p("acme.tools", "1.0.0");
        sign_package(p);
        // Proves the package good before the edit, so the error that follows belongs to the row.
        ASSERT_EQ(check(p), "valid");
        c.change(p);
        const std::string got = check(p);
        EXPECT_TRUE(got.starts_with(c.expected)) << c.rule << ": " << got;
    }
    // Without addon.toml at all, and with a manifest file and a bundle at their size limits.
    TempDir other;
    // Unsigned packages are allowed in this call, so the missing manifest is the only reason to
    // refuse.
    write_file(other.path() / "no-manifest.qvx-addon", pack_entries({{"LICENSE", "x"}}));
    EXPECT_EQ(error_of([&] { validate_addon_package(host, (other.path() / "no-manifest.qvx-addon").string(), true); }),
              "invalid argument: package is missing addon.toml");
    TestPackage big("acme.tools", "1.0.0");
    std::string text = big.manifest_toml();
    // Pads to exactly the limit: the text, one "#", limit - size - 2 letters and one newline add
    // up to the limit. As the padding is a TOML comment, the manifest keeps its meaning, and a
    // single further newline is enough to go over.
    text += "#" + std::string(kManifestFileLimit - text.size() - 2, 'x') + "\n";
    big.manifest_text = text;
    EXPECT_EQ(check(big, true), "valid");
    big.manifest_text = text + "\n";
    EXPECT_EQ(check(big, true), "invalid argument: addon.toml exceeds the 1 MiB limit");
    TestPackage bundled("acme.tools", "1.0.0");
    sign_package(bundled);
    // The bundle is replaced in the finished entry list, after signing, and packed directly. The
    // blanks are not JSON either, so the size text also shows that the limit is tested before
    // parsing.
    auto entries = bundled.entries();
    for (auto& [path, data] : entries)
        if (path == "signature.bundle.json") data = std::string(kSignatureBundleLimit + 1, ' ');
    write_file(other.path() / "bundle.qvx-addon", pack_entries(entries));
    EXPECT_EQ(error_of([&] { validate_addon_package(host, (other.path() / "bundle.qvx-addon").string(), false); }),
              "invalid argument: signature bundle exceeds the 64 KiB limit");
}

TEST_F(PackageValidation, TrustAndDigests) {
    TestPackage unsigned_package("acme.tools", "1.0.0");
    // A copy taken before signing, so both packages have the same files and differ only in the
    // bundle.
    TestPackage signed_package = unsigned_package;
    sign_package(signed_package);

    const ValidatedPackage s = validate(signed_package);
    EXPECT_EQ(s.trust, PackageTrust::Signed);
    EXPECT_EQ(s.signer_key_id, "qvx-test-package-2026");
    // LICENSE, addon.toml, component.wasm and the signature bundle, which is counted too.
    EXPECT_EQ(s.file_count, 4u);
    EXPECT_EQ(s.package_digest, digest::sha256_hex(signed_package.bytes()));

    // Developer mode, or re-verification, admits the same files without a bundle.
    EXPECT_EQ(validate(unsigned_package, true).trust, PackageTrust::DeveloperUnsigned);
    // Only the test clock matters here, so the time limit can run out without waiting.
    host.developer_mode.expiry = doubles.clock->now() + std::chrono::minutes(1);
    const ValidatedPackage u = validate(unsigned_package);
    EXPECT_EQ(u.trust, PackageTrust::DeveloperUnsigned);
    EXPECT_FALSE(u.signer_key_id);
    // The content digest leaves the bundle out, so signing does not change it. The package digest
    // covers every byte of the archive and does change.
    EXPECT_EQ(u.content_digest, s.content_digest);
    EXPECT_NE(u.package_digest, s.package_digest);

    // An elapsed developer mode is cleared even when the package is then refused.
    doubles.clock->advance(std::chrono::minutes(1));
    EXPECT_EQ(check(unsigned_package), "invalid argument: unsigned packages require visible, time-bounded developer mode");
    EXPECT_FALSE(host.developer_mode.expiry);

    // python3's own ZIP reader and hashlib give the same content digest.
    const auto path = signed_package.write(dir.path(), "python.qvx-addon");
    // The script spells out the digest's input. For each entry in byte order of names, without the
    // bundle, it takes a 4-byte big-endian name length, the name, an 8-byte big-endian data length
    // and the 32-byte SHA-256 of the data. LICENSE, with 7 letters, adds 4 + 7 + 8 + 32 = 51
    // bytes. A change to this layout changes the content digest of every package.
    auto run = process::run({.program = "python3",
                             .args = {"-c", R"PY(
import hashlib, struct, sys, zipfile
stream = b""
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in sorted(z.namelist(), key=lambda n: n.encode()):
        if name == "signature.bundle.json":
            continue
        data = z.read(name)
        stream += struct.pack(">I", len(name.encode())) + name.encode() + struct.pack(">Q", len(data)) + hashlib.sha256(data).digest()
print(hashlib.sha256(stream).hexdigest())
)PY",
                                      path.string()}});
    ASSERT_TRUE(run && run->success()) << (run ? run->err : "python3 did not start");
    // print ends its line with a newline, which is added to the expected value.
    EXPECT_EQ(run->out, s.content_digest + "\n");
}

TEST_F(PackageValidation, AVerifierAnsweringAnotherKeyIdIsRefused) {
    // A verifier that accepts but names the key in other letters.
    struct Shouting final : PackageSignatureVerifier {
        // Returns a success value for any request, so the refusal can come only from the
        // comparison made afterwards.
        std::expected<std::string, std::string> verify(const PackageSignatureRequest&) const override {
            return std::string("QVX-TEST-PACKAGE-2026");
        }
    };
    // Replaces the verifier for this test only, since each test builds its own host.
    host.package_verifier = std::make_shared<Shouting>();
    TestPackage p("acme.tools", "1.0.0");
    sign_package(p);
    // The id returned must equal the bundle's letter for letter; a difference in case alone is
    // enough to refuse the package.
    EXPECT_EQ(check(p), "invalid argument: signature verifier returned a different signer key ID");
}

}  // namespace
}  // namespace qm::test
