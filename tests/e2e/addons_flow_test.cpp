// The Add-ons view in the window: developer mode turned on for a stated time after confirming the
// risk, an unsigned package checked and installed from its file, its required capability approved
// on turning it on, then an update, a rollback and a quarantine, at the smallest window size.
#include "addon_packer.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

const std::string kCard = "article[aria-label=\"Echo\"]";

TestPackage echo(const std::string& version) {
    TestPackage p("acme.echo", version);
    p.manifest.name = "Echo";
    p.manifest.capabilities = {{addons::CapabilityId::GitRead, true, {"selected-repository"}}};
    return p;
}

class AddonsFlow : public WindowTest {
protected:
    fs::path first_, second_;
    void before_launch() override {
        first_ = echo("1.0.0").write(env_.home() / "packages");
        second_ = echo("1.1.0").write(env_.home() / "packages");
    }
    bool set(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }
    bool card_shows(const std::string& part) {
        return shows(kCard, [&](const std::string& t) { return has(t, part); });
    }
};

TEST_F(AddonsFlow, InstallApproveUpdateRollBackAndQuarantine) {
    resize_window(1024, 700);
    ASSERT_TRUE(click_text("#nav-addons", "Add-ons"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Install from a file"));

    // Developer mode: the button waits for the risk to be confirmed; then it counts down.
    ASSERT_TRUE(set("input[aria-label=\"Developer mode minutes\"]", "10"));
    ASSERT_TRUE(wait_for([&] { return wd_->click(".addons-risk input"); }));
    ASSERT_TRUE(click_text("section[aria-label=\"Developer mode\"] button", "Turn on developer mode"));
    EXPECT_TRUE(shows("section[aria-label=\"Developer mode\"] [role=\"status\"]",
                      [](const std::string& t) { return has(t, "for another 9:") || has(t, "for another 10:"); }));

    ASSERT_TRUE(set("input[aria-label=\"Package file\"]", first_.string()));
    ASSERT_TRUE(click_text("button", "Check package"));
    EXPECT_TRUE(shows("[aria-label=\"Package report\"]", [](const std::string& t) {
        return has(t, "unsigned developer package") && has(t, "Limited to: selected-repository") && has(t, "required");
    }));
    screenshot("addons-install-report.png");
    ASSERT_TRUE(click_text("button", "Install Echo"));
    ASSERT_TRUE(card_shows("disabled"));

    // Turning it on asks for the required capability first.
    ASSERT_TRUE(wait_for([&] { return wd_->click(kCard + " [role=\"switch\"]"); }));
    ASSERT_TRUE(click_text(".qm-dialog button", "Approve and turn on"));
    ASSERT_TRUE(card_shows("enabled"));
    EXPECT_TRUE(card_shows("Approved: read Git history and changes"));
    screenshot("addons-installed.png");

    ASSERT_TRUE(click_text(kCard + " button", "Update from a file"));
    ASSERT_TRUE(set(".qm-dialog input[aria-label=\"Package file\"]", second_.string()));
    ASSERT_TRUE(click_text(".qm-dialog button", "Update"));
    ASSERT_TRUE(card_shows("1.1.0"));
    ASSERT_TRUE(click_text(kCard + " button", "Roll back"));
    ASSERT_TRUE(card_shows("1.0.0"));

    ASSERT_TRUE(click_text(kCard + " button", "Quarantine"));
    ASSERT_TRUE(click_text(".qm-dialog button", "Quarantine"));
    ASSERT_TRUE(card_shows("quarantined"));

    // What the window did is what the host keeps.
    const json listed = page_invoke("addon_registry_list");
    ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
    bool found = false;
    for (const auto& a : listed["value"]["addons"])
        if (a["id"] == "acme.echo") found = a["state"] == "quarantined" && a["manifest"]["version"] == "1.0.0";
    EXPECT_TRUE(found) << listed.dump();
}

}  // namespace
}  // namespace qm::test
