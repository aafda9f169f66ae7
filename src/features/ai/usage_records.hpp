#pragma once
// The AI engine's usage, cost and routing records as its files in the AI data folder hold them:
// the usage per day of "budget.toml", the cost rows of "cost.toml" and the rules and fallback
// chain of "routing.toml", with the provider names those files use.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

// The providers as the AI files spell them. Commands and the provider list name them otherwise
// ("openai", "lmstudio", ...); the files take only these spellings.
enum class ProviderKind {
    zorv_ai_core,
    open_ai,
    codex_local,
    claude_local,
    grok_local,
    anthropic,
    grok,
    ollama,
    open_router,
    gemini,
    mistral,
    lm_studio,
    custom,
    azure_open_ai,
};

constexpr auto keyword_spellings(const ProviderKind*) {
    return records::keyword<ProviderKind>("ProviderKind", {
                                                              {ProviderKind::zorv_ai_core, "zorv_ai_core"},
                                                              {ProviderKind::open_ai, "open_ai"},
                                                              {ProviderKind::codex_local, "codex_local"},
                                                              {ProviderKind::claude_local, "claude_local"},
                                                              {ProviderKind::grok_local, "grok_local"},
                                                              {ProviderKind::anthropic, "anthropic"},
                                                              {ProviderKind::grok, "grok"},
                                                              {ProviderKind::ollama, "ollama"},
                                                              {ProviderKind::open_router, "open_router"},
                                                              {ProviderKind::gemini, "gemini"},
                                                              {ProviderKind::mistral, "mistral"},
                                                              {ProviderKind::lm_studio, "lm_studio"},
                                                              {ProviderKind::custom, "custom"},
                                                              {ProviderKind::azure_open_ai, "azure_open_ai"},
                                                          })
        .settings_rules();
}

// One UTC day of usage in "budget.toml"; an empty table is a day without usage.
struct DailyUsage {
    std::uint64_t tokens = 0;
    double usd = 0.0;
    std::uint64_t calls = 0;
    std::map<std::string, std::uint64_t> per_repo_tokens;  // keyed by the repository the requests named

    bool operator==(const DailyUsage&) const = default;
};

constexpr auto record_fields(const DailyUsage*) {
    using namespace records;
    return record<DailyUsage>("DailyUsage",
                              def("tokens", &DailyUsage::tokens),
                              def("usd", &DailyUsage::usd),
                              def("calls", &DailyUsage::calls),
                              def("per_repo_tokens", &DailyUsage::per_repo_tokens))
        .settings_rules();
}

struct CostRow {
    std::uint64_t calls = 0;
    std::uint64_t tokens = 0;
    double usd = 0.0;

    bool operator==(const CostRow&) const = default;
};

constexpr auto record_fields(const CostRow*) {
    using namespace records;
    return record<CostRow>("CostRow",
                           def("calls", &CostRow::calls),
                           def("tokens", &CostRow::tokens),
                           def("usd", &CostRow::usd))
        .settings_rules();
}

// One UTC day of "cost.toml", split three ways, and its total.
struct DailyCost {
    std::map<std::string, CostRow> by_provider;
    std::map<std::string, CostRow> by_repo;
    std::map<std::string, CostRow> by_feature;
    CostRow total;

    bool operator==(const DailyCost&) const = default;
};

constexpr auto record_fields(const DailyCost*) {
    using namespace records;
    return record<DailyCost>("DailyCost",
                             def("by_provider", &DailyCost::by_provider),
                             def("by_repo", &DailyCost::by_repo),
                             def("by_feature", &DailyCost::by_feature),
                             def("total", &DailyCost::total))
        .settings_rules();
}

// "cost.toml": days written "%Y-%m-%d" (UTC).
struct CostFile {
    std::map<std::string, DailyCost> by_day;

    bool operator==(const CostFile&) const = default;
};

constexpr auto record_fields(const CostFile*) {
    using namespace records;
    return record<CostFile>("CostFile", def("by_day", &CostFile::by_day)).settings_rules();
}

struct RoutingRule {
    std::string feature;
    ProviderKind provider = ProviderKind::zorv_ai_core;
    std::string model;
    std::optional<std::string> note;

    bool operator==(const RoutingRule&) const = default;
};

constexpr auto record_fields(const RoutingRule*) {
    using namespace records;
    return record<RoutingRule>("RoutingRule",
                               req("feature", &RoutingRule::feature),
                               req("provider", &RoutingRule::provider),
                               req("model", &RoutingRule::model),
                               opt("note", &RoutingRule::note))
        .settings_rules();
}

struct FallbackLink {
    ProviderKind provider = ProviderKind::open_ai;
    std::string model;
    std::optional<std::string> base_url;  // for providers that take an endpoint

    bool operator==(const FallbackLink&) const = default;
};

constexpr auto record_fields(const FallbackLink*) {
    using namespace records;
    return record<FallbackLink>("FallbackLink",
                                req("provider", &FallbackLink::provider),
                                req("model", &FallbackLink::model),
                                opt("base_url", &FallbackLink::base_url))
        .settings_rules();
}

// "routing.toml".
struct RoutingConfig {
    std::vector<RoutingRule> rules;
    std::vector<FallbackLink> fallback_chain;

    bool operator==(const RoutingConfig&) const = default;
};

constexpr auto record_fields(const RoutingConfig*) {
    using namespace records;
    return record<RoutingConfig>("RoutingConfig",
                                 def("rules", &RoutingConfig::rules),
                                 def("fallback_chain", &RoutingConfig::fallback_chain))
        .settings_rules();
}

// The hosted ZorvAI service may be chosen directly or by a rule, never reached by falling back.
inline constexpr std::string_view kCoreFallbackRefusal =
    "ZorvAI Core can be selected directly or by an explicit feature rule, but cannot be used as an automatic "
    "fallback";

// Throws AppError Invalid kCoreFallbackRefusal when a fallback link names the hosted service.
void check_routing_config(const RoutingConfig& config);

// Reads the text of "routing.toml". Throws AppError Other "routing.toml parse: {}" around the
// reader's text, or as check_routing_config.
RoutingConfig parse_routing_config(std::string_view text);

}  // namespace qm::ai
