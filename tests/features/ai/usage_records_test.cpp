// The AI engine's usage, cost and routing records: failure texts, defaults, the provider
// spellings of the files, the written key order, and the refusal of ZorvAI Core as a fallback.
#include <gtest/gtest.h>

#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/ai/usage_records.hpp"
#include "error_text.hpp"

namespace qm::ai {
namespace {

// Records of one file read from TOML; only the map of days of "budget.toml" is needed here.
struct Budget {
    std::map<std::string, DailyUsage> by_day;
};
constexpr auto record_fields(const Budget*) {
    using namespace records;
    return record<Budget>("Budget", def("by_day", &Budget::by_day)).settings_rules();
}

template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_toml_text<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

constexpr const char* kProviders =
    "one of `zorv_ai_core`, `open_ai`, `codex_local`, `claude_local`, `grok_local`, `anthropic`, `grok`, `ollama`, "
    "`open_router`, `gemini`, `mistral`, `lm_studio`, `custom`, `azure_open_ai`";

TEST(AiUsageRecords, FailureTexts) {
    struct Case {
        std::string (*read)(const char*);
        const char* text;
        std::string expected;
    } cases[] = {
        {&failure<Budget>, "[by_day.2025-01-01]\ntokens = 3.5\n", "invalid type: floating point `3.5`, expected u64"},
        {&failure<Budget>, "[by_day.2025-01-01]\ncalls = -1\n", "invalid value: integer `-1`, expected u64"},
        {&failure<Budget>, "[by_day.2025-01-01]\nper_repo_tokens = { r = \"many\" }\n",
         "invalid type: string \"many\", expected u64"},
        {&failure<CostFile>, "[by_day.d.total]\nusd = \"1\"\n", "invalid type: string \"1\", expected f64"},
        {&failure<RoutingConfig>, "[[rules]]\nfeature = \"commit\"\nprovider = \"openai\"\nmodel = \"m\"\n",
         std::string("unknown variant `openai`, expected ") + kProviders},
        {&failure<RoutingConfig>, "[[rules]]\nfeature = \"commit\"\nprovider = \"open_ai\"\n", "missing field `model`"},
        {&failure<RoutingConfig>, "[[rules]]\nmodel = \"m\"\n", "missing field `feature`"},
        {&failure<RoutingConfig>, "rules = [[\"commit\", \"open_ai\"]]\n",
         "invalid length 2, expected struct RoutingRule with 4 elements"},
        {&failure<RoutingConfig>, "fallback_chain = [[\"ollama\"]]\n",
         "invalid length 1, expected struct FallbackLink with 3 elements"},
        {&failure<RoutingConfig>, "[[fallback_chain]]\nmodel = \"m\"\n", "missing field `provider`"},
        {&failure<RoutingConfig>, "[[fallback_chain]]\nprovider = {}\nmodel = \"m\"\n",
         "wanted exactly 1 element, found 0 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

TEST(AiUsageRecords, EmptyTablesAndShortArraysTakeTheDefaults) {
    const auto budget = records::from_toml_text<Budget>("[by_day.2025-01-01]\n[by_day.2025-01-02]\nusd = 3\ncalls = 2\n");
    EXPECT_EQ(budget.by_day.at("2025-01-01"), DailyUsage{});
    EXPECT_EQ(budget.by_day.at("2025-01-02"), (DailyUsage{0, 3.0, 2, {}}));

    const auto cost = records::from_toml_text<CostFile>("by_day = { d = { total = [1], by_repo = { r = [] } } }\n");
    EXPECT_EQ(cost.by_day.at("d").total, (CostRow{1, 0, 0.0}));
    EXPECT_EQ(cost.by_day.at("d").by_repo.at("r"), CostRow{});

    const auto routing = records::from_toml_text<RoutingConfig>(
        "rules = [[\"commit\", \"zorv_ai_core\", \"core-1\"]]\n[[fallback_chain]]\nprovider = { lm_studio = {} }\n"
        "model = \"m\"\n");
    EXPECT_EQ(routing.rules, (std::vector<RoutingRule>{{"commit", ProviderKind::zorv_ai_core, "core-1", std::nullopt}}));
    EXPECT_EQ(routing.fallback_chain, (std::vector<FallbackLink>{{ProviderKind::lm_studio, "m", std::nullopt}}));
}

TEST(AiUsageRecords, WrittenInDeclaredOrderAndReadBack) {
    RoutingConfig routing;
    routing.rules.push_back({"review", ProviderKind::azure_open_ai, "gpt", "team"});
    routing.fallback_chain.push_back({ProviderKind::open_router, "m", "http://127.0.0.1:1"});
    routing.fallback_chain.push_back({ProviderKind::ollama, "llama", std::nullopt});
    const std::string text = records::to_toml(routing);
    EXPECT_EQ(text,
              "[[rules]]\nfeature = \"review\"\nprovider = \"azure_open_ai\"\nmodel = \"gpt\"\nnote = \"team\"\n\n"
              "[[fallback_chain]]\nprovider = \"open_router\"\nmodel = \"m\"\nbase_url = \"http://127.0.0.1:1\"\n\n"
              "[[fallback_chain]]\nprovider = \"ollama\"\nmodel = \"llama\"\n")
        << text;
    EXPECT_EQ(parse_routing_config(text), routing);

    CostFile cost;
    cost.by_day["2025-02-03"].by_feature["commit"] = {2, 40, 0.5};
    cost.by_day["2025-02-03"].total = {2, 40, 0.5};
    const std::string cost_text = records::to_toml(cost);
    EXPECT_EQ(records::from_toml_text<CostFile>(cost_text), cost) << cost_text;
}

TEST(AiUsageRecords, RoutingLoaderRefusesCoreAsFallbackAndNamesTheFile) {
    EXPECT_EQ(test::error_of([] {
                  parse_routing_config(
                      "[[rules]]\nfeature = \"f\"\nprovider = \"ollama\"\nmodel = \"m\"\n"
                      "[[fallback_chain]]\nprovider = \"zorv_ai_core\"\nmodel = \"m\"\n");
              }),
              "invalid argument: ZorvAI Core can be selected directly or by an explicit feature rule, but cannot be "
              "used as an automatic fallback");
    const AppError bad = test::app_error_of([] { parse_routing_config("[[rules]]\nfeature = \"f\"\n"); });
    EXPECT_EQ(bad.kind(), ErrorKind::Other);
    EXPECT_EQ(bad.text(),
              "routing.toml parse: TOML parse error at line 1, column 1\n  |\n1 | [[rules]]\n  | ^\nmissing field `provider`\n");
}

}  // namespace
}  // namespace qm::ai
