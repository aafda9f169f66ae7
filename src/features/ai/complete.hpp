#pragma once
// The one completion path every AI request of the program takes: the request's attributes are
// completed, secrets are redacted from the prompt, tokens and cost are estimated, the budget
// holds the estimate (or refuses), the request is audited, the provider key is read, the provider
// is called and, on success, usage, cost and latency are recorded.
//
// ai_complete works synchronously and makes exactly one provider attempt; run it on the blocking
// pool. Routing by feature with a fallback chain (routing.hpp) calls it once per attempt.
//
// The providers (providers/) build on this folder's records, so the code that calls them is in
// engine/, above both.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/ai/audit_records.hpp"
#include "features/ai/completion_result.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The event a request sends the window when it passes a warning limit of the budget.
inline constexpr std::string_view kBudgetWarningEvent = "ai::budget-warning";

// What every provider call is given to answer.
inline constexpr std::chrono::seconds kProviderCallTimeout{120};

// The completion estimate of a request that sets no max_tokens.
inline constexpr std::uint32_t kDefaultCompletionEstimate = 512;

// US dollars per 1,000,000 tokens of one provider's model.
struct ModelPrice {
    ProviderKind provider;
    std::string_view model;
    double input_per_million;
    double output_per_million;
};

// The built-in prices; a model that is not here costs nothing.
inline constexpr std::array<ModelPrice, 23> MODEL_PRICES{{
    {ProviderKind::codex_local, "account-default", 0.0, 0.0},
    {ProviderKind::claude_local, "account-default", 0.0, 0.0},
    {ProviderKind::grok_local, "account-default", 0.0, 0.0},
    {ProviderKind::open_ai, "gpt-5.6", 5.0, 30.0},
    {ProviderKind::open_ai, "gpt-5.6-terra", 2.5, 15.0},
    {ProviderKind::open_ai, "gpt-5.6-luna", 1.0, 6.0},
    {ProviderKind::open_ai, "gpt-5.4-mini", 0.75, 4.5},
    {ProviderKind::open_ai, "gpt-5.3-codex", 1.75, 14.0},
    {ProviderKind::anthropic, "claude-fable-5", 10.0, 50.0},
    {ProviderKind::anthropic, "claude-opus-4-8", 5.0, 25.0},
    {ProviderKind::anthropic, "claude-sonnet-5", 3.0, 15.0},
    {ProviderKind::anthropic, "claude-haiku-4-5", 1.0, 5.0},
    {ProviderKind::grok, "grok-4.5", 2.0, 6.0},
    {ProviderKind::grok, "grok-4.3", 1.25, 2.5},
    {ProviderKind::grok, "grok-build-0.1", 1.0, 2.0},
    {ProviderKind::gemini, "gemini-3.5-flash", 1.5, 9.0},
    {ProviderKind::gemini, "gemini-3.1-pro-preview", 2.0, 12.0},
    {ProviderKind::gemini, "gemini-3.1-flash-lite", 0.25, 1.5},
    {ProviderKind::mistral, "mistral-medium-3-5", 1.5, 7.5},
    {ProviderKind::mistral, "mistral-small-2603", 0.15, 0.6},
    {ProviderKind::mistral, "mistral-large-2512", 0.5, 1.5},
    {ProviderKind::mistral, "codestral-2508", 0.3, 0.9},
    {ProviderKind::ollama, "llama3.1:8b", 0.0, 0.0},
}};

struct Prices {
    double input_per_million = 0.0;
    double output_per_million = 0.0;

    bool operator==(const Prices&) const = default;
};

// The first row of that provider whose model is the same text byte for byte; zero prices when
// none is.
Prices price_for(ProviderKind provider, std::string_view model);

// Absent stays absent; otherwise white space at both ends is removed and an empty result is
// absent.
std::optional<std::string> trimmed_optional_text(const std::optional<std::string>& text);

// Where a request goes and the defaults it takes.
struct CompletionCall {
    // Receives the budget-warning event; none sends no event.
    std::shared_ptr<call::AppHandle> app;
    ProviderKind provider = ProviderKind::zorv_ai_core;
    // Used when the request leaves its own value absent.
    std::optional<std::string> repo;
    std::optional<std::string> feature;
    std::optional<std::string> template_id;
    // The provider's endpoint instead of its built-in one.
    std::optional<std::string> base_url;
};

// One provider attempt for `request`. The answer's request_id is the audit id of the attempt,
// which names its audit entry. Every failure comes back as an AiError: the budget's refusal
// (Budget), a keyring that cannot be read (Other, with the keyring's own text: it is not a
// missing key), or the provider's error unchanged. Failures of the audit, budget, cost and
// latency stores are logged and never change the result.
CompletionResult ai_complete(const CompletionCall& call, CompletionRequest request);

}  // namespace qm::ai
