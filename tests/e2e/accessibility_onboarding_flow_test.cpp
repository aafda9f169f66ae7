// The first start and the accessibility settings in the real program. On a fresh home the setup
// wizard is a screen of its own, opens with the name and e-mail address Git knows, and Finish
// applies what it was told: two folders of real repositories are searched and listed, the
// identity goes to Git, the experience mode is set, and nothing of the wizard stays above the
// views. The text size, reduced motion and the right-to-left layout apply to the page at once and
// again after a restart.
#include <cmath>
#include <filesystem>
#include <thread>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// What the page's elements of a selector take of the window, as [top, height] of each.
inline constexpr const char* kBoxes =
    "return [...document.querySelectorAll(arguments[0])].map((e) => { const r = e.getBoundingClientRect();"
    " return [Math.round(r.top), Math.round(r.height)]; });";

class FirstRunFlow : public WindowTest {
protected:
    // A first start: no folder searched yet and the wizard not dismissed; Git knows the user.
    void before_launch() override {
        json cfg = invoke_ok("load_config", json::object());
        cfg["first_run_dismissed"] = false;
        cfg["roots"] = json::array();
        invoke_ok("save_config", {{"cfg", cfg}});
        work_ = env_.home() / "work";
        side_ = env_.home() / "side projects";
        api_ = std::make_unique<GitRepo>(work_ / "api");
        api_->commit_file("README.md", "api\n", "Start api");
        web_ = std::make_unique<GitRepo>(work_ / "web");
        web_->commit_file("README.md", "web\n", "Start web");
        tool_ = std::make_unique<GitRepo>(side_ / "tool");
        tool_->commit_file("README.md", "tool\n", "Start tool");
        write_file(env_.home() / ".gitconfig", "[user]\n\tname = Grace Hopper\n\temail = grace@example.com\n");
    }

    std::string input_value(const std::string& css) {
        json v = wd_->execute("return document.querySelector(arguments[0])?.value ?? null;", json::array({css}));
        return v.is_string() ? v.get<std::string>() : "";
    }

    std::string global_git(const std::string& key) {
        auto r = run_command({"git", "config", "--global", "--get", key});
        return r.out.substr(0, r.out.find('\n'));
    }

    void add_folder(const std::string& path) {
        ASSERT_TRUE(wd_->type("input[aria-label=\"Folder to search\"]", path));
        ASSERT_TRUE(click_text("fieldset[aria-label=\"Folders with repositories\"] button", "Add"));
        ASSERT_TRUE(shows("ul[aria-label=\"Folders to search\"]", [&](const std::string& t) {
            return has(t, path.substr(path.rfind('/') + 1));
        }));
    }

    std::filesystem::path work_, side_;
    std::unique_ptr<GitRepo> api_, web_, tool_;
};

TEST_F(FirstRunFlow, FinishSearchesTheFoldersWritesTheIdentityAndLeavesTheListWholeAt1024x700) {
    resize_window(1024, 700);
    ASSERT_TRUE(shows(".qm-first-run .qm-setup-wizard h1", [](const std::string& t) { return has(t, "Set up Quillmoor"); }));
    EXPECT_EQ(wd_->execute("return !!document.querySelector('#nav-repos');"), false) << "the views wait for the first run";
    // Filled from Git's global settings.
    EXPECT_TRUE(wait_for([&] { return input_value("input[aria-label=\"Your name\"]") == "Grace Hopper"; }));
    EXPECT_EQ(input_value("input[aria-label=\"Your email\"]"), "grace@example.com");
    // The buttons stay in the window while the steps scroll.
    const json finish = wd_->execute(
        "const b = [...document.querySelectorAll('.qm-setup-wizard-actions button')].find((e) => e.textContent.includes('Finish setup'));"
        "const r = b.getBoundingClientRect(); return r.bottom <= window.innerHeight && r.top >= 0;");
    EXPECT_EQ(finish, true);

    add_folder(work_.string());
    add_folder("~/side projects");
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"input[aria-label=\"Your email\"]", "grace@navy.example"})) == true);
    ASSERT_TRUE(choose(".qm-setup-wizard select[aria-label=\"Experience mode\"]", "beginner"));
    screenshot("first-run-wizard.png");
    std::vector<std::string> findings;
    axe_in_both_themes("first-run wizard at 1024x700", findings);
    EXPECT_TRUE(findings.empty()) << axe_listed(findings);
    ASSERT_TRUE(click_text(".qm-setup-wizard-actions button", "Finish setup"));

    // The list shows the repositories of both folders, and only the views are left.
    for (const auto* repo : {api_.get(), web_.get(), tool_.get()})
        EXPECT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({repo_row(repo->path())})) == true; }))
            << repo->path();
    EXPECT_EQ(wd_->execute("return !!document.querySelector('.qm-first-run, .qm-setup-wizard');"), false);
    const json list = wd_->execute(kBoxes, json::array({".shell-main > .shell-view:not(.shell-hidden)"}));
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0][0], 0) << "something sits above the list";
    EXPECT_EQ(list[0][1], 700);
    screenshot("first-run-finished.png");

    // Every answer took effect where it belongs.
    EXPECT_EQ(global_git("user.name"), "Grace Hopper");
    EXPECT_EQ(global_git("user.email"), "grace@navy.example");
    const json cfg = invoke_ok("load_config", json::object());
    EXPECT_EQ(cfg["roots"], json::array({work_.string(), side_.string()}));
    EXPECT_EQ(cfg["first_run_dismissed"], true);
    EXPECT_EQ(invoke_ok("skill_mode_current", json::object()), "beginner");
    const std::string onboarding = read_file(env_.config_home() / "quillmoor" / "onboarding.toml");
    EXPECT_TRUE(has(onboarding, "wizard_complete = true")) << onboarding;

    // The next start goes straight to the list.
    restart();
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({repo_row(tool_->path())})) == true; }));
    EXPECT_EQ(wd_->execute("return !!document.querySelector('.qm-first-run');"), false);
}

class AccessibilityFlow : public WindowTest {
protected:
    std::string root_attribute(const std::string& name) {
        json v = wd_->execute("return document.documentElement.getAttribute(arguments[0]) ?? '';", json::array({name}));
        return v.is_string() ? v.get<std::string>() : "";
    }

    std::string accent() {
        json v = wd_->execute("return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();");
        return v.is_string() ? v.get<std::string>() : "";
    }

    // Whether the page is at the zoom: the window's 1024 pixels hold 1024 / zoom of the page's
    // (rounded either way).
    bool zoomed(double zoom) {
        const json w = wd_->execute("return window.innerWidth;");
        return w.is_number() && std::abs(w.get<double>() - 1024 / zoom) <= 1.0;
    }
    json page_width() { return wd_->execute("return window.innerWidth;"); }

    // Whether the settings tab is inside the strip's visible part.
    bool tab_in_view(const std::string& label) {
        return wd_->execute(R"JS(
            const t = [...document.querySelectorAll('[role="tab"]')].find((e) => e.textContent === arguments[0]);
            if (!t) return false;
            const s = t.parentElement.getBoundingClientRect();
            const r = t.getBoundingClientRect();
            return r.left >= s.left - 1 && r.right <= s.right + 1;)JS",
                            json::array({label})) == true;
    }

    // Clicks the element as the page's own click: WebKit's driver places its pointer clicks
    // without the page zoom, so at a larger text size they land beside their element.
    bool press(const std::string& css) {
        return wait_for([&] {
            return wd_->execute("const e = document.querySelector(arguments[0]); if (!e || e.disabled) return false; e.click(); return true;",
                                json::array({css})) == true;
        });
    }

    // Settings, then the section's tab; once chosen, the strip shows it.
    void open_section(const std::string& label) {
        ASSERT_TRUE(press("#nav-settings"));
        ASSERT_TRUE(wait_for([&] { return wd_->execute(kMarkByText, json::array({"[role=\"tab\"]", label})) == true; }));
        ASSERT_TRUE(press("[data-e2e=\"target\"]"));
        ASSERT_TRUE(wait_for([&] { return tab_in_view(label); }));
    }

    static constexpr const char* kSpinnerAnimation =
        "const s = document.createElement('span'); s.className = 'qm-spinner'; document.body.appendChild(s);"
        "const name = getComputedStyle(s).animationName; s.remove(); return name;";
};

TEST_F(AccessibilityFlow, TextSizeReducedMotionAndRightToLeftKeptAcrossARestart) {
    resize_window(1024, 700);

    // A custom theme made active sets its accent on the root, value by value.
    open_section("Appearance");
    ASSERT_TRUE(wd_->type("input[aria-label=\"Theme id\"]", "sea"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Theme name\"]", "Sea"));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"textarea[aria-label=\"Variables\"]", "--accent: rgb(0, 128, 128)"})) == true);
    ASSERT_TRUE(click_text("button", "Save theme"));
    ASSERT_TRUE(click_text("ul[aria-label=\"Custom themes\"] button", "Set active"));
    EXPECT_TRUE(wait_for([&] { return accent() == "rgb(0, 128, 128)"; })) << accent();

    open_section("Accessibility");
    ASSERT_TRUE(choose("select[aria-label=\"Reduced motion\"]", "on"));
    EXPECT_TRUE(wait_for([&] { return root_attribute("data-reduced-motion") == "on"; }));
    EXPECT_EQ(wd_->execute(kSpinnerAnimation), "none");

    ASSERT_TRUE(choose("select[aria-label=\"Text size\"]", "125"));
    // The whole page grows: at 125% the window holds 1024 / 1.25 of the page's pixels.
    EXPECT_TRUE(wait_for([&] { return zoomed(1.25); })) << page_width().dump();
    // The strip, narrower now, keeps the section's tab in sight.
    EXPECT_TRUE(wait_for([&] { return tab_in_view("Accessibility"); }));
    screenshot("settings-text-size-125.png");
    ASSERT_TRUE(press("#nav-repos"));
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({repo_row(alpha_->path())})) == true; }));
    screenshot("repo-list-text-size-125.png");
    EXPECT_EQ(invoke_ok("load_config", json::object())["themes"]["font_scale"], 125);

    open_section("Accessibility");
    ASSERT_TRUE(press("[role=\"switch\"][aria-label=\"Right-to-left layout\"]"));
    EXPECT_TRUE(wait_for([&] { return root_attribute("dir") == "rtl"; }));
    screenshot("settings-accessibility");

    restart();
    // The window as before (the page's width then tells its zoom).
    auto win = X11Window::find_by_title("Quillmoor");
    ASSERT_TRUE(win);
    ASSERT_TRUE(X11Window::resize(*win, 1024, 700));
    EXPECT_TRUE(wait_for([&] { return zoomed(1.25); })) << "the text size applies at start: " << page_width().dump();
    EXPECT_TRUE(wait_for([&] { return accent() == "rgb(0, 128, 128)"; })) << accent();
    EXPECT_TRUE(wait_for([&] { return root_attribute("data-reduced-motion") == "on"; }));
    EXPECT_TRUE(wait_for([&] { return root_attribute("dir") == "rtl"; }));
    EXPECT_EQ(wd_->execute(kSpinnerAnimation), "none");

    // Back to the standard size, at once.
    open_section("Accessibility");
    ASSERT_TRUE(choose("select[aria-label=\"Text size\"]", "100"));
    EXPECT_TRUE(wait_for([&] { return zoomed(1.0); })) << page_width().dump();
}

}  // namespace
}  // namespace qm::test
