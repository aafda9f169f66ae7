// The light check of a workflow text: the step count of its line reader or its JSON, and the
// four flags found by plain search, over the texts a user writes.
#include <gtest/gtest.h>

#include "features/toolbox/automation/workflows.hpp"

namespace qm::toolbox {
namespace {

// The rows share one loop that compares the whole result, so a row which sets one flag also proves
// that the other three stay false.
TEST(WorkflowCheck, CountsStepsAndFindsWhatTheTextUses) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::uint32_t steps;
        bool conditions, loops, variables, secrets;
    } cases[] = {
        {"the empty text", "", true, 0, false, false, false, false},
        {"steps as a list", "name: x\nsteps:\n  - run: a\n  - run: b\n", true, 2, false, false, false, false},
        {"nested mappings count the items before the first indented key",
         "steps:\n  - name: build\n    run: make\n  - name: test\n", true, 1, false, false, false, false},
        {"an inline value is a text, not a list", "steps: []\n", true, 0, false, false, false, false},
        {"a later key closes the list; CRLF line ends", "steps:\r\n- a\r\nnext: 1\r\n- b\r\n", true, 1, false, false,
         false, false},
        {"the last key given wins", "steps:\n- a\nsteps:\n- b\n- c\n", true, 2, false, false, false, false},
        {"only a first-column # is a comment", "steps:\n# note: x\n- a\n  # note: y\n- b\n", true, 1, false, false,
         false, false},
        {"a JSON object's steps", R"( {"steps":[1,2,3],"if":true} )", true, 3, false, false, false, false},
        {"a JSON list has no steps", "[1,2]", true, 0, false, false, false, false},
        {"upper-case IF: and a key that merely ends in if:", "gif: 1\n", true, 0, true, false, false, false},
        {"loops", "for: x\n", true, 0, false, true, false, false},
        {"each and loop", "EACH: 1\nloop: 2", true, 0, false, true, false, false},
        {"variables by key or placeholder", "run: echo ${HOME}\n", true, 0, false, false, true, false},
        {"env", "Env:\n- A=1\n", true, 0, false, false, true, false},
        {"secrets", "Secrets:\n- TOKEN\n", true, 0, false, false, false, true},
        {"when", "when: push", true, 0, true, false, false, false},
    };
    // A failed EXPECT does not end the loop, so the trace is what ties a failure to its row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WorkflowValidation v = automation_workflow_validate(c.text);
        EXPECT_EQ(v.ok, c.ok);
        EXPECT_EQ(v.step_count, c.steps);
        EXPECT_EQ(v.has_conditions, c.conditions);
        EXPECT_EQ(v.has_loops, c.loops);
        EXPECT_EQ(v.has_variables, c.variables);
        EXPECT_EQ(v.uses_secrets, c.secrets);
        // Even the empty text and a list without steps count as valid, so no row may leave an
        // error behind; the failing path has a test of its own below.
        EXPECT_TRUE(v.errors.empty());
    }
}

TEST(WorkflowCheck, AJsonTextThatDoesNotParseIsReportedWithItsPlace) {
    const WorkflowValidation v = automation_workflow_validate("{\"steps\": [1,\n  2,, ], \"secrets:\": 1}");
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.step_count, 0u);
    ASSERT_EQ(v.errors.size(), 1u);
    // The prefix says yaml although the text is JSON, so callers see one prefix for both forms.
    EXPECT_TRUE(v.errors[0].starts_with("yaml parse: ")) << v.errors[0];
    EXPECT_NE(v.errors[0].find(" at line 2 column "), std::string::npos) << v.errors[0];
    EXPECT_TRUE(v.uses_secrets) << "the flags still come from the text";
}

TEST(WorkflowCheck, TheBuiltInTemplatesAreWellFormed) {
    const auto& templates = builtin_pipeline_templates();
    // The size is asserted because the next lines index the list directly.
    ASSERT_EQ(templates.size(), 3u);
    EXPECT_EQ(templates[0].id, "tpl-deploy-demo");
    EXPECT_EQ(templates[1].id, "tpl-nightly-bench");
    EXPECT_EQ(templates[2].id, "tpl-pr-checks");
    // These counts follow the order of the ids checked above; a template that is moved or gains a
    // step needs its number changed here.
    const std::uint32_t steps[] = {3, 2, 2};
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const WorkflowValidation v = automation_workflow_validate(templates[i].yaml);
        EXPECT_EQ(v.step_count, steps[i]) << templates[i].id;
        // The four flags are joined, so a single one that is set fails the template.
        EXPECT_FALSE(v.has_conditions || v.has_loops || v.has_variables || v.uses_secrets) << templates[i].id;
        EXPECT_TRUE(templates[i].yaml.ends_with("\n"));
    }
}

}  // namespace
}  // namespace qm::toolbox
