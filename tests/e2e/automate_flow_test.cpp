// The Automate tabs working together in the window: a macro recorded on the Workflows tab is bound
// on the Rules tab to a build trigger, run by hand, and to the window losing the focus; alpha is
// pulled and beta (fetch on focus, set on the Auto-commit tab) fetched when the window gains the
// focus again, and the Auto-commit tab's activity lists what the rules did.
#include <algorithm>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::size_t line_count(const fs::path& file) {
    if (!fs::exists(file)) return 0;
    const std::string text = read_file(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class AutomateFlow : public WindowTest {
protected:
    bool fill(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }
    // Gives the fixture repository a bare upstream with one commit it lacks; that commit's id.
    std::string behind_by_one(const GitRepo& repo, const std::string& name) {
        GitRepo origin(env_.root() / (name + "-origin.git"), true);
        repo.git({"remote", "add", "origin", origin.path().string()});
        repo.git({"push", "-q", "-u", "origin", "main"});
        const fs::path other = env_.root() / (name + "-other");
        EXPECT_EQ(run_command({"git", "clone", "-q", origin.path().string(), other.string()}).exit_code, 0);
        GitRepo pusher(other);
        pusher.commit_file("upstream.txt", "from elsewhere\n", "Upstream work");
        pusher.git({"push", "-q", "origin", "main"});
        return pusher.git({"rev-parse", "HEAD"});
    }
};

TEST_F(AutomateFlow, WorkflowsRulesAndAutoCommitActTogetherOnFocusChanges) {
    const std::string alpha = (code_ / "alpha").string();
    const std::string beta = (code_ / "beta").string();
    const fs::path out = env_.root() / "ran.txt";
    const std::string alpha_up = behind_by_one(*alpha_, "alpha");
    const std::string beta_up = behind_by_one(*beta_, "beta");
    const std::string beta_head = beta_->git({"rev-parse", "HEAD"});

    // Workflows: a macro of one shell step that notes the repository it ran for.
    ASSERT_TRUE(wd_->click("#nav-automate"));
    ASSERT_TRUE(wd_->click("#automate-tab-workflows"));
    const std::string macro = "form[aria-label=\"New macro\"]";
    ASSERT_TRUE(wd_->type(macro + " > .qm-field:nth-child(1) input", "Note the repository"));
    ASSERT_TRUE(wd_->type(macro + " li[aria-label=\"Step 1\"] > .qm-field:nth-child(2) input", "note"));
    ASSERT_TRUE(wd_->type(macro + " li[aria-label=\"Step 1\"] > .qm-field:nth-child(3) input",
                          "echo ${repo} >> " + out.string()));
    ASSERT_TRUE(click_text(macro + " button", "Save macro"));
    ASSERT_TRUE(shows(macro, [](const std::string& t) { return has(t, "Saved macro"); }));
    const json workflows = invoke_ok("workflow_list", json::object());
    ASSERT_EQ(workflows.size(), 1u) << workflows.dump();
    const std::string workflow_id = workflows[0]["id"];

    // Rules for alpha: the macro after a failed build and when the window loses the focus, and
    // a pull whenever it gains it.
    ASSERT_TRUE(wd_->click("#automate-tab-rules"));
    const std::string triggers = "section[aria-label=\"Workflow triggers\"]";
    ASSERT_TRUE(shows(triggers + " select[aria-label=\"Workflow\"]",
                      [](const std::string& t) { return has(t, "Note the repository"); }));
    // The tab's sections read their rules one by one and take their heights as they come: the
    // flow works in it once all of them have (a click while a section above still grows lands
    // where the button was).
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('.rules-grid .qm-spinner');") == true; }));
    ASSERT_TRUE(fill(triggers + " input[aria-label=\"Build status (empty: any)\"]", "failed"));
    ASSERT_TRUE(fill(triggers + " select[aria-label=\"Workflow\"]", workflow_id));
    ASSERT_TRUE(click_text(triggers + " button", "Add trigger"));
    ASSERT_TRUE(wait_for([&] { return invoke_ok("workflow_triggers_list", {{"repo", alpha}}).size() == 1; }));
    ASSERT_TRUE(fill(triggers + " select[aria-label=\"Trigger kind\"]", "focus_loss"));
    ASSERT_TRUE(fill(triggers + " select[aria-label=\"Workflow\"]", workflow_id));
    ASSERT_TRUE(click_text(triggers + " button", "Add trigger"));
    ASSERT_TRUE(wait_for([&] { return invoke_ok("workflow_triggers_list", {{"repo", alpha}}).size() == 2; }));
    const json stored = invoke_ok("workflow_triggers_list", {{"repo", alpha}});
    EXPECT_EQ(stored[0]["kind"], "post_ci");
    EXPECT_EQ(stored[0]["params"], json({{"status", "failed"}}));
    EXPECT_EQ(stored[1]["kind"], "focus_loss");
    EXPECT_EQ(stored[1]["workflow_id"], workflow_id);
    const std::string build_row = triggers + " li[aria-label=\"Trigger " + stored[0]["id"].get<std::string>() + "\"]";
    EXPECT_TRUE(shows(build_row, [](const std::string& t) { return has(t, "status: failed → Note the repository"); }));
    // Run by hand, the trigger runs the workflow through the workflow engine.
    ASSERT_TRUE(click_text(build_row + " button", "Run now"));
    EXPECT_TRUE(shows(triggers + " [role=\"status\"]", [](const std::string& t) { return t == "Note the repository ran."; }));
    EXPECT_EQ(read_file(out), alpha + "\n");
    ASSERT_TRUE(wd_->click("button[role=\"switch\"][aria-label=\"Pull when the window gains focus\"]"));
    ASSERT_TRUE(wait_for([&] { return invoke_ok("focus_pull_get", {{"repo", alpha}})["enabled"] == true; }));

    // Auto-commit: beta is fetched when the window gains the focus.
    ASSERT_TRUE(wd_->click("#automate-tab-autocommit"));
    const std::string watch = "ul[aria-label=\"Watched repositories\"] li[data-repo-path=\"" + beta + "\"]";
    ASSERT_TRUE(wd_->click(watch + " .autocommit-row-name"));
    const std::string form = "form[aria-label=\"Auto-commit rules\"]";
    ASSERT_TRUE(wd_->click(form + " [role=switch][aria-label=\"Fetch when the window gains focus\"]"));
    ASSERT_TRUE(click_text(form + " button", "Save rules"));
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "Saved."); }));
    EXPECT_TRUE(has(read_file(env_.program_config_dir() / "auto-commit-state.json"), beta));

    // The focus goes elsewhere and comes back: the focus-loss trigger runs the macro once, alpha
    // is pulled, beta fetched and left where it was.
    const auto main_window = X11Window::find_by_title("Quillmoor");
    ASSERT_TRUE(main_window);
    // First the window takes the focus (it may not have had it), so that there is one to lose;
    // each change is made only once the program has seen the one before (its window's own
    // active state), or the two may reach it as none.
    auto program_sees_focus = [&](bool focused) {
        return wait_for([&] { return page_invoke("plugin:window|is_focused") == json({{"ok", true}, {"value", focused}}); });
    };
    ASSERT_TRUE(X11Window::set_focus(main_window));
    ASSERT_TRUE(program_sees_focus(true));
    ASSERT_TRUE(X11Window::set_focus(std::nullopt));
    ASSERT_TRUE(program_sees_focus(false));
    EXPECT_TRUE(wait_for([&] { return line_count(out) == 2; })) << read_file(out);
    ASSERT_TRUE(X11Window::set_focus(main_window));
    ASSERT_TRUE(program_sees_focus(true));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"rev-parse", "HEAD"}) == alpha_up; }, 30s));
    EXPECT_TRUE(wait_for([&] { return beta_->git({"rev-parse", "origin/main"}) == beta_up; }, 30s));
    EXPECT_EQ(beta_->git({"rev-parse", "HEAD"}), beta_head);
    EXPECT_EQ(line_count(out), 2u);

    // What the rules did is listed with each repository's auto-commit activity.
    const std::string activity = "section[aria-label=\"Recent auto-commit activity\"]";
    EXPECT_TRUE(shows(activity, [](const std::string& t) { return has(t, "Fetched when the window gained focus"); }));
    ASSERT_TRUE(wd_->click("ul[aria-label=\"Watched repositories\"] li[data-repo-path=\"" + alpha +
                           "\"] .autocommit-row-name"));
    EXPECT_TRUE(shows(activity, [](const std::string& t) {
        return has(t, "Pulled new work when the app came back into focus.") && has(t, "Note the repository ran.");
    }));
    screenshots_in_both_themes("automate-activity");
}

}  // namespace
}  // namespace qm::test
