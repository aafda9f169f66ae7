// The staff console in the real program, against the stand-in account service on 127.0.0.1 and a
// private keyring: a customer account is offered no Staff console; a staff account is, enrols
// this desktop (the test gives the two approvals at the service), sees the approved session,
// still sees it after a restart, and disconnects it.
#include "account_window.hpp"

namespace qm::test {
namespace {

class StaffConsoleFlow : public AccountWindowTest {
protected:
    void before_launch() override { env_.set("HOSTNAME", "build-box"); }
    bool staff_in_navigation() { return wd_->execute("return !!document.querySelector('#nav-staff');") == true; }
};

TEST_F(StaffConsoleFlow, AStaffAccountEnrolsKeepsTheSessionAcrossARestartAndDisconnects) {
    const std::string session = "[aria-label=\"Staff session\"]";
    connect_account();
    // A customer: the Account Center says no, and nothing is stored.
    ASSERT_TRUE(wait_for([&] { return service_->requests_to("/api/v1/account/center").size() >= 2; }));
    EXPECT_FALSE(staff_in_navigation());

    // The same person as staff: leave and connect again.
    ASSERT_TRUE(click_text("[aria-label=\"Account status\"] button", "Disconnect"));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Disconnect"));
    ASSERT_TRUE(shows("[aria-label=\"Account status\"]", [](const std::string& t) { return has(t, "Not connected"); }));
    service_->role = "super_admin";
    ASSERT_TRUE(click_text("[aria-label=\"Account status\"] button", "Connect this device"));
    ASSERT_TRUE(shows("[aria-label=\"User code\"]", [](const std::string& t) { return t == "WXYZ-2345"; }));
    service_->decide(FakeAccountService::Decision::approved);
    ASSERT_TRUE(wait_for([&] { return staff_in_navigation(); }));

    ASSERT_TRUE(wd_->click("#nav-staff"));
    ASSERT_TRUE(shows(session, [](const std::string& t) { return has(t, "Not enrolled"); }));
    ASSERT_TRUE(click_text(session + " button", "Enrol this desktop"));
    ASSERT_TRUE(shows("[aria-label=\"Staff user code\"]",
                      [](const std::string& t) { return t == FakeAccountService::kStaffUserCode; }));
    ASSERT_TRUE(shows(session, [](const std::string& t) { return has(t, "0 of 2 approvals"); }));
    EXPECT_TRUE(wait_for([&] { return has(opened(), "/account/admin-devices?user_code=ADMN-4827\n"); })) << opened();
    resize_window(1024, 700);
    screenshots_in_both_themes("staff-enrolment-1024");
    std::vector<std::string> findings;
    axe_in_both_themes("enrolment at 1024x700", findings);
    service_->approve_enrollment();
    service_->approve_enrollment();
    ASSERT_TRUE(shows(session, [](const std::string& t) {
        return has(t, "Approved") && has(t, "Ada Lovelace") && has(t, "build-box") && has(t, "admin.security");
    }));
    screenshots_in_both_themes("staff-session-1024");
    axe_in_both_themes("session at 1024x700", findings);
    EXPECT_TRUE(findings.empty()) << axe_listed(findings);

    // A restart: the session is still there, and the service confirms it.
    restart();
    ASSERT_TRUE(wait_for([&] { return staff_in_navigation(); }));
    ASSERT_TRUE(wd_->click("#nav-staff"));
    ASSERT_TRUE(shows(session, [](const std::string& t) { return has(t, "Approved") && has(t, "Ada Lovelace"); }));
    EXPECT_FALSE(service_->requests_to("/api/v1/admin/me").empty());

    // The page never holds a token or the exchange secret.
    const std::string page = wd_->execute("return document.body.innerHTML;").get<std::string>();
    EXPECT_FALSE(has(page, service_->admin_access_token()));
    EXPECT_FALSE(has(page, service_->exchange_secret()));

    ASSERT_TRUE(click_text(session + " button", "Disconnect"));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Disconnect"));
    ASSERT_TRUE(shows(session, [](const std::string& t) { return has(t, "Not enrolled"); }));
    EXPECT_FALSE(service_->admin_session_open());
    EXPECT_EQ(service_->requests_to("/api/v1/admin/sessions/current").size(), 1u);
}

}  // namespace
}  // namespace qm::test
