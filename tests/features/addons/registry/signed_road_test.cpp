// Signed add-ons end to end with the services this build runs with (no doubles): a package and
// catalogs signed by python3's independent signer, the catalog refreshed into the sequence floor
// (the record decodes to the served bytes, its digest is sha256sum's), stale and conflicting
// sequences refused, the package installed as signed, then withdrawn by a revocation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "addon_packer.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/time_text.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/catalog_floor_records.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/install.hpp"
#include "git_repo.hpp"
#include "python_signer.hpp"
#include "temp_env.hpp"
#include "wasm_sections.hpp"

namespace qm::test {
namespace {

using namespace addons;
using nlohmann::json;
namespace fs = std::filesystem;

// Builds one signed package in SetUp and then offers catalogs that list it. SetUp has to run
// first, since each catalog carries the digest of the finished package file. Everything goes
// through the host, which lends its registry core to the function passed to with_registry.
class SignedRoad : public ::testing::Test {
protected:
    // The order of these members matters: root is built from env and host from root, and
    // destruction runs backwards, so the host is gone before its environment.
    TempEnv env;
    fs::path root = env.root() / "extensions";
    std::shared_ptr<ExtensionHost> host = build_extension_runtime(root);  // the production services
    TestPackage package{"acme.tools", "1.0.0"};
    std::string package_sha256;

    // The package is written twice. The first, unsigned file yields the content digest, the
    // signature is made over that digest, and the second file carries the signature. This works
    // only because the content digest does not cover the signature itself.
    void SetUp() override {
        package.files["component.wasm"] = component(wasm_section(1, core_module("")));
        // The content digest, then the bundle python3 signs over it.
        const fs::path unsigned_path = package.write(env.root(), "unsigned.qvx-addon");
        const std::string content = host->with_registry([&](RegistryCore& core) {
            return validate_addon_package(core, unsigned_path.string(), true).content_digest;
        });
        // The signed payload binds the digest to the id, version, publisher and source, so these
        // values are taken from the manifest as packed and not typed again.
        const auto m = package.packed_manifest();
        const json payload = {{"schemaVersion", "1"}, {"addonId", m.id}, {"version", m.version},
                              {"publisherId", m.publisher_id}, {"contentDigest", content},
                              {"sourceRepositoryUrl", m.source.repository_url},
                              {"sourceRepositoryPath", m.source.repository_path}, {"sourceCommit", m.source.commit}};
        package.bundle = SignatureBundle{
            "ed25519", "qvx-test-package-2026",
            python_signer({"package", "qvx-test-package-2026", test_key_file("package-signer.seed"), "QVX-PACKAGE-SIG-V1-0"},
                          {payload})
                .at(0)};
        // This is the digest of the whole signed file, not the content digest, so it can only be
        // taken once the bundle is set. The catalog lists this value.
        package_sha256 = digest_of(package.write(env.root()));
    }

    static std::string digest_of(const fs::path& file) {
        // sha256sum prints the digest, then spaces, then the file name, so the first piece is the
        // digest. An outside tool is used so that the program's own hashing is not checked against
        // itself.
        return split(run_command({"sha256sum", file.string()}).out, ' ').at(0);
    }

    // The times are read at each call, so two catalogs with the same sequence need not be equal
    // byte for byte.
    json catalog(std::uint64_t sequence, json revocations = json::array()) const {
        const auto& m = package.manifest;
        json version = {{"version", m.version},
                        {"compatibility", {{"minimum_qvx_version", "3.0.0"}, {"maximum_qvx_version", "3.9.9"}}},
                        {"package_sha256", package_sha256},
                        {"package_request_target", "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e"},
                        {"published_at", time_text::utc_now_rfc3339()},
                        {"source", {{"url", m.source.repository_url}, {"revision", m.source.commit}, {"path", m.source.repository_path}}},
                        {"capabilities", json::array()}};
        // The JSON library turns a braced list of name and value pairs into an object, so
        // json::array is spelled out wherever a list must stay a list, even with one element.
        return {{"schema", "qvx.extension.catalog"}, {"schema_version", "1.0"}, {"audience", "public"}, {"sequence", sequence},
                {"generated_at", time_text::utc_now_rfc3339()},
                {"entries", json::array({{{"slug", m.id}, {"name", m.name}, {"publisher", "Acme"}, {"summary", "Tools."},
                                          {"visibility", "public"}, {"versions", json::array({version})}}})},
                {"revocations", std::move(revocations)}};
    }
    // Gives the error text, or the word accepted if nothing was thrown, so each outcome can be
    // compared as a plain string.
    std::string refresh(const std::string& document) {
        return error_of([&] { host->with_registry([&](RegistryCore& core) { refresh_signed_catalog(core, document); }); },
                        "accepted");
    }
};

TEST_F(SignedRoad, RefreshInstallAndWithdraw) {
    json other_five = catalog(5);
    other_five["entries"][0]["summary"] = "Other tools.";
    // The results are used in the order of the input: 0 is sequence 5, 1 is sequence 4 and 2 is
    // the other catalog numbered 5.
    const auto documents = python_sign_catalogs({catalog(5), catalog(4), other_five});
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(refresh(documents[0]), "accepted");

    const fs::path history = root / "packages" / "catalog" / "sequence-floors" / catalog_identity_digest() /
                             catalog_trust_identity(pinned_catalog_keys());
    // The sequence is padded to 20 digits, the length of the largest unsigned 64-bit number, so
    // file names sort in the order of their sequences.
    const fs::path record_file = history / "00000000000000000005.json";
    ASSERT_TRUE(fs::exists(record_file));
    const auto record = addons::parse_floor_record(read_file(record_file));
    // The comparison is with the exact bytes served, because a document that was parsed and
    // written again could differ from the one that was signed.
    EXPECT_EQ(*base64::decode(record.signed_catalog), documents[0]);
    write_file(env.root() / "served.json", documents[0]);
    EXPECT_EQ(record.catalog_sha256, digest_of(env.root() / "served.json"));

    // 4 is below the floor of 5. The next document has the same number 5 but another summary, so
    // it counts as a conflict and not as a repeat.
    EXPECT_EQ(refresh(documents[1]), "invalid argument: signed catalog sequence is stale: 4 is below persisted floor 5");
    EXPECT_EQ(refresh(documents[2]), "invalid argument: signed catalog sequence 5 conflicts with the persisted catalog");

    const auto installed = host->with_registry([&](RegistryCore& core) {
        // The package is written once more here, so packing must give the same bytes each time for
        // the file to match the digest in the catalog.
        install_addon_package(core, package.write(env.root()).string());
        return set_addon_enabled(core, "acme.tools", true);
    });
    ASSERT_TRUE(installed.package);
    EXPECT_EQ(installed.package->signer_key_id, "qvx-test-package-2026");
    EXPECT_EQ(installed.state, AddonState::Enabled);

    // The revocation names the add-on without a version and takes effect at the current time, so
    // it already applies when the catalog is read.
    const json revocation = json::array({{{"addon_id", "acme.tools"}, {"reason_code", "malware"},
                                          {"reason", "Sends data away."}, {"effective_at", time_text::utc_now_rfc3339()}}});
    // Sequence 6 is above the floor, so the catalog is accepted. The refresh itself blocks the
    // enabled add-on; no call to start it is needed.
    EXPECT_EQ(refresh(python_sign_catalog(catalog(6, revocation))), "accepted");
    host->with_registry([](RegistryCore& core) { EXPECT_EQ(core.registry.at("acme.tools").entry.state, AddonState::Blocked); });
}

}  // namespace
}  // namespace qm::test
