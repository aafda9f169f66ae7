// The spending-limit and audit commands as the front end calls them, against "budget.toml" and
// the prompt audit log in a private data folder.
#include <chrono>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/budget.hpp"
#include "features/ai/cost_ledger.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

const Ordered kDefaultLimits = Ordered::parse(R"({"daily_tokens_soft":500000,"daily_tokens_hard":2000000,
    "daily_usd_soft":5.0,"daily_usd_hard":20.0,"session_tokens_hard":500000,"per_repo_daily_tokens_hard":{}})");

class BudgetCommands : public ::testing::Test {
protected:
    fs::path file() const { return env_.program_data_dir() / "ai" / "budget.toml"; }
    static Ordered status() { return result("ai_budget_status", Ordered::object()); }
    static std::string today() { return ai::utc_day_key(std::chrono::system_clock::now()); }

    TempEnv env_;
};

TEST_F(BudgetCommands, FirstStatusShowsTheDefaultsAndWritesThem) {
    Ordered s = status();
    EXPECT_EQ(keys_of(s), (std::vector<std::string>{"limits", "today", "session", "date", "remaining_tokens_today",
                                                    "remaining_usd_today", "soft_breached_tokens",
                                                    "soft_breached_usd"}));
    EXPECT_EQ(s["limits"], kDefaultLimits);
    EXPECT_EQ(keys_of(s["limits"]), (std::vector<std::string>{"daily_tokens_soft", "daily_tokens_hard",
                                                              "daily_usd_soft", "daily_usd_hard",
                                                              "session_tokens_hard", "per_repo_daily_tokens_hard"}));
    EXPECT_EQ(s["today"], Ordered::parse(R"({"tokens":0,"usd":0.0,"calls":0,"per_repo_tokens":{}})"));
    EXPECT_EQ(s["session"], Ordered::parse(R"({"tokens":0,"usd":0.0,"calls":0})"));
    EXPECT_EQ(s["date"], today());
    EXPECT_EQ(s["remaining_tokens_today"], 2000000);
    EXPECT_EQ(s["remaining_usd_today"], 20.0);
    EXPECT_EQ(s["soft_breached_tokens"], false);
    EXPECT_EQ(s["soft_breached_usd"], false);
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(BudgetCommands, TodaysUseAgainstTheLimits) {
    write_file(file(), "[limits]\ndaily_tokens_soft = 150\ndaily_usd_soft = 0.5\n\n[by_day.\"2000-01-01\"]\n"
                       "tokens = 99999\nusd = 99.0\ncalls = 3\n");
    ai::budget().record_usage(149, std::string("/r/app"), 0.25);
    Ordered s = status();
    EXPECT_EQ(s["today"], Ordered::parse(R"({"tokens":149,"usd":0.25,"calls":1,"per_repo_tokens":{"/r/app":149}})"));
    EXPECT_EQ(s["session"], Ordered::parse(R"({"tokens":149,"usd":0.25,"calls":1})"));
    EXPECT_EQ(s["soft_breached_tokens"], false);  // one below the soft limit
    EXPECT_EQ(s["remaining_tokens_today"], 2000000 - 149);
    EXPECT_EQ(s["remaining_usd_today"], 19.75);

    ai::budget().record_usage(1, std::nullopt, 0.25);
    s = status();
    EXPECT_EQ(s["soft_breached_tokens"], true);  // equal to it
    EXPECT_EQ(s["soft_breached_usd"], true);

    // Above the hard limit nothing remains; the count never goes below zero.
    Ordered limits = {{"daily_tokens_hard", 100}, {"daily_usd_hard", 0.25}};
    s = result("ai_budget_set_limits", {{"limits", limits}});
    EXPECT_EQ(s["remaining_tokens_today"], 0);
    EXPECT_EQ(s["remaining_usd_today"], -0.25);

    // Restarting the session's count leaves the day and the file alone.
    const std::string before = read_file(file());
    s = result("ai_budget_reset_session", Ordered::object());
    EXPECT_EQ(s["session"], Ordered::parse(R"({"tokens":0,"usd":0.0,"calls":0})"));
    EXPECT_EQ(s["today"]["tokens"], 150);
    EXPECT_EQ(read_file(file()), before);
    EXPECT_NE(before.find("[by_day.2000-01-01]"), std::string::npos) << before;
}

TEST_F(BudgetCommands, SettingLimitsReplacesAllSixAndIsWritten) {
    Ordered s = result("ai_budget_set_limits",
                       {{"limits", {{"daily_tokens_soft", 1}, {"session_tokens_hard", 2},
                                    {"per_repo_daily_tokens_hard", {{"/r/b", 5}, {"/r/a", 7}}}, {"other", true}}}});
    EXPECT_EQ(s["limits"], Ordered::parse(R"({"daily_tokens_soft":1,"daily_tokens_hard":2000000,"daily_usd_soft":5.0,
        "daily_usd_hard":20.0,"session_tokens_hard":2,"per_repo_daily_tokens_hard":{"/r/a":7,"/r/b":5}})"));
    EXPECT_NE(read_file(file()).find("session_tokens_hard = 2"), std::string::npos);

    // A key left out goes back to its default, whatever it was before.
    s = result("ai_budget_set_limits", {{"limits", {{"daily_usd_hard", 50}}}});
    Ordered expected = kDefaultLimits;
    expected["daily_usd_hard"] = 50.0;
    EXPECT_EQ(s["limits"], expected);
    EXPECT_EQ(result("ai_budget_set_limits", {{"limits", Ordered::object()}})["limits"], kDefaultLimits);
    EXPECT_EQ(result("ai_budget_set_limits", {{"limits", Ordered::array({10, 20, 1.5})}})["limits"]["daily_usd_soft"],
              1.5);

    // Values the limits cannot hold are refused before anything changes.
    const Ordered refused[] = {
        {{"daily_tokens_soft", -1}},
        {{"daily_tokens_soft", 1.5}},
        {{"daily_usd_hard", "20"}},
        {{"per_repo_daily_tokens_hard", nullptr}},
        {{"per_repo_daily_tokens_hard", {{"/r", -3}}}},
        Ordered::array({1, 2, 3, 4, 5, Ordered::object(), 7}),
    };
    const std::string written = read_file(file());
    for (const auto& limits : refused) {
        SCOPED_TRACE(limits.dump());
        EXPECT_EQ(failure("ai_budget_set_limits", {{"limits", limits}}).rfind(
                      "invalid args `limits` for command `ai_budget_set_limits`: ", 0),
                  0u);
    }
    EXPECT_EQ(status()["limits"]["daily_usd_soft"], 1.5);
    EXPECT_EQ(read_file(file()), written);
    EXPECT_EQ(failure("ai_budget_set_limits", Ordered::object()),
              "invalid args `limits` for command `ai_budget_set_limits`: command ai_budget_set_limits missing required "
              "key limits");
}

TEST_F(BudgetCommands, AFileThatCannotBeReadIsReportedNotShownAsTheDefaults) {
    fs::create_directories(file());  // the file's place is taken by a folder
    const std::string text = failure("ai_budget_status", Ordered::object());
    EXPECT_EQ(text.rfind("io error: ", 0), 0u) << text;
    EXPECT_EQ(failure("ai_budget_reset_session", Ordered::object()), text);
    EXPECT_TRUE(fs::is_directory(file()));
}

// A budget set aside (by this run or an earlier one) is no budget of built-in limits: the status
// says why requests are refused, until the limits are set again.
TEST_F(BudgetCommands, ASetAsideBudgetIsReportedUntilTheLimitsAreSetAgain) {
    fs::create_directories(file().parent_path());
    write_file(fs::path(file().string() + ".invalid"), "[limits]\ndaily_tokens_hard = \"lots\"\n");
    const std::string text = failure("ai_budget_status", Ordered::object());
    EXPECT_EQ(text,
              "AI requests are paused because the AI spending limits could not be read: budget.toml was set aside and "
              "nothing has replaced it. Set the limits again in Settings, AI, AI spending limits.");
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(result("ai_budget_set_limits", {{"limits", {{"daily_tokens_hard", 7}}}})["limits"]["daily_tokens_hard"], 7);
    EXPECT_EQ(status()["limits"]["daily_tokens_hard"], 7);
}

TEST_F(BudgetCommands, LimitsThatCannotBeWrittenStayInForceAndTheFailureIsReported) {
    status();
    fs::remove(file());
    fs::create_directory(file());  // the file's place is taken by a folder
    const std::string text = failure("ai_budget_set_limits", {{"limits", {{"daily_tokens_hard", 7}}}});
    EXPECT_EQ(text.rfind("io error: ", 0), 0u) << text;
    EXPECT_EQ(status()["limits"]["daily_tokens_hard"], 7);
}

TEST_F(BudgetCommands, AuditEntriesNewestFirstWithSecretsLeftOut) {
    EXPECT_EQ(result("ai_audit_recent", Ordered::object()), Ordered::array());
    const std::string secret = "AKIA" + std::string(16, 'Q');
    ai::AuditLog log = ai::ai_audit_log();
    for (int i = 0; i < 60; ++i) {
        ai::AuditEntry e;
        e.audit_id = fmt::format("00000000-0000-4000-8000-{:012}", i);
        e.provider = "openai";
        e.model = "gpt-5.6";
        e.created_at = fmt::format("2026-03-31T12:{:02}:00+00:00", i);
        e.request.model = "gpt-5.6";
        e.request.messages = {{"user", "deploy with " + secret}};
        e.outcome = i % 2 ? ai::AuditOutcome::success : ai::AuditOutcome::error;
        log.write(e);
    }
    Ordered all = result("ai_audit_recent", Ordered::object());
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all[0]["created_at"], "2026-03-31T12:59:00+00:00");
    EXPECT_EQ(all[49]["created_at"], "2026-03-31T12:10:00+00:00");
    EXPECT_EQ(keys_of(all[0])[0], "audit_id");
    EXPECT_EQ(all.dump().find(secret), std::string::npos);

    EXPECT_EQ(result("ai_audit_recent", {{"limit", 2}}).size(), 2u);
    EXPECT_EQ(result("ai_audit_recent", {{"limit", 0}}), Ordered::array());
    EXPECT_EQ(result("ai_audit_recent", {{"limit", 100000}}).size(), 60u);
    EXPECT_EQ(result("ai_audit_recent", {{"limit", nullptr}}).size(), 50u);
    EXPECT_NE(failure("ai_audit_recent", {{"limit", -1}}), "");
}

}  // namespace
}  // namespace qm::test
