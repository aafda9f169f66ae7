// The account pages' rules that need no service: the view envelope and its contract, the display
// name, the profile and privacy checks, links on the account origin, the telemetry confirmation,
// and which download targets are allowed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/account/account_views.hpp"
#include "features/account/projection.hpp"
#include "features/account/resource_download.hpp"

namespace qm::account {
namespace {

using test::error_of;
using json = nlohmann::json;

// Two kinds of refusal are kept apart below: this text is for a body that does not decode into the
// envelope, the next one for an envelope that decodes but names another contract or version.
const std::string kDecodeFailed = "QVX account response was invalid: error decoding response body";
const std::string kContract = "QVX account response was invalid: the contract projection did not match contract v1.";
const std::string kProfile = "QVX account response was invalid: the profile projection did not match contract v1.";
const std::string kPrivacy = "QVX account response was invalid: the privacy projection did not match contract v1.";
const std::string kNameRule =
    "invalid argument: Display name must be between 2 and 120 characters without control characters.";

// The smallest payload that can travel in the envelope, so the cases below test the envelope's
// rules and not those of a real view.
struct Small {
    std::string name;
};
// The pointer parameter has no name and is not read; its type alone selects this overload for
// Small.
constexpr auto record_fields(const Small*) {
    using namespace records;
    return record<Small>("Small", req("name", &Small::name));
}

TEST(AccountPagesRules, TheEnvelopeYieldsItsDataOnlyUnderThisContract) {
    const std::string meta = R"("meta":{"contract":"qvx-account-center","version":1})";
    struct Case {
        std::string body;
        std::string outcome;  // the data's name, or the error text
    };
    // Member order, an unknown member and a trailing newline do no harm. Version 2 decodes and
    // then misses the contract, while 256, -1 and 1.5 already fail to decode. A repeated data
    // member is refused instead of one of the two winning, and so is a second document after the
    // first.
    const std::vector<Case> cases = {
        {R"({"data":{"name":"a"},)" + meta + "}", "a"},
        {"{" + meta + R"(,"data":{"name":"b"}})", "b"},
        {R"({"data":{"name":"c"},"more":[1],)" + meta + "}", "c"},
        {R"({"data":{"name":"d"},)" + meta + "}\n", "d"},
        {R"({"data":{"name":"a"},"meta":{"contract":"qvx-account-center","version":2}})", kContract},
        {R"({"data":{"name":"a"},"meta":{"contract":"QVX-account-center","version":1}})", kContract},
        {R"({"data":{"name":"a"},"meta":{"contract":"qvx-account-center","version":256}})", kDecodeFailed},
        {R"({"data":{"name":"a"},"meta":{"contract":"qvx-account-center","version":-1}})", kDecodeFailed},
        {R"({"data":{"name":"a"},"meta":{"contract":"qvx-account-center","version":1.5}})", kDecodeFailed},
        {"{" + meta + "}", kDecodeFailed},
        {R"({"data":{"name":"a"}})", kDecodeFailed},
        {R"({"data":{"name":"a"},"data":{"name":"b"},)" + meta + "}", kDecodeFailed},
        {R"({"data":{"name":"a"},)" + meta + "} {}", kDecodeFailed},
        {"", kDecodeFailed},
        {"<html>", kDecodeFailed},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            // Decoding reports failure by throwing AppError. Name and error text land in the same
            // string, so one comparison serves both outcomes; another exception type would escape
            // and fail the test.
            got = decode_account_projection<Small>(c.body).name;
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.outcome) << c.body;
    }
}

TEST(AccountPagesRules, DisplayNamesAreTrimmedAndHeldToTheirRule) {
    std::string letters;
    // 120 characters but 240 bytes: the longest name allowed, which passes only if the limit
    // counts characters. One more é makes 121 and is refused.
    for (int i = 0; i < 120; ++i) letters += "\xc3\xa9";  // é
    struct Case {
        std::string in;
        std::string out;  // the name sent, or the error text
    };
    // Trimming comes before the checks. NEL at the end is therefore dropped, while the same
    // character inside the name is refused as a control character; blanks alone shrink to nothing
    // and fall under the minimum of 2.
    const std::vector<Case> cases = {
        {"  Ada  ", "Ada"},
        {"\xc2\xa0" "Ada\xc2\x85", "Ada"},            // NBSP and NEL at the ends are trimmed
        {"Ada\xc2\xa0Lovelace", "Ada\xc2\xa0Lovelace"},  // NBSP inside stays
        {"Al", "Al"},
        {letters, letters},
        {letters + "\xc3\xa9", kNameRule},
        {"A", kNameRule},
        {"   \t ", kNameRule},
        {"Ada\tL", kNameRule},
        {"Ada\nL", kNameRule},
        {"Ada\xc2\x85L", kNameRule},
        {"Ada\x7fL", kNameRule},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            got = normalize_display_name(c.in);
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.out) << c.in;
    }
}

// The fields are filled by position, so a change in the struct's order can compile and still put a
// text in the wrong field. The dates deliberately differ in form: T or t or a space in the middle,
// Z or a numeric offset at the end.
WebsiteAccountProfileProjection good_profile() {
    return {"Ada", "ada@example.test", "active", "customer", true, "2026-01-02T03:04:05Z", std::nullopt,
            "2025-06-01 10:00:00+02:00", "2026-12-01t10:00:00Z"};
}

TEST(AccountPagesRules, AProfileMustBeActiveVerifiedAndOfAKnownRole) {
    EXPECT_EQ(error_of([] { validate_profile_projection(good_profile()); }), "no error");
    // The staff roles pass with the rest of the profile unchanged, so a role on its own does not
    // call for other values here.
    for (const char* role : {"support", "super_admin", "extension_reviewer"}) {
        auto p = good_profile();
        p.role = role;
        EXPECT_EQ(error_of([&] { validate_profile_projection(p); }), "no error") << role;
    }
    using Change = std::function<void(WebsiteAccountProfileProjection&)>;
    // Each row breaks one rule. "Unverified staff" changes two fields, but super_admin has just
    // passed with a verified address, so the missing verification is what gets it refused.
    const std::vector<std::pair<std::string, Change>> broken = {
        {"blank name", [](auto& p) { p.display_name = " \t"; }},
        {"blank email", [](auto& p) { p.email = ""; }},
        {"suspended", [](auto& p) { p.status = "suspended"; }},
        {"unknown role", [](auto& p) { p.role = "admin"; }},
        {"unverified staff", [](auto& p) { p.role = "super_admin", p.email_verified = false; }},
        {"created not a date", [](auto& p) { p.created_at = "yesterday"; }},
        {"no offset", [](auto& p) { p.updated_at = "2026-12-01T10:00:00"; }},
        {"last login not a date", [](auto& p) { p.last_login_at = "soon"; }},
    };
    for (const auto& [name, change] : broken) {
        // A new profile for each row, so that one row's change does not carry over and hide the
        // next rule.
        auto p = good_profile();
        change(p);
        EXPECT_EQ(error_of([&] { validate_profile_projection(p); }), kProfile) << name;
    }
}

TEST(AccountPagesRules, PrivacyLinksLieOnTheAccountOrigin) {
    const std::string origin = "https://account.zorvharbor.com";
    // Origins are compared by their parts, not as text: port 443 equals no port under https, and
    // the host may be in capitals. User information is refused even when it is a password alone,
    // and a bare ? or # counts as a query or fragment although nothing follows it.
    const std::vector<std::pair<std::string, bool>> links = {
        {"https://account.zorvharbor.com/privacy", true},
        {"https://account.zorvharbor.com:443/privacy", true},
        {"https://ACCOUNT.zorvharbor.com/a/b", true},
        {"https://account.zorvharbor.com:8443/privacy", false},
        {"http://account.zorvharbor.com/privacy", false},
        {"https://user@account.zorvharbor.com/privacy", false},
        {"https://:pw@account.zorvharbor.com/privacy", false},
        {"https://account.zorvharbor.com/privacy?", false},
        {"https://account.zorvharbor.com/privacy#", false},
        {"https://account.zorvharbor.com/privacy?a=1", false},
        {"https://evil.test/privacy", false},
        {"/privacy", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [link, ok] : links) EXPECT_EQ(is_account_origin_link(link, origin), ok) << link;
    // An origin that cannot be parsed gives false for an otherwise good link, not an exception.
    EXPECT_FALSE(is_account_origin_link("https://account.zorvharbor.com/privacy", "not a url"));
}

TEST(AccountPagesRules, PrivacyTelemetryStateMustBeConsistent) {
    const std::string origin = "https://account.zorvharbor.com";
    // Returns a new, consistent state on each call: the account setting and the server's intake
    // are both on, so the effective setting is on too.
    auto base = [&] {
        WebsiteAccountPrivacyProjection p;
        p.policy_url = origin + "/privacy";
        p.terms_url = origin + "/terms";
        p.telemetry = {true, true, true, "none", true};
        return p;
    };
    EXPECT_EQ(error_of([&] { validate_privacy_projection(base(), origin); }), "no error");
    using Change = std::function<void(WebsiteAccountPrivacyProjection&)>;
    // effective_enabled must equal account_enabled and server_intake_enabled taken together. The
    // first three rows break this from each side; in the third, both inputs are on and the result
    // is off.
    const std::vector<std::pair<std::string, Change>> broken = {
        {"effective without account", [](auto& p) { p.telemetry.account_enabled = false; }},
        {"effective without intake", [](auto& p) { p.telemetry.server_intake_enabled = false; }},
        {"not effective though both on", [](auto& p) { p.telemetry.effective_enabled = false; }},
        {"linked to the account", [](auto& p) { p.telemetry.identity_linkage = "pseudonymous"; }},
        {"no opt-out", [](auto& p) { p.telemetry.desktop_opt_out_supported = false; }},
        {"policy elsewhere", [](auto& p) { p.policy_url = "https://evil.test/privacy"; }},
        {"terms with a query", [&](auto& p) { p.terms_url = origin + "/terms?x"; }},
    };
    for (const auto& [name, change] : broken) {
        auto p = base();
        change(p);
        EXPECT_EQ(error_of([&] { validate_privacy_projection(p, origin); }), kPrivacy) << name;
    }
    // The confirmation: on locally only when asked for and in effect.
    auto answered = base();
    EXPECT_TRUE(confirm_privacy_update(true, answered));
    // The account setting is on, but the server's intake is off, so the effective setting is off.
    // That state is consistent.
    answered.telemetry = {true, false, false, "none", true};
    // Asking for telemetry and getting this answer is no error, but the result is false because it
    // is not in effect.
    EXPECT_FALSE(confirm_privacy_update(true, answered));
    // The same answer contradicts a request to switch off, since the account setting is still on.
    // That is an error and not a plain false, which would look like a confirmed opt-out.
    EXPECT_EQ(error_of([&] { confirm_privacy_update(false, answered); }),
              "QVX account response was invalid: the privacy update projection did not match contract v1.");
    // Now the account setting is off as requested, and intake being on at the server does not
    // matter.
    answered.telemetry = {false, true, false, "none", true};
    EXPECT_FALSE(confirm_privacy_update(false, answered));
}

TEST(AccountPagesRules, OnlyTheCatalogsAndCanonicalPackagesMayBeDownloaded) {
    const std::string not_allowed = "invalid argument: extension resource request target is not allowed";
    const std::string bad_package = "invalid argument: extension package request target is invalid";
    // The two catalog paths must match exactly, so a slash or query at the end is refused.
    // Anything after the packages prefix must be one UUID in lower case with hyphens; a failure
    // there has its own text, which shows how far the target got.
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"/api/v1/extensions/catalog/public", "no error"},
        {"/api/v1/account/extensions/catalog", "no error"},
        {"/api/v1/account/extensions/packages/0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b10", "no error"},
        {"/api/v1/account/extensions/packages/0B6F2A5E-8C1D-4E7A-9F3B-2D4C6E8A0B10", bad_package},
        {"/api/v1/account/extensions/packages/0b6f2a5e8c1d4e7a9f3b2d4c6e8a0b10", bad_package},
        {"/api/v1/account/extensions/packages/", bad_package},
        {"/api/v1/account/extensions/packages/0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b10/../x", bad_package},
        {"/api/v1/account/extensions/catalog/", not_allowed},
        {"/api/v1/account/extensions/catalog?x=1", not_allowed},
        {"/api/v1/account", not_allowed},
        {"https://evil.test/api/v1/account/extensions/catalog", not_allowed},
    };
    for (const auto& [target, outcome] : targets)
        EXPECT_EQ(error_of([&] { check_extension_resource_target(target); }), outcome) << target;
}

TEST(AccountPagesRules, OnlyAnotherDeviceNamedCanonicallyMayBeRevoked) {
    const std::string me = "0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b10";
    const std::string other = "5d1c7a3e-2b4f-4c6d-8e9a-0f1b2c3d4e5f";
    const std::string invalid = "invalid argument: The selected QVX device ID is invalid.";
    const std::string not_canonical = "invalid argument: The selected QVX device ID is not canonical.";
    // There are three ways to fail. Text that is no UUID is invalid. A UUID in another spelling,
    // such as capitals, no hyphens, braces or the urn form, is recognised but not canonical. This
    // device's own ID is well formed and still refused, because disconnecting is a separate
    // action.
    const std::vector<std::pair<std::string, std::string>> ids = {
        {other, "/api/v1/account/devices/" + other},
        {"5D1C7A3E-2B4F-4C6D-8E9A-0F1B2C3D4E5F", not_canonical},
        {"5d1c7a3e2b4f4c6d8e9a0f1b2c3d4e5f", not_canonical},
        {"{" + other + "}", not_canonical},
        {"urn:uuid:" + other, not_canonical},
        {"not-a-device", invalid},
        {"", invalid},
        {other + "/../x", invalid},
        {me, "invalid argument: Use Disconnect on this device instead of remote revocation."},
    };
    for (const auto& [id, outcome] : ids) {
        std::string got;
        try {
            // Success yields the request path with the ID placed in it, so the strict spelling
            // also keeps slashes and dots out of that path.
            got = device_revoke_path(id, me);
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, outcome) << id;
    }
}

TEST(AccountPagesRules, TheSecurityViewMustShowThisDeviceActiveBehindMfa) {
    const std::string me = "0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b10";
    const std::string kSecurity =
        "QVX account response was invalid: the security projection did not match contract v1.";
    auto base = [&] {
        WebsiteAccountSecurityProjection s;
        s.mfa.enabled = true;
        s.email = {true, "2026-01-02T03:04:05Z"};
        s.current_device_id = me;
        // The second device is revoked and the view is still valid: being active is asked of the
        // current device, not of the others.
        s.desktop_devices = {{me, "QVX desktop", "active", true, "2027-01-01T00:00:00Z", std::nullopt, std::nullopt},
                             {"other", "Laptop", "revoked", false, "2027-01-01 00:00:00+01:00", std::nullopt,
                              "2026-12-01T00:00:00Z"}};
        // An expired browser is acceptable as well. Its status has to be a known one, not an
        // active one.
        s.trusted_browsers = {{"b1", "Browser", "expired", "2026-01-01T00:00:00Z", std::nullopt, std::nullopt}};
        return s;
    };
    EXPECT_EQ(error_of([&] { validate_security_projection(base(), me); }), "no error");
    using Change = std::function<void(WebsiteAccountSecurityProjection&)>;
    // The current device is tied down from several sides: the view's ID must be this device's, and
    // the first entry marked current must carry that ID and be active. "First current is another"
    // marks both entries and swaps them, so the wrong one is met first.
    const std::vector<std::pair<std::string, Change>> broken = {
        {"mfa off", [](auto& s) { s.mfa.enabled = false; }},
        {"e-mail unverified", [](auto& s) { s.email.verified = false; }},
        {"verified at not a date", [](auto& s) { s.email.verified_at = "today"; }},
        {"no current device id", [](auto& s) { s.current_device_id.reset(); }},
        {"another current device id", [](auto& s) { s.current_device_id = "other"; }},
        {"no device marked current", [](auto& s) { s.desktop_devices[0].current = false; }},
        {"current device expired", [](auto& s) { s.desktop_devices[0].status = "expired"; }},
        {"first current is another", [](auto& s) { s.desktop_devices[1].current = true, std::swap(s.desktop_devices[0], s.desktop_devices[1]); }},
        {"no devices", [](auto& s) { s.desktop_devices.clear(); }},
        {"browser of unknown status", [](auto& s) { s.trusted_browsers[0].status = "paused"; }},
        {"browser expiry not a date", [](auto& s) { s.trusted_browsers[0].expires_at = "later"; }},
        {"device with a blank name", [](auto& s) { s.desktop_devices[1].name = " "; }},
        {"device last used not a date", [](auto& s) { s.desktop_devices[1].last_used_at = "x"; }},
    };
    for (const auto& [name, change] : broken) {
        auto s = base();
        change(s);
        EXPECT_EQ(error_of([&] { validate_security_projection(s, me); }), kSecurity) << name;
    }
    // Of two devices marked current only the first counts.
    auto two = base();
    // The order is the difference from the swapped row above: this device still comes first, so
    // the second mark changes nothing.
    two.desktop_devices[1].current = true;
    EXPECT_EQ(error_of([&] { validate_security_projection(two, me); }), "no error");
}

TEST(AccountPagesRules, HandOffOriginsAreHttpsOrLoopbackHttp) {
    const std::vector<std::pair<std::string, bool>> origins = {
        {"https://account.zorvharbor.com", true},
        {" https://account.zorvharbor.com/ ", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.9.9.9", true},
        {"http://LOCALHOST:3000", true},
        {"http://[::1]:3000", true},
        {"http://account.zorvharbor.com", false},
        {"http://127.evil.test", false},
        {"http://10.0.0.1", false},
        {"https://user@account.zorvharbor.com", false},
        {"https://account.zorvharbor.com/base", false},
        {"https://account.zorvharbor.com/?x", false},
        {"https://account.zorvharbor.com/#", false},
        {"ftp://account.zorvharbor.com", false},
        {"not an origin", false},
    };
    for (const auto& [origin, ok] : origins) EXPECT_EQ(is_handoff_origin(origin), ok) << origin;
}

TEST(AccountPagesRules, AHandOffMustAnswerItsActionOnTheAccountOrigin) {
    const std::string origin = "https://account.zorvharbor.com";
    const std::string kHandoff = "QVX account response was invalid: the handoff projection did not match contract v1.";
    // The action, the path inside the URL, the separate path field and the one section to refresh
    // all have to agree, and the rows below pull them apart one at a time.
    auto base = [&] {
        return WebsiteAccountHandoff{"privacy", origin + "/account/privacy", "/account/privacy", "external_browser",
                                     true, true, true, {"privacy"}};
    };
    EXPECT_EQ(error_of([&] { validate_handoff(base(), "privacy", origin); }), "no error");
    auto loopback = base();
    // Plain http passes here because the expected origin is the same loopback address, port
    // included.
    loopback.url = "http://127.0.0.1:8080/account/privacy";
    EXPECT_EQ(error_of([&] { validate_handoff(loopback, "privacy", "http://127.0.0.1:8080"); }), "no error");
    // An http origin on a host that is not loopback is refused, even though the hand-off itself is
    // unchanged.
    EXPECT_EQ(error_of([&] { validate_handoff(base(), "privacy", "http://account.zorvharbor.com"); }), kHandoff);
    using Change = std::function<void(WebsiteAccountHandoff&)>;
    // Fixed words are compared exactly, so "External_Browser" fails on its capitals alone. The
    // list of sections must hold one entry: none is refused, and so are two, even if one of them
    // is the right one.
    const std::vector<std::pair<std::string, Change>> broken = {
        {"another host", [](auto& h) { h.url = "https://evil.test/account/privacy"; }},
        {"another port", [&](auto& h) { h.url = origin + ":8443/account/privacy"; }},
        {"http", [](auto& h) { h.url = "http://account.zorvharbor.com/account/privacy"; }},
        {"user", [](auto& h) { h.url = "https://u@account.zorvharbor.com/account/privacy"; }},
        {"password", [](auto& h) { h.url = "https://:p@account.zorvharbor.com/account/privacy"; }},
        {"query", [&](auto& h) { h.url = origin + "/account/privacy?next=x"; }},
        {"empty fragment", [&](auto& h) { h.url = origin + "/account/privacy#"; }},
        {"path differs from url", [&](auto& h) { h.url = origin + "/account/other"; }},
        {"two sections", [](auto& h) { h.refresh_sections = {"privacy", "security"}; }},
        {"no section", [](auto& h) { h.refresh_sections.clear(); }},
        {"no mfa", [](auto& h) { h.requires_mfa = false; }},
        {"no authentication", [](auto& h) { h.requires_authentication = false; }},
        {"no trusted browser", [](auto& h) { h.requires_trusted_browser = false; }},
        {"opened elsewhere", [](auto& h) { h.open_in = "External_Browser"; }},
        {"another action", [](auto& h) { h.action = "security"; }},
        {"not a url", [](auto& h) { h.url = "::"; }},
    };
    for (const auto& [name, change] : broken) {
        auto h = base();
        change(h);
        EXPECT_EQ(error_of([&] { validate_handoff(h, "privacy", origin); }), kHandoff) << name;
    }
    // Action names are exact as well: a capital letter, the name of something that is no hand-off
    // action, and an empty name all give the same error before any hand-off is involved.
    for (const char* action : {"Security", "devices", ""})
        EXPECT_EQ(error_of([&] { handoff_action_target(action); }),
                  "invalid argument: Unsupported QVX account handoff action.")
            << action;
}

// Takes a one-argument check as a plain function pointer, so the tests can pass a validator by
// name. The value may be a temporary, because the check runs before this call returns.
template <class T>
std::string check_text(void (*check)(const T&), const T& value) {
    return error_of([&] { check(value); });
}

TEST(AccountPagesRules, TheAccountCenterNamesAKnownRoleAndItsViews) {
    const std::string kCenter =
        "QVX account response was invalid: the Account Center projection did not match contract v1.";
    auto base = [] {
        return WebsiteAccountCenterProjection{"acct-1", "Ada", "ada@example.test", "active", "customer", true, false,
                                              {"/api/v1/account/profile", "/api/v1/account/security",
                                               "/api/v1/account/developer", "/api/v1/account/privacy",
                                               "/api/v1/account/extensions"}};
    };
    EXPECT_EQ(check_text(validate_center_projection, base()), "no error");
    auto admin = base();
    // Role and console access change together: super_admin requires can_open_admin and a customer
    // must not have it. Setting one without the other is refused in the rows below.
    admin.role = "super_admin", admin.can_open_admin = true;
    EXPECT_EQ(check_text(validate_center_projection, admin), "no error");
    using Change = std::function<void(WebsiteAccountCenterProjection&)>;
    // "Role in capitals" also grants the console, so that the spelling of the role is the one
    // thing wrong. The section paths are compared as whole texts, and one added slash is enough to
    // fail.
    const std::vector<std::pair<std::string, Change>> broken = {
        {"role admin", [](auto& c) { c.role = "admin"; }},
        {"role in capitals", [](auto& c) { c.role = "Super_Admin", c.can_open_admin = true; }},
        {"super admin without the console", [](auto& c) { c.role = "super_admin"; }},
        {"customer with the console", [](auto& c) { c.can_open_admin = true; }},
        {"unverified", [](auto& c) { c.email_verified = false; }},
        {"section with a slash", [](auto& c) { c.sections.privacy += "/"; }},
        {"blank name", [](auto& c) { c.display_name = "   "; }},
        {"suspended", [](auto& c) { c.status = "suspended"; }},
    };
    for (const auto& [name, change] : broken) {
        auto c = base();
        change(c);
        EXPECT_EQ(check_text(validate_center_projection, c), kCenter) << name;
    }
}

TEST(AccountPagesRules, TheDeveloperViewHoldsItsApplicationAndAccessRules) {
    const std::string kDeveloper =
        "QVX account response was invalid: the developer projection did not match contract v1.";
    // Filled by name here, leaving the optional responsible human unset, which a human applicant
    // does not need.
    WebsiteAccountDeveloperApplication app;
    app.display_name = "Ada's tools";
    app.identity_type = "human";
    app.status = "pending";
    app.website_url = "https://ada.example.test/";
    app.terms_accepted_at = "2026-01-01T00:00:00Z";
    app.submitted_at = "2026-01-01T00:00:00Z";
    app.updated_at = "2026-01-02 00:00:00+01:00";
    // Builds a new view around a copy of app on each call, so changes do not pile up. The
    // parameter is auto to accept both the lambdas given directly and the stored std::function
    // values.
    auto with = [&](auto change) {
        WebsiteAccountDeveloperProjection d{app, {false, "developer:read", 0, 1}};
        change(d);
        return check_text(validate_developer_projection, d);
    };
    // Having no application is a valid state as long as access is not eligible; the first broken
    // row adds eligibility and is refused.
    EXPECT_EQ(with([](auto& d) { d.application.reset(); }), "no error");
    EXPECT_EQ(with([](auto&) {}), "no error");
    EXPECT_EQ(with([](auto& d) { d.application->website_url.reset(); }), "no error");
    // Approval is what allows eligibility. The same flag with the status still pending is refused
    // below.
    EXPECT_EQ(with([](auto& d) { d.application->status = "approved", d.api_access.eligible = true; }), "no error");
    using Change = std::function<void(WebsiteAccountDeveloperProjection&)>;
    // The site is optional, but when present it must be a web address without a user. Dates need a
    // time and an offset, so "2026-01-01" alone is not enough.
    const std::vector<std::pair<std::string, Change>> broken = {
        {"eligible without an application", [](auto& d) { d.application.reset(), d.api_access.eligible = true; }},
        {"eligible while pending", [](auto& d) { d.api_access.eligible = true; }},
        {"another scope", [](auto& d) { d.api_access.scope = "developer:write"; }},
        {"ftp site", [](auto& d) { d.application->website_url = "ftp://ada.example.test/"; }},
        {"site with a user", [](auto& d) { d.application->website_url = "https://u@ada.example.test/"; }},
        {"terms on a date alone", [](auto& d) { d.application->terms_accepted_at = "2026-01-01"; }},
        {"agent without a human", [](auto& d) { d.application->identity_type = "ai_agent"; }},
        {"unknown status", [](auto& d) { d.application->status = "waiting"; }},
        {"blank name", [](auto& d) { d.application->display_name = ""; }},
    };
    for (const auto& [name, change] : broken) EXPECT_EQ(with(change), kDeveloper) << name;
    // The counterpart of "agent without a human": the same identity type passes once a responsible
    // human is named, even with that person's other two fields empty.
    EXPECT_EQ(with([](auto& d) {
                  d.application->identity_type = "ai_agent";
                  d.application->responsible_human = WebsiteAccountResponsibleHuman{"Ada", std::nullopt, std::nullopt};
              }),
              "no error");
}

TEST(AccountPagesRules, TheExtensionViewHoldsEveryInterestAndAClosedProgram) {
    const std::string kExtensions =
        "QVX account response was invalid: the extensions projection did not match contract v1.";
    WebsiteAccountExtensionInterest interest;
    interest.id = "i-1";
    interest.name = "Linter";
    interest.extension_type = "tool";
    interest.identity_type = "human";
    interest.idea = "Lint everything";
    // A closed interest is still a valid one to list, whereas "accepted" is not among the known
    // states.
    interest.status = "closed";
    interest.repository_url = "https://git.example.test/linter";
    interest.submitted_at = interest.updated_at = "2026-01-01T00:00:00Z";
    auto with = [&](auto change) {
        // The interest is listed twice so that rows can damage the second copy and leave the first
        // intact; a check that stopped after the first entry would let them through.
        WebsiteAccountExtensionsProjection x{{true, false, false, "Not yet."}, {interest, interest}};
        change(x);
        return check_text(validate_extensions_projection, x);
    };
    EXPECT_EQ(with([](auto&) {}), "no error");
    // An empty list is valid too; the program's own fields are still checked.
    EXPECT_EQ(with([](auto& x) { x.interests.clear(); }), "no error");
    using Change = std::function<void(WebsiteAccountExtensionsProjection&)>;
    // The program must be closed to submissions and say why, and a reason of blanks counts as
    // none. The remaining rows damage a single interest, which is enough to refuse the whole view.
    const std::vector<std::pair<std::string, Change>> broken = {
        {"submissions open", [](auto& x) { x.program.submissions_open = true; }},
        {"no reason", [](auto& x) { x.program.submission_reason = " "; }},
        {"accepted", [](auto& x) { x.interests[1].status = "accepted"; }},
        {"repository on ftp", [](auto& x) { x.interests[1].repository_url = "ftp://x.test/r"; }},
        {"agent without a human", [](auto& x) { x.interests[0].identity_type = "ai_agent"; }},
        {"blank idea", [](auto& x) { x.interests[1].idea = ""; }},
        {"submitted not a date", [](auto& x) { x.interests[1].submitted_at = "then"; }},
    };
    for (const auto& [name, change] : broken) EXPECT_EQ(with(change), kExtensions) << name;
}

}  // namespace
}  // namespace qm::account
