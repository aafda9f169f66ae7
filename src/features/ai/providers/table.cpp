#include <array>
#include <atomic>

#include "features/ai/providers/provider.hpp"
#include "features/ai/providers/anthropic.hpp"
#include "features/ai/providers/chat_completions.hpp"
#include "features/ai/providers/claude_local.hpp"
#include "features/ai/providers/codex_local.hpp"
#include "features/ai/providers/gemini.hpp"
#include "features/ai/providers/grok_local.hpp"
#include "features/ai/providers/ollama.hpp"
#include "features/ai/providers/openai.hpp"
#include "features/ai/providers/zorvai_core.hpp"

namespace qm::ai {

namespace {

// In the kinds' numeric order; nothing is looked up by name. Built on first use, so no
// provider's instance is taken before it exists.
const std::array<const AiProvider*, 14>& table() {
    static const std::array<const AiProvider*, 14> kTable{
        &zorvai_core_provider(), &openai_provider(),     &codex_local_provider(), &claude_local_provider(),
        &grok_local_provider(),  &anthropic_provider(),  &xai_provider(),         &ollama_provider(),
        &openrouter_provider(),  &gemini_provider(),     &mistral_provider(),     &lmstudio_provider(),
        &custom_provider(),      &azure_openai_provider(),
    };
    return kTable;
}

std::array<std::atomic<const AiProvider*>, 14> g_overrides{};

}  // namespace

const AiProvider& provider_for(ProviderKind kind) {
    auto index = static_cast<std::size_t>(kind);
    if (const AiProvider* o = g_overrides.at(index).load()) return *o;
    return *table().at(index);
}

ProviderOverride::ProviderOverride(ProviderKind kind, const AiProvider& provider)
    : kind_(kind), previous_(g_overrides.at(static_cast<std::size_t>(kind)).exchange(&provider)) {}

ProviderOverride::~ProviderOverride() { g_overrides.at(static_cast<std::size_t>(kind_)).store(previous_); }

}  // namespace qm::ai
