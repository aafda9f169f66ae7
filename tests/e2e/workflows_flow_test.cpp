// Workflows in the window: a template becomes a stored workflow with its schedule, a recorded
// macro is saved and run with its output and status shown, and a schedule is added for it; all
// of it is in the automation store afterwards.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class WorkflowsFlow : public WindowTest {};

TEST_F(WorkflowsFlow, ATemplateAndARecordedMacroBecomeWorkflowsThatRunAndAreScheduled) {
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("#nav-automate"));
    ASSERT_TRUE(wd_->click("#automate-tab-workflows"));

    // A template with its parameter and its schedule.
    const std::string tmpl = "ul[aria-label=\"Templates\"] li[aria-label=\"Nightly Fetch All\"]";
    ASSERT_TRUE(shows(tmpl, [](const std::string& t) { return has(t, "Runs git fetch on a repo every night"); }));
    ASSERT_TRUE(click_text(tmpl + " button", "Use template"));
    const std::string tmpl_form = "form[aria-label=\"Create from Nightly Fetch All\"]";
    ASSERT_TRUE(wd_->type(tmpl_form + " input", alpha));
    ASSERT_TRUE(click_text(tmpl_form + " button", "Create workflow"));
    EXPECT_TRUE(shows(tmpl_form, [](const std::string& t) { return has(t, "scheduled on 0 2 * * *"); }));
    EXPECT_TRUE(shows("ul[aria-label=\"Schedules\"]", [](const std::string& t) { return has(t, "0 2 * * *"); }));

    // A macro of one shell step, saved, then run from its list entry.
    const std::string macro = "form[aria-label=\"New macro\"]";
    ASSERT_TRUE(wd_->type(macro + " > .qm-field:nth-child(1) input", "Say hello"));
    ASSERT_TRUE(wd_->type(macro + " li[aria-label=\"Step 1\"] > .qm-field:nth-child(2) input", "greet"));
    ASSERT_TRUE(wd_->type(macro + " li[aria-label=\"Step 1\"] > .qm-field:nth-child(3) input", "echo hello from the window"));
    ASSERT_TRUE(click_text(macro + " button", "Save macro"));
    EXPECT_TRUE(shows(macro, [](const std::string& t) { return has(t, "Saved macro"); }));
    const std::string item = "ul[aria-label=\"Stored workflows\"] li[aria-label=\"Say hello\"]";
    ASSERT_TRUE(shows(item, [](const std::string& t) { return has(t, "macro"); }));
    ASSERT_TRUE(click_text(item + " button", "Run now"));
    EXPECT_TRUE(shows(item + " [aria-label=\"Run result\"]", [](const std::string& t) {
        return has(t, "Succeeded") && has(t, "hello from the window");
    }));
    EXPECT_TRUE(shows("ul[aria-label=\"Past runs\"]", [](const std::string& t) { return has(t, "Say hello"); }));

    // A schedule for the macro, checked as it is typed.
    json workflows = invoke_ok("workflow_list", json::object());
    ASSERT_EQ(workflows.size(), 2u) << workflows.dump();
    const std::string macro_id = workflows[1]["id"];
    const std::string schedule_form = "form[aria-label=\"New schedule\"]";
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({schedule_form + " select", macro_id})) == true);
    ASSERT_TRUE(wd_->type(schedule_form + " input", "*/5 * * * *"));
    EXPECT_TRUE(shows(schedule_form, [](const std::string& t) { return has(t, "Next: "); }));
    ASSERT_TRUE(click_text(schedule_form + " button", "Add schedule"));
    EXPECT_TRUE(shows("ul[aria-label=\"Schedules\"]", [](const std::string& t) { return has(t, "*/5 * * * *"); }));

    json schedules = invoke_ok("automation_schedule_list", json::object());
    ASSERT_EQ(schedules.size(), 2u) << schedules.dump();
    EXPECT_EQ(schedules[0]["cron"], "0 2 * * *");
    EXPECT_EQ(schedules[0]["workflow_id"], workflows[0]["id"]);
    EXPECT_EQ(schedules[1]["workflow_id"], macro_id);
    EXPECT_TRUE(schedules[1]["next_fire_ts"].is_number());
    screenshots_in_both_themes("workflows");
}

}  // namespace
}  // namespace qm::test
