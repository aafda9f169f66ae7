// Every main view of the window, each tab of it, in both themes, checked with axe-core in the
// page itself: a serious or critical finding (a control without a name, text below its contrast,
// a role its children break, a scrolled area the keyboard cannot reach) fails the flow, listed
// with the view, the rule and the elements. Then, at a laptop's 1024×700 and with real key
// presses, the keyboard lands in the view it opens.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

std::string axe_source() {
    std::ifstream in(source_dir() / "frontend" / "node_modules" / "axe-core" / "axe.min.js", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The serious and critical findings of axe over the page, one line each.
constexpr const char* kAxeRun = R"JS(
const done = arguments[arguments.length - 1];
window.axe.run(document, { resultTypes: ['violations'] }).then(
  (r) => done(r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) =>
    `${v.impact} ${v.id}: ${v.nodes.length} × ${v.nodes.slice(0, 4).map((n) => n.target.join(' ')).join(' | ')}` +
    (v.nodes[0] && v.nodes[0].failureSummary ? ` (${v.nodes[0].failureSummary.replace(/\s+/g, ' ').slice(0, 160)})` : ''))),
  (e) => done([`axe failed: ${e}`]));
)JS";

class AccessibilityScanFlow : public WindowTest {
protected:
    void before_launch() override {
        // A history to list, a change to diff, a tag to delete.
        alpha_->commit_file("src/app.ts", "export const answer = 42;\n", "Add the app");
        alpha_->git({"tag", "v1.0"});
        alpha_->write("src/app.ts", "export const answer = 43;\n");
        // A repository with 400 new files.
        for (int i = 0; i < 400; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "dir%03d/new%05d.txt", i / 50, i);
            beta_->write(name, "new\n");
        }
    }

    void load_axe() {
        static const std::string source = axe_source();
        ASSERT_FALSE(source.empty()) << "axe-core is not installed under frontend/node_modules";
        if (wd_->execute("return !!window.axe;") == true) return;
        wd_->execute(source + "\n;return !!window.axe;");
        ASSERT_EQ(wd_->execute("return !!window.axe;"), true);
    }

    // The tabs of the view in front, by their element ids.
    std::vector<std::string> tab_ids() {
        json ids = wd_->execute(R"JS(
            const list = document.querySelector('.shell-main .shell-view:not(.shell-hidden) [role="tablist"]');
            return list ? [...list.querySelectorAll('[role="tab"]')].map((t) => t.id).filter((id) => id) : [];)JS");
        return ids.get<std::vector<std::string>>();
    }

    void scan(const std::string& where) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let the view read what it shows
        // An editor names its text area once it has drawn its text (a diff, once its diff is computed).
        wait_for([&] {
            return wd_->execute("return [...document.querySelectorAll('textarea.inputarea')].every((t) => !!t.getAttribute('aria-label'));") == true;
        }, std::chrono::seconds(5));
        load_axe();
        const json found = wd_->execute_async(kAxeRun);
        ASSERT_TRUE(found.is_array()) << found.dump();
        for (const auto& f : found) findings_.push_back(where + ": " + f.get<std::string>());
    }

    void scan_view(const std::string& name) {
        std::vector<std::string> tabs = tab_ids();
        if (tabs.empty()) {
            scan(name);
            return;
        }
        for (const std::string& id : tabs) {
            // A tab past the end of a clipped strip is brought into sight first, as its arrow does.
            const json there = wd_->execute(R"JS(
                const t = document.getElementById(arguments[0]);
                if (!t) return false;
                t.scrollIntoView({ block: 'nearest', inline: 'nearest' });
                t.click();
                return true;)JS",
                                            json::array({id}));
            if (there != true) continue;  // the strip changed under the scan (a tab that came or went)
            scan(name + "/" + id.substr(id.rfind("-tab-") + 5));
        }
    }

    std::vector<std::string> findings_;
};

TEST_F(AccessibilityScanFlow, EveryViewInBothThemesHasNoSeriousFinding) {
    for (const std::string theme : {"dark", "light"}) {
        set_theme(theme);
        ASSERT_TRUE(wd_->click("#nav-repos"));
        scan(theme + " repos");
        ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
        ASSERT_TRUE(shows(".qm-repo-head", [](const std::string& t) { return has(t, "alpha"); }));
        ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
        ASSERT_TRUE(wd_->click("button.qm-file-name[data-path=\"src/app.ts\"]"));
        scan_view(theme + " repo");
        for (const char* nav : {"inbox", "activity", "automate", "toolbox", "security", "analytics", "addons", "settings"}) {
            ASSERT_TRUE(wd_->click(std::string("#nav-") + nav)) << nav;
            scan_view(theme + " " + nav);
        }
    }
    set_theme("dark");
    std::string all;
    for (const auto& f : findings_) all += "\n  " + f;
    EXPECT_TRUE(findings_.empty()) << findings_.size() << " serious or critical findings:" << all;
}

// What has the keyboard focus, for a message.
constexpr const char* kFocused = R"JS(
const a = document.activeElement;
return a ? a.outerHTML.slice(0, 160) : null;)JS";

TEST_F(AccessibilityScanFlow, TheKeyboardLandsInTheViewItOpens) {
    resize_window(1024, 700);
    // "/" from anywhere in the list, then the repository's name and Enter.
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->type(".repos-search", "gam"));
    wd_->execute("document.activeElement.blur();");
    ASSERT_TRUE(wd_->type("body", "/"));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("const s = document.querySelector('.repos-search');"
                            "return document.activeElement === s && s.selectionStart === 0 && s.selectionEnd === s.value.length;") == true;
    })) << wd_->execute(kFocused).dump();
    ASSERT_TRUE(wd_->type(".repos-search", "alp\xEE\x80\x87"));  // typed over the old search, then Enter
    ASSERT_TRUE(shows(".qm-repo-head", [](const std::string& t) { return has(t, "alpha"); }));
    // The Changes list's row has the focus, not the page.
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("const a = document.activeElement; return !!a && a.matches('button.qm-file-name');") == true;
    })) << wd_->execute(kFocused).dump();
    // Ctrl+2: into History's list of commits.
    ASSERT_TRUE(wd_->type("button.qm-file-name", "\xEE\x80\x89" "2" "\xEE\x80\x80"));  // Control, 2, release
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("const a = document.activeElement; return !!a && a.getAttribute('role') === 'listbox';") == true;
    })) << wd_->execute(kFocused).dump();
    // Ctrl+1: back on the Changes list.
    ASSERT_TRUE(wd_->type("[role=\"listbox\"]", "\xEE\x80\x89" "1" "\xEE\x80\x80"));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("const a = document.activeElement; return !!a && a.matches('button.qm-file-name');") == true;
    })) << wd_->execute(kFocused).dump();

    // 400 new files: from the list the commit message is a few Tabs away, not hundreds.
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({".repos-search", ""})) == true);  // the search still says "alp"
    ASSERT_TRUE(wd_->click(repo_row(code_ / "beta")));
    ASSERT_TRUE(shows(".qm-changes-files", [](const std::string& t) { return has(t, "new00399.txt") || has(t, "400"); }));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("const a = document.activeElement; return !!a && a.matches('button.qm-file-name');") == true;
    })) << wd_->execute(kFocused).dump();
    int presses = 0;
    while (presses < 12 && wd_->execute("return !!document.activeElement && document.activeElement.matches('.qm-commit-box textarea, textarea[aria-label=\"Commit message\"]');") != true) {
        ASSERT_TRUE(wd_->type(":focus", "\xEE\x80\x84"));  // Tab
        ++presses;
        EXPECT_NE(wd_->execute("return !!document.activeElement.closest('.qm-file-list');"), true) << "Tab stopped on another row";
    }
    EXPECT_LT(presses, 12) << wd_->execute(kFocused).dump();
    screenshot("accessibility-commit-box-reached.png");
}

}  // namespace
}  // namespace qm::test
