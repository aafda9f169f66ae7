#include <array>
#include <atomic>

#include <fmt/format.h>

#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

namespace {

// Stands in the table until the provider of that kind is built.
class UnavailableProvider final : public AiProvider {
public:
    explicit UnavailableProvider(ProviderKind kind) : kind_(kind) {}
    CompletionResult complete(CompletionRequest, ProviderCallSettings) const override {
        return std::unexpected(AiError::other(fmt::format("{} is not available in this build", provider_display_label(kind_))));
    }

private:
    ProviderKind kind_;
};

const UnavailableProvider kZorvAiCore{ProviderKind::zorv_ai_core};
const UnavailableProvider kOpenAi{ProviderKind::open_ai};
const UnavailableProvider kCodexLocal{ProviderKind::codex_local};
const UnavailableProvider kClaudeLocal{ProviderKind::claude_local};
const UnavailableProvider kGrokLocal{ProviderKind::grok_local};
const UnavailableProvider kAnthropic{ProviderKind::anthropic};
const UnavailableProvider kGrok{ProviderKind::grok};
const UnavailableProvider kOllama{ProviderKind::ollama};
const UnavailableProvider kOpenRouter{ProviderKind::open_router};
const UnavailableProvider kGemini{ProviderKind::gemini};
const UnavailableProvider kMistral{ProviderKind::mistral};
const UnavailableProvider kLmStudio{ProviderKind::lm_studio};
const UnavailableProvider kCustom{ProviderKind::custom};
const UnavailableProvider kAzureOpenAi{ProviderKind::azure_open_ai};

// In the kinds' numeric order; nothing is looked up by name.
const std::array<const AiProvider*, 14> kTable{
    &kZorvAiCore, &kOpenAi, &kCodexLocal, &kClaudeLocal, &kGrokLocal, &kAnthropic, &kGrok,
    &kOllama,     &kOpenRouter, &kGemini, &kMistral,     &kLmStudio,  &kCustom,    &kAzureOpenAi,
};

std::array<std::atomic<const AiProvider*>, 14> g_overrides{};

}  // namespace

const AiProvider& provider_for(ProviderKind kind) {
    auto index = static_cast<std::size_t>(kind);
    if (const AiProvider* o = g_overrides.at(index).load()) return *o;
    return *kTable.at(index);
}

ProviderOverride::ProviderOverride(ProviderKind kind, const AiProvider& provider)
    : kind_(kind), previous_(g_overrides.at(static_cast<std::size_t>(kind)).exchange(&provider)) {}

ProviderOverride::~ProviderOverride() { g_overrides.at(static_cast<std::size_t>(kind_)).store(previous_); }

}  // namespace qm::ai
