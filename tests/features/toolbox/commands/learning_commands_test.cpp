// The course and the trackers through their commands, each call in a driver process of its own
// as the window's are (so what one call stores is what the next reads after a restart):
// arguments refused before any file is touched, the records and error texts the window gets.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "invoke.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

class LearningCommands : public InvokeTest {
protected:
    fs::path store(const std::string& logical) const { return env_.program_config_dir() / ("toolbox-" + logical); }
};

TEST_F(LearningCommands, CatalogsAnswerEveryRowAndTodayOneOfThem) {
    struct Case {
        const char* command;
        std::size_t rows;
    } cases[] = {{"learning_path_list", 2},   {"assessment_list", 2},       {"daily_challenge_pool", 4},
                 {"community_challenges", 2}, {"education_achievements", 4}, {"tip_of_the_day_bank", 7},
                 {"concept_guides", 4},       {"education_sandbox_topics", 3}, {"education_tutorial_steps", 10},
                 {"rebase_scenarios", 3},     {"puzzle_list", 2}};
    for (const auto& c : cases) EXPECT_EQ(ok(c.command).size(), c.rows) << c.command;
    const auto pool = ok("daily_challenge_pool");
    const auto today = ok("daily_challenge_today");
    EXPECT_NE(std::find(pool.begin(), pool.end(), today), pool.end());
    EXPECT_TRUE(ok("tip_of_the_day_today").at("id").get<std::string>().starts_with("tip-w9-"));
    const auto deadline = ok("community_challenges")[0].at("deadline_ts").get<std::int64_t>();
    EXPECT_NEAR(static_cast<double>(deadline - clock_ms()), 604800000.0, 60000.0);
}

TEST_F(LearningCommands, ProgressIsKeptFromCallToCall) {
    EXPECT_EQ(ok("xp_get"), 0);
    EXPECT_EQ(ok("xp_level"), 1);
    EXPECT_EQ(ok("education_tutorial_progress"), Ordered::array());
    EXPECT_EQ(ok("bug_bash_state").dump(), R"({"configured_repo":null,"bugs_found":0,"bugs_fixed":0})");
    EXPECT_EQ(ok("mentor_status").dump(), R"({"enabled":false,"hints":[]})");
    EXPECT_FALSE(fs::exists(store("education.json"))) << "reads write nothing";

    EXPECT_EQ(ok("assessment_submit", {{"assessmentId", "as-rebase"}, {"correctCount", 2}}), 2);
    EXPECT_EQ(ok("xp_grant", {{"amount", 150}, {"reason", "quiz"}}), 150);
    EXPECT_EQ(ok("xp_level"), 2);
    EXPECT_EQ(ok("puzzle_mark_done", {{"id", "puz-squash-three"}}), Ordered());
    EXPECT_EQ(ok("xp_get"), 225);
    EXPECT_EQ(ok("learning_path_mark", {{"pathId", "lp-beginner"}, {"stepId", "s3"}}), Ordered::array({"s3"}));
    EXPECT_EQ(ok("education_tutorial_mark_done", {{"stepId", "t1"}}), Ordered::array({"t1"}));
    EXPECT_EQ(ok("education_tutorial_progress"), Ordered::array({"t1"}));
    ok("bug_bash_set_repo", {{"repo", "/src/app"}});
    EXPECT_EQ(ok("bug_bash_record", {{"found", 3}, {"fixed", 1}}).dump(),
              R"({"configured_repo":"/src/app","bugs_found":3,"bugs_fixed":1})");
    const auto hint = ok("mentor_send_hint", {{"senderHandle", "ann"}, {"message", "Use switch"}});
    ok("mentor_ack", {{"id", hint.at("id")}});
    ok("mentor_set_enabled", {{"enabled", true}});
    const auto mentor = ok("mentor_status");
    EXPECT_EQ(mentor.at("enabled"), true);
    EXPECT_EQ(mentor.at("hints")[0].at("acknowledged"), true);
    std::vector<std::string> keys;
    for (const auto& [k, v] : hint.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "sender_handle", "message", "created_ts", "acknowledged"}));
}

TEST_F(LearningCommands, ArgumentsOutOfRangeAreRefusedBeforeAnyFileIsTouched) {
    const Ordered refused[][2] = {
        {"assessment_submit", {{"assessmentId", "as-rebase"}, {"correctCount", -1}}},
        {"assessment_submit", {{"assessmentId", "as-rebase"}, {"correctCount", 4294967296}}},
        {"assessment_submit", {{"correctCount", 1}}},
        {"xp_grant", {{"amount", 1}}},
        {"xp_grant", {{"amount", 1.5}, {"reason", "r"}}},
        {"bug_bash_record", {{"found", -1}, {"fixed", 0}}},
        {"bench_perf_record", {{"benchId", "b"}, {"durationMs", "fast"}}},
        {"flaky_test_top", Ordered::object()},
        {"mentor_set_enabled", {{"enabled", "yes"}}},
    };
    for (const auto& r : refused) EXPECT_NE(failure(r[0].get<std::string>(), r[1]), "") << r[1];
    EXPECT_FALSE(fs::exists(store("education.json")));
    EXPECT_FALSE(fs::exists(store("bugbash.json")));
    EXPECT_FALSE(fs::exists(store("perf.json")));
    EXPECT_EQ(ok("assessment_submit", {{"assessmentId", "x"}, {"correctCount", 4294967295}}), 4294967295);
}

TEST_F(LearningCommands, TrackersAnswerTheirReports) {
    const auto first = ok("bench_perf_record", {{"benchId", "parse"}, {"durationMs", 8}});
    EXPECT_EQ(first.at("points")[0].at("label"), Ordered());
    ok("bench_perf_record", {{"benchId", "parse"}, {"durationMs", 12.0}, {"label", "ci"}});
    ok("bench_perf_set_budget", {{"benchId", "parse"}, {"budgetMs", 10}});
    const auto r = ok("bench_perf_report", {{"benchId", "parse"}});
    EXPECT_EQ(r.at("baseline_ms"), 8.0);
    EXPECT_EQ(r.at("latest_ms"), 12.0);
    EXPECT_EQ(r.at("regression_pct"), 50.0);
    EXPECT_EQ(r.at("budget_breached"), true);
    ok("flaky_test_record", {{"testId", "t"}, {"passed", false}});
    EXPECT_EQ(ok("flaky_test_top", {{"limit", 5}}), Ordered::array());
    ok("flaky_test_record", {{"testId", "t"}, {"passed", true}});
    EXPECT_EQ(ok("flaky_test_top", {{"limit", 5}}).dump(), R"([{"test_id":"t","runs":2,"fails":1,"flake_rate":0.5}])");
}

TEST_F(LearningCommands, DriftErrorsReachTheWindowWithoutThePath) {
    fs::create_directories(base_);
    const fs::path file = base_ / "settings.json";
    write_file(file, "{}");
    EXPECT_EQ(failure("drift_capture", {{"name", "n"}, {"path", (base_ / "none.json").string()}}),
              "invalid argument: path does not exist");
    EXPECT_EQ(failure("drift_capture", {{"name", "n"}, {"path", base_.string()}}),
              "io error: Is a directory (os error 21)");
    EXPECT_NE(failure("drift_capture", {{"name", "n"}, {"path", std::string("a\0b", 3)}}), "");
    const auto b = ok("drift_capture", {{"name", "settings"}, {"path", file.string()}});
    write_file(file, "{ }");
    const auto checked = ok("drift_check", {{"id", b.at("id")}});
    EXPECT_TRUE(checked.at("last_drift").get<std::string>().starts_with("hash " + b.at("baseline_hash").get<std::string>().substr(0, 8) + " -> "));
    fs::remove(file);
    EXPECT_EQ(ok("drift_check", {{"id", b.at("id")}}).at("last_drift"), "file missing");
    EXPECT_EQ(failure("drift_reconcile", {{"id", b.at("id")}}), "io error: No such file or directory (os error 2)");
    EXPECT_EQ(failure("drift_check", {{"id", "drift_x"}}), "invalid argument: baseline drift_x not found");
    EXPECT_EQ(ok("drift_baselines").size(), 1u);
}

}  // namespace
}  // namespace qm::test
