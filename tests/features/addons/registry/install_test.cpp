// Installing, updating, rolling back, quarantining and recovering at their edges: what is
// refused before anything is written, what a failure undoes, what a catalog download must be,
// and what stays when an audit line cannot be written.
#include <gtest/gtest.h>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/addons/package/canonical_zip.hpp"
#include "features/addons/package/package_commit.hpp"
#include "features/addons/package/package_store.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/diagnostics.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/lifecycle.hpp"
#include "log_capture.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;
using C = CapabilityId;

// The id also names things on disk: the tests look for state/acme.tools.json and
// quarantine/acme.tools under the packages folder.
const std::string kId = "acme.tools";

class Install : public AddonHostFixture {
protected:
    // This override replaces the base SetUp, so the base has to be called explicitly, and first,
    // before developer mode is switched on for the host.
    void SetUp() override {
        AddonHostFixture::SetUp();
        developer_mode();  // unsigned developer packages, unless a test signs
    }
    // Builds an unsigned package; a test that needs a signature calls sign_package after its last
    // change to the manifest or files. The two capabilities give the update test one approval to
    // keep and one to lose.
    TestPackage package(const std::string& version) {
        TestPackage p(kId, version);
        p.manifest.capabilities = {{C::GitRead, false, {"selected-repository"}},
                                   {C::NetworkDomain, false, {"api.example.com"}}};
        return p;
    }
    AddonRegistryEntry install(const TestPackage& p) { return install_addon_package(core(), write_package(p).string()); }
    // The target is fixed to kId whatever package is passed, which is how a package with another
    // id can be offered as an update of this add-on.
    AddonRegistryEntry update(const TestPackage& p) {
        return update_addon_package(core(), kId, write_package(p).string());
    }
    // Read from the packages folder at each call, so it shows what was stored, while stored()
    // looks at the registry in memory. Tests use the two together to see that they agree after a
    // failure.
    std::optional<PackageSlot> slot() { return read_package_state(packages, kId); }
    const StoredAddon& stored() { return core().registry.at(kId); }
};

// Each refusal is followed up at the end by looking at the folders: a check that ran only after
// unpacking would leave something in installed, state or staging.
TEST_F(Install, RefusedBeforeAnythingIsWritten) {
    auto p = package("1.0.0");
    p.manifest.capabilities.push_back({C::AiRequest, false, {"model"}});
    // Added after AiRequest, yet the message names the Git change first, so its order is not that
    // of the manifest. The two capabilities from package() are not mentioned, as only those the
    // host cannot serve are reported.
    p.manifest.capabilities.push_back({C::GitWrite, false, {"selected-repository"}});
    EXPECT_EQ(error_of([&] { install(p); }),
              "invalid argument: This extension asks to change Git data and send AI requests, which this version of "
              "Quillmoor cannot do, so it was refused.");
    auto windows = package("1.0.0");
    windows.manifest.platforms = {SupportedPlatform::Windows};
    EXPECT_EQ(error_of([&] { install(windows); }), "invalid argument: add-on does not support the current Linux platform");
    EXPECT_EQ(error_of([&] { validate_downloaded_package(core(), ""); }),
              "invalid argument: downloaded extension package size is invalid");
    // The limit is inclusive: one byte over it fails on size, while exactly the limit passes that
    // check and fails only in the next one, as no ZIP archive.
    EXPECT_EQ(error_of([&] { validate_downloaded_package(core(), std::string(kPackageArchiveLimit + 1, 'x')); }),
              "invalid argument: downloaded extension package size is invalid");
    EXPECT_EQ(error_of([&] { validate_downloaded_package(core(), std::string(kPackageArchiveLimit, 'x')); }),
              "invalid argument: package is not a canonical ZIP archive");
    EXPECT_TRUE(names_in("installed").empty());
    EXPECT_TRUE(names_in("state").empty());
    EXPECT_TRUE(names_in("staging").empty());

    // A state file left for an id nobody registered, or an id taken otherwise.
    write_file(packages / "state" / "acme.tools.json", R"({"active": null, "rollback": null})");
    // Both slots in the file are null and the registry does not know the id, but the mere presence
    // of the state file counts as installed.
    EXPECT_EQ(error_of([&] { install(package("1.0.0")); }), "invalid argument: add-on acme.tools is already installed");
    fs::remove(packages / "state" / "acme.tools.json");
    // The id of the diagnostics add-on is taken without any package behind it, so the refusal
    // differs from the "already installed" one above.
    TestPackage builtin(std::string(kDiagnosticsAddonId), "9.0.0");
    EXPECT_EQ(error_of([&] { install(builtin); }),
              "invalid argument: add-on com.zorvharbor.qvx.diagnostics has no installed package");
    EXPECT_TRUE(names_in("installed").empty());
}

TEST_F(Install, AnInstalledAddOnStaysWhenItsAuditLineCannotBeWritten) {
    fs::remove(root / "audit.jsonl");
    // A folder at the log's path makes opening it for writing fail. The caller gets an Io error
    // although the install stands: the add-on is registered and its package is active, so an error
    // from install does not by itself mean that nothing was installed.
    fs::create_directories(root / "audit.jsonl");
    EXPECT_EQ(app_error_of([&] { install(package("1.0.0")); }).kind(), ErrorKind::Io);
    EXPECT_TRUE(core().registry.contains(kId));
    EXPECT_EQ(slot()->active->version, "1.0.0");
}

TEST_F(Install, ARegistryThatCannotBeSavedUndoesTheInstall) {
    // A folder at registry.json.next blocks saving the registry. Unlike a failed audit line, this
    // failure undoes everything: the registry entry, the unpacked package, its state file and its
    // cache folder.
    fs::create_directories(root / "registry.json.next");
    EXPECT_EQ(app_error_of([&] { install(package("1.0.0")); }).kind(), ErrorKind::Io);
    EXPECT_FALSE(core().registry.contains(kId));
    EXPECT_TRUE(names_in("installed").empty());
    EXPECT_TRUE(names_in("state").empty());
    EXPECT_TRUE(names_in("cache").empty());
}

TEST_F(Install, Updates) {
    install(package("1.9.0"));
    // Both are approved so that the update below has one approval to carry over and one to drop.
    set_approved_capabilities(core(), kId, std::vector{C::GitRead, C::NetworkDomain});
    EXPECT_EQ(set_addon_enabled(core(), kId, true).state, AddonState::Enabled);

    // Equal versions are refused as well as older ones, so installing the same version again is
    // not a way to repair a package.
    EXPECT_EQ(error_of([&] { update(package("1.9.0")); }),
              "invalid argument: update version 1.9.0 must be newer than installed version 1.9.0");
    EXPECT_EQ(error_of([&] { update(package("1.2.0")); }),
              "invalid argument: update version 1.2.0 must be newer than installed version 1.9.0");
    TestPackage other("acme.other", "2.0.0");
    EXPECT_EQ(error_of([&] { update(other); }),
              "invalid argument: package add-on ID acme.other does not match installed add-on acme.tools");

    // 1.10.0 is newer than 1.9.0; approvals the new manifest no longer asks for go; it is off.
    auto next = package("1.10.0");
    next.manifest.capabilities = {{C::GitRead, false, {"selected-repository"}}, {C::TaskRun, false, {"selected-repository"}}};
    // Issued only so that the count after the update can show that an update withdraws the handles
    // given out to the former version.
    core().scoped_handles.issue(kId, std::nullopt);
    // GitRead is in both manifests and stays approved, NetworkDomain is gone from the new one and
    // is dropped, and TaskRun is new and stays unapproved until the user agrees. Versions are
    // compared number by number; as text, 1.10.0 would sort before 1.9.0.
    const auto entry = update(next);
    EXPECT_EQ(entry.approved_capabilities, std::vector{C::GitRead});
    EXPECT_EQ(entry.state, AddonState::Disabled);
    EXPECT_FALSE(entry.failure);
    EXPECT_EQ(core().scoped_handles.count(kId), 0u);

    // An update the registry cannot save is taken back: the former version active again.
    fs::create_directories(root / "registry.json.next");
    EXPECT_EQ(app_error_of([&] { update(package("1.11.0")); }).kind(), ErrorKind::Io);
    fs::remove(root / "registry.json.next");
    EXPECT_EQ(slot()->active->version, "1.10.0");
    // The failed update is undone by making 1.10.0 active again, and 1.11.0 ends up in the
    // rollback slot. The retained version can therefore be newer than the active one.
    EXPECT_EQ(slot()->rollback->version, "1.11.0");
    EXPECT_EQ(stored().entry.manifest.version, "1.10.0");

    // A new version for Windows only is installed, and cannot be turned on.
    auto windows = package("1.12.0");
    windows.manifest.platforms = {SupportedPlatform::Windows};
    // A fresh install of a package for another platform throws, but an update to one goes through
    // and records the mismatch. Turning it on then returns a Blocked entry instead of an error.
    const auto blocked = update(windows);
    EXPECT_FALSE(blocked.compatibility.compatible);
    EXPECT_EQ(set_addon_enabled(core(), kId, true).state, AddonState::Blocked);
}

// The slots, as active/rollback: install gives 1.0.0/none, the update 2.0.0/1.0.0, quarantine
// none/1.0.0, rollback 1.0.0/none, the second quarantine none/none and the last update 3.0.0/none.
// Each step depends on the one before, so the order cannot be changed.
TEST_F(Install, RollbackQuarantineAndRecovery) {
    install(package("1.0.0"));
    EXPECT_EQ(error_of([&] { rollback_addon_package(core(), kId); }),
              "invalid argument: add-on acme.tools has no retained rollback version");
    update(package("2.0.0"));

    // Quarantined, then rolled back to the retained version: disabled, nothing kept for rollback.
    quarantine_addon(core(), kId);
    // Neither turning it on or off nor recovery takes it out of quarantine.
    const std::string held = "invalid argument: add-on acme.tools is quarantined: roll it back or update it to release it, or remove it";
    EXPECT_EQ(error_of([&] { set_addon_enabled(core(), kId, true); }), held);
    EXPECT_EQ(error_of([&] { set_addon_enabled(core(), kId, false); }), held);
    EXPECT_EQ(error_of([&] { recover_addon(core(), kId); }), held);
    EXPECT_EQ(stored().entry.state, AddonState::Quarantined);
    // Quarantine empties the active slot and leaves the rollback slot alone, which is what makes
    // the rollback below possible.
    EXPECT_FALSE(slot()->active);
    const auto entry = rollback_addon_package(core(), kId);
    EXPECT_EQ(entry.manifest.version, "1.0.0");
    EXPECT_EQ(entry.state, AddonState::Disabled);
    EXPECT_FALSE(entry.rollback_available);
    EXPECT_EQ(audit().back().message, "Migrated extension lifecycle state from version 2.0.0 to 1.0.0.");

    // An update of an add-on whose active slot is empty keeps the retained version.
    quarantine_addon(core(), kId);
    update(package("3.0.0"));
    EXPECT_EQ(slot()->active->version, "3.0.0");
    EXPECT_FALSE(slot()->rollback);
    // One entry for each quarantined version, 2.0.0 and 1.0.0: releasing the add-on by rollback or
    // update does not clear what was set aside.
    EXPECT_EQ(names_in("quarantine/acme.tools").size(), 2u);

    // A crash with quarantine whose package cannot move still quarantines the add-on.
    fs::remove_all(packages / "quarantine");
    // The existing folder has to go first; a plain file in its place then makes moving a package
    // there fail.
    write_file(packages / "quarantine", "a file where the quarantine folder belongs");
    LogCapture logs;
    // The final true asks for quarantine. The add-on is marked first and foremost: a failed move
    // is only logged as a warning, and the state and the crash code are recorded all the same.
    record_addon_crash(core(), kId, "runtime_trap", "The add-on crashed.", true);
    EXPECT_EQ(stored().entry.state, AddonState::Quarantined);
    EXPECT_EQ(stored().entry.failure->code, "runtime_trap");
    // ASSERT, because the next line indexes the first message and must not run on an empty list.
    ASSERT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
    EXPECT_TRUE(logs.messages(spdlog::level::warn)[0].starts_with("could not move a crashed extension package to quarantine: "));
    fs::remove(packages / "quarantine");
    fs::create_directories(packages / "quarantine");

    // Recovery: incompatible stays blocked; a failure that is not recoverable is refused.
    StoredAddon failed = stored();
    // An edited copy is put into the registry to reach this state directly. It still carries the
    // failure recorded by the crash above, which the recoverable flag below relies on.
    failed.entry.state = AddonState::Failed;
    failed.entry.manifest.platforms = {SupportedPlatform::Macos};
    put_addon_registry_entry(core(), failed);
    // Recovery of an incompatible add-on returns normally with Blocked, and the reason goes to the
    // audit log instead of an error.
    EXPECT_EQ(recover_addon(core(), kId).state, AddonState::Blocked);
    EXPECT_EQ(audit().back().message, "add-on does not support the current Linux platform");
    // The same copy is put back because the recovery changed the stored entry; it restores Failed,
    // so only the flag differs from the accepted call.
    failed.entry.failure->recoverable = false;
    put_addon_registry_entry(core(), failed);
    EXPECT_EQ(error_of([&] { recover_addon(core(), kId); }), "invalid argument: this add-on failure is not recoverable");
}

TEST_F(Install, FromTheCatalog) {
    auto p = package("1.0.0");
    // Signing comes before listing, since the catalog entry has to describe the final bytes of the
    // package.
    sign_package(p);
    refresh_signed_catalog(core(), sign_catalog(catalog_payload("public", 1, doubles.clock->now(), {listed(p)})));
    const CatalogPackage selected =
        doubles.catalog->find_catalog_package_for_addon(core().verified_catalogs.at("public"), kId, std::nullopt,
                                                        doubles.clock->now());

    // The bytes must be the package the catalog lists for the add-on asked for.
    TestPackage other = p;
    other.files["LICENSE"] = "another licence";
    // Signed again after the change, so the package is sound in itself and only its digest differs
    // from the listed one.
    sign_package(other);
    EXPECT_EQ(error_of([&] { install_from_catalog(core(), selected, other.bytes()); }),
              "invalid argument: downloaded package digest does not match the signed catalog");
    CatalogPackage elsewhere = selected;
    // Here the bytes do match the listed digest, so the refusal comes from comparing the id in the
    // package with the one requested.
    elsewhere.addon_id = "acme.elsewhere";
    EXPECT_EQ(error_of([&] { install_from_catalog(core(), elsewhere, p.bytes()); }),
              "invalid argument: package add-on ID acme.tools does not match requested add-on acme.elsewhere");

    // The same selection and bytes succeed after two refusals, so those left nothing behind that
    // blocks an install. The slot then records sequence 1, that of the catalog the package came
    // from.
    const auto entry = install_from_catalog(core(), selected, p.bytes());
    EXPECT_EQ(entry.package->trust, PackageTrust::Signed);
    EXPECT_EQ(slot()->active->catalog_sequence, 1u);
    EXPECT_TRUE(names_in("staging").empty());

    // A package whose source is not the catalog's is refused although digest and version match.
    auto moved = package("2.0.0");
    sign_package(moved);
    auto listing = listed(moved);
    // The listing is made from the package itself and only its revision is replaced, which leaves
    // digest and version matching and isolates the source check.
    listing.source_revision = git_commit_id("sha256");
    // The sequence must rise above 1 for the list to replace the cached one, and p stays listed so
    // that the installed version is still covered by it.
    refresh_signed_catalog(core(), sign_catalog(catalog_payload("public", 2, doubles.clock->now(), {listed(p), listing})));
    // This goes through the ordinary update from a file, not install_from_catalog: a signed
    // package is held against the cached catalog there too, even with developer mode on.
    EXPECT_EQ(error_of([&] { update(moved); }),
              "invalid argument: signed package source identity does not match its verified catalog metadata");
}

}  // namespace
}  // namespace qm::test
