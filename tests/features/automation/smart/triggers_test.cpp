#include "features/automation/smart/triggers.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "recording_app.hpp"
#include "temp_env.hpp"

namespace qm::smart {
namespace {

TriggerRule post_ci(std::string id, std::map<std::string, std::string> params = {}, bool enabled = true) {
    TriggerRule rule;
    rule.id = std::move(id);
    rule.kind = "post_ci";
    rule.params = std::move(params);
    rule.workflow_id = "wf-" + rule.id;
    rule.enabled = enabled;
    return rule;
}

TEST(SmartTriggers, PostCiRuleMatchesTheStatusItNamesIgnoringCaseAndBlanks) {
    struct Case {
        std::map<std::string, std::string> params;
        EventParams event;
        bool fires;
    } cases[] = {
        {{}, {{"status", "failed"}}, true},
        {{{"status", "  \t"}}, {{"status", "success"}}, true},
        {{{"status", " Failed "}}, {{"status", "failed"}}, true},
        {{{"status", "FAILED"}}, {{"status", "fAiLeD"}}, true},
        {{{"status", "failed"}}, {{"status", "success"}}, false},
        {{{"status", "fail"}}, {{"status", "failed"}}, false},
        {{}, {}, false},  // an event without a status never matches
        {{{"status", "failed"}}, {{"state", "failed"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trigger_rule_matches(post_ci("r", c.params), c.event), c.fires)
            << (c.params.count("status") ? c.params.at("status") : "<none>") << " / "
            << (c.event.count("status") ? c.event.at("status") : "<none>");
    }
    TriggerRule other = post_ci("r");
    other.kind = "on_push";
    EXPECT_FALSE(trigger_rule_matches(other, {{"status", "failed"}}));
}

TEST(SmartTriggers, OnlyEnabledMatchingPostCiRulesRunEachReportedInOrder) {
    test::RecordingApp app;
    RepoPolicyStore rules;
    rules.triggers = {
        post_ci("off", {}, /*enabled=*/false),
        [] { TriggerRule r = post_ci("push"); r.kind = "on_push"; return r; }(),
        post_ci("first", {{"status", "FAILED"}}),
        post_ci("wrong-status", {{"status", "success"}}),
        post_ci("second"),
    };
    fire_post_ci_triggers_from(app, "/repos/app", "failed", rules);

    const auto events = app.events();
    ASSERT_EQ(events.size(), 2u);  // "first" and "second"
    for (const auto& [name, payload] : events) {
        EXPECT_EQ(name, "autocommit::rule_ran");
        EXPECT_EQ(payload, (ipc::Json{{"repo", "/repos/app"}, {"rule", "Workflow"}, {"ok", false},
                                      {"message", "The workflow for this trigger no longer exists."}}));
    }
}

TEST(SmartTriggers, FiringChecksTheRuleAgain) {
    test::RecordingApp app;
    struct Case {
        TriggerRule rule;
        std::string message;
    } cases[] = {
        {post_ci("off", {}, false), "This trigger is turned off."},
        {post_ci("no", {{"status", "success"}}), "The event does not match this trigger."},
        {post_ci("yes"), "The workflow for this trigger no longer exists."},
    };
    for (const auto& c : cases) {
        const TriggerFired fired = fire_trigger_rule(app, "/r", c.rule, {{"status", "failed"}});
        EXPECT_FALSE(fired.ok) << c.rule.id;
        EXPECT_EQ(fired.message, c.message) << c.rule.id;
    }
    EXPECT_TRUE(app.events().empty());
}

TEST(SmartTriggers, WithoutStoredRulesNothingFiresAndNothingIsWritten) {
    test::TempEnv env;
    test::RecordingApp app;
    const auto file = repo_smart_rules_path("/repos/app");
    EXPECT_EQ(file.parent_path(), env.program_config_dir() / "smart-rules");
    EXPECT_EQ(file.filename(), fmt::format("repo-{:016x}.json", fnv1a64("/repos/app")));
    fire_post_ci_triggers(app, "/repos/app", "failed");
    EXPECT_TRUE(app.events().empty());
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(SmartTriggers, RulesFileNamesUseTheFnv1aHashOfThePathBytes) {
    // Reference values of 64-bit FNV-1a.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
    EXPECT_NE(repo_smart_rules_path("/r/a").filename(), repo_smart_rules_path("/r/b").filename());
}

}  // namespace
}  // namespace qm::smart
