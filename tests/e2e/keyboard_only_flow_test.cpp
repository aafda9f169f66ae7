// The daily flows walked with real key presses only, at a laptop's 1024×700, as a user who never
// touches the mouse: open a repository from the list, stage a file, look at its diff and commit
// it, make, switch and fail to make a branch, stash and pop, delete a tag, clone (refused, then
// done) and clone several (Escape with typed addresses), fetch all, take a repository gone from
// disk off the list. At each step the focus is on a control with a name, its ring drawn at 3:1
// against what lies behind it; results and failures are read out (a live region or an alert) and
// the focus is never left on the page itself. git says what the keys did.

#include "axe_scan.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

constexpr const char* kTab = "\xEE\x80\x84";
constexpr const char* kShift = "\xEE\x80\x88";
constexpr const char* kCtrl = "\xEE\x80\x89";
constexpr const char* kEnter = "\xEE\x80\x87";
constexpr const char* kEscape = "\xEE\x80\x8C";
constexpr const char* kDown = "\xEE\x80\x95";
constexpr const char* kEnd = "\xEE\x80\x90";

// What is wrong with the focus now, from the keyboard's point of view; empty when nothing is: it
// is on an element (not the page), which has a name, and a ring at least 2 px wide whose colour
// stands at 3:1 or more against the first opaque background behind it.
constexpr const char* kFocusFault = R"JS(
const a = document.activeElement;
if (!a || a === document.body || a === document.documentElement) return 'the focus is on the page itself';
const what = a.outerHTML.slice(0, 160);
const label = (a.getAttribute('aria-label') || '').trim();
const byIds = (a.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean).map((i) => document.getElementById(i)?.textContent || '').join(' ').trim();
const byLabel = a.labels && a.labels.length ? a.labels[0].textContent.trim() : '';
const name = label || byIds || byLabel || a.textContent.trim() || a.getAttribute('title') || '';
if (!name) return 'no accessible name: ' + what;
const rgb = (c) => { const m = c.match(/[\d.]+/g); return m ? m.map(Number) : [0, 0, 0, 0]; };
const lum = ([r, g, b]) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
// An editor's text area is a hidden one-pixel box: its ring is the editor's frame.
const ringed = a.matches('.monaco-editor textarea') ? a.closest('.qm-diff, .qm-code') || a : a;
const cs = getComputedStyle(ringed);
const width = parseFloat(cs.outlineWidth) || 0;
if (cs.outlineStyle === 'none' || width < 2) return `no focus ring (outline ${cs.outlineStyle} ${cs.outlineWidth}): ${what}`;
// The ring is drawn outside the element (or inside with a negative offset): what lies behind it is
// the first opaque background of the element's parent chain (its own, for a ring inside).
let e = parseFloat(cs.outlineOffset) < 0 ? ringed : ringed.parentElement;
let back = null;
for (; e; e = e.parentElement) { const c = rgb(getComputedStyle(e).backgroundColor); if ((c[3] ?? 1) > 0.5) { back = c; break; } }
back = back || rgb(getComputedStyle(document.body).backgroundColor);
const ring = rgb(cs.outlineColor);
const [hi, lo] = [lum(ring), lum(back)].sort((x, y) => y - x);
const ratio = (hi + 0.05) / (lo + 0.05);
return ratio >= 3 ? '' : `focus ring at ${ratio.toFixed(2)}:1 against ${back}: ${what}`;)JS";

// The accessible name and role of the focused element, for the checks on where the keys went.
constexpr const char* kFocused = R"JS(
const a = document.activeElement;
if (!a) return null;
return { tag: a.tagName.toLowerCase(), role: a.getAttribute('role') || '', label: a.getAttribute('aria-label') || '',
  text: a.textContent.replace(/\s+/g, ' ').trim().slice(0, 120), inDialog: !!a.closest('[role="dialog"]'),
  dialog: a.closest('[role="dialog"]')?.querySelector('h2')?.textContent || '', branch: a.dataset.branch || '', path: a.dataset.path || '',
  tagRow: a.dataset.tag || '' };)JS";

// The texts the page reads out now: live regions and alerts.
constexpr const char* kReposInFrontJs = "const s = document.querySelector('.repos-search'); return !!s && s.getClientRects().length > 0;";

constexpr const char* kSpoken = R"JS(
return [...document.querySelectorAll('[role="status"], [role="alert"], [aria-live]:not([aria-live="off"])')]
  .filter((e) => e.getClientRects().length > 0 || e.classList.contains('visually-hidden'))
  .map((e) => e.textContent.replace(/\s+/g, ' ').trim()).filter(Boolean);)JS";

class KeyboardOnlyFlow : public WindowTest {
protected:
    // axe-core's findings where the flow stands, added to `findings_` under `where`.
    void scan(const std::string& where) { axe_scan(*wd_, where, findings_); }
    std::vector<std::string> findings_;

    void before_launch() override {
        alpha_->commit_file("src/app.ts", "export const answer = 42;\n", "Add the app");
        alpha_->write("src/app.ts", "export const answer = 43;\n");
        alpha_->git({"tag", "v0.1"});
        alpha_->git({"tag", "v0.2"});
    }

    json focused() { return wd_->execute(kFocused); }

    // Presses the keys wherever the focus is, then waits for the focus to settle and to be sound.
    void press(const std::string& keys, const std::string& step) {
        ASSERT_TRUE(wd_->press(keys)) << step;
        std::string fault;
        EXPECT_TRUE(wait_for([&] { return (fault = wd_->execute(kFocusFault).get<std::string>()).empty(); }, 5s))
            << step << ": " << fault;
    }

    // Tab (or Shift+Tab) until the focus is where `at` says, within `most` presses.
    void tab_to(const std::function<bool(const json&)>& at, const std::string& step, int most = 16, bool back = false) {
        for (int i = 0; i < most; ++i) {
            if (at(focused())) return;
            press(back ? std::string(kShift) + kTab : kTab, step);
        }
        ASSERT_TRUE(at(focused())) << step << ": not reached in " << most << " presses; on " << focused().dump();
    }

    bool spoken(const std::string& part) {
        return wait_for([&] {
            for (const auto& t : wd_->execute(kSpoken)) if (has(t.get<std::string>(), part)) return true;
            return false;
        });
    }
    static bool named(const json& f, const std::string& name) { return f["label"] == name || f["text"] == name; }
};

TEST_F(KeyboardOnlyFlow, TheDailyFlowsWithTheKeysAlone) {
    resize_window(1024, 700);
    // The list: "/" into its search, the name, Enter opens it on its Changes list.
    ASSERT_TRUE(shows(repo_row(code_ / "alpha"), [](const std::string& t) { return has(t, "alpha"); }));
    press("/", "search");
    press("alpha", "typed the name");
    press(kEnter, "open the repository");
    ASSERT_TRUE(wait_for([&] { return focused()["tag"] == "button" && focused()["path"] != ""; })) << focused().dump();
    EXPECT_TRUE(wd_->execute(kFocusFault) == "") << "the row the view opens on: " << wd_->execute(kFocusFault).dump();

    // Down to the new file (the last row, under Untracked), Space stages it; the focus stays on
    // its row, ring drawn.
    press(kDown, "down the list");
    press(kEnd, "to the last row");
    ASSERT_EQ(focused()["path"], "notes.txt") << focused().dump();
    press(" ", "stage notes.txt");
    EXPECT_TRUE(wait_for([&] { return has(alpha_->git({"diff", "--cached", "--name-only"}), "notes.txt"); })) << alpha_->git({"status"});
    EXPECT_TRUE(wait_for([&] { return focused()["path"] == "notes.txt"; })) << focused().dump();
    // Its diff is the one shown beside the list.
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return !!document.querySelector('textarea[aria-label=\"Changes to notes.txt\"], textarea[aria-label=\"New text of notes.txt\"]');") == true;
    }));

    // Tab to the message, type it, Ctrl+Enter commits; the result is read out.
    tab_to([](const json& f) { return f["label"] == "Commit message"; }, "to the commit message", 14);
    press("Commit with the keys alone", "message typed");
    press(std::string(kCtrl) + kEnter, "commit");
    EXPECT_TRUE(spoken("Committed")) << wd_->execute(kSpoken).dump();
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "Commit with the keys alone\n"; })) << alpha_->git({"log", "-1", "--format=%s"});
    EXPECT_EQ(alpha_->git({"show", "--name-only", "--format=", "HEAD"}), "notes.txt\n");
    EXPECT_EQ(focused()["label"], "Commit message");
    // Back up to the edited file, Space, and this time the Commit button itself: after it the
    // focus is in the message box again, not on the page with the button it disabled.
    tab_to([](const json& f) { return f["path"] == "src/app.ts"; }, "back to src/app.ts", 14, true);
    press(" ", "stage src/app.ts");
    EXPECT_TRUE(wait_for([&] { return has(alpha_->git({"diff", "--cached", "--name-only"}), "src/app.ts"); }));
    tab_to([](const json& f) { return f["label"] == "Commit message"; }, "to the commit message again", 14);
    press("Commit with its button", "second message typed");
    tab_to([](const json& f) { return f["text"] == "Commit 1 file"; }, "to the Commit button", 14);
    press(kEnter, "press Commit");
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "Commit with its button\n"; }));
    EXPECT_TRUE(wait_for([&] { return focused()["label"] == "Commit message"; })) << focused().dump();
    alpha_->write("src/app.ts", "export const answer = 44;\n");  // an edit to stash below

    // Ctrl+3: Branches, on the new branch's name. Enter makes and switches to it.
    press(std::string(kCtrl) + "3", "to Branches");
    ASSERT_TRUE(wait_for([&] { return focused()["label"] == "New branch name"; })) << focused().dump();
    press("topic/keys", "branch name typed");
    press(kEnter, "create the branch");
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"rev-parse", "--abbrev-ref", "HEAD"}) == "topic/keys\n"; }));
    EXPECT_TRUE(spoken("Switched to topic/keys")) << wd_->execute(kSpoken).dump();
    EXPECT_EQ(focused()["label"], "New branch name") << "Enter in the field keeps the focus there for the next name";
    // A name git refuses: git's words as an alert, the focus still in the field.
    press("bad..name", "bad name typed");
    press(kEnter, "create the bad branch");
    EXPECT_TRUE(spoken("is not a valid branch name")) << wd_->execute(kSpoken).dump();
    EXPECT_EQ(focused()["label"], "New branch name");
    EXPECT_EQ(alpha_->git({"branch", "--list", "bad*"}), "");
    // Switch back to main with its own button: the focus lands on main's row, now the current one.
    tab_to([](const json& f) { return f["label"] == "Switch main"; }, "to Switch main");
    press(kEnter, "switch to main");
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"rev-parse", "--abbrev-ref", "HEAD"}) == "main\n"; }));
    EXPECT_TRUE(wait_for([&] { return focused()["branch"] == "main"; })) << focused().dump();
    EXPECT_TRUE(wd_->execute(kFocusFault) == "") << wd_->execute(kFocusFault).dump();

    // Ctrl+4: Stashes. Enter in the message stashes the edit; the stash is picked and popped.
    press(std::string(kCtrl) + "4", "to Stashes");
    ASSERT_TRUE(wait_for([&] { return focused()["label"] == "Stash message"; })) << focused().dump();
    press("kept by the keys", "stash message typed");
    press(kEnter, "stash");
    // git writes the stash before it cleans the work tree, and the tab's buttons stay disabled
    // (out of Tab's way) until the work is over: its end is what is read out.
    EXPECT_TRUE(spoken("Saved the local changes as a new stash")) << wd_->execute(kSpoken).dump();
    EXPECT_TRUE(has(alpha_->git({"stash", "list"}), "kept by the keys")) << alpha_->git({"stash", "list"});
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "");
    tab_to([](const json& f) { return has(f["text"].get<std::string>(), "kept by the keys") && f["tag"] == "button"; }, "to the stash");
    press(kEnter, "pick the stash");
    tab_to([](const json& f) { return f["text"] == "Pop"; }, "to Pop");
    press(kEnter, "pop");
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"stash", "list"}).empty(); })) << alpha_->git({"stash", "list"});
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), " M src/app.ts\n");
    EXPECT_TRUE(spoken("Applied and removed the stash")) << wd_->execute(kSpoken).dump();
    EXPECT_TRUE(wait_for([&] { return focused()["label"] == "Stash message"; })) << "no stash left: " << focused().dump();
    screenshot("keyboard-only-stash-popped.png");
    scan("stashes, popped");

    // Ctrl+5: Tags. A tag deleted with its button and the dialog's Delete: its row goes, and the
    // focus lands on the other tag's row rather than on the page.
    press(std::string(kCtrl) + "5", "to Tags");
    ASSERT_TRUE(wait_for([&] { return focused()["label"] == "Tag name"; })) << focused().dump();
    tab_to([](const json& f) { return has(f["label"].get<std::string>(), "Delete v0."); }, "to a tag's Delete", 20);
    const std::string gone = focused()["label"].get<std::string>().substr(7), kept = gone == "v0.1" ? "v0.2" : "v0.1";
    press(kEnter, "delete " + gone);
    ASSERT_TRUE(wait_for([&] { return focused()["dialog"] == "Delete the tag " + gone + "?"; })) << focused().dump();
    press(kTab, "to the dialog's Delete");
    press(kEnter, "confirm the delete");
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"tag", "--list"}) == kept + "\n"; })) << alpha_->git({"tag", "--list"});
    EXPECT_TRUE(wait_for([&] { return focused()["tagRow"] == kept; })) << focused().dump();
    EXPECT_TRUE(wd_->execute(kFocusFault) == "") << wd_->execute(kFocusFault).dump();
    scan("tags, one deleted");

    // Back to the list from the rail: Shift+Tab out of the view to the rail's first entry.
    tab_to([](const json& f) { return f["text"] == "Repositories"; }, "back to the rail", 40, true);
    press(kEnter, "to the list");
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kReposInFrontJs) == true; }));

    // Clone several: the focus goes into the dialog and Tab wraps inside it; with addresses typed
    // Escape first says it would drop them, then closes, the focus back on the opener.
    tab_to([](const json& f) { return f["text"] == "Clone several…"; }, "to Clone several", 30);
    press(kEnter, "open Clone several");
    ASSERT_TRUE(wait_for([&] { return focused()["dialog"] == "Clone several repositories"; })) << focused().dump();
    press((code_ / "beta").string(), "address typed");
    for (int i = 0; i < 8; ++i) {
        press(kTab, "Tab in the dialog");
        ASSERT_EQ(focused()["dialog"], "Clone several repositories") << "Tab left the dialog: " << focused().dump();
    }
    press(kEscape, "first Escape");
    EXPECT_EQ(focused()["dialog"], "Clone several repositories");
    EXPECT_TRUE(spoken("Press Escape again")) << wd_->execute(kSpoken).dump();
    scan("clone several, Escape's note");
    press(kEscape, "second Escape");
    EXPECT_TRUE(wait_for([&] { return named(focused(), "Clone several…") && !focused()["inDialog"].get<bool>(); })) << focused().dump();

    // Clone: beta into the folder that has a beta already: git's refusal is read out, the focus
    // back in the address; then under a new name it clones, and the focus is back on "Clone…".
    tab_to([](const json& f) { return f["text"] == "Clone…"; }, "to Clone", 4, true);
    press(kEnter, "open Clone");
    ASSERT_TRUE(wait_for([&] { return focused()["dialog"] == "Clone a repository"; })) << focused().dump();
    press((code_ / "beta").string(), "address typed");
    press(kEnter, "clone over beta");
    EXPECT_TRUE(spoken("already exists")) << wd_->execute(kSpoken).dump();
    EXPECT_TRUE(wait_for([&] { return focused()["dialog"] == "Clone a repository" && focused()["tag"] == "input"; })) << focused().dump();
    for (int i = 0; i < 2; ++i) press(kTab, "to Name");
    press(std::string(kCtrl) + "a" + "\xEE\x80\x80" + "beta-copy", "new name typed");
    press(kEnter, "clone as beta-copy");
    EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(code_ / "beta-copy" / ".git"); }, 30s));
    EXPECT_TRUE(wait_for([&] { return named(focused(), "Clone…") && !focused()["inDialog"].get<bool>(); })) << focused().dump();
    EXPECT_EQ(GitRepo(code_ / "beta-copy").git({"log", "-1", "--format=%s"}), "Start beta\n");

    // Fetch all: read out at its end, the focus back on the button.
    tab_to([](const json& f) { return f["text"] == "Fetch all"; }, "to Fetch all", 20);
    press(kEnter, "fetch all");
    EXPECT_TRUE(spoken("Fetch all ended")) << wd_->execute(kSpoken).dump();
    EXPECT_TRUE(wait_for([&] { return named(focused(), "Fetch all"); })) << focused().dump();
    screenshot("keyboard-only-fetched.png");
    scan("list, fetched");
    std::string all;
    for (const auto& f : findings_) all += "\n  " + f;
    EXPECT_TRUE(findings_.empty()) << findings_.size() << " findings:" << all;
}

// A repository whose folder went away while it was open, taken off the list with the keys: the
// list shows again with the focus on the repository row now in its place, not on the page that
// the closed view left it on.
TEST_F(KeyboardOnlyFlow, ARepositoryGoneFromDiskIsTakenOffTheListWithTheKeys) {
    resize_window(1024, 700);
    ASSERT_TRUE(shows(repo_row(code_ / "beta"), [](const std::string& t) { return has(t, "beta"); }));
    const auto row = [&] { return wd_->execute("return document.activeElement?.dataset?.repoPath || '';").get<std::string>(); };
    // Down from the search into the rows, to beta's, which Enter opens.
    press("/", "search");
    for (int i = 0; i < 6 && row() != (code_ / "beta").string(); ++i) press(kDown, "down the list");
    ASSERT_EQ(row(), (code_ / "beta").string()) << focused().dump();
    press(kEnter, "open beta");
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kReposInFrontJs) == false && wd_->execute(kFocusFault) == ""; })) << focused().dump();
    std::filesystem::rename(code_ / "beta", env_.home() / "beta-moved");
    tab_to([](const json& f) { return f["label"] == "Refresh the repository"; }, "to Refresh", 30, true);
    press(kEnter, "read beta again");
    EXPECT_TRUE(spoken("is gone: it was moved or deleted")) << wd_->execute(kSpoken).dump();
    tab_to([](const json& f) { return f["text"] == "Remove from the list"; }, "to Remove from the list", 8);
    press(kEnter, "take beta off the list");
    EXPECT_TRUE(wait_for([&] { return row() == (code_ / "alpha").string() || row() == (code_ / "gamma").string(); })) << focused().dump();
    EXPECT_TRUE(wd_->execute("return !document.querySelector('" + repo_row(code_ / "beta") + "');") == true);
    EXPECT_TRUE(wd_->execute(kFocusFault) == "") << wd_->execute(kFocusFault).dump();
    scan("list, beta taken off");
    EXPECT_TRUE(findings_.empty()) << axe_listed(findings_);
}

// A user who clicked once and then goes on with the keys: the focus the view moves by script (the
// row it opens on, the arrows in its list) still shows its ring, which the engine's own rule
// draws only for a page used by the keys alone.
TEST_F(KeyboardOnlyFlow, AfterAClickTheKeysStillShowWhereTheFocusIs) {
    resize_window(1024, 700);
    ASSERT_TRUE(wd_->click("#nav-repos"));
    wd_->execute("document.activeElement.blur();");
    press("/", "search");
    press("alpha", "typed the name");
    press(kEnter, "open the repository");
    ASSERT_TRUE(wait_for([&] { return focused()["tag"] == "button" && focused()["path"] != ""; })) << focused().dump();
    press(kDown, "down the list");
    press(kEnd, "to the last row");
    EXPECT_EQ(focused()["path"], "notes.txt") << focused().dump();
    screenshot("keyboard-after-click-row.png");
}

}  // namespace
}  // namespace qm::test
