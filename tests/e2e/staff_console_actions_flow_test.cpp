// A staff action in the real program, against the stand-in account service on 127.0.0.1 and a
// private keyring: an approved staff session opens the overview, asks to revoke a user's device
// with a reason, shows the grant's code, and once the test approves it at the service and the
// service carries it out, shows it done; the service's own record of the device is revoked. Then
// the user's status is changed the same way, and an alert drill the service denies says so.
#include "account_window.hpp"

namespace qm::test {
namespace {

class StaffConsoleActionsFlow : public AccountWindowTest {
protected:
    void before_launch() override { env_.set("HOSTNAME", "build-box"); }
    bool staff_in_navigation() { return wd_->execute("return !!document.querySelector('#nav-staff');") == true; }
};

TEST_F(StaffConsoleActionsFlow, ADeviceIsRevokedThroughAGrantTheServiceApprovesAndCarriesOut) {
    service_->role = "super_admin";
    connect_account();
    ASSERT_TRUE(wait_for([&] { return staff_in_navigation(); }));
    ASSERT_TRUE(wd_->click("#nav-staff"));
    const std::string session = "[aria-label=\"Staff session\"]";
    ASSERT_TRUE(click_text(session + " button", "Enrol this desktop"));
    ASSERT_TRUE(shows("[aria-label=\"Staff user code\"]",
                      [](const std::string& t) { return t == FakeAccountService::kStaffUserCode; }));
    service_->approve_enrollment();
    service_->approve_enrollment();

    // The overview shows the sections the capabilities name.
    const std::string devices = "[aria-label=\"Devices\"]";
    ASSERT_TRUE(shows(devices, [](const std::string& t) { return has(t, "rowan-laptop") && has(t, "active"); }));
    ASSERT_TRUE(shows("[aria-label=\"System health\"]", [](const std::string& t) { return has(t, "<b>slow</b>"); }));
    resize_window(1024, 700);

    ASSERT_TRUE(click_text(devices + " button", "Revoke"));
    const std::string panel = "[aria-label=\"Revoke device rowan-laptop\"]";
    ASSERT_TRUE(wd_->type(panel + " input[aria-label=\"Reason\"]", "Reported stolen"));
    ASSERT_TRUE(click_text(panel + " button", "Ask for approval"));
    ASSERT_TRUE(shows("[aria-label=\"Action user code\"]",
                      [](const std::string& t) { return t == FakeAccountService::kActionUserCode; }));
    screenshots_in_both_themes("staff-action-pending-1024");
    const auto ids = service_->action_grant_ids();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(service_->action_grant_body(ids[0])["reason"], "Reported stolen");
    EXPECT_EQ(service_->managed_device_status(FakeAccountService::kManagedDeviceId), "active");

    service_->approve_action_grant(ids[0]);
    service_->consume_action_grant(ids[0]);
    ASSERT_TRUE(shows(panel, [](const std::string& t) { return has(t, "Carried out by the service."); }));
    EXPECT_EQ(service_->managed_device_status(FakeAccountService::kManagedDeviceId), "revoked");
    ASSERT_TRUE(shows(devices, [](const std::string& t) { return has(t, "revoked"); }));
    screenshots_in_both_themes("staff-action-done-1024");

    // The user's status, from a choice, carried out on the service's record of the user.
    const std::string user = "[aria-label=\"User Rowan Vale\"]";
    ASSERT_TRUE(click_text("[aria-label=\"Actions for Rowan Vale\"] button", "Change status"));
    const std::string status = "[aria-label=\"Change the status of Rowan Vale\"]";
    ASSERT_TRUE(choose(status + " select[aria-label=\"New status\"]", "suspended"));
    ASSERT_TRUE(wd_->type(status + " input[aria-label=\"Reason\"]", "Chargeback fraud"));
    ASSERT_TRUE(click_text(status + " button", "Ask for approval"));
    ASSERT_TRUE(wait_for([&] { return service_->action_grant_ids().size() == 2; }));
    const std::string second = service_->action_grant_ids()[1];
    EXPECT_EQ(service_->action_grant_body(second)["payload"], nlohmann::json({{"status", "suspended"}}));
    ASSERT_TRUE(shows(status, [](const std::string& t) { return has(t, FakeAccountService::kActionUserCode); }));
    service_->approve_action_grant(second);
    service_->consume_action_grant(second);
    ASSERT_TRUE(shows(status, [](const std::string& t) { return has(t, "Carried out by the service."); }));
    EXPECT_EQ(service_->managed_user_status("42"), "suspended");
    ASSERT_TRUE(shows(user, [](const std::string& t) { return has(t, "suspended"); }));

    // An alert drill names no record: a note and a reason, denied at the service.
    ASSERT_TRUE(click_text("[aria-label=\"Security\"] button", "Run an alert drill"));
    const std::string drill = "[aria-label=\"Run an alert drill\"]";
    ASSERT_TRUE(wd_->type(drill + " input[aria-label=\"Note\"]", "Quarterly drill"));
    ASSERT_TRUE(wd_->type(drill + " input[aria-label=\"Reason\"]", "Runbook check"));
    ASSERT_TRUE(click_text(drill + " button", "Ask for approval"));
    ASSERT_TRUE(wait_for([&] { return service_->action_grant_ids().size() == 3; }));
    const std::string third = service_->action_grant_ids()[2];
    EXPECT_EQ(service_->action_grant_body(third)["resource_id"], "security");
    EXPECT_EQ(service_->action_grant_body(third)["payload"], nlohmann::json({{"note", "Quarterly drill"}}));
    service_->decide_action_grant(third, "denied");
    ASSERT_TRUE(shows(drill, [](const std::string& t) { return has(t, "The action was denied."); }));

    // The page never holds the admin token.
    const std::string page = wd_->execute("return document.body.innerHTML;").get<std::string>();
    EXPECT_FALSE(has(page, service_->admin_access_token()));
}

}  // namespace
}  // namespace qm::test
