// What every start of the add-on host does with what it finds on disk: a fresh root, a second
// start with nothing to do, interrupted operations and sessions, a damaged registry beside a good
// copy, stored add-ons that need repair or cannot be trusted, package states an operation cut
// short left out of line with the registry, and catalogs it cannot trust.
#include <gtest/gtest.h>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/sequence_floor.hpp"
#include "features/addons/package/package_store.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/diagnostics.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/lifecycle.hpp"
#include "features/addons/registry/registry_file.hpp"
#include "features/addons/registry/runtime_journal.hpp"
#include "log_capture.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

const std::string kId = "acme.tools";
const std::string kUuid = "0b6f8c3e-5d2a-4c1b-9e7f-123456789abc";

// Tests shape what is on disk and then call open(), which starts the host again on the same root.
// document() and save() work on registry.json directly, while stored() shows what the running core
// holds, so a saved change is seen there after the next open().
class Startup : public AddonHostFixture {
protected:
    std::string open_error() {
        return error_of([&] { open(); }, "opens");
    }
    // An installed, unsigned add-on (developer mode is on while it installs).
    void install(const std::string& version, const std::string& id = kId) {
        // Switched on for each install because a restart turns developer mode off again.
        developer_mode();
        install_addon_package(core(), write_package(TestPackage(id, version)).string());
    }
    // Refers into the core's registry, so fetch it again after open() rather than keeping the
    // reference. An id that is not there throws.
    const StoredAddon& stored(const std::string& id = kId) { return core().registry.at(id); }
    RegistryDocument document() { return parse_registry_document(read_file(root / "registry.json")); }
    void save(const RegistryDocument& doc) { save_addon_registry(root, doc); }
    StoredAddon& in(RegistryDocument& doc, const std::string& id) {
        for (auto& s : doc.addons)
            if (s.entry.id == id) return s;
        throw std::logic_error("no such add-on");
    }
};

TEST_F(Startup, AFreshRootAndASecondStart) {
    for (const char* folder : {"staging", "installed", "state", "quarantine", "cache", "catalog", "runtime"})
        EXPECT_TRUE(fs::is_directory(packages / folder)) << folder;
    // Masking with perms::all leaves the nine read, write and execute bits; the state folder is
    // open to its owner alone.
    EXPECT_EQ(fs::status(packages / "state").permissions() & fs::perms::all, fs::perms::owner_all);
    // The 13 characters run from the opening brace to the colon after addons, which fixes that key
    // as first and the indentation as two spaces.
    EXPECT_EQ(read_file(root / "registry.json").substr(0, 13), "{\n  \"addons\":");
    ASSERT_EQ(audit_size(), 1u);

    // An unchanged modification time shows that the second start did not even rewrite the registry
    // with the same content.
    const auto saved = fs::last_write_time(root / "registry.json");
    open();
    EXPECT_EQ(fs::last_write_time(root / "registry.json"), saved);
    EXPECT_EQ(audit_size(), 1u);
}

TEST_F(Startup, InterruptedUninstallAndRuntimeSessionAreRecovered) {
    install("1.0.0");
    set_addon_enabled(core(), kId, true);
    // An uninstall cut short before it moved the state file, and a session that never ended.
    const fs::path work = packages / "staging" / ("uninstall-" + kId + "-" + kUuid);
    fs::create_directories(work);
    // Leaves the add-on in the registry but its files in staging, so the start has to move them
    // back.
    fs::rename(packages / "installed" / kId, work / "installed");
    const uuid::Bytes session = begin_runtime_session(core(), kId);
    const uuid::Bytes builtin_session = begin_runtime_session(core(), kDiagnosticsAddonId);
    write_file(packages / "runtime" / (uuid::format(session) + ".json.next"), "{");

    open();
    EXPECT_TRUE(fs::is_directory(packages / "installed" / kId / "1.0.0"));
    EXPECT_TRUE(names_in("staging").empty());
    EXPECT_TRUE(names_in("runtime").empty());
    // The add-on was enabled before the restart. An open session at startup marks it failed, so it
    // does not come back by itself, while the built-in add-on with the same kind of leftover stays
    // enabled.
    EXPECT_EQ(stored().entry.state, AddonState::Failed);
    EXPECT_EQ(stored().entry.failure->code, "interrupted_runtime_session");
    EXPECT_EQ(stored().entry.failure->message,
              "This extension was stopped when Quillmoor last closed. Turn it on again when you are ready.");
    EXPECT_EQ(stored(std::string(kDiagnosticsAddonId)).entry.state, AddonState::Enabled);
    EXPECT_EQ(audit().back().action, AddonAuditAction::StartupRecovered);
    EXPECT_EQ(audit().back().message, "Recovered an interrupted runtime session and left the add-on disabled.");
    (void)builtin_session;

    // A second start finds nothing more to do.
    const auto audited = audit_size();
    const auto saved = fs::last_write_time(root / "registry.json");
    open();
    EXPECT_EQ(audit_size(), audited);
    EXPECT_EQ(fs::last_write_time(root / "registry.json"), saved);

    // A session that ends normally leaves the journal empty; without its folder none begins.
    const uuid::Bytes ended = begin_runtime_session(core(), kId);
    remove_runtime_session_file(core(), ended);
    EXPECT_TRUE(names_in("runtime").empty());
    fs::remove_all(packages / "runtime");
    EXPECT_EQ(app_error_of([&] { begin_runtime_session(core(), kId); }).kind(), ErrorKind::Io);
}

TEST_F(Startup, TheJournalHoldsOnlySessionRecords) {
    struct Case {
        std::function<void(const fs::path&)> plant;
        const char* expected;
    };
    const Case cases[] = {
        {[](const fs::path& r) { write_file(r / "notes.txt", "x"); },
         "invalid argument: extension runtime session journal contains an unexpected file"},
        {[](const fs::path& r) { fs::create_directories(r / "sub"); },
         "invalid argument: extension runtime session journal contains a non-file entry"},
        {[](const fs::path& r) { write_file(r / "not-a-uuid.json", "{}"); },
         "invalid argument: extension runtime session filename is invalid"},
        {[](const fs::path& r) {
             // The file name is a valid id and the record inside carries another one, so the
             // mismatch itself is what is refused.
             write_file(r / (kUuid + ".json"),
                        R"({"sessionId": "11111111-2222-4333-8444-555555555555", "addonId": "acme.tools", "startedAt": "x"})");
         },
         "invalid argument: extension runtime session record does not match its filename"},
        {[](const fs::path& r) {
             // The names have the form of unfinished records, which a start would otherwise clear
             // away; at 257 of them the count is refused instead.
             for (int i = 0; i < 257; ++i) write_file(r / fmt::format("{}.json.next", i), "");
         },
         "invalid argument: extension runtime session journal exceeds its safety limit"},
    };
    for (const auto& c : cases) {
        // Each case gets an empty folder, so that nothing planted by the one before can cause the
        // error.
        fs::remove_all(packages / "runtime");
        fs::create_directories(packages / "runtime");
        c.plant(packages / "runtime");
        EXPECT_EQ(open_error(), c.expected);
    }
}

TEST_F(Startup, ADamagedRegistryBesideAGoodBackupLoadsTheBackup) {
    install("1.0.0");
    fs::copy_file(root / "registry.json", root / "registry.json.backup");
    // The text stops inside the array, so it does not parse and the loader has to turn to the
    // backup made above.
    write_file(root / "registry.json", "{\"addons\": [");
    LogCapture logs;
    // Called directly instead of open(), because the result also lists the files that were set
    // aside.
    auto built = new_extension_host(root, doubles.services());
    EXPECT_TRUE(built.core.registry.contains(kId));
    ASSERT_EQ(built.set_aside.size(), 1u);
    EXPECT_EQ(built.set_aside[0].moved_to.filename(), "registry.json.invalid");
    EXPECT_EQ(read_file(root / "registry.json.invalid"), "{\"addons\": [");
    EXPECT_FALSE(fs::exists(root / "registry.json.backup"));  // saved again as registry.json
    ASSERT_EQ(logs.messages(spdlog::level::err).size(), 1u);
    EXPECT_TRUE(logs.messages(spdlog::level::err)[0].starts_with("quarantining unreadable extension registry: "));

    // Damaged again: the earlier copy set aside is kept.
    write_file(root / "registry.json", "[]");
    built = new_extension_host(root, doubles.services());
    // The 22 characters are registry.json.invalid and a hyphen: the plain name is taken, so a
    // suffix tells the new copy apart.
    EXPECT_EQ(built.set_aside[0].moved_to.filename().string().substr(0, 22), "registry.json.invalid-");
    EXPECT_EQ(read_file(root / "registry.json.invalid"), "{\"addons\": [");
    EXPECT_EQ(built.core.registry.size(), 1u);  // no other copy: only the built-in add-on
}

TEST_F(Startup, StoredAddOnsThatCannotBeTrustedFailTheStart) {
    install("1.0.0");
    struct Case {
        std::function<void(RegistryDocument&)> change;
        std::string expected;
    };
    // Each change breaks a rule that goes beyond parsing: matching ids, a valid version, a package
    // for an installed add-on, permitted approvals, unique ids, details for a failure, a supported
    // schema, the reserved id. The start is refused with the reason instead of repairing the
    // entry.
    const Case cases[] = {
        {[](auto& d) { d.addons[0].entry.manifest.id = "acme.other"; }, "extension registry contains a mismatched add-on identifier"},
        {[](auto& d) { d.addons[0].entry.manifest.version = "1.0"; },
         "extension registry manifest acme.tools is invalid: invalid_semantic_version: version contains an invalid "
         "numeric component"},
        {[](auto& d) { d.addons[0].entry.package.reset(); },
         "extension registry add-on acme.tools has inconsistent package provenance"},
        {[](auto& d) { d.addons[0].entry.approved_capabilities = {CapabilityId::GitRead}; },
         "extension registry add-on acme.tools contains invalid capability approvals"},
        {[](auto& d) { d.addons.push_back(d.addons[0]); }, "extension registry contains duplicate add-on ID acme.tools"},
        {[](auto& d) {
             d.addons[0].entry.state = AddonState::Failed;
             d.addons[0].entry.failure.reset();
         },
         "extension registry add-on acme.tools has failed without failure details"},
        {[](auto& d) { d.addons[0].lifecycle.state_schema_version = 2; },
         "extension registry add-on acme.tools uses unsupported lifecycle schema 2"},
        {[](auto& d) {
             // Takes an ordinary add-on and gives it the built-in's id and manifest. The origin
             // and the missing package agree with each other, and the list holds nothing else, so
             // neither provenance nor a duplicate id can be the reason for the refusal.
             StoredAddon impostor = d.addons[0];
             impostor.entry.manifest = diagnostics_manifest();
             impostor.entry.id = std::string(kDiagnosticsAddonId);
             impostor.origin = AddonOrigin::ImportedManifest;
             impostor.entry.package.reset();
             d.addons = {impostor};
         },
         "extension registry reserves the built-in diagnostics ID"},
    };
    const RegistryDocument good = document();
    for (const auto& c : cases) {
        RegistryDocument doc = good;
        c.change(doc);
        save(doc);
        EXPECT_EQ(open_error(), c.expected);
    }
}

TEST_F(Startup, StoredAddOnsAreRepaired) {
    install("1.0.0");
    install("1.0.0", "acme.imported");
    RegistryDocument doc = document();
    // A registry of an older version: no lifecycle data, an older built-in manifest, a stale
    // failure on a disabled add-on, and an imported manifest left enabled.
    for (auto& s : doc.addons) s.lifecycle = {};
    in(doc, std::string(kDiagnosticsAddonId)).entry.manifest.description = "Older text.";
    in(doc, kId).entry.failure = AddonFailure{"old", "An old failure.", true, "2020-01-01T00:00:00.000Z"};
    StoredAddon& imported = in(doc, "acme.imported");
    // An imported manifest has no package, so the package is cleared along with the change of
    // origin to keep the entry's provenance consistent; the start is meant to repair this entry,
    // not refuse it.
    imported.origin = AddonOrigin::ImportedManifest;
    imported.entry.package.reset();
    imported.entry.state = AddonState::Enabled;
    imported.entry.enabled = true;
    save(doc);
    const auto audited = audit_size();

    open();
    EXPECT_EQ(stored().lifecycle.state_schema_version, 1u);
    EXPECT_EQ(stored().lifecycle.active_extension_version, "1.0.0");
    EXPECT_FALSE(stored().entry.failure);
    EXPECT_EQ(stored(std::string(kDiagnosticsAddonId)).entry.manifest, diagnostics_manifest());
    EXPECT_EQ(stored("acme.imported").entry.state, AddonState::Disabled);
    const auto entries = audit();
    ASSERT_EQ(entries.size(), audited + 1);  // the import's notice; no "imported" for the refresh
    EXPECT_EQ(entries.back().message,
              "Disabled a manifest development extension because Developer Mode never persists across restarts.");
    // Reads the file again to show that the repair was saved and not just made in memory.
    EXPECT_FALSE(document().addons[0].lifecycle.active_extension_version.empty());
}

TEST_F(Startup, AnEditedInstalledPackageFailsUntilItVerifiesAgain) {
    install("1.0.0");
    developer_mode();
    set_addon_enabled(core(), kId, true);
    const fs::path file = packages / "installed" / kId / "1.0.0" / "LICENSE";
    const std::string original = read_file(file);
    write_file(file, original + "edited");
    open();
    EXPECT_EQ(stored().entry.state, AddonState::Failed);
    EXPECT_EQ(stored().entry.failure->code, "package_integrity_failed");
    EXPECT_TRUE(stored().entry.failure->recoverable);
    EXPECT_EQ(audit().back().message,
              "Blocked an invalid installed package during startup: invalid argument: installed package checksum "
              "mismatch for LICENSE");
    write_file(file, original);
    open();
    // Once the bytes match again the failure is lifted, but the add-on comes back disabled
    // although it was enabled before: turning it on is left to the user.
    EXPECT_EQ(stored().entry.state, AddonState::Disabled);
    EXPECT_FALSE(stored().entry.failure);
}

TEST_F(Startup, PackageStatesAreBroughtInLineWithTheRegistry) {
    install("1.0.0");
    install("1.0.0", "acme.quarantined");
    developer_mode();
    update_addon_package(core(), kId, write_package(TestPackage(kId, "2.0.0")).string());
    // The snapshot has kId at 2.0.0 and no orphan. Saving it after a later package operation
    // leaves the files ahead of the registry, just as an interruption between the two halves
    // would.
    const RegistryDocument saved = document();

    // An install whose registry half never ran: its files go.
    install("1.0.0", "acme.orphan");
    save(saved);
    // An update whose registry half never ran, and a rollback likewise: switched back.
    update_addon_package(core(), kId, write_package(TestPackage(kId, "3.0.0")).string());
    // A quarantine that emptied the slot but did not store the add-on as quarantined.
    move_active_package_to_quarantine(core(), "acme.quarantined");
    // The update has a registry half of its own, so the snapshot is saved again to undo it.
    save(saved);

    open();
    // The registry decides: package files it does not know are deleted, not adopted.
    EXPECT_FALSE(fs::exists(packages / "state" / "acme.orphan.json"));
    EXPECT_FALSE(fs::exists(packages / "installed" / "acme.orphan"));
    EXPECT_EQ(stored().entry.manifest.version, "2.0.0");
    auto slot = read_package_state(packages, kId);
    // After the update the slot held 3.0.0 as active and 2.0.0 as rollback. The registry still
    // says 2.0.0, so the start swaps the two and 3.0.0 stays available as the rollback.
    EXPECT_EQ(slot->active->version, "2.0.0");
    EXPECT_EQ(slot->rollback->version, "3.0.0");
    EXPECT_EQ(stored().entry.state, AddonState::Disabled);
    // Here the registry gives way: the slot is already empty, so the start completes the
    // quarantine instead of undoing it.
    EXPECT_EQ(stored("acme.quarantined").entry.state, AddonState::Quarantined);
    EXPECT_EQ(audit().back().message,
              "Finished quarantining the package that an interrupted operation had taken out of service.");
}

TEST_F(Startup, CatalogsThatCannotBeTrustedLeaveTheRegistryLoaded) {
    install("1.0.0");
    // Another trust root's history, and no rotation authorisation in this build.
    const auto previous = CatalogTrustContext::make(packages / "catalog", signer_set(previous_catalog_signer()),
                                                    std::nullopt, doubles.catalog, doubles.clock);
    // Sequence 3 is signed by the previous signer and stored as the floor together with its
    // digest, so the start finds a history that belongs to another trust root.
    const std::string document = sign_catalog(catalog_payload("public", 3, doubles.clock->now()), previous_catalog_signer());
    persist_catalog_floor(previous, document, 3, digest::sha256_hex(document));
    LogCapture logs;
    open();
    EXPECT_TRUE(core().registry.contains(kId));
    EXPECT_FALSE(core().catalog_context);
    ASSERT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
    EXPECT_EQ(logs.messages(spdlog::level::warn)[0],
              "signed extension catalogs are unavailable: invalid argument: catalog trust root changed without an "
              "explicit signed rotation authorization");
    // Sequence 4 is above the stored 3, so the refusal comes from the missing context and not from
    // the sequence.
    EXPECT_EQ(error_of([&] { refresh_signed_catalog(core(), sign_catalog(catalog_payload("public", 4, doubles.clock->now()))); }),
              "catalog verification is unavailable for this package store");
}

}  // namespace
}  // namespace qm::test
