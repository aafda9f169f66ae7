// The life of an installed add-on through the registry: installed disabled with nothing
// approved, approved, enabled, updated (approvals kept), rolled back twice, quarantined twice,
// removed, the cache cleaned; a tampered installed byte blocks it; the built-in add-on stays.
#include <gtest/gtest.h>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/diagnostics.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/lifecycle.hpp"
#include "features/addons/package/package_store.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

TestPackage signed_package(const std::string& version) {
    TestPackage p("com.example.lint", version);
    p.manifest.capabilities = {{CapabilityId::GitRead, true, {"selected-repository"}},
                               {CapabilityId::NetworkDomain, false, {"api.example.com"}}};
    p.manifest.commands[0].required_capabilities = {CapabilityId::GitRead};
    sign_package(p);
    return p;
}

class Lifecycle : public AddonHostFixture {
protected:
    TestPackage v1 = signed_package("1.0.0");
    TestPackage v2 = signed_package("2.0.0");

    void SetUp() override {
        AddonHostFixture::SetUp();
        refresh_signed_catalog(core(), sign_catalog(catalog_payload("public", 1, doubles.clock->now(),
                                                                    {listed(v1), listed(v2)})));
    }

    const StoredAddon& stored() { return core().registry.at("com.example.lint"); }
    std::optional<PackageSlot> slot() { return read_package_state(packages, "com.example.lint"); }
};

TEST_F(Lifecycle, FromInstallToRemoval) {
    // Installed: disabled, nothing approved, no rollback yet; the package state names it.
    auto entry = install_addon_package(core(), write_package(v1).string());
    EXPECT_EQ(entry.state, AddonState::Disabled);
    EXPECT_FALSE(entry.enabled);
    EXPECT_TRUE(entry.approved_capabilities.empty());
    EXPECT_FALSE(entry.rollback_available);
    ASSERT_TRUE(entry.package);
    EXPECT_EQ(entry.package->trust, PackageTrust::Signed);
    EXPECT_EQ(entry.package->signer_key_id, "qvx-test-package-2026");
    EXPECT_EQ(slot()->active->version, "1.0.0");
    EXPECT_EQ(slot()->active->catalog_sequence, 1u);
    EXPECT_EQ(audit().back().message, "Installed the verified package atomically with all capabilities denied.");

    // Turning it on without the required approval blocks it; approved, it runs.
    entry = set_addon_enabled(core(), "com.example.lint", true);
    EXPECT_EQ(entry.state, AddonState::Blocked);
    EXPECT_EQ(audit().back().message, "Required capabilities are not approved: git.read.");
    const std::vector<CapabilityId> approvals{CapabilityId::NetworkDomain, CapabilityId::GitRead};
    entry = set_approved_capabilities(core(), "com.example.lint", approvals);
    EXPECT_EQ(entry.approved_capabilities, (std::vector{CapabilityId::GitRead, CapabilityId::NetworkDomain}));
    entry = set_addon_enabled(core(), "com.example.lint", true);
    EXPECT_EQ(entry.state, AddonState::Enabled);
    EXPECT_EQ(require_runnable_addon(core(), "com.example.lint").state, AddonState::Enabled);

    // An update keeps the approvals the new manifest still asks for and leaves it off.
    entry = update_addon_package(core(), "com.example.lint", write_package(v2).string());
    EXPECT_EQ(entry.manifest.version, "2.0.0");
    EXPECT_EQ(entry.state, AddonState::Disabled);
    EXPECT_EQ(entry.approved_capabilities, (std::vector{CapabilityId::GitRead, CapabilityId::NetworkDomain}));
    EXPECT_TRUE(entry.rollback_available);
    auto messages = audit_messages();
    EXPECT_EQ(messages[messages.size() - 2], "Updated the verified package atomically and retained one rollback version.");
    EXPECT_EQ(messages.back(), "Migrated extension lifecycle state from version 1.0.0 to 2.0.0.");

    // Rolled back twice: the two versions only exchange roles, approvals go each time.
    entry = rollback_addon_package(core(), "com.example.lint");
    EXPECT_EQ(entry.manifest.version, "1.0.0");
    EXPECT_TRUE(entry.approved_capabilities.empty());
    EXPECT_EQ(audit().back().message, "Migrated extension lifecycle state from version 2.0.0 to 1.0.0.");
    entry = rollback_addon_package(core(), "com.example.lint");
    EXPECT_EQ(entry.manifest.version, "2.0.0");
    EXPECT_EQ(stored().lifecycle.migrations.size(), 3u);
    EXPECT_EQ(slot()->rollback->version, "1.0.0");

    // Quarantined: the active version leaves the installed tree; a second time there is none.
    entry = quarantine_addon(core(), "com.example.lint");
    EXPECT_EQ(entry.state, AddonState::Quarantined);
    EXPECT_FALSE(slot()->active);
    EXPECT_FALSE(fs::exists(packages / "installed" / "com.example.lint" / "2.0.0"));
    EXPECT_EQ(names_in("quarantine/com.example.lint").size(), 1u);
    const auto before = audit_size();
    EXPECT_EQ(error_of([&] { quarantine_addon(core(), "com.example.lint"); }),
              "invalid argument: add-on com.example.lint has no active installed version");
    EXPECT_EQ(audit_size(), before);

    // Removed: nothing of it stays but its cache file until the cache is cleaned (none is left).
    EXPECT_EQ(remove_addon(core(), "com.example.lint"), "com.example.lint");
    EXPECT_FALSE(core().registry.contains("com.example.lint"));
    EXPECT_TRUE(names_in("installed").empty());
    EXPECT_TRUE(names_in("quarantine").empty());
    EXPECT_TRUE(names_in("state").empty());
    EXPECT_TRUE(names_in("cache").empty());
    const auto cleaned = clean_package_cache(core());
    EXPECT_EQ(cleaned, (PackageCacheCleanupResult{0, 0}));
    EXPECT_EQ(audit().back().message, "Removed 0 staging items and 0 unreferenced cache files.");

    // The built-in add-on stays, enabled, and cannot be removed.
    ASSERT_TRUE(core().registry.contains(std::string(kDiagnosticsAddonId)));
    EXPECT_EQ(error_of([&] { remove_addon(core(), kDiagnosticsAddonId); }),
              "invalid argument: the trusted built-in diagnostics add-on cannot be removed");
    EXPECT_EQ(audit().back().message, "Removal is blocked because diagnostics is a trusted built-in add-on.");

    // The next start finds everything as it was left.
    open();
    EXPECT_EQ(core().registry.size(), 1u);
}

TEST_F(Lifecycle, ATamperedInstalledByteStopsTheAddOn) {
    install_addon_package(core(), write_package(v1).string());
    set_approved_capabilities(core(), "com.example.lint", std::vector{CapabilityId::GitRead});
    set_addon_enabled(core(), "com.example.lint", true);

    // The same length, another byte: the next service call stops it.
    const fs::path installed = packages / "installed" / "com.example.lint" / "1.0.0" / "component.wasm";
    std::string bytes = read_file(installed);
    bytes.back() ^= 1;
    write_file(installed, bytes);
    EXPECT_EQ(error_of([&] { require_runnable_addon(core(), "com.example.lint"); }),
              "invalid argument: installed package checksum mismatch for component.wasm");
    EXPECT_EQ(stored().entry.state, AddonState::Failed);
    EXPECT_EQ(stored().entry.failure->code, "package_activation_failed");
    EXPECT_EQ(audit().back().message,
              "Package activation verification failed: invalid argument: installed package checksum mismatch for "
              "component.wasm");

    // Recovered, it stays off; turning it on is refused while the byte is wrong.
    EXPECT_EQ(recover_addon(core(), "com.example.lint").state, AddonState::Disabled);
    EXPECT_THROW(set_addon_enabled(core(), "com.example.lint", true), AppError);
    EXPECT_EQ(stored().entry.state, AddonState::Blocked);
    EXPECT_EQ(audit().back().message,
              "Could not be turned on: invalid argument: installed package checksum mismatch for component.wasm");
}

}  // namespace
}  // namespace qm::test
