// The workflow run: what it logs and counts, how conditions, loops, `set` and
// `continue_on_error` steer it, what it stores in the run log, and the result as written.
#include <gtest/gtest.h>

#include <regex>

#include "core/records/record.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/run.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {

using Json = nlohmann::json;

class Run : public ::testing::Test {
protected:
    void SetUp() override { reset_automation_workflows_for_tests(); }
    void TearDown() override { reset_automation_workflows_for_tests(); }
    WorkflowRunResult run(const std::string& yaml, const WorkflowVars& payload = {}) {
        return run_workflow_yaml(nullptr, "wf-7", yaml, "manual", payload);
    }
    static std::vector<std::string> kinds(const WorkflowRunResult& r) {
        std::vector<std::string> out;
        for (const auto& e : r.log) out.push_back(e.kind + ":" + e.name + (e.success ? "" : "!"));
        return out;
    }
    test::TempEnv env_;
};

TEST_F(Run, AnEmptyDocumentSucceedsAndEveryRunIsRecorded) {
    const auto r = run("name: nothing\n");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.steps_ok + r.steps_failed, 0u);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_TRUE(std::regex_match(r.run_id, std::regex("run-[0-9]+-(0|[1-9][0-9]*)"))) << r.run_id;
    const RunRecord stored = automation_store_snapshot().run_log.at(0);
    EXPECT_EQ(stored.id, r.run_id);
    EXPECT_EQ(stored.workflow_name, "nothing");
    EXPECT_EQ(stored.trigger, "manual");
    EXPECT_EQ(stored.finished_ts, r.finished_ts);
}

TEST_F(Run, ADocumentThatDoesNotParseIsRecordedUnparsed) {
    const auto r = run("description: no name\n");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.workflow_name, "");
    EXPECT_EQ(r.error, "parse error: missing field `name`");
    const RunRecord stored = automation_store_snapshot().run_log.at(0);
    EXPECT_EQ(stored.workflow_name, "(unparsed)");
    EXPECT_EQ(stored.workflow_id, "wf-7");
    EXPECT_EQ(stored.error, "parse error: missing field `name`");
    EXPECT_EQ(stored.step_count, 0u);
}

TEST_F(Run, ThePayloadWinsOverTheDocumentsVariables) {
    const auto r = run("name: v\nvars:\n  a: 1\n  b: x\nsteps:\n  - run: qvx.echo\n    with:\n      text: ${a}${b}\n",
                       {{"a", 2}});
    EXPECT_EQ(r.log.at(0).output, "2x");
    EXPECT_EQ(r.vars.at("a"), 2);
}

TEST_F(Run, ConditionsLoopsAndSetSteerTheSteps) {
    const char* doc =
        "name: steer\n"
        "vars:\n"
        "  n: 9\n"
        "  items: [\"a\", \"b\"]\n"
        "  word: items2\n"
        "steps:\n"
        "  - name: big\n"
        "    if: ${n} >= 10\n"
        "    shell: exit 1\n"
        "  - if: ''\n"
        "  - name: each\n"
        "    loop: ${items}\n"
        "    as: it\n"
        "    shell: exit 1\n"
        "    steps:\n"
        "      - run: qvx.echo\n"
        "        with:\n"
        "          text: ${it}\n"
        "        set: last\n"
        "  - loop: 1, 2 ,,3\n"
        "    steps:\n"
        "      - run: qvx.echo\n"
        "        with:\n"
        "          text: ${item}\n"
        "  - loop: '[1, 2]'\n"
        "    steps:\n"
        "      - if: ${item} == 2\n"
        "        set: two\n"
        "  - loop: '[]'\n"
        "  - loop: ''\n"
        "    as: e\n"
        "  - loop: ${word}\n"
        "    as: w\n"
        "  - name: group\n"
        "    set: g\n"
        "    steps:\n"
        "      - run: qvx.echo\n"
        "      - run: qvx.echo\n"
        "  - set: nothing\n";
    const auto r = run(doc);
    ASSERT_TRUE(r.success) << r.error.value_or("");
    EXPECT_EQ(r.log.at(0).output, "skipped (false): 9 >= 10");
    EXPECT_EQ(r.log.at(1).output, "skipped (false): ");
    EXPECT_EQ(r.log.at(2).output, "2 iterations");
    EXPECT_EQ(kinds(r), (std::vector<std::string>{"if:big", "if:if", "loop:each", "run:qvx.echo", "run:qvx.echo",
                                                  "loop:loop", "run:qvx.echo", "run:qvx.echo", "run:qvx.echo",
                                                  "run:qvx.echo", "loop:loop", "if:if", "noop:if", "loop:loop",
                                                  "loop:loop", "loop:loop", "group:group", "noop:step"}));
    EXPECT_EQ(r.log.at(7).output, "2");
    EXPECT_EQ(r.log.at(8).output, "");
    EXPECT_EQ(r.log.at(13).output, "0 iterations");
    EXPECT_EQ(r.vars.at("it"), "b");
    EXPECT_EQ(r.vars.at("last"), "b");
    EXPECT_EQ(r.vars.at("item"), 2);
    EXPECT_EQ(r.vars.at("two"), "noop");
    EXPECT_EQ(r.vars.at("e"), "");
    EXPECT_EQ(r.vars.at("w"), "items2") << "a variable that is no array is not iterated";
    EXPECT_EQ(r.vars.at("g"), "2 nested steps");
    EXPECT_EQ(r.vars.at("nothing"), "noop");
    EXPECT_EQ(r.log.back().idx, r.log.size());
}

TEST_F(Run, AFailureStopsTheRunUnlessTheStepContinues) {
    const auto carry_on = run("name: c\nsteps:\n  - shell: exit 5\n    continue_on_error: true\n    set: v\n"
                              "  - run: qvx.echo\n");
    EXPECT_FALSE(carry_on.success);
    EXPECT_EQ(carry_on.error, std::nullopt);
    EXPECT_EQ(carry_on.steps_failed, 1u);
    EXPECT_EQ(carry_on.steps_ok, 1u);
    EXPECT_FALSE(carry_on.vars.contains("v"));
    EXPECT_FALSE(automation_store_snapshot().run_log.at(0).success);

    const auto stopped = run("name: s\nsteps:\n  - loop: a, b, c\n    steps:\n      - name: inner\n"
                             "        if: ${item} == c\n        shell: 'echo no >&2; exit 1'\n  - run: qvx.echo\n");
    EXPECT_EQ(stopped.error, "step 'inner' failed: exit 1: no\n");
    EXPECT_EQ(kinds(stopped), (std::vector<std::string>{"loop:loop", "if:inner", "if:inner", "shell:inner!"}));
    EXPECT_EQ(automation_store_snapshot().run_log.at(0).error, "step 'inner' failed: exit 1: no\n");
}

TEST_F(Run, LongOutputsAreShortenedInTheLogOnly) {
    const std::string exact(8192, 'y');
    const std::string doc = "name: t\nsteps:\n  - run: qvx.echo\n    with:\n      text: ${t}\n    set: full\n";
    const auto long_run = run(doc, {{"t", std::string(9000, 'x') + "é"}});
    EXPECT_EQ(long_run.log.at(0).output, std::string(8192, 'x') + "\n[... truncated]");
    EXPECT_EQ(long_run.vars.at("full").get<std::string>().size(), 9002u);
    EXPECT_EQ(run(doc, {{"t", exact}}).log.at(0).output, exact);
    EXPECT_EQ(truncate_chars("ééé", 2), "éé\n[... truncated]");
}

TEST_F(Run, TheRunLogKeepsTheNewest200) {
    for (int i = 0; i < 201; ++i) run("name: r" + std::to_string(i) + "\n");
    const auto log = automation_store_snapshot().run_log;
    ASSERT_EQ(log.size(), 200u);
    EXPECT_EQ(log.front().workflow_name, "r200");
    EXPECT_EQ(log.back().workflow_name, "r1");
}

TEST(RunResult, WrittenInDeclarationOrderWithNullErrors) {
    WorkflowRunResult r{"run1", "release", 10, 20, false, 1, 1,
                        {{1, "fetch", "shell", true, "ok", std::nullopt}, {2, "push", "shell", false, "", "rejected"}},
                        {{"n", 3}, {"tag", "v1"}}, "step 1 failed"};
    EXPECT_EQ(records::to_json(r),
              R"({"run_id":"run1","workflow_name":"release","started_ts":10,"finished_ts":20,"success":false,)"
              R"("steps_ok":1,"steps_failed":1,"log":[{"idx":1,"name":"fetch","kind":"shell","success":true,)"
              R"("output":"ok","error":null},{"idx":2,"name":"push","kind":"shell","success":false,"output":"",)"
              R"("error":"rejected"}],"vars":{"n":3,"tag":"v1"},"error":"step 1 failed"})");
}

}  // namespace
}  // namespace qm::automation
