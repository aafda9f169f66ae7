// Every main view of the window, each tab of it, in both themes, checked with axe-core in the
// page itself: any finding (a control without a name, text below its contrast, a role its
// children break, a scrolled area the keyboard cannot reach, a page without its first-level
// heading, headings out of order, a table header with no text) fails the flow, listed
// with the view, the rule and the elements. At a laptop's 1024×700, every text those views cut
// reads whole from the keyboard; and with real key presses, the keyboard lands in the view it
// opens.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "axe_scan.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// Whether the list of repositories is the view drawn.
constexpr const char* kReposInFront = "const s = document.querySelector('.repos-search'); return !!s && s.getClientRects().length > 0;";

class AccessibilityScanFlow : public WindowTest {
protected:
    void before_launch() override {
        // A history to list, a change to diff, a tag to delete.
        alpha_->commit_file("src/app.ts", "export const answer = 42;\n", "Add the app");
        alpha_->git({"tag", "v1.0"});
        alpha_->write("src/app.ts", "export const answer = 43;\n");
        // Names as long as real ones get, for the texts a laptop's window has to cut.
        alpha_->git({"branch", "feature/read-the-settings-file-once-and-keep-it-for-later-requests"});
        alpha_->commit_file("docs/guides/configuration/reading-the-settings-file-once.md", "once\n",
                            "Read the settings file once at start and keep it for every later request");
        alpha_->write("docs/guides/configuration/keeping-the-settings-for-later-requests.md", "later\n");
        // A repository with 400 new files.
        for (int i = 0; i < 400; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "dir%03d/new%05d.txt", i / 50, i);
            beta_->write(name, "new\n");
        }
    }

    // The tabs of the view in front, by their element ids. The view in front is the one drawn: a
    // view being left stays in the page, hidden, until the one opened has loaded.
    std::vector<std::string> tab_ids() {
        json ids = wd_->execute(R"JS(
            const view = [...document.querySelectorAll('.shell-main .shell-view')].find((v) => v.getClientRects().length > 0);
            const list = view && view.querySelector('[role="tablist"]');
            return list ? [...list.querySelectorAll('[role="tab"]')].map((t) => t.id).filter((id) => id) : [];)JS");
        return ids.get<std::vector<std::string>>();
    }

    // Opens a view of the rail and waits until it is the one in front, its tabs (ids that begin
    // with the view's name) drawn: read earlier, the tabs would be those of the view being left.
    void open_view(const std::string& nav) {
        ASSERT_TRUE(wd_->click("#nav-" + nav)) << nav;
        std::vector<std::string> tabs;
        EXPECT_TRUE(wait_for([&] {
            tabs = tab_ids();
            return !tabs.empty() && std::ranges::all_of(tabs, [&](const std::string& id) { return id.starts_with(nav + "-tab-"); });
        })) << nav << " is not in front; the tabs in front: " << json(tabs).dump();
    }

    void scan(const std::string& where) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let the view read what it shows
        // An editor names its text area once it has drawn its text (a diff, once its diff is computed).
        wait_for([&] {
            return wd_->execute("return [...document.querySelectorAll('textarea.inputarea')].every((t) => !!t.getAttribute('aria-label'));") == true;
        }, std::chrono::seconds(5));
        axe_scan(*wd_, where, findings_);
    }

    void scan_view(const std::string& name) {
        each_tab(name, [&](const std::string& where) { scan(where); });
    }

    // Each tab of the view in front in turn (or the view itself when it has none), checked with `check`.
    void each_tab(const std::string& name, const std::function<void(const std::string&)>& check) {
        std::vector<std::string> tabs = tab_ids();
        if (tabs.empty()) {
            check(name);
            return;
        }
        for (const std::string& id : tabs) {
            ASSERT_TRUE(wd_->click("#" + id)) << id;
            EXPECT_TRUE(wait_for([&] {
                return wd_->execute("return document.getElementById(arguments[0])?.getAttribute('aria-selected');", json::array({id})) == "true";
            })) << id << " was clicked but is not the selected tab";
            check(name + "/" + id.substr(id.rfind("-tab-") + 5));
        }
    }

    std::vector<std::string> findings_;
};

TEST_F(AccessibilityScanFlow, EveryViewInBothThemesHasNoFinding) {
    for (const std::string theme : {"dark", "light"}) {
        set_theme(theme);
        ASSERT_TRUE(wd_->click("#nav-repos"));
        ASSERT_TRUE(wait_for([&] { return wd_->execute(kReposInFront) == true; }));
        scan(theme + " repos");
        ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
        ASSERT_TRUE(shows(".qm-repo-head", [](const std::string& t) { return has(t, "alpha"); }));
        ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
        ASSERT_TRUE(wd_->click("button.qm-file-name[data-path=\"src/app.ts\"]"));
        scan_view(theme + " repo");
        for (const char* nav : {"inbox", "activity", "automate", "toolbox", "security", "analytics", "addons", "settings"}) {
            open_view(nav);
            scan_view(theme + " " + nav);
        }
    }
    set_theme("dark");
    std::string all;
    for (const auto& f : findings_) all += "\n  " + f;
    EXPECT_TRUE(findings_.empty()) << findings_.size() << " findings:" << all;
}

// Each text of the view in front drawn cut (narrower or lower than it is, in a box that hides the
// rest) that the keyboard cannot bring to read whole: it reads whole once the keyboard is on it
// (on itself or on the control it is part of), or, in a row the keyboard chooses (an option of a
// list, a button that is pressed to choose), the row's text reads whole where the choice is
// shown. A title shows only under the pointer. Form fields, editors and pictures are left out
// (what a field holds is read by moving in it).
constexpr const char* kCutBeyondTheKeyboard = R"JS(
const done = arguments[arguments.length - 1];
const root = [...document.querySelectorAll('.shell-main .shell-view')].find((v) => v.getClientRects().length > 0) || document.body;
const cut = (el) => {
  const cs = getComputedStyle(el);
  const x = el.scrollWidth > el.clientWidth + 1;
  const y = (cs.overflowY === 'hidden' || cs.overflowY === 'clip') && el.scrollHeight > el.clientHeight + 1;
  return x || y;
};
const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 1 && r.height > 1 && getComputedStyle(el).visibility !== 'hidden'; };
// Whether the text reads whole somewhere in the view outside `row`.
const readsElsewhere = (text, row) => [...root.querySelectorAll('*')].some((e) =>
  !row.contains(e) && shown(e) && e.textContent.includes(text) && !cut(e) &&
  ![...e.children].some((c) => c.textContent.includes(text)));
const candidates = [];
for (const el of root.querySelectorAll('*')) {
  if (el.closest('.monaco-editor, svg, canvas, select, input, textarea, [aria-hidden="true"]')) continue;
  const cs = getComputedStyle(el);
  if (!(cs.overflowX === 'hidden' || cs.overflowX === 'clip' || cs.textOverflow === 'ellipsis')) continue;
  // A box of text, not a frame that clips other boxes.
  if (![...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '') && cs.textOverflow !== 'ellipsis') continue;
  if (!el.textContent.trim()) continue;
  const r = el.getBoundingClientRect();
  if (r.width < 2 || r.height < 2 || cs.visibility === 'hidden') continue;
  if (r.bottom < 0 || r.top > innerHeight || r.right < 0 || r.left > innerWidth) continue;
  if (cut(el)) candidates.push(el);
}
(async () => {
  const found = [];
  for (const el of candidates) {
    if (!el.isConnected || !cut(el)) continue;
    const text = el.textContent.trim();
    const name = `${el.tagName.toLowerCase()}.${String(el.className).trim().split(/\s+/).join('.')} "${text.slice(0, 40)}"`;
    const control = el.closest('[role="option"], button, a[href], summary, [tabindex], [contenteditable="true"]');
    if (!control) {
      found.push(`${name}: cut, and the keyboard cannot reach it`);
      continue;
    }
    control.focus({ preventScroll: true });
    if (!cut(el)) continue;
    const chooser = control.getAttribute('role') === 'option' ? control : control.closest('[role="option"]') ?? (control.hasAttribute('aria-pressed') ? control : null);
    if (chooser) {
      chooser.click();  // as the arrow keys or Enter choose it, the keyboard staying on the list
      (chooser.matches('button, [tabindex]') ? chooser : chooser.parentElement.closest('[tabindex]'))?.focus({ preventScroll: true });
      let whole = false;
      for (let i = 0; i < 20 && !(whole = !cut(el) || readsElsewhere(text, chooser)); ++i) await new Promise((go) => setTimeout(go, 100));
      if (whole) continue;
    }
    found.push(`${name}: cut, even with the keyboard on it (${el.clientWidth} of ${el.scrollWidth} px)`);
  }
  document.activeElement?.blur?.();
  return found;
})().then(done, (e) => done([`the check failed: ${e}`]));)JS";

// What has the keyboard focus, for a message.
constexpr const char* kFocused = R"JS(
const a = document.activeElement;
return a ? a.outerHTML.slice(0, 160) : null;)JS";

// At a laptop's 1024×700, every main view and each of its tabs: a text cut for want of room reads
// whole once the keyboard is on it.
TEST_F(AccessibilityScanFlow, AtALaptopsSizeEveryCutTextReadsWholeFromTheKeyboard) {
    resize_window(1024, 700);
    auto sweep = [&](const std::string& where) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let the view read what it shows
        const json found = wd_->execute_async(kCutBeyondTheKeyboard);
        ASSERT_TRUE(found.is_array()) << found.dump();
        for (const auto& f : found) findings_.push_back(where + ": " + f.get<std::string>());
    };
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kReposInFront) == true; }));
    sweep("repos");
    ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
    ASSERT_TRUE(shows(".qm-repo-head", [](const std::string& t) { return has(t, "alpha"); }));
    each_tab("repo", sweep);
    for (const char* nav : {"inbox", "activity", "automate", "toolbox", "security", "analytics", "addons", "settings"}) {
        open_view(nav);
        each_tab(nav, sweep);
    }
    std::string all;
    for (const auto& f : findings_) all += "\n  " + f;
    EXPECT_TRUE(findings_.empty()) << findings_.size() << " texts cut beyond the keyboard's reach:" << all;
}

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
    // End, then up: on the row before the last, whose long name the narrow list cuts; with the
    // keyboard on it, it reads whole (folder and file name), the rows keeping their height.
    ASSERT_TRUE(wd_->type("button.qm-file-name:focus", "\xEE\x80\x90" "\xEE\x80\x93"));  // End, ArrowUp
    constexpr const char* kFocusedNameCut = R"JS(
const a = document.activeElement;
if (!a || !a.matches('button.qm-file-name') || !a.dataset.path.endsWith('keeping-the-settings-for-later-requests.md')) return 'not on the row: ' + (a ? a.outerHTML.slice(0, 200) : 'none');
const cut = (el) => el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1;
const parts = [a, ...a.querySelectorAll('.qm-file-base, .qm-file-dir')];
const widest = a.closest('.qm-file-list').getBoundingClientRect().width;
return parts.filter(cut).map((el) => `${el.className}: ${el.clientWidth} of ${el.scrollWidth} px ${a.matches(':focus-visible')} ${getComputedStyle(el).whiteSpace} ${getComputedStyle(el).overflowX}`).join('; ') ||
  (a.getBoundingClientRect().width <= widest ? '' : 'wider than the list');)JS";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(kFocusedNameCut) == ""; })) << wd_->execute(kFocusedNameCut).dump();
    screenshot("accessibility-long-name-on-focus.png");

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
