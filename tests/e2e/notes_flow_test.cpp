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
    ASSERT_TRUE(shows(".qm-repo-title h2", [](const std::string& t) { return t == "alpha"; }));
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
    ASSERT_TRUE(shows(".qm-repo-title h2", [](const std::string& t) { return t == "gamma"; }));
    wd_->execute(R"JS(window.dispatchEvent(new KeyboardEvent('keydown', { key: '1', altKey: true, bubbles: true }));)JS");
    EXPECT_TRUE(shows(".qm-repo-title h2", [](const std::string& t) { return t == "alpha"; }));

    // A free slot says how to fill it instead of doing nothing.
    wd_->execute(R"JS(window.dispatchEvent(new KeyboardEvent('keydown', { key: '9', altKey: true, bubbles: true }));)JS");
    EXPECT_TRUE(shows("#deep-link-notice span", [](const std::string& t) { return has(t, "No repository is on Alt+9."); }));
}

}  // namespace
}  // namespace qm::test
