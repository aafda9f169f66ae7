// The account pages against the stand-in account service on 127.0.0.1 (which checks every
// signature on its own), with the credential in a private desktop keyring and config.toml in the
// test's own configuration folder: the profile and its display name, privacy and the local
// telemetry switch, a view road that refuses a dead credential or a foreign contract, one renewal
// for many views, and the add-on downloads within their limits.
//
// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include <nlohmann/json.hpp>

#include "core/config/app_config.hpp"
#include "core/platform/http_client.hpp"
#include "core/records/record.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "fake_account_service.hpp"
#include "features/account/account_client.hpp"
#include "features/account/account_views.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/device_authorization.hpp"
#include "features/account/resource_download.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/commands/report_commands.hpp"

namespace qm::account {
namespace {

using state::AppConfig;
using state::app_config_dir_ensure;
using state::read_config_file;
using state::write_config_file;
using test::error_of;
using test::FakeAccountService;
using json = nlohmann::json;

const std::string kProfilePathText = "/api/v1/account/profile";
const std::string kPrivacyPathText = "/api/v1/account/privacy";
const std::string kNotConnected = "The QVX account is not connected on this device.";
// Ends in a space because the tests append the underlying error text straight onto it, so the pair
// must match the thrown message character for character.
const std::string kRetry =
    "Local telemetry is disabled, but the QVX account preference was not confirmed by the server and still needs "
    "retry. ";

// Gives each test a private environment and service and a keyring entry that is empty at both
// ends. The members exist before the constructor body runs and outlive the destructor body, so
// both deletions act on the test's own environment. A test that needs an account calls sign_in()
// itself; the others begin unconnected.
class AccountPages : public ::testing::Test {
protected:
    AccountPages() { delete_account_credential(); }
    ~AccountPages() override { delete_account_credential(); }

    // Runs the device authorization from start to stored credential. The approval is set between
    // start and poll because one poll has to come back connected. A failed ASSERT here returns
    // from this helper only, so the calling test carries on and fails at its later checks.
    void sign_in() {
        start_device_authorization();
        service_.decide(FakeAccountService::Decision::approved);
        ASSERT_TRUE(poll_device_authorization().connected);
    }
    bool stored() { return load_account_credential().has_value(); }
    static bool local_telemetry() { return read_config_file().telemetry_enabled; }
    // Reads the whole configuration first and writes it back with one field changed, so other
    // settings in the file keep their values. It goes around the account code and sends nothing to
    // the service.
    static void set_local(bool on) {
        AppConfig c = read_config_file();
        c.telemetry_enabled = on;
        write_config_file(c);
    }

    // Must stay declared above service_, which is given the address of its environment when built.
    // Members are destroyed in reverse order, so the environment also outlives the service.
    test::CredEnv env_;
    FakeAccountService service_{&env_.env()};
};

TEST_F(AccountPages, TheProfileIsShownAndRenamedWithTheNameTrimmed) {
    sign_in();
    WebsiteAccountProfileProjection p = account_profile();
    EXPECT_EQ(p.display_name, "Ada Lovelace");
    // Comparing the full text pins more than the values: the field order, an explicit null for a
    // login that never happened, and updated_at keeping its +01:00 offset instead of being turned
    // into UTC.
    EXPECT_EQ(records::to_json(p),
              R"({"display_name":"Ada Lovelace","email":"ada@example.test","status":"active","role":"customer",)"
              R"("email_verified":true,"email_verified_at":"2026-01-02T03:04:05Z","last_login_at":null,)"
              R"("created_at":"2025-06-01T10:00:00Z","updated_at":"2026-12-01T10:00:00+01:00"})");

    p = update_account_profile("  Grace Hopper \t");
    EXPECT_EQ(p.display_name, "Grace Hopper");
    auto patches = service_.requests_to(kProfilePathText);
    // Entry 0 is the read made by account_profile() and entry 1 the rename, so the rename costs
    // one request and no extra read.
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[1].method, "PATCH");
    EXPECT_EQ(patches[1].body, R"({"display_name":"Grace Hopper"})");
    EXPECT_EQ(patches[1].header("Content-Type"), "application/json");
    EXPECT_TRUE(patches[0].signature_ok);
    EXPECT_TRUE(patches[1].signature_ok);

    // A name against the rule is refused before anything is sent.
    EXPECT_EQ(error_of([] { update_account_profile(" x "); }),
              "invalid argument: Display name must be between 2 and 120 characters without control characters.");
    // " x " is three characters as typed but one after trimming, below the minimum of 2, so the
    // length is judged on the trimmed name. The count still standing at 2 shows that nothing was
    // sent.
    EXPECT_EQ(service_.requests_to(kProfilePathText).size(), 2u);
}

TEST_F(AccountPages, TheViewRoadRefusesAnswersOutsideItsContract) {
    sign_in();
    struct Case {
        int status;
        std::string body;
        std::string text;
    };
    // Starts from a valid profile and changes only the role, so the refusal can come from nothing
    // but that value.
    json owner = service_.profile();
    owner["role"] = "owner";
    // Each row fails at a different stage: the service's own error, the contract version, the
    // profile's content, an empty body that is no JSON, and the size. The last body is 307,200
    // spaces plus "{}", over the 262,144 bytes of 256 KiB; leading spaces are legal in JSON, so it
    // is the size that gets it refused.
    const std::vector<Case> cases = {
        {404, R"({"error":"not_found","error_description":"No such view."})", "No such view. (not_found)"},
        {200, json{{"data", service_.profile()}, {"meta", {{"contract", "qvx-account-center"}, {"version", 2}}}}.dump(),
         "QVX account response was invalid: the contract projection did not match contract v1."},
        {200, FakeAccountService::envelope(owner),
         "QVX account response was invalid: the profile projection did not match contract v1."},
        {204, "", "QVX account response was invalid: error decoding response body"},
        {200, std::string(300 * 1024, ' ') + "{}",
         "QVX account response was invalid: the answer was larger than 256 KiB"},
    };
    for (const auto& c : cases) {
        service_.view_answer(kProfilePathText, c.status, c.body);
        // Only the first 80 characters of the body go into a failure message, which keeps the 300
        // KiB row readable.
        EXPECT_EQ(error_of([] { account_profile(); }), c.text) << c.status << " " << c.body.substr(0, 80);
    }
    // None of the failures above costs the user the sign-in; the credential goes only when the
    // answer says that it is dead, as the next step shows.
    EXPECT_TRUE(stored());
    // A revoked device leaves no credential behind, and the next view says it is not connected.
    service_.view_answer(kProfilePathText, 401, R"({"error":"device_revoked"})");
    // This answer has no error_description, so a general sentence stands in front of the code. In
    // the 404 row above the service's own description took that place.
    EXPECT_EQ(error_of([] { account_profile(); }), "The QVX account request was rejected. (device_revoked)");
    EXPECT_FALSE(stored());
    EXPECT_EQ(error_of([] { account_profile(); }), kNotConnected);
}

TEST_F(AccountPages, FiveViewsOnADueTokenRenewItOnce) {
    service_.access_lifetime = std::chrono::seconds(30);  // inside the renewal margin
    sign_in();                                             // renewed once already by the status check
    const std::string refresh = "/api/v1/account/device-credentials/refresh";
    // Fixes the starting count, so that the renewal made during sign-in is not mistaken for one
    // caused by the views.
    ASSERT_EQ(service_.requests_to(refresh).size(), 1u);
    // Has to come before the threads start: the renewal is kept pending, which leaves the other
    // views time to arrive while it is still under way.
    service_.hold_refresh();
    std::vector<std::future<std::string>> views;
    // std::launch::async gives each view a thread of its own. With the default policy a view could
    // be deferred until get() and the five might run one after another, which would not test
    // sharing a renewal.
    for (int i = 0; i < 5; ++i)
        views.push_back(std::async(std::launch::async, [] { return account_profile().display_name; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Raised before the held renewal is let go, so the new token lasts an hour. Another 30 second
    // token would be due again at once, and the views could renew a second time for a proper
    // reason.
    service_.access_lifetime = std::chrono::seconds(3600);
    service_.release();
    // get() also rethrows whatever a view threw on its thread, so a failed view cannot pass
    // unnoticed.
    for (auto& v : views) EXPECT_EQ(v.get(), "Ada Lovelace");
    auto renewals = service_.requests_to(refresh);
    ASSERT_EQ(renewals.size(), 2u);  // one for the five views
    EXPECT_TRUE(renewals[1].signature_ok);
    // The renewal is signed by the device but carries no access token, unlike an ordinary view,
    // since the token is what is being replaced.
    EXPECT_EQ(renewals[1].header("Authorization"), "");
    for (const auto& r : service_.requests_to(kProfilePathText)) EXPECT_TRUE(r.signature_ok);
}

TEST_F(AccountPages, TelemetryIsOffLocallyWhileTheServiceIsAsked) {
    sign_in();
    set_local(true);
    std::vector<bool> local_when_asked;
    // Reads config.toml at the moment the PATCH reaches the service, which makes the order
    // visible: checking the file only after the call could not tell whether it changed before or
    // after the request.
    service_.on_view = [&](const test::AccountServiceRequest& r) {
        if (r.method == "PATCH") local_when_asked.push_back(read_config_file().telemetry_enabled);
    };
    WebsiteAccountPrivacyProjection p = update_account_privacy(false);
    EXPECT_FALSE(p.telemetry.account_enabled);
    EXPECT_FALSE(local_telemetry());
    EXPECT_EQ(service_.requests_to(kPrivacyPathText).back().body, R"({"telemetry_enabled":false})");

    // Turned on again only once the service confirms it is in effect.
    p = update_account_privacy(true);
    EXPECT_TRUE(p.telemetry.effective_enabled);
    EXPECT_TRUE(local_telemetry());
    // One entry for each of the two updates so far. The first shows the switch already off when
    // the service was asked to turn it off; the second shows it still off while turning on was
    // unconfirmed.
    EXPECT_EQ(local_when_asked, (std::vector<bool>{false, false}));

    // The service takes the preference but has intake off: it stays off here.
    service_.telemetry_intake = false;
    // The local switch is on at this point from the step before, so finding it off afterwards
    // means this call turned it off. The account preference is accepted, yet the local switch
    // follows what is in effect, not what was asked for.
    p = update_account_privacy(true);
    EXPECT_TRUE(p.telemetry.account_enabled);
    EXPECT_FALSE(local_telemetry());
    EXPECT_EQ(account_privacy().policy_url, "https://account.zorvharbor.com/privacy");
}

TEST_F(AccountPages, AnUnconfirmedPreferenceLeavesTelemetryOffAndAsksForARetry) {
    sign_in();
    set_local(true);
    // The service answers with the preference still on.
    json still_on = {{"policy_url", "https://account.zorvharbor.com/privacy"},
                     {"terms_url", "https://account.zorvharbor.com/terms"},
                     {"telemetry",
                      {{"account_enabled", true},
                       {"server_intake_enabled", true},
                       {"effective_enabled", true},
                       {"identity_linkage", "none"},
                       {"desktop_opt_out_supported", true}}}};
    // A well-formed privacy view in itself. It is refused because account_enabled is true in reply
    // to a request for false, so the update compares the answer with what was asked as well as
    // checking its form.
    service_.view_answer(kPrivacyPathText, 200, FakeAccountService::envelope(still_on));
    EXPECT_EQ(error_of([] { update_account_privacy(false); }),
              kRetry + "QVX account response was invalid: the privacy update projection did not match contract v1.");
    // The failed confirmation does not undo the local change: telemetry was on before the call and
    // stays off after the error.
    EXPECT_FALSE(local_telemetry());
    // With an empty body there is no error code or description to show, so the text falls back to
    // the HTTP status, still behind the retry sentence.
    service_.view_answer(kPrivacyPathText, 503, "");
    EXPECT_EQ(error_of([] { update_account_privacy(false); }), kRetry + "QVX account service returned HTTP 503.");

    // Not connected: asking for on turns it off and says so, without the retry text.
    set_local(true);
    delete_account_credential();
    EXPECT_EQ(error_of([] { update_account_privacy(true); }), kNotConnected);
    // Even a request to turn telemetry on ends with it off when no account can confirm it;
    // set_local(true) above makes that a real change.
    EXPECT_FALSE(local_telemetry());
}

TEST_F(AccountPages, TheLocalSwitchIsNotRewrittenWhenItAlreadyHolds) {
    // Writes the file directly, so that it exists and already says off before the first stat.
    set_local(false);
    const auto file = app_config_dir_ensure() / "config.toml";
    struct stat before{}, after{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    set_local_telemetry_enabled(false);
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // An unchanged inode therefore means that no write took place, which a look at the file's
    // contents could not show.
    EXPECT_EQ(before.st_ino, after.st_ino);  // a write renames a new file over it
    // The other half of the rule: a value that differs is written, so skipping the write depends
    // on the stored value and not on the call.
    set_local_telemetry_enabled(true);
    EXPECT_TRUE(local_telemetry());
}

TEST_F(AccountPages, SecurityListsTheDevicesAndRevokesAnotherOne) {
    sign_in();
    WebsiteAccountSecurityProjection s = account_security();
    // The later checks index both entries, so the list must hold exactly two: this device first,
    // the other one second.
    ASSERT_EQ(s.desktop_devices.size(), 2u);
    EXPECT_TRUE(s.desktop_devices[0].current);
    EXPECT_EQ(s.desktop_devices[1].status, "active");
    EXPECT_EQ(s.trusted_browsers.size(), 1u);
    const std::string other = FakeAccountService::kOtherDevice;
    // The revocation itself returns the updated security view, so the new status is checked
    // without asking for the view again.
    s = revoke_account_device(other);
    EXPECT_EQ(s.desktop_devices[1].status, "revoked");
    auto sent = service_.requests_to("/api/v1/account/devices/" + other);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "DELETE");
    EXPECT_TRUE(sent[0].signature_ok);
    EXPECT_EQ(service_.revoked(), std::set<std::string>{other});

    // This device and ids in another spelling are refused before anything is sent.
    const std::string me = s.current_device_id.value();
    EXPECT_EQ(error_of([&] { revoke_account_device(me); }),
              "invalid argument: Use Disconnect on this device instead of remote revocation.");
    std::string upper = other;
    // The cast to unsigned char is required: std::toupper has undefined behaviour for a negative
    // char value.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(error_of([&] { revoke_account_device(upper); }),
              "invalid argument: The selected QVX device ID is not canonical.");
    // The newest request of all is still the earlier DELETE, so neither refused id led to any
    // traffic, not even to another path.
    EXPECT_EQ(service_.requests().back().path, "/api/v1/account/devices/" + other);
    EXPECT_TRUE(stored());

    // Not connected: that is what a revocation says, whatever the id.
    delete_account_credential();
    // "nonsense" is no canonical id either, so this answer shows that the connection is checked
    // before the id.
    EXPECT_EQ(error_of([] { revoke_account_device("nonsense"); }), kNotConnected);
}

TEST_F(AccountPages, AHandOffGivesTheCheckedAddressForTheBrowser) {
    // Nobody is signed in yet, so this error shows that the action name is checked before the
    // account, and that its case matters. The same word in lower case gets past that check and
    // stops at the missing account.
    EXPECT_EQ(error_of([] { account_handoff("Security"); }), "invalid argument: Unsupported QVX account handoff action.");
    EXPECT_EQ(error_of([] { account_handoff("security"); }), kNotConnected);
    sign_in();
    WebsiteAccountHandoff h = account_handoff("security");
    EXPECT_EQ(records::to_json(h),
              R"({"action":"security","url":"https://account.zorvharbor.com/account/security-devices",)"
              R"("path":"/account/security-devices","open_in":"external_browser","requires_authentication":true,)"
              R"("requires_mfa":true,"requires_trusted_browser":true,"refresh_sections":["security"]})");
    auto sent = service_.requests_to("/api/v1/account/handoffs/security");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].signature_ok);
    // The url and path agree with each other and with the action; what does not belong is the
    // host. A browser address on a foreign host has to be refused even inside a valid envelope.
    service_.view_answer("/api/v1/account/handoffs/privacy", 200,
                         FakeAccountService::envelope({{"action", "privacy"},
                                                       {"url", "https://evil.test/account/privacy"},
                                                       {"path", "/account/privacy"},
                                                       {"open_in", "external_browser"},
                                                       {"requires_authentication", true},
                                                       {"requires_mfa", true},
                                                       {"requires_trusted_browser", true},
                                                       {"refresh_sections", {"privacy"}}}));
    EXPECT_EQ(error_of([] { account_handoff("privacy"); }),
              "QVX account response was invalid: the handoff projection did not match contract v1.");
}

TEST_F(AccountPages, TheCenterDeveloperAndExtensionViewsComeBackAsReceived) {
    EXPECT_EQ(error_of([] { account_center(); }), kNotConnected);
    sign_in();
    EXPECT_EQ(records::to_json(account_center()),
              R"({"id":"acct-1","display_name":"Ada Lovelace","email":"ada@example.test","status":"active",)"
              R"("role":"customer","email_verified":true,"can_open_admin":false,"sections":{)"
              R"("profile":"/api/v1/account/profile","security":"/api/v1/account/security",)"
              R"("developer":"/api/v1/account/developer","privacy":"/api/v1/account/privacy",)"
              R"("extensions":"/api/v1/account/extensions"}})");
    EXPECT_EQ(records::to_json(account_developer()),
              R"({"application":null,"api_access":{"eligible":false,"scope":"developer:read",)"
              R"("active_token_count":0,"active_device_count":1}})");
    EXPECT_EQ(account_extensions().program.submission_reason, "Submissions open once the runtime ships.");
    for (const char* path : {"/api/v1/account/center", "/api/v1/account/developer", "/api/v1/account/extensions"}) {
        auto sent = service_.requests_to(path);
        // Exactly one request for each view. For the center this also shows that the attempt made
        // before sign-in sent nothing.
        ASSERT_EQ(sent.size(), 1u) << path;
        EXPECT_TRUE(sent[0].signature_ok) << path;
    }
}

// --- add-on reports ---

TEST(CatalogReportRules, AReportNeedsACatalogIdAKnownReasonAndTenToTwoThousandCharacters) {
    // Builds 2000 times "é", which takes two bytes in UTF-8. The text is 4000 bytes long, so it
    // passes only if the limit counts characters and not bytes.
    std::string accented;
    for (int i = 0; i < 2000; ++i) accented += "\xc3\xa9";
    const std::string bad_id = "invalid argument: catalog report add-on ID is invalid";
    const std::string bad_reason = "invalid argument: extension report reason is invalid";
    const std::string bad_details = "invalid argument: extension report details must be between 10 and 2000 characters";
    struct Case {
        std::string id, reason, details, outcome;
    };
    // Every refused row breaks one rule and keeps the others, so the expected text names the
    // cause. The edges are tested from both sides: ids of 128 and 129 characters, details of 2000
    // and 2001. Details are counted after trimming: "  012345678  " is 13 characters as typed but
    // 9 trimmed, and fails.
    const std::vector<Case> cases = {
        {"acme.tool_x-1", "other", "  0123456789  ", "no error"},
        {std::string(128, 'a'), "malware", accented, "no error"},
        {"acme", "privacy", "  012345678  ", bad_details},
        {"acme", "security", accented + "\xc3\xa9", bad_details},
        {"acme", "Privacy", "0123456789", bad_reason},
        {"acme", "spam", "0123456789", bad_reason},
        {"ac me", "policy", "0123456789", bad_id},
        {"ac/me", "policy", "0123456789", bad_id},
        {"\xc3\xa9", "policy", "0123456789", bad_id},
        {std::string(129, 'a'), "policy", "0123456789", bad_id},
        {"", "policy", "0123456789", bad_id},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { addons::validate_catalog_report({c.id, c.reason, c.details}); }), c.outcome)
            << c.id.substr(0, 20) << " " << c.reason;
}

TEST_F(AccountPages, AReportIsSentSignedAndItsReceiptChecked) {
    using addons::commands::report_catalog_addon;
    const addons::TrustedCatalogReportRequest report{"acme.tool", "privacy", "  It uploads my files.  "};
    // This report is valid, so the missing account is what stops it. The next one has an unknown
    // reason and gets the reason error although no account is connected, so the report is checked
    // first.
    EXPECT_EQ(error_of([&] { report_catalog_addon(report); }), kNotConnected);
    EXPECT_EQ(error_of([] { report_catalog_addon({"acme", "spam", "0123456789"}); }),
              "invalid argument: extension report reason is invalid");
    sign_in();
    EXPECT_EQ(records::to_json(report_catalog_addon(report)),
              R"({"reportId":"rep-1","submittedAt":"2026-12-28T02:00:00+00:00"})");
    const std::string path = "/api/v1/account/extensions/reports";
    auto sent = service_.requests_to(path);
    // Of the three calls so far only the one made while signed in reached the service.
    ASSERT_EQ(sent.size(), 1u);
    // The details arrive without their outer spaces, and the keys stand in alphabetical order; the
    // comparison is on the exact text.
    EXPECT_EQ(sent[0].body, R"({"addon_id":"acme.tool","details":"It uploads my files.","reason":"privacy"})");
    EXPECT_TRUE(sent[0].signature_ok);

    const std::string receipt = R"({"data":{"reportId":"rep-2","submittedAt":"2026-12-28T02:00:00Z"}})";
    const std::string omitted = "extension report response omitted its receipt identity or timestamp";
    const std::string undecoded = "extension report response was invalid: error decoding response body";
    struct Case {
        int status;
        std::string body, outcome;
    };
    // Only status 201 counts as accepted: the same kind of receipt with 200 is refused. Either
    // spelling of the keys is read, but both at once, or an unknown key such as "meta", fail to
    // decode. A blank id or a date without a time decodes, but counts as missing.
    const std::vector<Case> cases = {
        {201, R"({"data":{"report_id":"rep-3","submitted_at":"2026-12-28T03:00:00+01:00"}})", "rep-3"},
        {200, receipt, "QVX account service returned HTTP 200."},
        {201, R"({"data":{"reportId":"  ","submittedAt":"2026-12-28T02:00:00Z"}})", omitted},
        {201, R"({"data":{"reportId":"r","submittedAt":"2026-12-28"}})", omitted},
        {201, R"({"data":{"reportId":"r","report_id":"s","submittedAt":"2026-12-28T02:00:00Z"}})", undecoded},
        {201, R"({"data":{"reportId":"r","submittedAt":"2026-12-28T02:00:00Z"},"meta":{}})", undecoded},
        {201, "", undecoded},
    };
    for (const auto& c : cases) {
        service_.view_answer(path, c.status, c.body);
        std::string got;
        try {
            // The variable holds either the receipt id or the error text, so accepted and refused
            // rows share one comparison below.
            got = report_catalog_addon(report).reportId;
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.outcome) << c.status << " " << c.body;
    }
}

// --- add-on downloads ---

std::string bytes(std::size_t n) { return std::string(n, 'p'); }
const std::string kPackage = "/api/v1/account/extensions/packages/0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b10";
const std::string kOverLimit = "invalid argument: extension resource exceeds the download limit";

TEST_F(AccountPages, DownloadsStayWithinTheirLimit) {
    sign_in();
    const std::uint64_t limit = 100'000;
    using R = FakeAccountService::Resource;
    struct Case {
        std::string name;
        R answer;
        std::string outcome;  // "ok" or the error text
    };
    // The third value in an answer makes it chunked and the fourth announces a length other than
    // the one sent. A chunked body has no length in advance, so its limit must be applied while
    // reading. The announced row sends nothing, so there the header alone is enough for a refusal.
    // The cut-off row promises 5000 bytes and delivers 1000.
    const std::vector<Case> cases = {
        {"exactly the limit", R{200, bytes(limit)}, "ok"},
        {"chunked at the limit", R{200, bytes(limit), true}, "ok"},
        {"one over", R{200, bytes(limit + 1)}, kOverLimit},
        {"chunked one over", R{200, bytes(limit + 1), true}, kOverLimit},
        {"announced one over, nothing sent", R{200, "", false, limit + 1}, kOverLimit},
        {"empty", R{200, ""}, "invalid argument: extension resource response was empty"},
        {"cut off mid-body", R{200, bytes(1000), false, 5000},
         "The extension package could not be downloaded. Try again."},
        {"refused", R{403, R"({"error":"forbidden","error_description":"Not for you."})"}, "Not for you. (forbidden)"},
    };
    for (const auto& c : cases) {
        service_.resource_answer(kPackage, c.answer);
        std::string got = "ok";
        try {
            // Throws on refusal, so the size is compared only for rows that succeed, and "got"
            // keeps its "ok" for them.
            EXPECT_EQ(download_extension_resource(kPackage, limit).size(), c.answer.body.size()) << c.name;
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.outcome) << c.name;
    }
    // Every one of them was signed, each with a nonce of its own.
    std::set<std::string> nonces;
    for (const auto& r : service_.requests_to(kPackage)) {
        EXPECT_TRUE(r.signature_ok);
        nonces.insert(r.header("X-QVX-Nonce"));
    }
    // Eight cases must give eight different nonces. A reused nonce would make the set smaller, and
    // a repeated send with a fresh one would make it larger.
    EXPECT_EQ(nonces.size(), cases.size());
    // The 403 row refuses one resource and leaves the credential in place, unlike the 401 tested
    // further down.
    EXPECT_TRUE(stored());
}

// Fails the first `failures` sends as a dropped connection would, then sends for real.
class FlakyGateway : public AccountGateway {
public:
    explicit FlakyGateway(int failures) : failures_(failures) {}
    // Sessions always go to the real gateway, so only the sending step is made to fail.
    std::expected<AccountAccess, AppError> open_session(std::string_view scope) const override {
        return real_.open_session(scope);
    }
    std::expected<AccountReply, AppError> send(const AccountAccess& access, const http::Client& client,
                                               const SignedAccountRequest& request) const override {
        // Counted before the failure is decided, so the total covers attempts that never reach the
        // service.
        ++sends;
        // Compares first and decrements after: with 2 failures the tests see 2, 1, 0, so the first
        // two sends fail and the third goes through. Below zero the counter keeps letting sends
        // pass.
        if (failures_-- > 0)
            return std::unexpected(AppError::other("Could not reach the QVX account service. Try again."));
        return real_.send(access, client, request);
    }
    mutable int sends = 0;

private:
    // Taken when the object is built, which is why the tests create it before they install the
    // override that puts it in use.
    const AccountGateway& real_ = account_gateway();
    // Mutable, like the counter above, because send() is const in the interface and still has to
    // keep count.
    mutable int failures_;
};

TEST_F(AccountPages, ADownloadIsSentAtMostThreeTimes) {
    sign_in();
    service_.resource_answer(std::string(kAccountCatalogPath), {200, "catalog"});
    {
        FlakyGateway two(2);
        // Declared after the gateway it refers to, so it is destroyed first and the override never
        // outlives its target. The inner block ends it before the next gateway is installed.
        AccountGatewayOverride use(two);
        EXPECT_EQ(download_extension_resource(kAccountCatalogPath, kCatalogDownloadLimit), "catalog");
        // Two failed attempts and the successful third.
        EXPECT_EQ(two.sends, 3);
    }
    {
        FlakyGateway three(3);
        AccountGatewayOverride use(three);
        EXPECT_EQ(error_of([] { download_extension_resource(kAccountCatalogPath, kCatalogDownloadLimit); }),
                  "Could not reach the QVX account service. Try again.");
        // The third failure uses up the last attempt and its error is what the caller gets; a
        // fourth send would have succeeded, so the limit is what stops it.
        EXPECT_EQ(three.sends, 3);
    }
    // Six sends were tried in both blocks, but five were failed inside the gateway, so the service
    // saw one.
    EXPECT_EQ(service_.requests_to(std::string(kAccountCatalogPath)).size(), 1u);
}

TEST_F(AccountPages, ADownloadRefusedForItsCredentialForgetsIt) {
    sign_in();
    // The body is not JSON and gives no error code, so the status 401 alone is enough to drop the
    // credential and choose the text.
    service_.resource_answer(std::string(kAccountCatalogPath), {401, "no"});
    EXPECT_EQ(error_of([] { download_extension_resource(kAccountCatalogPath, kCatalogDownloadLimit); }),
              "The saved QVX account credential is invalid, expired, revoked, or rejected.");
    EXPECT_FALSE(stored());
    EXPECT_EQ(error_of([] { download_extension_resource(kAccountCatalogPath, kCatalogDownloadLimit); }),
              kNotConnected);
    // A refused target is refused before the account is even looked at.
    EXPECT_EQ(error_of([] { download_extension_resource("/api/v1/account", 10); }),
              "invalid argument: extension resource request target is not allowed");
}

TEST_F(AccountPages, ThePublicCatalogNeedsNoAccount) {
    const std::string path(kPublicCatalogPath);
    service_.resource_answer(path, {200, "public catalog"});
    // No sign_in() comes before this, so the fetch has to work with an empty keyring.
    EXPECT_EQ(fetch_public_catalog(kCatalogDownloadLimit), "public catalog");
    auto sent = service_.requests_to(path);
    ASSERT_EQ(sent.size(), 1u);
    // Signing out is not enough here: the request must not carry anything that could identify the
    // device or installation either. An empty string is what the service's record gives for these
    // headers.
    for (const char* h : {"Authorization", "X-QVX-Device-ID", "X-QVX-Signature", "X-QVX-Request-ID",
                          "X-QVX-Installation-ID"})
        EXPECT_EQ(sent[0].header(h), "") << h;
    service_.resource_answer(path, {503, "busy"});
    EXPECT_EQ(error_of([] { fetch_public_catalog(kCatalogDownloadLimit); }),
              "public catalog download returned HTTP 503 Service Unavailable.");
    // Eleven bytes against a limit of ten, one over, so the public road has the same size rule and
    // error text as the signed downloads.
    service_.resource_answer(path, {200, bytes(11)});
    EXPECT_EQ(error_of([] { fetch_public_catalog(10); }), kOverLimit);
    service_.resource_answer(path, {200, ""});
    EXPECT_EQ(error_of([] { fetch_public_catalog(10); }), "invalid argument: extension resource response was empty");
}

}  // namespace
}  // namespace qm::account
