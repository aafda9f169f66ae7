// The automation records through their commands, each call in a driver process of its own: what
// each answers and keeps, in which order, with which identifiers; what the file then holds; and
// the arguments refused before anything changes.
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "invoke.hpp"

namespace qm::test {
namespace {
using Ordered = nlohmann::ordered_json;

class AutomationCommands : public InvokeTest {
protected:
    std::filesystem::path store_file() const { return env_.program_config_dir() / "toolbox-automation.json"; }
};

bool id_of(const Ordered& record, const char* prefix) {
    return std::regex_match(record.at("id").get<std::string>(), std::regex(std::string(prefix) + "_[0-9a-f]{32}"));
}

TEST_F(AutomationCommands, WorkflowsAreSavedListedInOrderAndDeleted) {
    const auto first = ok("automation_workflow_save", {{"name", "build"}, {"yaml", "steps:\n- run: make\n"}});
    const auto second = ok("automation_workflow_save", {{"name", "build"}, {"yaml", ""}});
    EXPECT_TRUE(id_of(first, "wf"));
    EXPECT_NE(first.at("id"), second.at("id"));
    EXPECT_EQ(first.at("created_ts"), first.at("updated_ts"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "yaml", "created_ts", "updated_ts"}));
    EXPECT_EQ(ok("automation_workflow_list"), Ordered::array({first, second}));
    EXPECT_EQ(ok("automation_workflow_delete", {{"id", first.at("id")}}), Ordered());
    EXPECT_EQ(ok("automation_workflow_delete", {{"id", "wf_none"}}), Ordered());
    EXPECT_EQ(ok("automation_workflow_list"), Ordered::array({second}));
    EXPECT_EQ(ok("automation_workflow_validate", {{"yaml", "steps:\n- a\n- b\nif: x\n"}}).dump(),
              R"({"ok":true,"step_count":2,"has_conditions":true,"has_loops":false,"has_variables":false,"uses_secrets":false,"errors":[]})");
    EXPECT_NE(failure("automation_workflow_save", {{"name", "x"}}), "");
}

TEST_F(AutomationCommands, MacroStepsComeBackAsSentWithObjectKeysInOrder) {
    const auto steps = Ordered::parse(
        R"([3,"two",{"b":1,"a":[{"d":null,"c":true}]},18446744073709551615,-9223372036854775808,1.5,null,[]])");
    const auto saved = ok("automation_macro_save", {{"name", "m"}, {"steps", steps}});
    EXPECT_TRUE(id_of(saved, "mac"));
    const std::string written =
        R"([3,"two",{"a":[{"c":true,"d":null}],"b":1},18446744073709551615,-9223372036854775808,1.5,null,[]])";
    EXPECT_EQ(saved.at("steps").dump(), written);
    const auto listed = invoke_text("automation_macro_list", Ordered::object());
    EXPECT_NE(listed.text.find(R"("steps":)" + written), std::string::npos) << listed.text;
    ok("automation_macro_save", {{"name", "m"}, {"steps", Ordered::array()}});
    EXPECT_EQ(ok("automation_macro_list").size(), 2u);
    ok("automation_macro_delete", {{"id", saved.at("id")}});
    EXPECT_EQ(ok("automation_macro_list").at(0).at("steps"), Ordered::array());
    EXPECT_NE(failure("automation_macro_save", {{"name", "m"}, {"steps", Ordered::object()}}), "");
    // No command changes the hotkeys: the file keeps the empty list.
    EXPECT_NE(read_file(store_file()).find("\"hotkeys\": []"), std::string::npos);
}

TEST_F(AutomationCommands, WatchersAreSwitchedFiredAndRemoved) {
    const auto w = ok("automation_watcher_add", {{"kind", "file"}, {"target", "src"}, {"event", "change"}, {"workflowId", ""}});
    EXPECT_TRUE(id_of(w, "wch"));
    EXPECT_EQ(w.at("enabled"), true);
    EXPECT_TRUE(w.at("last_fired_ts").is_null());
    const std::string id = w.at("id");
    ok("automation_watcher_set_enabled", {{"id", id}, {"enabled", false}});
    ok("automation_watcher_fire", {{"id", id}});
    ok("automation_watcher_fire", {{"id", "wch_none"}});
    const auto listed = ok("automation_watcher_list");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].at("enabled"), false);
    EXPECT_TRUE(listed[0].at("last_fired_ts").is_number_integer()) << "a disabled watcher is stamped too";
    EXPECT_EQ(listed[0].at("target"), "src");
    ok("automation_watcher_remove", {{"id", id}});
    EXPECT_EQ(ok("automation_watcher_list"), Ordered::array());
    EXPECT_NE(failure("automation_watcher_set_enabled", {{"id", id}, {"enabled", "no"}}), "");
}

TEST_F(AutomationCommands, VariablesAreListedInByteOrder) {
    for (const char* key : {"b", "B", "a", ""}) ok("automation_var_set", {{"key", key}, {"value", std::string("v") + key}});
    ok("automation_var_set", {{"key", "a"}, {"value", ""}});
    ok("automation_var_remove", {{"key", "missing"}});
    EXPECT_EQ(invoke_text("automation_var_list", Ordered::object()).text, R"({"":"v","B":"vB","a":"","b":"vb"})");
    ok("automation_var_remove", {{"key", "B"}});
    EXPECT_EQ(ok("automation_var_list").dump(), R"({"":"v","a":"","b":"vb"})");
}

TEST_F(AutomationCommands, TheBuiltInTemplatesStandInWhileNoneIsStored) {
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& t : ok("pipeline_template_list")) out.push_back(t.at("id"));
        return out;
    };
    const std::vector<std::string> builtin = {"tpl-deploy-demo", "tpl-nightly-bench", "tpl-pr-checks"};
    EXPECT_EQ(ids(), builtin);
    ok("pipeline_template_delete", {{"id", "tpl-deploy-demo"}});
    EXPECT_EQ(ids(), builtin);
    // A store that brought a template of its own lists that one alone until it is deleted.
    write_file(store_file(), R"({"scripts":[],"macros":[],"hotkeys":[],"watchers":[],"workflows":[],
        "templates":[{"id":"tpl-pr-checks","name":"Own","category":"ci","yaml":"steps: []"}],"baselines":[],"vars":{}})");
    EXPECT_EQ(ok("pipeline_template_list").dump(),
              R"([{"id":"tpl-pr-checks","name":"Own","category":"ci","yaml":"steps: []"}])");
    ok("pipeline_template_delete", {{"id", "tpl-pr-checks"}});
    EXPECT_EQ(ids(), builtin);
}

TEST_F(AutomationCommands, GraphsAreKeptWholePerWorkflowId) {
    EXPECT_EQ(ok("visual_workflow_load", {{"workflowId", "wf_1"}}), Ordered());
    const auto graph = Ordered::parse(R"({"workflow_id":"wf_1","nodes":[1,"n",{"z":{"y":[null]},"a":0}],"edges":[{"from":"a","to":"b"}]})");
    EXPECT_EQ(ok("visual_workflow_save", {{"graph", graph}}), Ordered());
    EXPECT_EQ(ok("visual_workflow_load", {{"workflowId", "wf_1"}}).dump(),
              R"({"workflow_id":"wf_1","nodes":[1,"n",{"a":0,"z":{"y":[null]}}],"edges":[{"from":"a","to":"b"}]})");
    ok("visual_workflow_save", {{"graph", {{"workflow_id", "wf_1"}, {"nodes", Ordered::array()}, {"edges", Ordered::array()}}}});
    ok("visual_workflow_save", {{"graph", {{"workflow_id", "WF_1"}, {"nodes", {1}}, {"edges", Ordered::array()}}}});
    EXPECT_EQ(ok("visual_workflow_load", {{"workflowId", "wf_1"}}).at("nodes"), Ordered::array());
    EXPECT_EQ(ok("visual_workflow_load", {{"workflowId", "WF_1"}}).at("nodes"), Ordered::array({1}));
    EXPECT_NE(failure("visual_workflow_save", {{"graph", {{"workflow_id", "x"}, {"nodes", Ordered::array()}}}}), "");
    EXPECT_EQ(ok("visual_workflow_load", {{"workflowId", "x"}}), Ordered());
}

TEST_F(AutomationCommands, AScriptIsSavedAndRunAsTheWindowRunsIt) {
    const auto script = ok("user_script_save", {{"name", "hello"}, {"language", "bash"}, {"source", "echo hi; echo oops >&2; exit 3"}});
    EXPECT_TRUE(id_of(script, "scr"));
    EXPECT_EQ(ok("user_script_eval", {{"id", script.at("id")}}), "hi\noops\n");
    const auto shell = ok("user_script_save", {{"name", "old"}, {"language", "sh"}, {"source", "true"}});
    EXPECT_EQ(failure("user_script_eval", {{"id", shell.at("id")}}), "invalid argument: unsupported script language: sh");
    ok("user_script_delete", {{"id", script.at("id")}});
    EXPECT_EQ(ok("user_script_list"), Ordered::array({shell}));
}

}  // namespace
}  // namespace qm::test
