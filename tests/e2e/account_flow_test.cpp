// Settings → Account in the real program, against a stand-in account service on 127.0.0.1 and a
// private keyring: the device is connected by approving its one-time code at the service (the
// window polls until it is), the account is shown, and the device is disconnected again,
// revoked at the service and gone from the keyring.
#include <memory>

#include "fake_account_service.hpp"
#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

class AccountFlow : public KeyringWindowTest {
protected:
    void SetUp() override {
        service_ = std::make_unique<FakeAccountService>(&env_);
        KeyringWindowTest::SetUp();
    }
    void TearDown() override {
        KeyringWindowTest::TearDown();
        service_.reset();
    }
    std::unique_ptr<FakeAccountService> service_;
};

TEST_F(AccountFlow, ConnectThisDeviceThenDisconnect) {
    const std::string status = "[aria-label=\"Account status\"]";
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Account"));
    ASSERT_TRUE(shows(status, [](const std::string& t) { return has(t, "Not connected"); }));

    ASSERT_TRUE(click_text(status + " button", "Connect this device"));
    ASSERT_TRUE(shows("[aria-label=\"User code\"]", [](const std::string& t) { return t == "WXYZ-2345"; }));
    EXPECT_TRUE(shows(status, [](const std::string& t) {
        return has(t, "https://account.zorvharbor.com/account/security-devices?user_code=WXYZ-2345") &&
               has(t, "Checking every 5 seconds");
    }));
    screenshots_in_both_themes("account-waiting-for-approval");

    // The user approves the code in the browser; the window's next poll brings the credential.
    service_->decide(FakeAccountService::Decision::approved);
    ASSERT_TRUE(shows(status, [](const std::string& t) { return has(t, "Connected") && has(t, "Ada Lovelace"); }));
    EXPECT_TRUE(shows(status, [](const std::string& t) { return has(t, "ada@example.test") && has(t, "QVX desktop"); }));
    auto account = service_->requests_to("/api/v1/account");
    ASSERT_FALSE(account.empty());
    EXPECT_TRUE(account.back().signature_ok);
    screenshots_in_both_themes("account-connected");
    // The page never holds a token or the device secret.
    const std::string page = wd_->execute("return document.body.innerHTML;").get<std::string>();
    EXPECT_FALSE(has(page, service_->device_secret()));
    EXPECT_FALSE(has(page, service_->access_token()));

    ASSERT_TRUE(click_text(status + " button", "Disconnect"));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Disconnect"));
    ASSERT_TRUE(shows(status, [](const std::string& t) { return has(t, "Not connected"); }));
    EXPECT_EQ(service_->revoked().size(), 1u);
    // The headless driver sees the same keyring: nothing is stored any more.
    EXPECT_EQ(invoke_ok("website_account_status", json::object())["configured"], false);
}

}  // namespace
}  // namespace qm::test
