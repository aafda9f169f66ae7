// The schedule and workflow commands as the front end calls them: arguments read first (their
// texts unsanitised), refusals sanitised (a generated id loses its 32 hex digits), and records
// written compactly with their keys in declaration order.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/automation/store.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

class AutomationCommands : public ::testing::Test {
protected:
    // The workflow store outlives a single test, so it is reset on both sides: each test starts
    // with empty lists and leaves nothing to the next.
    void SetUp() override { automation::reset_automation_workflows_for_tests(); }
    void TearDown() override { automation::reset_automation_workflows_for_tests(); }
    // As a fixture member this is built before `SetUp` and destroyed after `TearDown`, so both
    // resets run while the temporary environment is in place.
    TempEnv env_;
};

TEST_F(AutomationCommands, ArgumentsAreReadBeforeAnythingRuns) {
    EXPECT_EQ(failure("workflow_macro_play", call::Json::object()),
              "invalid args `workflowId` for command `workflow_macro_play`: command workflow_macro_play missing required "
              "key workflowId");
    // A field missing inside the request is reported against `req`, the argument that holds it,
    // whereas a missing top-level argument is reported under its own name.
    EXPECT_EQ(failure("workflow_macro_save", {{"req", {{"steps", call::Json::array()}}}}),
              "invalid args `req` for command `workflow_macro_save`: missing field `name`");
    // Template parameters must be strings; the number 1 is refused, not converted to text.
    EXPECT_EQ(failure("workflow_template_materialize", {{"req", {{"template_id", "x"}, {"params", {{"a", 1}}}}}}),
              "invalid args `req` for command `workflow_template_materialize`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(failure("automation_schedule_create", {{"req", "x"}}),
              "invalid args `req` for command `automation_schedule_create`: invalid type: string \"x\", expected struct CreateScheduleRequest");
}

TEST_F(AutomationCommands, ListsStartEmptyAndTemplatesAreFixed) {
    EXPECT_EQ(call("workflow_list", call::Json::object()).text, "[]");
    EXPECT_EQ(call("workflow_macro_list", call::Json::object()).text, "[]");
    EXPECT_EQ(call("automation_schedule_list", call::Json::object()).text, "[]");
    const Ordered templates = result("workflow_template_list", call::Json::object());
    ASSERT_EQ(templates.size(), 6u);
    EXPECT_EQ(keys_of(templates[0]),
              (std::vector<std::string>{"id", "name", "category", "description", "params", "yaml", "default_cron"}));
    EXPECT_EQ(keys_of(templates[0]["params"][0]), (std::vector<std::string>{"key", "label", "default", "help"}));
    // A template without a default schedule still writes the key, with null as its value.
    EXPECT_TRUE(templates[2]["default_cron"].is_null());
}

// The steps build on one another and their order matters: the macro's id is reused for playing and
// scheduling, and the list counts depend on exactly one macro and one materialised template having
// been stored.
TEST_F(AutomationCommands, MacrosTemplatesSchedulesAndPlayTogether) {
    const Ordered macro = result(
        "workflow_macro_save",
        {{"req", {{"name", "hello"}, {"steps", {{{"kind", "shell"}, {"label", "say"}, {"body", "echo hi"}}}}}}});
    EXPECT_EQ(keys_of(macro), (std::vector<std::string>{"id", "name", "yaml", "created_ts", "updated_ts", "tags"}));
    const std::string id = macro["id"];
    // This request is a JSON array, not an object, because its first element is a plain string and
    // not a key-value pair. The command therefore has to accept the fields by position: template
    // id, parameters, then the flag.
    const Ordered made =
        result("workflow_template_materialize", {{"req", {"tmpl-nightly-fetch", {{"repo_path", "/tmp"}}, true}}});
    EXPECT_EQ(made["schedule"]["workflow_id"], made["workflow"]["id"]);
    EXPECT_EQ(keys_of(made["schedule"]), (std::vector<std::string>{"id", "workflow_id", "cron", "enabled", "last_fired_ts",
                                                                    "next_fire_ts", "last_error"}));
    // The general list holds both the macro and the workflow made from the template, while the
    // macro list below holds the macro alone.
    EXPECT_EQ(result("workflow_list", call::Json::object()).size(), 2u);
    const Ordered macros = result("workflow_macro_list", call::Json::object());
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0]["id"], id);

    // Playing really runs the step's shell command, and the logged output keeps the newline that
    // `echo` prints.
    const Ordered played = result("workflow_macro_play", {{"workflowId", id}});
    EXPECT_EQ(played["success"], true);
    EXPECT_EQ(played["log"][0]["output"], "hi\n");
    EXPECT_EQ(failure("workflow_macro_play", {{"workflowId", "macro-0123456789abcdef0123456789abcdef"}}),
              "invalid argument: workflow macro- not found");

    const Ordered schedule = result("automation_schedule_create", {{"req", {{"workflow_id", id}, {"cron", "*/5 * * * *"}}}});
    // The request did not mention `enabled`, so a new schedule is on by default.
    EXPECT_EQ(schedule["enabled"], true);
    EXPECT_EQ(failure("automation_schedule_create", {{"req", {{"workflow_id", id}, {"cron", "* * *"}}}}),
              "invalid argument: bad cron: expected 5 fields (minute hour dom month dow), got 3");
    const Ordered changed =
        result("automation_schedule_update", {{"req", call::Json::array({schedule["id"], nullptr, false})}});
    EXPECT_EQ(changed["enabled"], false);
    EXPECT_EQ(changed["cron"], "*/5 * * * *");
    EXPECT_EQ(result("automation_schedule_delete", {{"id", schedule["id"]}}), true);
    // Deleting an id that is already gone answers false and is not a failure.
    EXPECT_EQ(result("automation_schedule_delete", {{"id", schedule["id"]}}), false);

    // A bad expression is a normal result here, not a refusal as it is when creating a schedule.
    // Day names are not understood, so `MON` fails as a number, and both lists of coming times
    // stay empty.
    const Ordered check = result("automation_cron_validate", {{"cron", "0 0 * * MON"}});
    EXPECT_EQ(check.dump(), R"({"valid":false,"error":"invalid digit found in string","next_fires_ms":[],"next_fires_human":[]})");
    // `count` sets how many coming times are returned; an expression that fires every minute can
    // fill all three.
    EXPECT_EQ(result("automation_cron_validate", {{"cron", "* * * * *"}, {"count", 3}})["next_fires_ms"].size(), 3u);
}

}  // namespace
}  // namespace qm::test
