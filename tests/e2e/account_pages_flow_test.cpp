// The account pages in the real program, against the stand-in account service on 127.0.0.1 and a
// private keyring: a device signed in with an access token 30 seconds from its end (renewed once
// at the service), the display name changed in Profile, the account's other device revoked in
// Security once confirmed, telemetry turned off in Privacy (config.toml says so), and "Manage in
// the browser" handing the checked address to the desktop's browser (a stand-in that writes down
// what it was given). Before any sign-in, "Create account" takes the form to the service and ends
// in "Check your e-mail".
#include "account_window.hpp"

namespace qm::test {
namespace {

class AccountPagesFlow : public AccountWindowTest {
protected:
    void SetUp() override {
        AccountWindowTest::SetUp();
        service_->access_lifetime = std::chrono::seconds(30);
        service_->renewed_lifetime = std::chrono::seconds(3600);
    }
};

TEST_F(AccountPagesFlow, RenameRevokeTelemetryOffAndManageInTheBrowser) {
    const std::string pages = "[aria-label=\"Account pages\"]";
    connect_account();
    std::vector<std::string> findings;

    // The Center first, then Profile: rename.
    ASSERT_TRUE(shows(pages, [](const std::string& t) { return has(t, "customer") && has(t, "Staff console"); }));
    ASSERT_TRUE(click_text(pages + " [role=\"tab\"]", "Profile"));
    ASSERT_TRUE(shows(pages, [](const std::string& t) { return has(t, "Member since"); }));
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute(kSetValue, json::array({"#account-display-name", "  Grace Hopper "})) == true;
    }));
    ASSERT_TRUE(click_text(pages + " button", "Rename"));
    ASSERT_TRUE(shows(pages, [](const std::string& t) { return has(t, "Saved as Grace Hopper."); }));
    auto patches = service_->requests_to("/api/v1/account/profile");
    ASSERT_FALSE(patches.empty());
    EXPECT_EQ(patches.back().body, R"({"display_name":"Grace Hopper"})");
    EXPECT_TRUE(patches.back().signature_ok);
    // The short first token was renewed once, whatever the page asked meanwhile.
    EXPECT_EQ(service_->requests_to("/api/v1/account/device-credentials/refresh").size(), 1u);
    screenshots_in_both_themes("account-profile");
    axe_in_both_themes("profile", findings);

    // Security: revoke the other device, once confirmed.
    ASSERT_TRUE(click_text(pages + " [role=\"tab\"]", "Security"));
    ASSERT_TRUE(shows("[aria-label=\"Desktop devices\"]", [](const std::string& t) { return has(t, "Old laptop"); }));
    ASSERT_TRUE(click_text("[aria-label=\"Desktop devices\"] button", "Revoke"));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Revoke"));
    ASSERT_TRUE(shows("[aria-label=\"Desktop devices\"]", [](const std::string& t) { return has(t, "Revoked"); }));
    EXPECT_EQ(service_->revoked(), std::set<std::string>{FakeAccountService::kOtherDevice});
    resize_window(1024, 700);
    screenshots_in_both_themes("account-security-1024");
    axe_in_both_themes("security at 1024x700", findings);

    // Manage in the browser: the checked address goes to the desktop's browser.
    ASSERT_TRUE(click_text(pages + " button", "Manage in the browser"));
    EXPECT_TRUE(wait_for([&] { return has(opened(), "https://account.zorvharbor.com/account/security-devices\n"); }))
        << opened() << wd_->execute("return document.querySelector(arguments[0]).innerText;", json::array({pages}));
    EXPECT_EQ(service_->requests_to("/api/v1/account/handoffs/security").size(), 1u);

    // Privacy: telemetry off, in the account and in config.toml.
    ASSERT_TRUE(click_text(pages + " [role=\"tab\"]", "Privacy"));
    ASSERT_TRUE(shows(pages, [](const std::string& t) { return has(t, "Telemetry is on"); }));
    ASSERT_TRUE(wd_->click("[role=\"switch\"][aria-label=\"Share anonymous telemetry\"]"));
    ASSERT_TRUE(shows(pages, [](const std::string& t) { return has(t, "This installation sends no telemetry."); }));
    EXPECT_EQ(service_->requests_to("/api/v1/account/privacy").back().body, R"({"telemetry_enabled":false})");
    EXPECT_EQ(invoke_ok("load_config", json::object())["telemetry_enabled"], false);
    axe_in_both_themes("privacy", findings);
    EXPECT_TRUE(findings.empty()) << axe_listed(findings);

    // The page never holds a token or the device secret.
    const std::string page = wd_->execute("return document.body.innerHTML;").get<std::string>();
    EXPECT_FALSE(has(page, service_->device_secret()));
    EXPECT_FALSE(has(page, service_->access_token()));
}

TEST_F(AccountPagesFlow, CreateAccountEndsInCheckYourEmail) {
    const std::string form = "[aria-label=\"Create account\"]";
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Account"));
    ASSERT_TRUE(click_text("[aria-label=\"Account status\"] button", "Create account"));
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "uppercase, lowercase, a number, and a symbol"); }));
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"#account-new-name", "  Ada Lovelace "},
        {"#account-new-email", "Ada@Example.test"},
        {"#account-new-password", "Correct horse 9!"},
        {"#account-new-confirmation", "Correct horse 9"},
    };
    for (const auto& [css, value] : fields)
        ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; })) << css;
    ASSERT_TRUE(wd_->click("#account-accept-terms"));
    ASSERT_TRUE(wd_->click("#account-accept-privacy"));
    resize_window(1024, 700);

    // A local rule answers first and nothing is sent; the mended form goes through.
    ASSERT_TRUE(click_text(form + " button", "Create account"));
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "The password confirmation does not match."); }));
    EXPECT_TRUE(service_->requests_to("/api/v1/account/registrations").empty());
    std::vector<std::string> findings;
    axe_in_both_themes("the form with its error", findings);
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"#account-new-confirmation", "Correct horse 9!"})) == true);
    ASSERT_TRUE(click_text(form + " button", "Create account"));
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "Check your e-mail") && has(t, "ada@example.test"); }));
    screenshots_in_both_themes("account-created-1024");
    axe_in_both_themes("check your e-mail at 1024x700", findings);
    EXPECT_TRUE(findings.empty()) << axe_listed(findings);

    const auto posted = service_->requests_to("/api/v1/account/registrations");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(has(posted[0].body, R"("name":"Ada Lovelace","email":"ada@example.test")")) << posted[0].body;
    EXPECT_EQ(posted[0].headers.count("Authorization"), 0u);
    EXPECT_EQ(service_->requests_to("/api/v1/account/bot-check").size(), 1u);
    // The password leaves the page once sent.
    const std::string page = wd_->execute("return document.body.innerHTML;").get<std::string>();
    EXPECT_FALSE(has(page, "Correct horse 9!"));
}

}  // namespace
}  // namespace qm::test
