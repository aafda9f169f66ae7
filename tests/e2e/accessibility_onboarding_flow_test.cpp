// The first start and the accessibility settings in the real program: the setup wizard shows on
// a fresh home and records its answers in onboarding.toml; reduced motion and the right-to-left
// layout apply to the page at once and again after a restart.
#include <filesystem>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class AccessibilityOnboardingFlow : public WindowTest {
protected:
    // A first start: the fixture's user has dismissed it, this one has not.
    void before_launch() override {
        json cfg = invoke_ok("load_config", json::object());
        cfg["first_run_dismissed"] = false;
        invoke_ok("save_config", {{"cfg", cfg}});
    }

    std::string onboarding() { return read_file(env_.config_home() / "quillmoor" / "onboarding.toml"); }

    std::string root_attribute(const std::string& name) {
        json v = wd_->execute("return document.documentElement.getAttribute(arguments[0]) ?? '';", json::array({name}));
        return v.is_string() ? v.get<std::string>() : "";
    }

    std::string accent() {
        json v = wd_->execute("return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();");
        return v.is_string() ? v.get<std::string>() : "";
    }

    void open_section(const std::string& label) {
        ASSERT_TRUE(wd_->click("#nav-settings"));
        ASSERT_TRUE(click_text("[role=\"tab\"]", label));
    }
};

TEST_F(AccessibilityOnboardingFlow, WizardThenReducedMotionAndRightToLeftKeptAcrossARestart) {
    resize_window(1024, 700);
    EXPECT_TRUE(shows(".qm-setup-wizard h2", [](const std::string& t) { return has(t, "Set up Quillmoor"); }));
    ASSERT_TRUE(wd_->type(".qm-setup-wizard input[aria-label=\"Your name\"]", "Ada"));
    ASSERT_TRUE(choose(".qm-setup-wizard select[aria-label=\"Experience mode\"]", "beginner"));
    screenshot("setup-wizard");
    ASSERT_TRUE(click_text(".qm-setup-wizard button", "Finish setup"));
    ASSERT_TRUE(wait_for([&] { return has(onboarding(), "wizard_complete = true"); })) << onboarding();
    EXPECT_TRUE(has(onboarding(), "beginner_mode = true"));
    EXPECT_TRUE(has(onboarding(), "identity_name = \"Ada\""));
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('.qm-setup-wizard');") == true; }));

    open_section("Accessibility");
    ASSERT_TRUE(choose("select[aria-label=\"Reduced motion\"]", "on"));
    EXPECT_TRUE(wait_for([&] { return root_attribute("data-reduced-motion") == "on"; }));
    const char* spinner_animation =
        "const s = document.createElement('span'); s.className = 'qm-spinner'; document.body.appendChild(s);"
        "const name = getComputedStyle(s).animationName; s.remove(); return name;";
    EXPECT_EQ(wd_->execute(spinner_animation), "none");
    ASSERT_TRUE(wd_->click("[role=\"switch\"][aria-label=\"Right-to-left layout\"]"));
    EXPECT_TRUE(wait_for([&] { return root_attribute("dir") == "rtl"; }));
    screenshot("settings-accessibility");

    // A custom theme made active sets its accent on the root, value by value.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Appearance"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Theme id\"]", "sea"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Theme name\"]", "Sea"));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"textarea[aria-label=\"Variables\"]", "--accent: rgb(0, 128, 128)"})) == true);
    ASSERT_TRUE(click_text("button", "Save theme"));
    ASSERT_TRUE(click_text("ul[aria-label=\"Custom themes\"] button", "Set active"));
    EXPECT_TRUE(wait_for([&] { return accent() == "rgb(0, 128, 128)"; })) << accent();

    restart();
    EXPECT_TRUE(wait_for([&] { return accent() == "rgb(0, 128, 128)"; })) << accent();
    EXPECT_TRUE(wait_for([&] { return root_attribute("data-reduced-motion") == "on"; }));
    EXPECT_TRUE(wait_for([&] { return root_attribute("dir") == "rtl"; }));
    EXPECT_EQ(wd_->execute(spinner_animation), "none");
    EXPECT_EQ(wd_->execute("return !document.querySelector('.qm-setup-wizard');"), true);
    open_section("Onboarding");
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelector('select[aria-label=\"Experience mode\"]')?.value ?? '';") ==
               "beginner";
    }));
}

}  // namespace
}  // namespace qm::test
