// Templates and macros: the six documents, materialization with its parameters (and the values
// it refuses), macro rendering and its quoting, saving, and playing on a real repository.
#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/document.hpp"
#include "features/automation/workflow/templates.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {

namespace fs = std::filesystem;

class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TZ", "UTC");
        reset_automation_workflows_for_tests();
    }
    void TearDown() override { reset_automation_workflows_for_tests(); }
    test::TempEnv env_;
    const std::int64_t now_ = 1'780'000'000'000;  // 2026-05-28 20:26:40 UTC, a Thursday
};

TEST_F(Templates, SixDocumentsThatAllRead) {
    const auto all = workflow_templates();
    ASSERT_EQ(all.size(), 6u);
    const std::pair<const char*, std::size_t> sizes[] = {{"tmpl-friday-tag", 351},  {"tmpl-nightly-fetch", 211},
                                                          {"tmpl-pre-commit-lint", 214}, {"tmpl-weekly-cleanup", 280},
                                                          {"tmpl-deploy-on-tag", 204}, {"tmpl-backup-rsync", 240}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].id);
        EXPECT_EQ(all[i].id, sizes[i].first);
        EXPECT_EQ(all[i].yaml.size(), sizes[i].second);
        auto doc = parse_workflow_yaml(all[i].yaml);
        ASSERT_TRUE(doc.has_value()) << doc.error();
        EXPECT_EQ(doc->name, all[i].name);
    }
    EXPECT_EQ(all[2].default_cron, std::nullopt);
    EXPECT_EQ(all[4].default_cron, std::nullopt);
}

TEST_F(Templates, MaterializeFillsParametersAndMayAddTheSchedule) {
    const MaterializeResult r = materialize_template({"tmpl-friday-tag", {{"tag_prefix", ""}}, true}, now_);
    EXPECT_TRUE(r.workflow.id.starts_with("wf-"));
    EXPECT_EQ(r.workflow.name, "Friday Tag and Push");
    EXPECT_EQ(r.workflow.tags, (std::vector<std::string>{"Release", "template"}));
    EXPECT_EQ(r.workflow.created_ts, now_);
    auto doc = parse_workflow_yaml(r.workflow.yaml);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->vars.at("tag_prefix"), "weekly-");
    EXPECT_EQ(doc->steps.at(0).shell, "git tag weekly-$(date +%Y%m%d) HEAD");
    EXPECT_NE(r.workflow.yaml.find("cwd: '.'"), std::string::npos);
    // The tag goes out through the program's one push path, never a shell line of its own.
    EXPECT_EQ(doc->steps.at(1).shell, std::nullopt);
    EXPECT_EQ(doc->steps.at(1).run, "qvx.push");
    EXPECT_EQ(doc->steps.at(1).with.at("args"), nlohmann::json::array({"--tags"}));
    ASSERT_TRUE(r.schedule);
    EXPECT_EQ(r.schedule->workflow_id, r.workflow.id);
    EXPECT_EQ(r.schedule->cron, "0 17 * * 5");
    EXPECT_EQ(r.schedule->next_fire_ts, 1'780'074'000'000);  // Friday 17:00 UTC
    const auto store = automation_store_snapshot();
    EXPECT_EQ(store.workflows, (std::vector<WorkflowDef>{r.workflow}));
    EXPECT_EQ(store.schedules, (std::vector<Schedule>{*r.schedule}));

    EXPECT_EQ(materialize_template({"tmpl-pre-commit-lint", {}, true}, now_).schedule, std::nullopt);
    EXPECT_EQ(materialize_template({"tmpl-backup-rsync", {}, false}, now_).schedule, std::nullopt);
    EXPECT_EQ(automation_store_snapshot().schedules.size(), 1u);
    const auto twice = materialize_template({"tmpl-pre-commit-lint", {{"lint_cmd", "ruff check ."}}, false}, now_);
    EXPECT_NE(twice.workflow.yaml.find("shell: 'ruff check .'"), std::string::npos);
}

TEST_F(Templates, ValuesThatWouldChangeTheDocumentAreRefused) {
    struct Row {
        const char* id;
        const char* key;
        const char* value;
        const char* error;
    };
    const Row rows[] = {
        {"TMPL-FRIDAY-TAG", "x", "y", "invalid argument: template TMPL-FRIDAY-TAG not found"},
        {"tmpl-friday-tag", "tag_prefix", "a\nsteps: []", "invalid argument: parameter `tag_prefix` cannot hold a line break"},
        {"tmpl-deploy-on-tag", "deploy_cmd", "x\r", "invalid argument: parameter `deploy_cmd` cannot hold a line break"},
        {"tmpl-backup-rsync", "dest_path", "/tmp/$(id)", "invalid argument: parameter `dest_path` is a path and cannot hold $, `, ', \" or \\; choose a folder without them"},
        {"tmpl-nightly-fetch", "repo_path", "/it's", "invalid argument: parameter `repo_path` is a path and cannot hold $, `, ', \" or \\; choose a folder without them"},
        {"tmpl-nightly-fetch", "repo_path", "C:\\x", "invalid argument: parameter `repo_path` is a path and cannot hold $, `, ', \" or \\; choose a folder without them"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(test::error_of([&] { materialize_template({r.id, {{r.key, r.value}}, true}, now_); }), r.error);
    }
    EXPECT_TRUE(automation_store_snapshot().workflows.empty());
    EXPECT_TRUE(automation_store_snapshot().schedules.empty());
}

TEST_F(Templates, MacroStepsRenderAsQuotedScalars) {
    struct Row {
        const char* text;
        const char* scalar;
    };
    const Row rows[] = {
        {"plain text", "plain text"}, {"a: b", "'a: b'"},   {"it's", "'it''s'"}, {"-x", "'-x'"},
        {"[x", "'[x'"},               {"{x", "'{x'"},       {"&a", "'&a'"},     {"*a", "'*a'"},
        {"# not a comment", "# not a comment"}, {"", ""},  {"true", "true"},    {"a\nb", "'a\nb'"},
    };
    for (const Row& r : rows) EXPECT_EQ(yaml_scalar(r.text), r.scalar) << r.text;

    const std::string yaml = macro_to_workflow_yaml(
        " Deploy ", std::nullopt,
        {{"run", "status: all", "qvx.bulk_status", "/ignored"}, {"Run", "say", "echo 'hi'", "/tmp"}, {"shell", "x", "y", ""}});
    EXPECT_EQ(yaml,
              "name:  Deploy \n"
              "steps:\n"
              "  - name: 'status: all'\n"
              "    run: qvx.bulk_status\n"
              "  - name: say\n"
              "    shell: 'echo ''hi'''\n"
              "    cwd: /tmp\n"
              "  - name: x\n"
              "    shell: y\n");
    EXPECT_EQ(macro_to_workflow_yaml("m", "", {}), "name: m\nsteps:\n");
    EXPECT_EQ(macro_to_workflow_yaml("m", "why: this", {}), "name: m\ndescription: 'why: this'\nsteps:\n");
}

TEST_F(Templates, SavingAMacroChecksItAndStoresItTagged) {
    EXPECT_EQ(test::error_of([&] { save_macro({"   ", std::nullopt, {}}, now_); }),
              "invalid argument: macro name is required");
    EXPECT_EQ(test::error_of([&] { save_macro({"m", std::nullopt, {}}, now_); }),
              "invalid argument: macro must have at least one step");
    EXPECT_EQ(test::error_of([&] { save_macro({"m", std::nullopt, {{"shell", "", "echo", std::nullopt}}}, now_); }),
              "invalid argument: generated yaml invalid: invalid type: map, expected a string");
    EXPECT_TRUE(automation_store_snapshot().workflows.empty());

    const WorkflowDef saved = save_macro({" m ", "d", {{"shell", "say", "echo 'it works'", std::nullopt}}}, now_);
    EXPECT_TRUE(saved.id.starts_with("macro-"));
    EXPECT_EQ(saved.name, " m ");
    EXPECT_EQ(saved.tags, (std::vector<std::string>{"macro"}));
    EXPECT_EQ(saved.created_ts, saved.updated_ts);
    const auto played = play_macro(nullptr, saved.id);
    EXPECT_TRUE(played.success);
    EXPECT_EQ(played.log.at(0).output, "it works\n");
    EXPECT_EQ(automation_store_snapshot().run_log.at(0).trigger, "macro");
    EXPECT_EQ(test::error_of([&] { play_macro(nullptr, "tmpl-x"); }), "invalid argument: workflow tmpl-x not found");
}

TEST_F(Templates, AMaterializedTemplatePlaysOnARealRepository) {
    const fs::path base = fs::canonical(env_.root());
    test::GitRepo remote(base / "remote.git", true);
    test::GitRepo repo(base / "repo");
    repo.commit_file("a.txt", "a\n", "first");
    repo.git({"remote", "add", "origin", (base / "remote.git").string()});
    repo.git({"push", "-q", "origin", "main"});
    const auto made = materialize_template(
        {"tmpl-friday-tag", {{"repo_path", repo.path().string()}, {"tag_prefix", "rel-"}}, false}, now_);
    const auto played = play_macro(nullptr, made.workflow.id);
    ASSERT_TRUE(played.success) << played.error.value_or("");
    const std::string tags = remote.git({"tag", "--list"});
    EXPECT_TRUE(tags.starts_with("rel-")) << tags;
    EXPECT_EQ(tags.size(), std::string("rel-20260101\n").size());
}

}  // namespace
}  // namespace qm::automation
