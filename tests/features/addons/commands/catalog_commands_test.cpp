// The signed-catalog commands through the dispatcher against the stand-in account service: the
// public catalog listed, reused from the cache, kept with the failure's text when the service
// fails; the private one once the device is connected; packages installed and updated only
// through the connected account, and nothing downloaded for a version the catalog does not list.
// Catalogs and packages are signed by python3's independent signer with the pinned test keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "addon_packer.hpp"
#include "cred_env.hpp"
#include "dispatch_call.hpp"
#include "fake_account_service.hpp"
#include "git_repo.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/device_authorization.hpp"
#include "features/account/resource_download.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/workspace/notifications.hpp"
#include "recording_app.hpp"
#include "signed_catalog.hpp"
#include "wasm_sections.hpp"

namespace qm::test {
namespace {

using namespace addons;
using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kId = "acme.tools";
const std::string kPublic(account::kPublicCatalogPath);
const std::string kPrivate(account::kAccountCatalogPath);
const std::string kNotConnected = "The QVX account is not connected on this device.";

class CatalogCommands : public ::testing::Test {
protected:
    CatalogCommands() { account::delete_account_credential(); }
    ~CatalogCommands() override { account::delete_account_credential(); }

    CredEnv cred;
    FakeAccountService service{&cred.env()};
    fs::path root = cred.root() / "extensions";
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<ExtensionHost> host;
    std::map<std::string, SignedPackage> packages;  // by version

    void SetUp() override {
        host = build_extension_runtime(root);  // the production catalog and signature services
        app->managed().manage(host);
        packages["1.0.0"] = signed_package("1.0.0", "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e");
        packages["1.1.0"] = signed_package("1.1.0", "/api/v1/account/extensions/packages/7c9e6679-7425-40de-944b-e07fc1f90ae7");
        for (const auto& [version, p] : packages) service.resource_answer(p.target, {200, p.bytes});
    }

    SignedPackage signed_package(const std::string& version, const std::string& target) {
        TestPackage package(kId, version);
        package.files["component.wasm"] = component(wasm_section(1, core_module("")));
        const fs::path unsigned_path = package.write(cred.root(), "unsigned-" + version + ".qvx-addon");
        const std::string content = host->with_registry([&](RegistryCore& core) {
            return validate_addon_package(core, unsigned_path.string(), true).content_digest;
        });
        return sign_test_package(std::move(package), content, cred.root(), target);
    }

    // A signed catalog of the audience listing the given versions.
    std::string catalog(const std::string& audience, std::uint64_t sequence, std::vector<std::string> versions) {
        std::vector<SignedPackage> listed;
        for (const auto& v : versions) listed.push_back(packages.at(v));
        return sign_test_catalog(audience, sequence, listed);
    }

    BasicWire<nlohmann::ordered_json> call(const std::string& name, json args = json::object()) {
        return start_call<nlohmann::ordered_json>(name, std::move(args), app)->wait();
    }
    nlohmann::ordered_json ok(const std::string& name, json args = json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_TRUE(w.ok) << name << ": " << w.text;
        return w.ok ? w.value() : nlohmann::ordered_json();
    }
    std::string failure(const std::string& name, json args = json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_FALSE(w.ok) << name;
        return w.ok ? std::string() : w.value().get<std::string>();
    }
    void sign_in() {
        account::start_device_authorization();
        service.decide(FakeAccountService::Decision::approved);
        ASSERT_TRUE(account::poll_device_authorization().connected);
    }
    std::size_t sent(const std::string& path) { return service.requests_to(path).size(); }
};

TEST_F(CatalogCommands, WithoutACacheAFailedDownloadIsTheReply) {
    service.resource_answer(kPublic, {503, "busy"});
    EXPECT_EQ(failure("addon_trusted_catalog_list", {{"refresh", true}}),
              "Could not download the signed extension list. public catalog download returned HTTP 503 Service "
              "Unavailable.");
    EXPECT_EQ(failure("addon_trusted_catalog_install", {{"addonId", kId}, {"version", "1.0.0"}}),
              "The signed extension list has not been downloaded yet. Connect to the internet and open Extensions.");
    // Arguments are read before anything else happens.
    const auto before = sent(kPublic);
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"addon_trusted_catalog_list", {{"refresh", "true"}}},
             {"addon_trusted_catalog_install", {{"addonId", kId}}},
             {"addon_trusted_catalog_update", {{"addonId", kId}, {"version", 1}}}}) {
        EXPECT_FALSE(failure(name, args).empty()) << name;
    }
    EXPECT_EQ(sent(kPublic), before);
}

TEST_F(CatalogCommands, ThePublicCatalogIsListedReusedAndKeptWhenTheServiceFails) {
    service.resource_answer(kPublic, {200, catalog("public", 5, {"1.0.0"})});
    auto view = ok("addon_trusted_catalog_list", {{"refresh", true}});
    EXPECT_EQ(view["source"], "online");
    EXPECT_EQ(view["accountPending"], false);
    ASSERT_EQ(view["entries"].size(), 1u);
    EXPECT_EQ(view["entries"][0]["addonId"], kId);
    EXPECT_EQ(sent(kPublic), 1u);

    // Within the reuse interval the cache answers and nothing is sent.
    view = ok("addon_trusted_catalog_list");
    EXPECT_EQ(view["source"], "signedCache");
    EXPECT_TRUE(view.value("refreshError", nlohmann::ordered_json()).is_null());
    EXPECT_EQ(sent(kPublic), 1u);

    // A refresh that fails leaves the cached view in place, with the failure's text.
    service.resource_answer(kPublic, {503, "busy"});
    view = ok("addon_trusted_catalog_list", {{"refresh", true}});
    EXPECT_EQ(view["source"], "signedCache");
    EXPECT_EQ(view["refreshError"], "public catalog download returned HTTP 503 Service Unavailable.");
    EXPECT_EQ(sent(kPublic), 2u);

    // Packages come only through the connected account; an unlisted version is refused first.
    EXPECT_EQ(failure("addon_trusted_catalog_install", {{"addonId", kId}, {"version", "9.9.9"}}),
              "invalid argument: no signed catalog package matches add-on acme.tools");
    EXPECT_EQ(failure("addon_trusted_catalog_install", {{"addonId", kId}, {"version", "1.0.0"}}), kNotConnected);
    EXPECT_EQ(sent(packages.at("1.0.0").target), 0u);
}

TEST_F(CatalogCommands, AConnectedDeviceInstallsAndUpdatesFromThePrivateCatalog) {
    service.resource_answer(kPublic, {200, catalog("public", 5, {"1.0.0"})});
    ok("addon_trusted_catalog_list", {{"refresh", true}});
    sign_in();
    // Connecting switches the source, and the switch alone forces a download.
    service.resource_answer(kPrivate, {200, catalog("private", 7, {"1.0.0"})});
    auto view = ok("addon_trusted_catalog_list");
    EXPECT_EQ(view["source"], "online");
    EXPECT_EQ(sent(kPrivate), 1u);

    auto entry = ok("addon_trusted_catalog_install", {{"addonId", kId}, {"version", "1.0.0"}});
    EXPECT_EQ(entry["id"], kId);
    EXPECT_EQ(entry["manifest"]["version"], "1.0.0");
    EXPECT_EQ(entry["package"]["signerKeyId"], "qvx-test-package-2026");
    EXPECT_EQ(entry["enabled"], false);
    ASSERT_EQ(sent(packages.at("1.0.0").target), 1u);
    EXPECT_TRUE(service.requests_to(packages.at("1.0.0").target)[0].signature_ok);

    // A newer version listed: the view shows the update and the workspace gets one notice for it,
    // not a second one while the first is still shown.
    service.resource_answer(kPrivate, {200, catalog("private", 8, {"1.0.0", "1.1.0"})});
    view = ok("addon_trusted_catalog_list", {{"refresh", true}});
    ok("addon_trusted_catalog_list", {{"refresh", true}});
    std::size_t notices = 0;
    for (const auto& n : workspace::list_workspace_notifications(true))
        if (n.body.find("1.1.0") != std::string::npos) ++notices;
    EXPECT_EQ(notices, 1u);

    entry = ok("addon_trusted_catalog_update", {{"addonId", kId}, {"version", "1.1.0"}});
    EXPECT_EQ(entry["manifest"]["version"], "1.1.0");
    EXPECT_EQ(entry["rollbackAvailable"], true);
    EXPECT_EQ(sent(packages.at("1.1.0").target), 1u);
}

}  // namespace
}  // namespace qm::test
