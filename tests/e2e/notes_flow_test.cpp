// A repository's notes in the window: a todo and a journal entry written in the Notes tab are
// stored for that repository and are there again when the tab is opened anew; a repository put on
// hotkey slot 1 from the repository list opens with Alt+1 from anywhere in the window.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Picks an option of a select the way a user's choice arrives in the page (a change event).
constexpr const char* kChoose = R"JS(
const [css, value] = arguments;
const s = document.querySelector(css);
if (!s) return false;
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, value);
s.dispatchEvent(new Event('change', { bubbles: true }));
return true;
)JS";

class NotesFlow : public WindowTest {};

TEST_F(NotesFlow, TodosAndJournalStayWithTheRepositoryAndAHotkeyOpensIt) {
    const std::string alpha = (code_ / "alpha").string();
    const std::string gamma = (code_ / "gamma").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-notes"));

    ASSERT_TRUE(wd_->type("input[aria-label=\"New todo\"]", "write the changelog"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a todo\"] button", "Add todo"));
    EXPECT_TRUE(shows("ul[aria-label=\"Todos\"]", [](const std::string& t) { return has(t, "write the changelog"); }));
    ASSERT_TRUE(wd_->type("textarea[aria-label=\"Journal entry\"]", "picked the new parser"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a journal entry\"] button", "Add entry"));
    EXPECT_TRUE(shows("ul[aria-label=\"Journal\"]", [](const std::string& t) { return has(t, "picked the new parser"); }));

    // Stored for alpha under the path the window uses, and nowhere in the repository itself.
    json todos = invoke_ok("todo_list", {{"repo", alpha}});
    ASSERT_EQ(todos.size(), 1u) << todos.dump();
    EXPECT_EQ(todos[0]["text"], "write the changelog");
    EXPECT_EQ(todos[0]["done"], false);
    json journal = invoke_ok("journal_list", {{"repo", alpha}});
    ASSERT_EQ(journal.size(), 1u) << journal.dump();
    EXPECT_EQ(journal[0]["text"], "picked the new parser");
    EXPECT_EQ(invoke_ok("todo_list", {{"repo", gamma}}), json::array());
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "?? notes.txt\n");

    // Another tab and back: the tab reads both again from the store.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-notes"));
    EXPECT_TRUE(shows("ul[aria-label=\"Todos\"]", [](const std::string& t) { return has(t, "write the changelog"); }));
    EXPECT_TRUE(shows("ul[aria-label=\"Journal\"]", [](const std::string& t) { return has(t, "picked the new parser"); }));

    // Ticking the todo off is stored too.
    ASSERT_TRUE(wd_->click("ul[aria-label=\"Todos\"] input[type=\"checkbox\"]"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("todo_list", {{"repo", alpha}})[0]["done"] == true; }));
    EXPECT_TRUE(shows("section[aria-label=\"Todos\"]", [](const std::string& t) { return has(t, "All done."); }));
    screenshots_in_both_themes("notes");

    // Slot 1 gets alpha from the repository list's hotkey dialog.
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(click_text(".repos-actions button", "Hotkeys…"));
    const std::string slot1 = "select[aria-label=\"Repository on Alt+1\"]";
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kChoose, json::array({slot1, alpha})) == true; }));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("prod_hotkey_resolve", {{"slot", 1}}) == alpha; }))
        << invoke_ok("prod_hotkey_slots_list", json::object()).dump();
    screenshots_in_both_themes("notes-hotkeys");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Done"));

    // From another repository, Alt+1 opens alpha.
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + gamma + "\"]"));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "gamma"; }));
    wd_->execute(R"JS(window.dispatchEvent(new KeyboardEvent('keydown', { key: '1', altKey: true, bubbles: true }));)JS");
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));

    // A free slot says how to fill it instead of doing nothing.
    wd_->execute(R"JS(window.dispatchEvent(new KeyboardEvent('keydown', { key: '9', altKey: true, bubbles: true }));)JS");
    EXPECT_TRUE(shows("#deep-link-notice span", [](const std::string& t) { return has(t, "No repository is on Alt+9."); }));
}

TEST_F(NotesFlow, LinksBookmarksLaunchersAndPinsAreKeptForTheRepository) {
    const std::string beta = (code_ / "beta").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + beta + "\"]"));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "beta"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-notes"));

    ASSERT_TRUE(wd_->type("input[aria-label=\"Link label\"]", "Design notes"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Link address\"]", "https://docs.example/beta"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a link\"] button", "Add link"));
    EXPECT_TRUE(shows("ul[aria-label=\"Links\"]", [](const std::string& t) { return has(t, "Design notes"); }));

    ASSERT_TRUE(wd_->type("input[aria-label=\"Bookmark target\"]", "src/parser.cpp"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Bookmark line\"]", "42"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Bookmark note\"]", "the tricky loop"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a bookmark\"] button", "Add bookmark"));
    EXPECT_TRUE(shows("ul[aria-label=\"Bookmarks\"]", [](const std::string& t) { return has(t, "src/parser.cpp:42"); }));

    ASSERT_TRUE(wd_->type("input[aria-label=\"Launcher label\"]", "CI board"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Launcher address\"]", "https://ci.example/{repo}/{branch}"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a launcher\"] button", "Add launcher"));
    EXPECT_TRUE(shows("ul[aria-label=\"Launchers\"]", [](const std::string& t) { return has(t, "CI board"); }));

    for (const char* file : {"README.md", "CHANGES.md"}) {
        ASSERT_TRUE(wd_->type("input[aria-label=\"File to pin\"]", file));
        ASSERT_TRUE(click_text("form[aria-label=\"Pin a file\"] button", "Pin"));
        EXPECT_TRUE(shows("ul[aria-label=\"Pinned files\"]", [&](const std::string& t) { return has(t, file); }));
    }
    screenshots_in_both_themes("notes-links");
    ASSERT_TRUE(wd_->click("button[aria-label=\"Unpin README.md\"]"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("productivity_pin_list", {{"repo", beta}}) == json::array({"CHANGES.md"}); }))
        << invoke_ok("productivity_pin_list", {{"repo", beta}}).dump();

    // Each list is stored for beta as typed, and the launcher's placeholders are filled from beta.
    json links = invoke_ok("doc_link_list", {{"repo", beta}});
    ASSERT_EQ(links.size(), 1u) << links.dump();
    EXPECT_EQ(links[0]["label"], "Design notes");
    EXPECT_EQ(links[0]["url"], "https://docs.example/beta");
    json marks = invoke_ok("productivity_bookmark_list", {{"repo", beta}});
    ASSERT_EQ(marks.size(), 1u) << marks.dump();
    EXPECT_EQ(marks[0]["kind"], "file");
    EXPECT_EQ(marks[0]["target"], "src/parser.cpp");
    EXPECT_EQ(marks[0]["line"], 42);
    EXPECT_EQ(marks[0]["note"], "the tricky loop");
    json launchers = invoke_ok("launcher_list", {{"repo", beta}});
    ASSERT_EQ(launchers.size(), 1u) << launchers.dump();
    const std::string branch = beta_->git({"branch", "--show-current"});
    EXPECT_EQ(invoke_ok("launcher_url_resolve", {{"urlTemplate", launchers[0]["url"]}, {"repoPath", beta}}),
              "https://ci.example/beta/" + branch.substr(0, branch.find('\n')));
    EXPECT_EQ(invoke_ok("doc_link_list", {{"repo", (code_ / "alpha").string()}}), json::array());

    // Removing the link in the window removes it from the store.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Remove link Design notes\"]"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("doc_link_list", {{"repo", beta}}) == json::array(); }));
    EXPECT_TRUE(shows("section[aria-label=\"Links\"]", [](const std::string& t) { return has(t, "No links"); }));
}

}  // namespace
}  // namespace qm::test
