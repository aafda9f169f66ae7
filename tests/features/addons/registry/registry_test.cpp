// The registry and its small operations: saving before a change counts, the listing, the
// compatibility verdict and lifecycle history; turning add-ons on and off and developer mode;
// importing development manifests, approvals and the check every service runs first; the
// built-in diagnostics add-on.
#include <gtest/gtest.h>

#include <set>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/diagnostics.hpp"
#include "features/addons/registry/lifecycle.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;
using C = CapabilityId;

const std::string kDiagnostics(kDiagnosticsAddonId);

// Each test works on a core opened by the base fixture, so the helpers only prepare input: write a
// manifest into the inbox, import it through the real operation, then read the result back from
// the live registry. Because nothing is faked at this level, a helper meets the same refusals as
// the tests do.
class Registry : public AddonHostFixture {
protected:
    // A development manifest file of the add-on, as the user would pick it.
    fs::path manifest_file(const AddonManifest& m, const std::string& name = "manifest.json") {
        // The path depends on the name alone, so two manifests that must exist side by side in one
        // test need different names.
        const auto path = inbox / name;
        write_file(path, records::to_json(m));
        return path;
    }
    AddonManifest manifest(const std::string& id) {
        AddonManifest m = test_manifest(id, "1.0.0");
        // A SHA-256 in hex is 64 characters, so the manifest is well formed. No component file is
        // written beside it, and importing still succeeds: a development import does not compare
        // these digests with file content.
        for (auto& f : m.files) f.sha256 = std::string(64, 'a');
        // The tests lean on this pair. GitRead is required, so approving it alone is enough to
        // turn the add-on on and withdrawing it blocks; EvidenceWrite is optional, so it may be
        // approved but is never missed.
        m.capabilities = {{C::GitRead, true, {"selected-repository"}}, {C::EvidenceWrite, false, {}}};
        return m;
    }
    // Developer mode comes first because the import is refused without it. The result is disabled
    // with nothing approved, so a test that wants it running must still approve GitRead. A second
    // call with the same id throws, as the id is then registered.
    AddonRegistryEntry imported(const std::string& id) {
        developer_mode();
        return import_addon_manifest(core(), manifest_file(manifest(id), id + ".json").string());
    }
    // Looks the entry up anew on each call, so it shows the state after the latest operation. An
    // id that is not registered throws from at().
    const AddonRegistryEntry& entry(const std::string& id) { return core().registry.at(id).entry; }
};

TEST_F(Registry, AChangeCountsOnlyOnceSaved) {
    imported("acme.tools");
    set_approved_capabilities(core(), "acme.tools", std::vector{C::GitRead});
    // Plain auto copies the whole stored add-on. A reference would compare the registry with
    // itself below and could not notice a change.
    const auto before = core().registry.at("acme.tools");
    const auto audited = audit_size();
    // A folder where the next registry file goes: the save fails, the table stays as it was.
    fs::create_directories(root / "registry.json.next");
    // The three checks together fix the order of a change: the file is saved first, then the table
    // in memory changes, then the audit entry is written. If the table changed before the save,
    // this failure would leave an add-on enabled that the disk knows nothing of.
    EXPECT_EQ(app_error_of([&] { set_addon_enabled(core(), "acme.tools", true); }).kind(), ErrorKind::Io);
    EXPECT_EQ(core().registry.at("acme.tools"), before);
    EXPECT_EQ(audit_size(), audited);
    // Removes the empty folder so that later saves work again; otherwise the next part would fail
    // at the save and never reach the audit step.
    fs::remove(root / "registry.json.next");

    // A change saved but not audited is the operation's error, and stays.
    fs::remove(root / "audit.jsonl");
    fs::create_directories(root / "audit.jsonl");
    // Here the save succeeds and only the append to the audit file fails. A caller therefore
    // cannot read an Io error as proof that nothing changed.
    EXPECT_EQ(app_error_of([&] { set_addon_enabled(core(), "acme.tools", true); }).kind(), ErrorKind::Io);
    EXPECT_EQ(entry("acme.tools").state, AddonState::Enabled);
    fs::remove(root / "audit.jsonl");
    open();
    EXPECT_EQ(entry("acme.tools").state, AddonState::Disabled);  // developer mode never survives a start
}

TEST_F(Registry, ListingAndDerivedFields) {
    // Imported in the opposite order to the one expected, so the listing cannot pass by keeping
    // the order of registration. An id that is a prefix of another sorts before it.
    imported("acme.tools.extra");
    imported("acme.tools");
    const auto listing = addon_registry_listing(core());
    EXPECT_EQ(listing.host_api_version, "1.0.0");
    std::vector<std::string> ids;
    for (const auto& e : listing.addons) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"acme.tools", "acme.tools.extra", kDiagnostics}));

    // blockReason only for a blocked add-on with a catalog hold; never written to the file.
    StoredAddon held = core().registry.at("acme.tools");
    // The stored add-on is edited as a copy, so nothing reaches the registry until it is put back.
    // The state and the hold are set one at a time to show that Blocked alone gives no reason.
    held.entry.state = AddonState::Blocked;
    EXPECT_FALSE(addon_entry_view(core(), held).block_reason);
    held.catalog_hold = CatalogHold{true};
    EXPECT_EQ(addon_entry_view(core(), held).block_reason, AddonBlockReason::CatalogExpired);
    put_addon_registry_entry(core(), held);
    // The search is over the raw text, so even an empty or null field of that name would be found.
    // The reason has to be derived on every view instead of being read back.
    EXPECT_EQ(read_file(root / "registry.json").find("blockReason"), std::string::npos);

    // An installed add-on whose package state is gone shows no rollback.
    held.origin = AddonOrigin::InstalledPackage;
    // Only the copy changes origin, after it was saved. No package was ever installed under this
    // id, so there is no package state to read, and the view must answer false instead of failing.
    EXPECT_FALSE(addon_entry_view(core(), held).rollback_available);

    // Audit entries have distinct version-4 ids.
    std::set<std::string> seen;
    for (const auto& e : audit()) {
        EXPECT_EQ(e.id.size(), 36u);
        // In the text form 8-4-4-4-12 the version digit follows 8 + 1 + 4 + 1 = 14 characters,
        // which makes it index 14.
        EXPECT_EQ(e.id[14], '4');
        // insert() reports false in second when the id was already in the set, so a repeated id
        // fails here.
        EXPECT_TRUE(seen.insert(e.id).second);
    }
}

TEST_F(Registry, CompatibilityAndLifecycleHistory) {
    AddonManifest m = manifest("acme.tools");
    m.platforms = {SupportedPlatform::Windows, SupportedPlatform::Macos};
    EXPECT_EQ(check_platform_support(m).reason, "add-on does not support the current Linux platform");
    m.version = "1.0";
    // The platforms still leave out Linux, yet the reason is now the version: the manifest's
    // version is judged before its platforms, and only one reason is given.
    EXPECT_EQ(check_platform_support(m).reason,
              "invalid_semantic_version: version contains an invalid numeric component");
    EXPECT_FALSE(check_platform_support(m).compatible);

    AddonLifecycleMetadata lifecycle = new_lifecycle_metadata("1.0.0");
    // Recording the version that is already active is no migration: it returns false and adds
    // nothing to the history.
    EXPECT_FALSE(record_lifecycle_version(lifecycle, "1.0.0", "t0"));
    for (int i = 1; i <= 33; ++i) EXPECT_TRUE(record_lifecycle_version(lifecycle, fmt::format("1.0.{}", i), "t"));
    EXPECT_EQ(lifecycle.migrations.size(), 32u);
    // The 33 steps run from 1.0.0 to 1.0.1 up to 1.0.32 to 1.0.33. The history holds 32, so the
    // oldest step is dropped and the first one left starts at 1.0.1.
    EXPECT_EQ(lifecycle.migrations.front().from_version, "1.0.1");
    EXPECT_EQ(lifecycle.active_extension_version, "1.0.33");
}

TEST_F(Registry, DeveloperModeAndDevelopmentAddOns) {
    // Both arguments are unacceptable here, and the error names the confirmation, so that is
    // checked before the duration.
    EXPECT_EQ(error_of([&] { enable_developer_mode(core(), 0, false); }),
              "invalid argument: developer mode requires visible risk confirmation");
    // 0 and 61 lie just outside the range; the calls below with 60 and 1 show that both ends are
    // inside it.
    for (std::uint16_t minutes : {0, 61})
        EXPECT_EQ(error_of([&] { enable_developer_mode(core(), minutes, true); }),
                  "invalid argument: developer mode duration must be between 1 and 60 minutes");
    EXPECT_TRUE(enable_developer_mode(core(), 60, true).enabled);
    // Enabling again replaces the running period and counts from now. With the clock at 08:00, the
    // earlier 60 minutes do not keep the mode on: it ends at 08:01.
    const auto status = enable_developer_mode(core(), 1, true);
    EXPECT_EQ(status.confirmation_expires_at, "2026-03-01T08:01:00.000Z");
    EXPECT_FALSE(status.capability_enforcement_bypassed);

    // An imported manifest runs under developer mode once its required capability is approved.
    import_addon_manifest(core(), manifest_file(manifest("acme.tools")).string());
    // Developer mode does not bypass capability enforcement, so the required approval is needed
    // here just as for a signed package.
    set_approved_capabilities(core(), "acme.tools", std::vector{C::GitRead});
    EXPECT_EQ(set_addon_enabled(core(), "acme.tools", true).state, AddonState::Enabled);
    EXPECT_EQ(require_runnable_addon(core(), "acme.tools").state, AddonState::Enabled);

    // When developer mode runs out, the next check turns it off and says why.
    doubles.clock->advance(std::chrono::minutes(1));
    // The clock now stands exactly at the expiry time, which already counts as over. Asking for
    // the status is not a pure read: it also turns the development add-on off and writes the audit
    // entry checked below.
    const auto after = package_policy_status(core());
    EXPECT_FALSE(after.enabled);
    EXPECT_FALSE(after.confirmation_expires_at);
    EXPECT_EQ(entry("acme.tools").state, AddonState::Disabled);
    EXPECT_EQ(audit().back().message,
              "Developer Mode ended, so the development extension was turned off and its access removed.");
    // Without developer mode this is an error and not a Blocked entry, unlike a missing approval
    // or an unsupported platform.
    EXPECT_EQ(error_of([&] { set_addon_enabled(core(), "acme.tools", true); }),
              "invalid argument: manifest development extensions require active Developer Mode");
    EXPECT_EQ(error_of([&] { require_runnable_addon(core(), "acme.tools"); }), "invalid argument: add-on is not enabled");

    // Turning developer mode off turns each development add-on off itself.
    developer_mode();
    set_addon_enabled(core(), "acme.tools", true);
    EXPECT_FALSE(disable_developer_mode(core()).enabled);
    EXPECT_EQ(entry("acme.tools").state, AddonState::Disabled);
    // The text is the one for an ordinary turning off, which tells this apart from the expiry
    // above with its own message.
    EXPECT_EQ(audit().back().message, "Disabled the add-on and revoked its scoped handles.");
    EXPECT_FALSE(disable_developer_mode(core()).enabled);  // nothing left to turn off
}

TEST_F(Registry, TurningOnAndOff) {
    imported("acme.tools");
    // Not for Linux: blocked, each attempt audited.
    StoredAddon windows_only = core().registry.at("acme.tools");
    // The change goes straight into the registry and not through an import. GitRead is not
    // approved either, so the message below also shows that the platform is checked before the
    // approvals.
    windows_only.entry.manifest.platforms = {SupportedPlatform::Windows};
    put_addon_registry_entry(core(), windows_only);
    for (int i = 0; i < 2; ++i) {
        // A refusal for the platform is returned as an entry, not thrown, and a blocked add-on may
        // be tried again without recovering it first.
        EXPECT_EQ(set_addon_enabled(core(), "acme.tools", true).state, AddonState::Blocked);
        EXPECT_EQ(audit().back().message, "add-on does not support the current Linux platform");
    }
    // Blocked goes back to Disabled simply by turning it off; only a failed add-on has to be
    // recovered, as the call after the recorded failure shows.
    EXPECT_EQ(set_addon_enabled(core(), "acme.tools", false).state, AddonState::Disabled);
    const auto audited = audit_size();
    EXPECT_EQ(set_addon_enabled(core(), "acme.tools", false).state, AddonState::Disabled);
    // Turning off an add-on that is already off changes no state but still writes exactly one
    // audit entry.
    EXPECT_EQ(audit_size(), audited + 1);

    record_addon_failure(core(), "acme.tools", "runtime_trap", "The add-on stopped.");
    EXPECT_EQ(error_of([&] { set_addon_enabled(core(), "acme.tools", false); }),
              "invalid argument: recover the failed add-on before changing activation");
    EXPECT_EQ(error_of([&] { set_addon_enabled(core(), "no.such", true); }),
              "invalid argument: add-on no.such is not registered");
}

TEST_F(Registry, ImportingDevelopmentManifests) {
    const auto file = manifest_file(manifest("acme.tools"));
    const auto audited = audit_size();
    EXPECT_EQ(error_of([&] { import_addon_manifest(core(), file.string()); }),
              "invalid argument: manifest imports require active Developer Mode");
    // A refusal for lack of developer mode leaves no trace in the audit, while the rejections
    // below are each recorded.
    EXPECT_EQ(audit_size(), audited);

    AddonManifest invalid = manifest("acme.broken");
    invalid.version = "1.0";
    // Developer mode is still off here, yet the error is about the version: the manifest is
    // validated before the mode is checked.
    EXPECT_EQ(error_of([&] { import_addon_manifest(core(), manifest_file(invalid, "broken.json").string()); }),
              "invalid argument: add-on manifest validation failed: invalid_semantic_version: version contains an "
              "invalid numeric component");
    EXPECT_EQ(audit().back().action, AddonAuditAction::Failed);
    EXPECT_EQ(audit().back().message,
              "Manifest rejected: invalid_semantic_version: version contains an invalid numeric component");

    developer_mode();
    AddonManifest writer = manifest("acme.writer");
    // Both are declared optional, and the import is refused all the same, so leaving them
    // unapproved is no way round. The message lists repository files before Git data although they
    // are added here the other way round.
    writer.capabilities.push_back({C::GitWrite, false, {"selected-repository"}});
    writer.capabilities.push_back({C::WorkspaceWrite, false, {"selected-repository"}});
    const std::string refusal =
        "This extension asks to change repository files and change Git data, which this version of Quillmoor cannot "
        "do, so it was refused.";
    EXPECT_EQ(error_of([&] { import_addon_manifest(core(), manifest_file(writer, "writer.json").string()); }),
              "invalid argument: " + refusal);
    EXPECT_EQ(audit().back().outcome, AddonAuditOutcome::Blocked);
    EXPECT_EQ(audit().back().message, "Manifest rejected: " + refusal);

    const auto entry = import_addon_manifest(core(), file.string());
    EXPECT_EQ(entry.state, AddonState::Disabled);
    // The stored path is the canonical one, absolute and with links resolved, so it does not
    // depend on how the user wrote it.
    EXPECT_EQ(entry.manifest_path, fs::canonical(file).string());
    EXPECT_EQ(audit().back().message, "Imported the manifest with all capabilities denied and the add-on disabled.");
    EXPECT_EQ(error_of([&] { import_addon_manifest(core(), file.string()); }),
              "invalid argument: add-on ID acme.tools is already registered");
    EXPECT_EQ(audit().back().message, "Manifest rejected because the add-on ID is already registered.");

    // The size limit holds to the byte.
    std::string text = records::to_json(manifest("acme.sized"));
    // JSON allows trailing white space, so padding changes the size and not the meaning. The text
    // then has exactly 1048576 bytes. The subtraction is unsigned and needs a manifest shorter
    // than the limit.
    text += std::string(kManifestImportLimit - text.size(), ' ');
    write_file(inbox / "sized.json", text);
    EXPECT_EQ(import_addon_manifest(core(), (inbox / "sized.json").string()).id, "acme.sized");
    write_file(inbox / "sized.json", text + " ");
    // One byte more is refused. acme.sized is registered by now, but the error is about the size,
    // so that check comes before the one for a taken id.
    EXPECT_EQ(error_of([&] { import_addon_manifest(core(), (inbox / "sized.json").string()); }),
              "invalid argument: add-on manifest exceeds the 1048576 byte limit");
}

TEST_F(Registry, Approvals) {
    imported("acme.tools");
    // A repeated capability is an error and is not quietly merged into one.
    EXPECT_EQ(error_of([&] { set_approved_capabilities(core(), "acme.tools", std::vector{C::GitRead, C::GitRead}); }),
              "invalid argument: approved capability git.read is duplicated");
    EXPECT_EQ(error_of([&] { set_approved_capabilities(core(), "acme.tools", std::vector{C::TaskRun}); }),
              "invalid argument: capability task.run is not declared by add-on acme.tools");
    // The approvals come back in a fixed order and not in the order passed, so equal sets compare
    // equal.
    EXPECT_EQ(set_approved_capabilities(core(), "acme.tools", std::vector{C::EvidenceWrite, C::GitRead})
                  .approved_capabilities,
              (std::vector{C::GitRead, C::EvidenceWrite}));

    // Withdrawing a required capability of a running add-on blocks it, with both entries.
    set_addon_enabled(core(), "acme.tools", true);
    // One handle is issued first so that the count of 0 below proves a revocation and not just an
    // empty table.
    core().scoped_handles.issue("acme.tools", std::nullopt);
    // The empty list withdraws both approvals, but the last message names only git.read, because
    // losing the optional evidence capability is no reason to block.
    EXPECT_EQ(set_approved_capabilities(core(), "acme.tools", {}).state, AddonState::Blocked);
    EXPECT_EQ(core().scoped_handles.count("acme.tools"), 0u);
    const auto messages = audit_messages();
    EXPECT_EQ(messages[messages.size() - 2], "Updated approved capabilities and revoked existing scoped handles.");
    EXPECT_EQ(messages.back(), "Required capabilities were revoked: git.read.");
}

TEST_F(Registry, BuiltInDiagnostics) {
    // A fresh root registered it once, enabled, with its audit entry.
    ASSERT_EQ(audit().size(), 1u);
    EXPECT_EQ(audit()[0].message, "Registered the trusted built-in diagnostics add-on.");
    EXPECT_EQ(diagnostics_manifest(), diagnostics_manifest());
    EXPECT_EQ(entry(kDiagnostics).state, AddonState::Enabled);

    // With nothing else registered, the built-in add-on accounts for each count of 1. The
    // comparison is on the whole JSON text, so names, value types and their order are all part of
    // the contract.
    const auto result = invoke_builtin_diagnostics(core(), kDiagnostics, kDiagnosticsCommandId, {});
    EXPECT_EQ(records::to_json(result),
              R"({"values":[{"name":"hostApiVersion","value":{"type":"text","value":"1.0.0"}},)"
              R"({"name":"currentPlatform","value":{"type":"text","value":"linux"}},)"
              R"({"name":"registeredAddons","value":{"type":"integer","value":1}},)"
              R"({"name":"activeAddons","value":{"type":"integer","value":1}},)"
              R"({"name":"visibleCommands","value":{"type":"integer","value":1}},)"
              R"({"name":"visiblePanels","value":{"type":"integer","value":1}},)"
              R"({"name":"scopedHandles","value":{"type":"integer","value":0}}],)"
              R"("message":"Extension host diagnostics collected."})");
    const std::vector<NamedValue> arguments{{"x", FieldValue::text("y")}};
    EXPECT_EQ(error_of([&] { invoke_builtin_diagnostics(core(), kDiagnostics, kDiagnosticsCommandId, arguments); }),
              "invalid argument: this add-on command does not accept arguments");
    EXPECT_EQ(error_of([&] { invoke_builtin_diagnostics(core(), kDiagnostics, "com.zorvharbor.qvx.diagnostics.x", {}); }),
              "invalid argument: command is not declared by the add-on");

    // Turned off, it answers no more and shows no panel; recovery is only for blocked or failed.
    set_addon_enabled(core(), kDiagnostics, false);
    EXPECT_EQ(error_of([&] { invoke_builtin_diagnostics(core(), kDiagnostics, kDiagnosticsCommandId, {}); }),
              "invalid argument: add-on is not enabled");
    // No other add-on is registered at this point, so hiding its panel must leave the list empty.
    EXPECT_TRUE(collect_visible_contributions(core()).ui.empty());
    EXPECT_EQ(error_of([&] { recover_addon(core(), kDiagnostics); }),
              "invalid argument: only blocked or failed add-ons can be recovered");
    EXPECT_EQ(error_of([&] { require_runnable_addon(core(), kDiagnostics); }), "invalid argument: add-on is not enabled");

    // Another add-on's command here is refused and fails that add-on.
    imported("acme.tools");
    set_approved_capabilities(core(), "acme.tools", std::vector{C::GitRead});
    set_addon_enabled(core(), "acme.tools", true);
    // The add-on is approved and enabled first, so the refusal is about who owns the command and
    // not about a stopped add-on. The refusal is also stored as a failure, which is why it has to
    // be recovered afterwards.
    EXPECT_EQ(error_of([&] { invoke_builtin_diagnostics(core(), "acme.tools", "acme.tools.run", {}); }),
              "only trusted built-in commands can execute in Extension E1");
    EXPECT_EQ(entry("acme.tools").failure->code, "runtime_unavailable");
    // Recovery leads to Disabled, never straight back to Enabled; the user has to turn the add-on
    // on again.
    EXPECT_EQ(recover_addon(core(), "acme.tools").state, AddonState::Disabled);
}

}  // namespace
}  // namespace qm::test
