// What the foundation steps load, and which of their failures start-up reports.
#include <gtest/gtest.h>

#include "features/ai/budget.hpp"
#include "features/ai/cost_ledger.hpp"
#include "features/ai/foundation.hpp"
#include "features/ai/routing.hpp"
#include "core/error/app_error.hpp"
#include "app/startup.hpp"
#include "log_capture.hpp"
#include "features/forge/multiforge.hpp"
#include "core/records/toml_reader.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::test::LogCapture;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

fs::path ai_dir(const TempEnv& env) { return env.data_home() / "zorvharbor" / "quillmoor" / "ai"; }

}  // namespace

TEST(FoundationSteps, TheSettingsFilesOfTheStepsAreLoaded) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    write_file(ai_dir(env) / "routing.toml", "[[rules]]\nfeature = \"commit\"\nprovider = \"ollama\"\nmodel = \"m\"\n");
    write_file(ai_dir(env) / "cost.toml", "[by_day.\"2024-05-01\".total]\ncalls = 2\n");
    write_file(env.config_home() / "quillmoor" / "multiforge.toml", "[[accounts]]\nid = \"a\"\nprovider = \"github\"\nhost = \"h\"\nusername = \"u\"\nlabel = \"l\"\n");
    LogCapture logs;
    qm::call::ManagedState managed;
    qm::app::start_core(managed);

    EXPECT_TRUE(logs.messages(spdlog::level::warn).empty());
    EXPECT_EQ(qm::ai::routing_config().rules,
              (std::vector<qm::ai::RoutingRule>{{"commit", qm::ai::ProviderKind::ollama, "m", std::nullopt}}));
    EXPECT_EQ(qm::ai::cost_ledger().day("2024-05-01")->total.calls, 2u);
    // No budget file: the built-in limits, written down for the user to edit.
    EXPECT_EQ(qm::ai::budget().status().limits, qm::ai::BudgetLimits{});
    EXPECT_EQ(qm::records::from_toml_text<qm::ai::BudgetFile>(qm::test::read_file(ai_dir(env) / "budget.toml")),
              qm::ai::BudgetFile{});
    EXPECT_EQ(qm::forge::multiforge_config_cached().accounts.at(0).id, "a");
    EXPECT_TRUE(fs::is_directory(env.data_home() / "quillmoor" / "security" / "event-spool"));
}

TEST(FoundationSteps, DamagedOptionalFilesAreNotReported) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    for (const char* name : {"routing.toml", "budget.toml", "cost.toml", "latency.toml"})
        write_file(ai_dir(env) / name, "this is = = not toml");
    write_file(env.config_home() / "quillmoor" / "multiforge.toml", "[[[broken");
    LogCapture logs;
    qm::call::ManagedState managed;
    qm::app::start_core(managed);
    // The step does not fail; only the budget says what it did with its file.
    const auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("ai budget file unreadable, set aside as budget.toml.invalid: ", 0), 0u) << warnings[0];
    // A budget that does not read refuses requests until the limits are set again (its limits are
    // unknown); the file is kept aside, not lost or silently reset.
    EXPECT_EQ(qm::test::read_file(ai_dir(env) / "budget.toml.invalid"), "this is = = not toml");
    EXPECT_EQ(qm::ai::budget().check(1, 1, std::nullopt, 0.0).kind, qm::ai::BudgetDecision::Kind::Block);
    // The others are left as they are, and fail again when loaded again.
    EXPECT_EQ(qm::test::read_file(ai_dir(env) / "cost.toml"), "this is = = not toml");
    const std::string cost_error = qm::test::error_of([] { (void)qm::ai::cost_ledger().read(); });
    EXPECT_EQ(cost_error.rfind("toml parse error: cost.toml: TOML parse error at line 1", 0), 0u) << cost_error;
    try {
        (void)qm::ai::load_routing_config();
        ADD_FAILURE();
    } catch (const qm::AppError& e) {
        EXPECT_EQ(e.text().rfind("routing.toml parse: TOML parse error at line 1", 0), 0u) << e.text();
    }
    try {
        (void)qm::forge::multiforge_config_load();
        ADD_FAILURE();
    } catch (const qm::AppError& e) {
        EXPECT_EQ(e.text().rfind("multiforge.toml parse: TOML parse error", 0), 0u) << e.text();
    }
}

TEST(FoundationSteps, ASpoolThatCannotBeReadFailsTheSecurityStep) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    write_file(env.data_home() / "quillmoor" / "security" / "event-spool", "a file where the folder belongs");
    LogCapture logs;
    qm::call::ManagedState managed;
    qm::app::start_core(managed);
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("security init failed: io error: ", 0), 0u) << warnings[0];
    EXPECT_TRUE(fs::is_directory(env.data_home() / "zorvharbor" / "quillmoor" / "audit"));
}

// A damaged spool file does not leave the spool failing until someone repairs it by hand: it is
// moved aside and the spool starts over.
TEST(FoundationSteps, ADamagedSpoolIsSetAsideAndTheSecurityStepGoesOn) {
    TempEnv env;
    env.set("APPDATA", std::nullopt);
    fs::path spool = env.data_home() / "quillmoor" / "security" / "event-spool";
    write_file(spool / "state-2.json", "{\"contract_version\":");
    LogCapture logs;
    qm::call::ManagedState managed;
    qm::app::start_core(managed);
    EXPECT_EQ(logs.messages(spdlog::level::warn),
              std::vector<std::string>{"security event spool file state-2.json is damaged and was moved aside"});
    EXPECT_TRUE(fs::exists(spool / "state-2.json.damaged"));
    EXPECT_FALSE(fs::exists(spool / "state-2.json"));
}
