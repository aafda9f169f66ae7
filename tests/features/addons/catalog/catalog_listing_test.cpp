// A verified catalog as the host uses it: listing entries with their fit and withdrawals, the
// listing completed from the registry, package selection and the update notices.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/catalog_listing.hpp"
#include "features/addons/catalog/catalog_verification.hpp"

namespace qm::test {
namespace {

using namespace addons;
using nlohmann::json;
using namespace std::chrono_literals;

const time_text::UtcTime kNow = time_text::UtcTime(std::chrono::seconds(1772352000));  // 2026-03-01T08:00:00Z

json version(const std::string& v, char digest, json capabilities = json::array(), std::string minimum = "3.0.0",
             std::string maximum = "3.9.9") {
    return {{"version", v},
            {"compatibility", {{"minimum_qvx_version", minimum}, {"maximum_qvx_version", maximum}}},
            {"package_sha256", std::string(64, digest)},
            {"package_request_target", "/api/v1/account/extensions/catalog"},
            {"published_at", "2026-02-28T10:00:00Z"},
            {"source", {{"url", "https://code.example/owner/tool"}, {"revision", std::string(40, 'b')}}},
            {"capabilities", std::move(capabilities)}};
}

json cap(const std::string& name, bool required, json scopes) {
    return {{"name", name}, {"configuration", {{"required", required}, {"scopes", std::move(scopes)}}}};
}

VerifiedCatalog catalog_of(json entries, json revocations = json::array(), time_text::UtcTime now = kNow) {
    json p = {{"schema", "qvx.extension.catalog"}, {"schema_version", "1.0"}, {"audience", "public"}, {"sequence", 9},
              {"generated_at", "2026-03-01T07:00:00Z"}, {"entries", std::move(entries)},
              {"revocations", std::move(revocations)}};
    VerifiedCatalog c = parse_catalog_payload(records::from_value<addons::CatalogPayload>(p), now);
    c.signature.key_id = "qvx-test-catalog-2026";
    return c;
}

json entry(const std::string& slug, json versions) {
    return {{"slug", slug}, {"name", "Tool " + slug}, {"publisher", "Example"}, {"summary", "Checks things."},
            {"visibility", "public"}, {"versions", std::move(versions)}};
}

json revocation(const std::string& addon, std::optional<std::string> v, const std::string& at) {
    json r = {{"addon_id", addon}, {"reason_code", "bug"}, {"reason", "Broken build"}, {"effective_at", at}};
    if (v) r["version"] = *v;
    return r;
}

TEST(CatalogListing, EntriesShowFitRefusedCapabilitiesAndWithdrawals) {
    const auto c = catalog_of(json::array({
        entry("fits", json::array({version("1.0.0", 'a', json::array(), "3.0.3", "3.0.3")})),
        entry("newer", json::array({version("1.0.0", 'b', json::array(), "3.0.4", "3.9.9")})),
        entry("writes", json::array({version("1.0.0", 'c', json::array({cap("ai.request", false, {}), cap("git.write", false, {})}))})),
        entry("all", json::array({version("1.0.0", 'd', json::array({cap("ai.request", false, {}), cap("workspace.write", false, {}),
                                                                      cap("git.write", false, {})}))})),
        entry("gone", json::array({version("1.0.0", 'e')})),
        entry("later", json::array({version("1.0.0", 'f')})),
    }), json::array({revocation("gone", std::nullopt, "2026-02-01T00:00:00Z"),
                     revocation("later", std::nullopt, "2026-03-02T00:00:00Z")}));
    const auto& e = c.entries;
    EXPECT_TRUE(e[0].compatible);
    EXPECT_EQ(e[0].compatibility_reason, std::nullopt);
    EXPECT_FALSE(e[1].compatible);
    EXPECT_EQ(e[1].compatibility_reason, "This version does not work with Quillmoor 3.0.3.");
    EXPECT_EQ(e[2].compatibility_reason,
              "This extension asks to change Git data and send AI requests, which this version of Quillmoor cannot do, "
              "so it was refused.");
    EXPECT_EQ(e[3].compatibility_reason,
              "This extension asks to change repository files, change Git data and send AI requests, which this "
              "version of Quillmoor cannot do, so it was refused.");
    EXPECT_FALSE(e[3].compatible);
    EXPECT_EQ(e[4].compatibility_reason, "This extension was withdrawn: Broken build");
    ASSERT_TRUE(e[4].revocation);
    EXPECT_EQ(e[4].revocation->effective_at, "2026-02-01T00:00:00+00:00");
    EXPECT_TRUE(e[5].compatible);  // withdrawn only from tomorrow
    EXPECT_EQ(catalog_of(json::array({entry("later", json::array({version("1.0.0", 'f')}))}),
                         json::array({revocation("later", std::nullopt, "2026-03-02T00:00:00Z")}), kNow + 24h)
                  .entries[0].compatibility_reason,
              "This extension was withdrawn: Broken build");
}

TEST(CatalogListing, SelectionRefusesExpiredCatalogsAndRevokedPackages) {
    const auto c = catalog_of(json::array({entry("tool", json::array({version("1.0.0", 'a'), version("1.10.0", 'b')}))}),
                              json::array({revocation("tool", "1.0.0", "2026-02-01T00:00:00Z")}));
    EXPECT_EQ(c.entries[0].latest_version.version, "1.10.0");
    EXPECT_EQ(c.entries[0].revocation, std::nullopt);
    EXPECT_EQ(find_catalog_package_for_addon(c, "tool", std::nullopt, kNow).version, "1.10.0");
    EXPECT_EQ(error_of([&] { find_catalog_package_for_addon(c, "tool", "1.0.0", kNow); }),
              "invalid argument: signed catalog revoked add-on tool version 1.0.0: Broken build (bug)");
    EXPECT_EQ(error_of([&] { find_catalog_package_for_addon(c, "other", std::nullopt, kNow); }),
              "invalid argument: no signed catalog package matches add-on other");
    EXPECT_EQ(select_catalog_version(c, "tool", "1.10.0", std::string(64, 'b'), kNow), 9u);
    EXPECT_EQ(error_of([&] { select_catalog_version(c, "tool", "1.10.0", std::string(64, 'a'), kNow); }),
              "invalid argument: signed package is not addressed by the verified catalog");
    EXPECT_EQ(error_of([&] { select_catalog_version(c, "tool", "1.0.0", std::string(64, 'a'), kNow); }),
              "invalid argument: signed catalog revoked add-on tool version 1.0.0: Broken build (bug)");
    // A revoked newest version is refused, not replaced by an older one.
    const auto newest_revoked = catalog_of(json::array({entry("tool", json::array({version("1.0.0", 'a'), version("1.1.0", 'b')}))}),
                                           json::array({revocation("tool", "1.1.0", "2026-02-01T00:00:00Z")}));
    EXPECT_EQ(error_of([&] { find_catalog_package_for_addon(newest_revoked, "tool", std::nullopt, kNow); }),
              "invalid argument: signed catalog revoked add-on tool version 1.1.0: Broken build (bug)");

    // Generated 15 days ago: expired from its fourteenth day on, still listed.
    const auto expiry = c.expires_at;
    EXPECT_FALSE(catalog_freshness(c, "online", expiry - 1ns).expired);
    const auto listing = catalog_freshness(c, "signedCache", expiry);
    EXPECT_TRUE(listing.expired);
    EXPECT_EQ(listing.expires_at, "2026-03-15T07:00:00+00:00");
    EXPECT_EQ(listing.source, "signedCache");
    EXPECT_EQ(listing.entries.size(), 1u);
    const std::string out_of_date(kCatalogOutOfDateText);
    EXPECT_EQ(error_of([&] { find_catalog_package_for_addon(c, "tool", std::nullopt, kNow + 15 * 24h); }), out_of_date);
    EXPECT_EQ(error_of([&] { select_catalog_version(c, "tool", "1.10.0", std::string(64, 'b'), expiry); }), out_of_date);
}

AddonRegistryEntry installed(const std::string& id, const std::string& v, std::vector<CapabilityRequest> caps,
                             bool enabled, AddonState state) {
    AddonRegistryEntry e;
    e.id = id;
    e.manifest.id = id;
    e.manifest.version = v;
    e.manifest.capabilities = std::move(caps);
    e.enabled = enabled;
    e.state = state;
    return e;
}

TEST(CatalogListing, AnnotationComparesVersionsNumericallyAndListsPermissionChanges) {
    const auto c = catalog_of(json::array({
        entry("tool", json::array({version("1.10.0", 'a', json::array({cap("git.read", true, {"b", "a"}),
                                                                       cap("task.run", false, {"phpunit"})}))})),
        entry("same", json::array({version("2.0.0", 'b')})),
        entry("fresh", json::array({version("1.0.0", 'c')})),
    }));
    auto listing = catalog_freshness(c, "online", kNow);
    const std::vector<AddonRegistryEntry> registry = {
        installed("tool", "1.2.0", {{CapabilityId::GitRead, true, {"a", "b"}}, {CapabilityId::WorkspaceRead, false, {}}},
                  false, AddonState::Quarantined),
        installed("same", "2.0.0", {}, true, AddonState::Enabled),
    };
    annotate_catalog_entries(listing, registry);
    const auto& tool = listing.entries[0];
    EXPECT_EQ(tool.installed_version, "1.2.0");
    EXPECT_TRUE(tool.update_available);
    EXPECT_EQ(tool.local_state, "quarantined");
    ASSERT_EQ(tool.permission_changes.size(), 3u);
    EXPECT_EQ(tool.permission_changes[0].change, "changed");
    EXPECT_EQ(tool.permission_changes[0].previous_scopes, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tool.permission_changes[1].change, "added");
    EXPECT_EQ(tool.permission_changes[1].capability_id, CapabilityId::TaskRun);
    EXPECT_EQ(tool.permission_changes[1].previous_required, std::nullopt);
    EXPECT_EQ(tool.permission_changes[2].change, "removed");
    EXPECT_EQ(tool.permission_changes[2].required, std::nullopt);
    EXPECT_FALSE(listing.entries[1].update_available);
    EXPECT_TRUE(listing.entries[1].permission_changes.empty());
    EXPECT_EQ(listing.entries[1].local_state, "enabled");
    EXPECT_EQ(listing.entries[2].installed_version, std::nullopt);
    EXPECT_EQ(listing.entries[2].local_state, std::nullopt);
}

TEST(CatalogListing, UpdateNoticesAreNotRepeatedWhileShown) {
    auto listing = catalog_freshness(catalog_of(json::array({entry("tool", json::array({version("1.1.0", 'a')}))})), "online", kNow);
    annotate_catalog_entries(listing, std::vector{installed("tool", "1.0.0", {}, true, AddonState::Enabled)});
    std::vector<CatalogNoticeSink::Notice> store;
    std::vector<std::string> links;
    std::int64_t clock = 1'000'000'000'000;
    CatalogNoticeSink sink{[&] { return store; },
                           [&](const std::string& title, const std::string& body, const std::string& link) {
                               store.push_back({title, body, false, clock});
                               links.push_back(link);
                           }};
    notify_catalog_updates(listing, sink, clock);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].title, "Tool tool update available");
    EXPECT_EQ(store[0].body, "Version 1.1.0 is ready. Open Extensions, then Updates, to review and install it.");
    EXPECT_EQ(links[0], "qvx:extensions/updates");
    notify_catalog_updates(listing, sink, clock + 691'200'000);  // 8 days on: still shown
    EXPECT_EQ(store.size(), 1u);
    notify_catalog_updates(listing, sink, clock + 691'200'001);
    EXPECT_EQ(store.size(), 2u);
    store.back().dismissed = true;  // dismissed: the next listing posts it again
    notify_catalog_updates(listing, sink, clock + 691'200'002);
    EXPECT_EQ(store.size(), 3u);
    // A failing post does not fail the listing.
    CatalogNoticeSink failing{[] { return std::vector<CatalogNoticeSink::Notice>{}; },
                              [](const std::string&, const std::string&, const std::string&) { throw std::runtime_error("full"); }};
    EXPECT_NO_THROW(notify_catalog_updates(listing, failing, clock));
}

}  // namespace
}  // namespace qm::test
