// The account pages in the real program, against the stand-in account service on 127.0.0.1 and a
// private keyring: a device signed in with an access token 30 seconds from its end (renewed once
// at the service), the display name changed in Profile, the account's other device revoked in
// Security once confirmed, telemetry turned off in Privacy (config.toml says so), and "Manage in
// the browser" handing the checked address to the desktop's browser (a stand-in that writes down
// what it was given).
#include <fstream>
#include <memory>

#include "fake_account_service.hpp"
#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

class AccountPagesFlow : public KeyringWindowTest {
protected:
    void SetUp() override {
        service_ = std::make_unique<FakeAccountService>(&env_);
        service_->access_lifetime = std::chrono::seconds(30);
        service_->renewed_lifetime = std::chrono::seconds(3600);
        install_browser_stub();
        KeyringWindowTest::SetUp();
    }
    void TearDown() override {
        KeyringWindowTest::TearDown();
        service_.reset();
    }
    // The desktop's default browser for https addresses: a script that appends each address to
    // a file.
    void install_browser_stub() {
        const auto apps = env_.data_home() / "applications";
        std::filesystem::create_directories(apps);
        std::filesystem::create_directories(env_.config_home());
        const auto script = env_.root() / "browser-stub.sh";
        {
            std::ofstream s(script);
            s << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_file().string() << "'\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream(apps / "qm-browser-stub.desktop")
            << "[Desktop Entry]\nType=Application\nName=Browser stand-in\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n";
        std::ofstream(env_.config_home() / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=qm-browser-stub.desktop\n"
               "x-scheme-handler/http=qm-browser-stub.desktop\n";
    }
    std::filesystem::path opened_file() const { return env_.root() / "opened.txt"; }
    std::string opened() const {
        std::ifstream f(opened_file());
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::unique_ptr<FakeAccountService> service_;
};

TEST_F(AccountPagesFlow, RenameRevokeTelemetryOffAndManageInTheBrowser) {
    const std::string status = "[aria-label=\"Account status\"]";
    const std::string pages = "[aria-label=\"Account pages\"]";
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Account"));
    ASSERT_TRUE(click_text(status + " button", "Connect this device"));
    ASSERT_TRUE(shows("[aria-label=\"User code\"]", [](const std::string& t) { return t == "WXYZ-2345"; }));
    service_->decide(FakeAccountService::Decision::approved);
    ASSERT_TRUE(shows(status, [](const std::string& t) { return has(t, "Connected"); }));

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

    // Security: revoke the other device, once confirmed.
    ASSERT_TRUE(click_text(pages + " [role=\"tab\"]", "Security"));
    ASSERT_TRUE(shows("[aria-label=\"Desktop devices\"]", [](const std::string& t) { return has(t, "Old laptop"); }));
    ASSERT_TRUE(click_text("[aria-label=\"Desktop devices\"] button", "Revoke"));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Revoke"));
    ASSERT_TRUE(shows("[aria-label=\"Desktop devices\"]", [](const std::string& t) { return has(t, "Revoked"); }));
    EXPECT_EQ(service_->revoked(), std::set<std::string>{FakeAccountService::kOtherDevice});
    resize_window(1024, 700);
    screenshots_in_both_themes("account-security-1024");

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

    // The page never holds a token or the device secret.
    const std::string page = wd_->execute("return document.body.innerHTML;").get<std::string>();
    EXPECT_FALSE(has(page, service_->device_secret()));
    EXPECT_FALSE(has(page, service_->access_token()));
}

}  // namespace
}  // namespace qm::test
