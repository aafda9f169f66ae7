// The smart rules in the window: a scheduled push and a push after three commits set in the Rules
// panel are stored for the repository the panel shows, the rules text is kept as typed, switching
// commit lint on puts the managed pre-commit hook into the repository, and the repository's
// Advice tab answers how to bring a branch into main.
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class RulesFlow : public WindowTest {
protected:
    bool fill(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }
};

TEST_F(RulesFlow, RulesSetInThePanelReachTheRepository) {
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("#nav-automate"));
    ASSERT_TRUE(wd_->click("#automate-tab-rules"));
    ASSERT_TRUE(shows("select[aria-label=\"Repository\"]", [](const std::string& t) { return has(t, "alpha"); }));

    // A scheduled push on weekdays at six: checked as typed, then stored.
    ASSERT_TRUE(fill("input[aria-label=\"Schedule\"]", "0 18 * * 1-5"));
    EXPECT_TRUE(shows("[aria-label=\"Next pushes\"]", [](const std::string& t) { return has(t, "Next:"); }));
    ASSERT_TRUE(click_text("section[aria-label=\"Scheduled pushes\"] button", "Add scheduled push"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("cron_push_list", json::object()).size() == 1; }));
    json jobs = invoke_ok("cron_push_list", json::object());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["repo"], alpha);
    EXPECT_EQ(jobs[0]["cron"], "0 18 * * 1-5");
    EXPECT_TRUE(shows("ul[aria-label=\"Scheduled pushes\"]", [](const std::string& t) { return has(t, "0 18 * * 1-5"); }));

    // Push after three commits, anchored at alpha's HEAD.
    ASSERT_TRUE(fill("input[aria-label=\"Commits before a push\"]", "3"));
    ASSERT_TRUE(wd_->click("button[role=\"switch\"][aria-label=\"Push after N commits\"]"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("count_push_get", {{"repo", alpha}})["enabled"] == true; }));
    json count = invoke_ok("count_push_get", {{"repo", alpha}});
    EXPECT_EQ(count["threshold"], 3);
    EXPECT_EQ(count["anchor_commit"], trimmed(alpha_->git({"rev-parse", "HEAD"})));

    // The rules text is kept exactly as typed.
    const std::string yaml = "rules:\n  - name: push before lunch\n  - name: tag fridays\n";
    ASSERT_TRUE(fill("textarea[aria-label=\"Rules YAML\"]", yaml));
    EXPECT_TRUE(shows("[aria-label=\"Rule count\"]", [](const std::string& t) { return t == "2 rules"; }));
    ASSERT_TRUE(click_text("section[aria-label=\"Rules YAML\"] button", "Save rules"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("rules_yaml_get", {{"repo", alpha}})["yaml"] == yaml; }));

    // Commit lint with a typed command writes the managed hook into alpha.
    ASSERT_TRUE(fill("input[aria-label=\"Lint command\"]", "true"));
    ASSERT_TRUE(wd_->click("button[role=\"switch\"][aria-label=\"Lint before every commit\"]"));
    const auto hook = code_ / "alpha" / ".git" / "hooks" / "pre-commit";
    EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(hook); }));
    EXPECT_TRUE(has(read_file(hook), "# managed by quillmoor (build_test::format)"));
    screenshots_in_both_themes("rules");

    // The Advice tab of the repository: merge or rebase into main.
    alpha_->git({"checkout", "-q", "-b", "topic"});
    alpha_->commit_file("topic.txt", "t\n", "Topic work");
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-advice"));
    ASSERT_TRUE(fill("input[aria-label=\"Branch to integrate\"]", "topic"));
    ASSERT_TRUE(click_text("section[aria-label=\"Merge or rebase\"] button", "Advise"));
    EXPECT_TRUE(shows("[aria-label=\"Strategy advice\"]", [](const std::string& t) {
        return has(t, "1 commit ahead") && has(t, "Single commit - a fast-forward merge is the safest choice.");
    }));
    screenshots_in_both_themes("advice");
}

}  // namespace
}  // namespace qm::test
