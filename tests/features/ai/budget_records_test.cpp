// "budget.toml" read as its root record: defaults for every missing key, refusals, and the
// written order.
#include <gtest/gtest.h>

#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/ai/budget_records.hpp"

namespace qm::ai {
namespace {

// Gives back the refusal as plain text so a table of cases can compare it. Text that is accepted
// gives the marker "read without error", which then shows up as an ordinary mismatch naming the
// case.
std::string failure(const char* text) {
    try {
        (void)records::from_toml_text<BudgetFile>(text);
        return "read without error";
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

TEST(BudgetRecords, MissingKeysTakeTheirDefaults) {
    const BudgetFile defaults;
    EXPECT_EQ(defaults.limits.daily_tokens_soft, 500000u);
    EXPECT_EQ(defaults.limits.daily_tokens_hard, 2000000u);
    EXPECT_EQ(defaults.limits.daily_usd_soft, 5.0);
    EXPECT_EQ(defaults.limits.daily_usd_hard, 20.0);
    EXPECT_EQ(defaults.limits.session_tokens_hard, 500000u);
    // Nothing at all, unknown keys and tables, an empty known table and an empty day map must each
    // equal a file that was never written.
    for (const char* text : {"", "future = 1\n[other]\nx = 2\n", "[limits]\n", "by_day = {}\n"})
        EXPECT_EQ(records::from_toml_text<BudgetFile>(text), defaults) << text;

    auto file = records::from_toml_text<BudgetFile>(
        "[limits]\ndaily_usd_hard = 3\n[by_day.2026-03-09]\n[by_day.2026-03-10]\ntokens = 7\n");
    // The integer 3 is accepted for a dollar limit held as a double, and giving one limit leaves
    // its neighbours at their defaults.
    EXPECT_EQ(file.limits.daily_usd_hard, 3.0);
    EXPECT_EQ(file.limits.daily_tokens_soft, 500000u);
    // A day's table with no keys still counts as a day, with zero usage; at() would throw if the
    // reader dropped it.
    EXPECT_EQ(file.by_day.at("2026-03-09"), DailyUsage{});
    EXPECT_EQ(file.by_day.at("2026-03-10").tokens, 7u);
}

TEST(BudgetRecords, Refusals) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[limits]\ndaily_tokens_hard = 2.5\n", "invalid type: floating point `2.5`, expected u64"},
        {"[by_day.2026-03-09]\ntokens = 3.5\n", "invalid type: floating point `3.5`, expected u64"},
        {"limits = 5\n", "invalid type: integer `5`, expected struct BudgetLimits"},
        {"[limits.per_repo_daily_tokens_hard]\n\"/r\" = \"many\"\n", "invalid type: string \"many\", expected u64"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.expected) << c.text;
    // A repeated key is refused by the TOML parser itself, at the repeated line, before any member
    // is read.
    try {
        (void)records::from_toml_text<BudgetFile>("[limits]\ndaily_usd_soft = 1.0\ndaily_usd_soft = 2.0\n");
        ADD_FAILURE() << "a repeated key was read";
    } catch (const records::ReadError& e) {
        EXPECT_EQ(e.line(), 3u) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("TOML parse error at line 3", 0), 0u) << e.what();
    }
}

TEST(BudgetRecords, WrittenLimitsFirstThenDaysInOrder) {
    BudgetFile file;
    file.limits.per_repo_daily_tokens_hard["/r"] = 10;
    file.by_day["2026-03-10"] = DailyUsage{5, 0.25, 1, {{"/r", 5}}};
    // The later day was inserted first, so the order checked below cannot come from the order of
    // insertion.
    file.by_day["2026-03-09"] = DailyUsage{};
    const std::string text = records::to_toml(file);
    const auto at = [&](const char* s) { return text.find(s); };
    EXPECT_LT(at("daily_tokens_soft"), at("daily_tokens_hard")) << text;
    EXPECT_LT(at("daily_tokens_hard"), at("daily_usd_soft")) << text;
    // In TOML a plain key after a table header belongs to that table, so the per-repository table
    // has to follow the plain limits.
    EXPECT_LT(at("session_tokens_hard"), at("per_repo_daily_tokens_hard")) << text;
    EXPECT_LT(at("per_repo_daily_tokens_hard"), at("2026-03-09")) << text;
    EXPECT_LT(at("2026-03-09"), at("2026-03-10")) << text;
    EXPECT_EQ(records::from_toml_text<BudgetFile>(text), file) << text;
}

}  // namespace
}  // namespace qm::ai
