// Every view of the window, each of its tabs, at a laptop's 1024×700 and at 1600×1000, in both
// themes, saved under build/e2e-screenshots/views/ for a person to look at. It asserts only that
// each view drew, so it runs when asked for (QM_VIEW_SCREENSHOTS=1), not in every test run:
//   QM_VIEW_SCREENSHOTS=1 ctest -R qm_e2e_window_tests --output-on-failure
// (or build/tests/qm_e2e_window_tests --gtest_filter='ViewScreenshots.*' under the e2e wrapper).
#include <cstdlib>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class ViewScreenshots : public WindowTest {
protected:
    void SetUp() override {
        if (!std::getenv("QM_VIEW_SCREENSHOTS")) GTEST_SKIP() << "set QM_VIEW_SCREENSHOTS=1 to draw every view";
        WindowTest::SetUp();
        // A history with a branch, a tag and a long line, and a change with its diff to show.
        alpha_->commit_file("src/app.ts", "export const answer = 42;\n", "Add the app");
        alpha_->git({"tag", "v1.0"});
        alpha_->git({"checkout", "-q", "-b", "feature/wide-lanes"});
        alpha_->commit_file("src/other.ts", "export const other = 1;\n", "Work on a branch");
        alpha_->git({"checkout", "-q", "main"});
        alpha_->commit_file("src/app.ts",
                            "export const answer = 42;\nexport function describeTheAnswer(): string { return "
                            "`The answer to the question of life, the universe and everything is ${answer}.`; }\n",
                            "Describe the answer at length");
        alpha_->write("src/app.ts",
                      "export const answer = 43;\nexport function describeTheAnswer(): string { return "
                      "`The answer to the question of life, the universe and everything is now ${answer}.`; }\n");
        ASSERT_TRUE(click_text(".repos-actions button", "Refresh"));
    }

    // The tabs of the view in front, by their element ids.
    std::vector<std::string> tab_ids() {
        json ids = wd_->execute(R"JS(
            const list = document.querySelector('.shell-main .shell-view:not(.shell-hidden) [role="tablist"]');
            return list ? [...list.querySelectorAll('[role="tab"]')].map((t) => t.id) : [];)JS");
        return ids.get<std::vector<std::string>>();
    }

    void shoot_view(const std::string& size, const std::string& theme, const std::string& name) {
        std::vector<std::string> tabs = tab_ids();
        if (tabs.empty()) {
            screenshot("views/" + size + "-" + name + "-" + theme + ".png");
            return;
        }
        for (const std::string& id : tabs) {
            // A tab past the end of a clipped strip is brought into sight first, as its arrow does.
            wd_->execute("document.getElementById(arguments[0]).scrollIntoView({ block: 'nearest', inline: 'nearest' });",
                         json::array({id}));
            ASSERT_TRUE(wd_->click("#" + id)) << id;
            std::this_thread::sleep_for(std::chrono::milliseconds(900));  // let the tab read what it shows
            if (theme == "light") set_theme("light");
            std::string tab = id.substr(id.rfind("-tab-") + 5);
            screenshot("views/" + size + "-" + name + "-" + tab + "-" + theme + ".png");
        }
    }

    void shoot_all(int width, int height) {
        resize_window(width, height);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        for (const std::string theme : {"dark", "light"}) {
            set_theme(theme);
            ASSERT_TRUE(wd_->click("#nav-repos"));
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            screenshot("views/" + size + "-repos-" + theme + ".png");
            ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
            ASSERT_TRUE(shows(".qm-repo-head", [](const std::string& t) { return has(t, "alpha"); }));
            ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
            ASSERT_TRUE(wd_->click("button.qm-file-name[data-path=\"src/app.ts\"]"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            shoot_view(size, theme, "repo");
            for (const char* nav : {"inbox", "activity", "automate", "security", "analytics", "settings"}) {
                ASSERT_TRUE(wd_->click(std::string("#nav-") + nav)) << nav;
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                shoot_view(size, theme, nav);
            }
        }
        set_theme("dark");
    }
};

TEST_F(ViewScreenshots, EveryViewAtTwoSizesInBothThemes) {
    shoot_all(1024, 700);
    shoot_all(1600, 1000);
}

}  // namespace
}  // namespace qm::test
