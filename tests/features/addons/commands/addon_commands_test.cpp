// The add-on registry and package commands through the dispatcher, as the Add-ons view calls
// them: a developer package installed, approved, enabled, updated, rolled back, quarantined and
// removed; each command's argument refusals; and the synchronous ones answering from the pool
// while the host is busy, so that the window's thread never waits on it.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "addon_host_fixture.hpp"
#include "dispatch_call.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/signing/package_signature.hpp"
#include "recording_app.hpp"

namespace qm::test {
namespace {

using addons::CapabilityId;
using Json = nlohmann::json;

// Some expected texts below spell this ID out as a literal, in the quarantine, removal and
// not-registered messages, so changing it here means changing them too.
const std::string kId = "acme.tools";

// Every test gets its own directory, service doubles, app and host, so nothing registered in one
// test shows in another. The commands go through the app; the host pointer is kept beside it for
// tests that must act on the registry directly.
class AddonCommands : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the host and the app are released before the
    // doubles and before the directory that the host's root lies in. Keep this one first.
    TempEnv env;
    std::filesystem::path root = env.root() / "extensions";
    std::filesystem::path inbox = env.root() / "inbox";
    TestHostServices doubles;
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<addons::ExtensionHost> host;

    void SetUp() override {
        host = addons::build_extension_runtime(root, doubles.services());
        // The app shares ownership of the same host object, so commands sent through the app and
        // direct calls on the host act on one registry.
        app->managed().manage(host);
    }

    // wait blocks until the command has answered, which makes each call synchronous for the test.
    // The answer is read as ordered JSON, so comparisons on dump() also check the order of the
    // keys.
    BasicWire<nlohmann::ordered_json> call(const std::string& name, Json args = Json::object()) {
        return start_call<nlohmann::ordered_json>(name, std::move(args), app)->wait();
    }
    // A failed expectation does not end the test: the value is returned anyway, and later lines
    // then work on whatever the command answered. The command name and the raw text are logged to
    // show which call went wrong.
    nlohmann::ordered_json ok(const std::string& name, Json args = Json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_TRUE(w.ok) << name << ": " << w.text;
        return w.value();
    }
    // A command that unexpectedly succeeds yields an empty string here, so a following comparison
    // with the expected message fails as well.
    std::string failure(const std::string& name, Json args = Json::object()) {
        auto w = call(name, std::move(args));
        EXPECT_FALSE(w.ok) << name << ": " << w.text;
        return w.ok ? std::string() : w.value().get<std::string>();
    }

    // The package carries no signature bundle, which is why the tests that install it turn
    // developer mode on first. It declares git.read as required, so it cannot be enabled until
    // that capability is approved.
    std::string package(const std::string& version) {
        TestPackage p(kId, version);
        p.manifest.capabilities = {{CapabilityId::GitRead, true, {"selected-repository"}}};
        return p.write(inbox).string();
    }
    void developer_mode() {
        EXPECT_TRUE(ok("addon_package_enable_developer_mode", {{"durationMinutes", 30}, {"acknowledgedRisk", true}})["enabled"]);
    }
};

TEST_F(AddonCommands, APackageFromInstallToRemoval) {
    const auto empty = ok("addon_registry_list");
    EXPECT_EQ(empty["hostApiVersion"], "1.0.0");
    EXPECT_EQ(empty["currentPlatform"], "linux");
    // The registry is not empty at the start, so the count is measured here and the install is
    // checked as one more than it.
    const auto builtin = empty["addons"].size();

    developer_mode();
    const auto first = package("1.0.0");
    const auto report = ok("addon_package_validate", {{"packagePath", first}});
    EXPECT_EQ(report["manifest"]["id"], kId);
    EXPECT_EQ(report["trust"], "developerUnsigned");
    // The key ID is present and null for an unsigned package; the trust field is what tells how it
    // was accepted.
    EXPECT_EQ(report["signerKeyId"], nullptr);

    auto entry = ok("addon_package_install", {{"packagePath", first}});
    EXPECT_EQ(entry["id"], kId);
    // Installing approves nothing, even though the manifest declares a required capability.
    EXPECT_EQ(entry["approvedCapabilities"], Json::array());
    EXPECT_EQ(ok("addon_registry_list")["addons"].size(), builtin + 1);

    // A required capability not yet approved keeps the add-on from running.
    entry = ok("addon_registry_set_permissions", {{"addonId", kId}, {"approvedCapabilities", {"git.read"}}});
    EXPECT_EQ(entry["approvedCapabilities"], Json::array({"git.read"}));
    EXPECT_EQ(ok("addon_registry_set_enabled", {{"addonId", kId}, {"enabled", true}})["state"], "enabled");

    // The 1.1.0 package is written to the inbox while the arguments are built, so the file exists
    // before the command is sent. The update keeps 1.0.0, which makes a rollback available.
    entry = ok("addon_package_update", {{"addonId", kId}, {"packagePath", package("1.1.0")}});
    EXPECT_EQ(entry["manifest"]["version"], "1.1.0");
    EXPECT_TRUE(entry["rollbackAvailable"]);
    // Both rollback commands switch back to the package kept.
    entry = ok("addon_trusted_catalog_rollback", {{"addonId", kId}});
    EXPECT_EQ(entry["manifest"]["version"], "1.0.0");
    // Each rollback swaps the active package with the kept one. From 1.1.0 the first returns to
    // 1.0.0 and the second goes forward to 1.1.0 again, so a rollback can itself be undone.
    entry = ok("addon_package_rollback", {{"addonId", kId}});
    EXPECT_EQ(entry["manifest"]["version"], "1.1.0");

    // Quarantined, it stays so whatever the user turns or recovers; a rollback releases it.
    EXPECT_EQ(ok("addon_package_quarantine", {{"addonId", kId}})["state"], "quarantined");
    const std::string held = "invalid argument: add-on acme.tools is quarantined: roll it back or update it to release it, or remove it";
    EXPECT_EQ(failure("addon_registry_set_enabled", {{"addonId", kId}, {"enabled", true}}), held);
    // Turning the add-on off is refused just like turning it on. Were it allowed, the state would
    // leave quarantined without a rollback or an update.
    EXPECT_EQ(failure("addon_registry_set_enabled", {{"addonId", kId}, {"enabled", false}}), held);
    EXPECT_EQ(failure("addon_registry_recover", {{"addonId", kId}}), held);
    std::string listed;
    const auto listing = ok("addon_registry_list");
    for (const auto& a : listing["addons"])
        if (a["id"] == kId) listed = a["state"].get<std::string>();
    // If the add-on were missing from the listing, listed would still be empty and this would
    // fail, so presence and state are checked together.
    EXPECT_EQ(listed, "quarantined");
    entry = ok("addon_package_rollback", {{"addonId", kId}});
    // Release from quarantine leads to disabled, not back to enabled: the package that returns
    // does not run until it is turned on again.
    EXPECT_EQ(entry["state"], "disabled");
    EXPECT_EQ(entry["manifest"]["version"], "1.0.0");
    // The approval is given again before enabling, so the step after it does not rest on the grant
    // made before the update and the rollbacks.
    ok("addon_registry_set_permissions", {{"addonId", kId}, {"approvedCapabilities", {"git.read"}}});
    EXPECT_EQ(ok("addon_registry_set_enabled", {{"addonId", kId}, {"enabled", true}})["state"], "enabled");

    const auto removed = ok("addon_package_uninstall", {{"addonId", kId}});
    EXPECT_EQ(removed.dump(), R"({"removedAddonId":"acme.tools"})");
    // The second removal goes through the other removal command and finds nothing, so the
    // uninstall really took the entry out of the registry.
    EXPECT_EQ(failure("addon_registry_remove", {{"addonId", kId}}), "invalid argument: add-on acme.tools is not registered");

    // The add-on is already gone here, yet its audit entries can still be read by ID. 1000 is the
    // largest limit accepted; 1001 is refused in the next test.
    const auto audit = ok("addon_registry_audit", {{"addonId", kId}, {"limit", 1000}});
    ASSERT_FALSE(audit.empty());
    for (const auto& line : audit) EXPECT_EQ(line["addonId"], kId);
    EXPECT_EQ(ok("addon_registry_audit", {{"limit", 2}}).size(), 2u);
    // A null addonId is accepted as no filter would be, and a limit of 0 gives an empty list
    // rather than a refusal.
    EXPECT_TRUE(ok("addon_registry_audit", {{"addonId", nullptr}, {"limit", 0}}).empty());
}

// All the cases run against one host, and developer mode is never on. Since each must be refused,
// none may leave anything behind, which the count at the end confirms.
TEST_F(AddonCommands, RefusalsBeforeAndFromTheHost) {
    struct Case {
        const char* command;
        Json args;
        const char* text;  // the whole answer, or its start when it ends in "…"
    };
    // The limits are tried just outside their range: 1001 against a maximum of 1000, and 0 and 61
    // against 1 to 60 minutes. Other cases give a wrong type, an unknown capability, a missing
    // argument or a relative path.
    const Case cases[] = {
        {"addon_registry_audit", {{"limit", 1001}}, "invalid argument: audit limit cannot exceed 1000"},
        {"addon_registry_audit", {{"limit", -1}}, "…"},
        {"addon_registry_set_enabled", {{"addonId", kId}, {"enabled", "true"}}, "…"},
        {"addon_registry_set_permissions", {{"addonId", kId}, {"approvedCapabilities", {"git.everything"}}}, "…"},
        {"addon_package_enable_developer_mode", {{"durationMinutes", 65536}, {"acknowledgedRisk", true}}, "…"},
        {"addon_package_enable_developer_mode", {{"durationMinutes", 0}, {"acknowledgedRisk", true}},
         "invalid argument: developer mode duration must be between 1 and 60 minutes"},
        {"addon_package_enable_developer_mode", {{"durationMinutes", 61}, {"acknowledgedRisk", true}},
         "invalid argument: developer mode duration must be between 1 and 60 minutes"},
        {"addon_package_enable_developer_mode", {{"durationMinutes", 5}, {"acknowledgedRisk", false}},
         "invalid argument: developer mode requires visible risk confirmation"},
        {"addon_package_rollback", Json::object(), "…"},
        {"addon_package_install", {{"packagePath", "relative.qvx-addon"}}, "…"},
        {"addon_registry_recover", {{"addonId", "acme.missing"}}, "invalid argument: add-on acme.missing is not registered"},
        {"addon_registry_cancel_task", {{"addonId", kId}}, "…"},
    };
    for (const auto& c : cases) {
        const std::string text = failure(c.command, c.args);
        // A bare "…" asks only that some text comes back, for refusals whose wording is not fixed
        // here; other texts are compared whole.
        if (std::string_view(c.text) == "…")
            EXPECT_FALSE(text.empty()) << c.command << " " << c.args.dump();
        else
            EXPECT_EQ(text, c.text) << c.command << " " << c.args.dump();
    }
    // An unsigned package without developer mode, and a missing file: the host's words, no path.
    const auto unsigned_text = failure("addon_package_install", {{"packagePath", package("1.0.0")}});
    EXPECT_EQ(unsigned_text.find(inbox.string()), std::string::npos) << unsigned_text;
    const auto missing = failure("addon_package_validate", {{"packagePath", (inbox / "none.qvx-addon").string()}});
    EXPECT_EQ(missing.find(inbox.string()), std::string::npos) << missing;
    // No task of that add-on is running: nothing to stop, and no failure.
    EXPECT_EQ(ok("addon_registry_cancel_task", {{"addonId", kId}, {"commandId", kId + ".tests"}}), false);
    // Nothing was registered by any of them.
    EXPECT_EQ(ok("addon_registry_list")["addons"].size(), 1u);
}

// The verifier this build runs with refusing a signed package: the user reads its reason bare
// behind "package signature rejected: ", from validation and installation alike.
TEST_F(AddonCommands, ASignatureRefusalReadsTheVerifiersReason) {
    // The doubles' services are copied and only the verifier is replaced, so everything else
    // behaves as in the other tests while signatures go through the pinned keys.
    addons::HostServices services = doubles.services();
    services.package_verifier = addons::pinned_package_signature_verifier();
    // The helpers send their calls through app, so replacing it points them at the new runtime.
    // The fixture's host stays alive on its own root, hence the separate directory for this one.
    app = std::make_shared<RecordingApp>();
    app->managed().manage(addons::build_extension_runtime(env.root() / "signed-extensions", services));
    // The two cases stop at different stages: the first key ID is known and the signature itself
    // fails, while the second is turned away because its key is not pinned.
    const struct {
        const char* key_id;
        const char* reason;
    } cases[] = {
        {"qvx-test-package-2026", "package Ed25519 signature verification failed"},
        {"someone-else", "package signer key is not pinned by this QVX build"},
    };
    for (const auto& c : cases) {
        TestPackage p(kId, "1.0.0");
        // 86 base64url characters: 64 bytes that no key signed.
        p.bundle = addons::SignatureBundle{"ed25519", c.key_id, std::string(86, 'A')};
        // The file is named after the key ID, so the second case does not overwrite the package of
        // the first.
        const std::string path = p.write(inbox, std::string(c.key_id) + ".qvx-addon").string();
        const std::string refused = std::string("invalid argument: package signature rejected: ") + c.reason;
        EXPECT_EQ(failure("addon_package_validate", {{"packagePath", path}}), refused);
        EXPECT_EQ(failure("addon_package_install", {{"packagePath", path}}), refused);
    }
    // The one entry is what a fresh registry already lists.
    EXPECT_EQ(ok("addon_registry_list")["addons"].size(), 1u) << "nothing was installed";
}

TEST_F(AddonCommands, DeveloperModeAndPolicy) {
    auto policy = ok("addon_package_policy");
    EXPECT_FALSE(policy["enabled"]);
    // While developer mode is off the expiry is present but null; once enabled it becomes a
    // string.
    EXPECT_EQ(policy["confirmationExpiresAt"], nullptr);
    developer_mode();
    policy = ok("addon_package_policy");
    EXPECT_TRUE(policy["enabled"]);
    EXPECT_TRUE(policy["confirmationExpiresAt"].is_string());
    EXPECT_FALSE(ok("addon_package_disable_developer_mode")["enabled"]);
    // Nothing was staged or cached in this fresh root, so both counts are zero: a cleanup with
    // nothing to do succeeds.
    const auto cleaned = ok("addon_package_cleanup_cache");
    EXPECT_EQ(cleaned.dump(), R"({"removedStagingDirectories":0,"removedCacheFiles":0})");
}

// Two promises fix the order: holding tells that the registry is taken, and release lets it go.
// Nothing depends on sleeping or on timing.
TEST_F(AddonCommands, SynchronousCommandsAnswerFromThePoolWhileTheHostIsBusy) {
    std::promise<void> release;
    std::promise<void> holding;
    std::thread busy([&] {
        host->with_registry([&](addons::RegistryCore&) {
            holding.set_value();
            // The wait happens inside the callback, so the registry stays occupied until the
            // test's own thread sets release.
            release.get_future().wait();
            return 0;
        });
    });
    // Without this wait the command could be sent before the other thread has the registry, and
    // the test would pass without showing anything.
    holding.get_future().wait();
    // The dispatch returns at once: the command waits for the registry on the pool, not here.
    auto waiter = start_call("addon_package_policy", Json::object(), app);
    // Only this thread can free the registry. Had start_call run the command here, it would have
    // waited for a release that this line never got to give, and the test would hang.
    release.set_value();
    // The thread must be joined before it goes out of scope, because destroying a joinable
    // std::thread ends the program.
    busy.join();
    const auto answer = waiter->wait();
    EXPECT_TRUE(answer.ok) << answer.text;
}

// The second app manages a host made directly on the same root, while the fixture's host is still
// alive. The command is dispatched as usual and answers with a plain error string that a view can
// show.
TEST_F(AddonCommands, AHostKeptByAnotherProcessAnswersSo) {
    auto other = std::make_shared<RecordingApp>();
    other->managed().manage(std::make_shared<addons::ExtensionHost>(root));
    const auto w = start_call("addon_registry_list", Json::object(), other)->wait();
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.value().get<std::string>(), "Add-ons are in use by another Quillmoor process.");
}

}  // namespace
}  // namespace qm::test
