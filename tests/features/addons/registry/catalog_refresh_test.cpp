// A downloaded signed catalog entering the host: held against the floor of its audience, cached,
// and the installed add-ons judged by it (turned off, paused, verified again); the catalog view
// read back from the floor; which cached catalog governs an add-on.
#include <gtest/gtest.h>

#include "addon_host_fixture.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/sequence_floor.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/lifecycle.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

const std::string kId = "acme.tools";

class CatalogRefresh : public AddonHostFixture {
protected:
    TestPackage package = signed_package();

    static TestPackage signed_package() {
        TestPackage p(kId, "1.0.0");
        sign_package(p);
        return p;
    }
    std::string catalog(const std::string& audience, std::uint64_t sequence, std::vector<ListedPackage> listed_packages,
                        std::vector<addons::WebsiteCatalogRevocation> revocations = {}) {
        auto payload = catalog_payload(audience, sequence, doubles.clock->now(), listed_packages);
        payload.revocations = std::move(revocations);
        return sign_catalog(payload);
    }
    std::string refresh(const std::string& document) {
        return error_of([&] { refresh_signed_catalog(core(), document); }, "accepted");
    }
    // Installed, approved and running.
    void install_running() {
        install_addon_package(core(), write_package(package).string());
        set_addon_enabled(core(), kId, true);
    }
    const StoredAddon& stored() { return core().registry.at(kId); }
    // Running under a list, then paused with a hold once the list has expired.
    void pause_by_an_expired_list() {
        refresh(catalog("public", 1, {listed(package)}));
        install_running();
        doubles.clock->advance(std::chrono::days(15));
        EXPECT_THROW(require_runnable_addon(core(), kId), AppError);
        ASSERT_TRUE(stored().catalog_hold);
    }
};

TEST_F(CatalogRefresh, TheFloorOfEachAudience) {
    const std::string five = catalog("public", 5, {});
    EXPECT_EQ(refresh(five), "accepted");
    EXPECT_EQ(refresh(five), "accepted");  // the same bytes again: nothing new written
    EXPECT_EQ(refresh(catalog("public", 5, {listed(package)})),
              "invalid argument: signed catalog sequence 5 conflicts with the persisted catalog");
    EXPECT_EQ(refresh(catalog("public", 6, {})), "accepted");
    EXPECT_EQ(refresh(catalog("public", 5, {})),
              "invalid argument: signed catalog sequence is stale: 5 is below persisted floor 6");

    // Another audience has its own floor, but the one sequence space of the files.
    EXPECT_EQ(refresh(catalog("private", 3, {})), "accepted");
    EXPECT_EQ(refresh(catalog("private", 6, {})),
              "invalid argument: signed catalog sequence 6 conflicts with an existing floor record");
    EXPECT_EQ(core().verified_catalogs.at("private").sequence, 3u);
    EXPECT_EQ(core().verified_catalogs.at("public").sequence, 6u);

    // A document the service refuses changes nothing.
    EXPECT_EQ(refresh("{}"), "invalid argument: signed catalog JSON is invalid: missing field `data` at line 1 column 2");
}

TEST_F(CatalogRefresh, TheViewFromTheFloor) {
    EXPECT_EQ(error_of([&] { list_trusted_catalog(core(), "public"); }),
              "invalid argument: no verified public extension catalog is cached");
    refresh(catalog("public", 2, {listed(package)}));
    install_addon_package(core(), write_package(package).string());

    // The next start loads the catalog from the floor; the view names its source and the add-on.
    open();
    ASSERT_TRUE(core().verified_catalogs.contains("public"));
    const auto view = list_trusted_catalog(core(), "public");
    EXPECT_EQ(view.source, "signedCache");
    ASSERT_EQ(view.entries.size(), 1u);
    EXPECT_EQ(view.entries[0].installed_version, "1.0.0");
    EXPECT_EQ(view.entries[0].local_state, "disabled");
    EXPECT_EQ(error_of([&] { list_trusted_catalog(core(), "private"); }),
              "invalid argument: no verified private extension catalog is cached");
}

TEST_F(CatalogRefresh, ARevocationTurnsARunningAddOnOff) {
    refresh(catalog("public", 1, {listed(package)}));
    install_running();
    ASSERT_EQ(stored().entry.state, AddonState::Enabled);
    addons::WebsiteCatalogRevocation revocation{kId, time_text::utc_millis_text(doubles.clock->now()), std::nullopt,
                                                    "Sends data away.", "malware", std::nullopt};
    const auto view = refresh_signed_catalog(core(), catalog("public", 2, {listed(package)}, {revocation}));
    EXPECT_EQ(view.source, "online");
    EXPECT_EQ(stored().entry.state, AddonState::Blocked);
    EXPECT_FALSE(stored().catalog_hold);
    EXPECT_EQ(audit().back().message,
              "Turned off by the signed extension list: invalid argument: signed catalog revoked add-on acme.tools "
              "version 1.0.0: Sends data away. (malware)");
}

TEST_F(CatalogRefresh, AnExpiredListPausesAndACurrentOneRestores) {
    refresh(catalog("public", 1, {listed(package)}));
    install_running();

    // Fifteen days on, the list has expired: the running add-on no longer verifies and is paused.
    doubles.clock->advance(std::chrono::days(15));
    EXPECT_EQ(error_of([&] { require_runnable_addon(core(), kId); }),
              "The signed extension list is out of date. Connect to the internet and open Extensions to refresh it.");
    EXPECT_EQ(stored().entry.state, AddonState::Blocked);
    ASSERT_TRUE(stored().catalog_hold);
    EXPECT_TRUE(stored().catalog_hold->resume_enabled);
    EXPECT_EQ(audit().back().message, "Paused until the signed extension list is refreshed.");
    EXPECT_EQ(addon_registry_listing(core()).addons[0].block_reason, AddonBlockReason::CatalogExpired);

    // A current list under which it verifies again: restored and turned on again.
    refresh(catalog("public", 2, {listed(package)}));
    EXPECT_EQ(stored().entry.state, AddonState::Enabled);
    EXPECT_FALSE(stored().catalog_hold);
    const auto messages = audit_messages();
    EXPECT_EQ(messages[messages.size() - 2], "The signed extension list was refreshed and the package verified again.");
    EXPECT_EQ(messages.back(), "Enabled the add-on.");
}

TEST_F(CatalogRefresh, AHeldAddOnThatStillDoesNotVerifyFails) {
    pause_by_an_expired_list();

    // The current list no longer lists this package.
    refresh(catalog("public", 2, {}));
    EXPECT_EQ(stored().entry.state, AddonState::Failed);
    EXPECT_EQ(stored().entry.failure->code, "package_integrity_failed");
    EXPECT_TRUE(stored().entry.failure->recoverable);
    EXPECT_FALSE(stored().catalog_hold);
    EXPECT_EQ(audit().back().message,
              "The package did not verify against the refreshed list: invalid argument: signed package is not "
              "addressed by the verified catalog");
}

// Paused by an expired list and then quarantined by the user: a current list leaves it quarantined,
// neither failed (which recovery would turn into a disabled add-on without a package) nor on.
TEST_F(CatalogRefresh, AHeldAddOnInQuarantineStaysThere) {
    pause_by_an_expired_list();
    quarantine_addon(core(), kId);

    for (const auto& listed_now : {std::vector<ListedPackage>{}, std::vector{listed(package)}}) {
        refresh(catalog("public", listed_now.empty() ? 2 : 3, listed_now));
        EXPECT_EQ(stored().entry.state, AddonState::Quarantined);
        EXPECT_FALSE(stored().entry.enabled);
    }
}

TEST_F(CatalogRefresh, WhichCatalogGovernsAnAddOn) {
    const auto now = doubles.clock->now();
    auto make = [&](const std::string& audience, std::uint64_t sequence, bool lists, bool expired) {
        const auto generated = expired ? now - std::chrono::days(15) : now;
        auto payload = catalog_payload(audience, sequence, generated, lists ? std::vector{listed(package)}
                                                                            : std::vector<ListedPackage>{});
        return doubles.catalog->verify_signed_catalog(signer_set(test_catalog_signer()), sign_catalog(payload),
                                                      std::nullopt, now);
    };
    EXPECT_EQ(error_of([&] { find_catalog_package({}, kId, now); }),
              "The signed extension list has not been downloaded yet. Connect to the internet and open Extensions.");
    // One cached catalog governs, expired and silent about the add-on as it may be.
    VerifiedCatalogs only{{"public", make("public", 1, false, true)}};
    EXPECT_EQ(find_catalog_package(only, kId, now).audience, "public");
    // Both listing it and current: private; private expired: public; only an expired private lists it: that one.
    VerifiedCatalogs both{{"private", make("private", 1, true, false)}, {"public", make("public", 2, true, false)}};
    EXPECT_EQ(find_catalog_package(both, kId, now).audience, "private");
    both["private"] = make("private", 1, true, true);
    EXPECT_EQ(find_catalog_package(both, kId, now).audience, "public");
    both["public"] = make("public", 2, false, false);
    EXPECT_EQ(find_catalog_package(both, kId, now).audience, "private");
}

}  // namespace
}  // namespace qm::test
