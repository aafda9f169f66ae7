/*
 * Builds the provider list for the settings by joining three sources: the provider table, the
 * fixed columns below, and what is found at run time (probes, stored keys, chosen models). All
 * probes finish before the first descriptor is filled, so every row reflects the same round of
 * checks. The refusal sentences for keyless providers are kept apart from the list and depend on
 * the kind alone.
 */
#include "features/ai/providers/provider_catalog.hpp"

#include <array>
#include <exception>
#include <future>

#include <fmt/format.h>

#include "core/platform/runtime.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/ollama.hpp"
#include "features/ai/providers/provider_readiness.hpp"

namespace qm::ai {
namespace {

// One row per provider, found by the numeric value of its kind, so a new kind needs its row at
// exactly that position. Too many rows do not compile, but too few do: the missing ones at the end
// would be filled with zero values without a warning.
struct CatalogColumns {
    AuthenticationMode authentication;
    BillingMode billing;
    bool first_class;
};

// In kind order.
constexpr std::array<CatalogColumns, 14> kColumns{{
    {AuthenticationMode::qvx_account_device, BillingMode::pay_by_zorv_credits, true},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, true},
    {AuthenticationMode::chat_gpt_session, BillingMode::chat_gpt_subscription, true},
    {AuthenticationMode::cli_session, BillingMode::provider_subscription, true},
    {AuthenticationMode::cli_session, BillingMode::provider_subscription, true},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, true},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, true},
    {AuthenticationMode::local_runtime, BillingMode::local_compute, true},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, true},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, false},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, false},
    {AuthenticationMode::local_runtime, BillingMode::local_compute, false},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, false},
    {AuthenticationMode::provider_api_key, BillingMode::provider_account, false},
}};

}  // namespace

// An empty result means there is no objection to a key, so a new keyless kind needs a case of its
// own; otherwise it falls to the default and looks like one that takes a key.
std::string provider_key_note(ProviderKind kind) {
    using K = ProviderKind;
    const std::string_view label = provider_display_label(kind);
    switch (kind) {
        case K::zorv_ai_core:
            return "ZorvAI Core uses the connected QVX account and registered device, not an QVX-managed provider key";
        case K::codex_local:
            return "Codex Local uses the existing ChatGPT sign-in from the official Codex client, not an QVX-managed "
                   "API key";
        case K::claude_local:
        case K::grok_local: return fmt::format("{} uses the official CLI sign-in, not an QVX-managed API key", label);
        case K::ollama:
        case K::lm_studio: return fmt::format("{} runs locally and does not use an API key", label);
        default: return {};
    }
}

std::vector<AiProviderDescriptor> ai_provider_catalog() {
    using K = ProviderKind;
    // The Ollama check runs beside the hosted service's and the agents' probes.
    auto ollama = rt::spawn_blocking([] { return ollama_probe(); });
    // Runs on the calling thread while the Ollama check is pending, so the waits overlap: checks
    // of 2 s and 3 s take about 3 s together. Waiting for Ollama first would add them up.
    const ActiveProviderProbes probes = probe_active_provider_candidates();
    bool ollama_ready = false;
    try {
        // get() also rethrows whatever the probe itself threw; in either case the flag keeps its
        // false and the catalog is still built.
        ollama_ready = ollama.get();
    } catch (const std::exception&) {
        // never run by the pool: not detected
    }

    std::vector<AiProviderDescriptor> out;
    for (const auto& info : provider_table()) {
        const CatalogColumns& columns = kColumns.at(static_cast<std::size_t>(info.kind));
        AiProviderDescriptor d;
        d.id = std::string(info.id);
        d.display = std::string(info.display_label);
        d.kind = d.id;
        d.has_global_key = global_key_stored(info.kind);
        d.is_first_class = columns.first_class;
        // Has to be set before the temperature flag below, which is worked out from this model.
        d.default_model = model_for_provider(info.kind);
        // Only the kinds named here have a probe. For the rest, LM Studio among them, false means
        // that nothing was checked, not that the provider was looked for and missed.
        switch (info.kind) {
            case K::zorv_ai_core: d.auto_detected = probes.hosted_available; break;
            case K::codex_local: d.auto_detected = probes.codex_authenticated; break;
            case K::claude_local: d.auto_detected = probes.claude_authenticated; break;
            case K::grok_local: d.auto_detected = probes.grok_authenticated; break;
            case K::ollama: d.auto_detected = ollama_ready; break;
            default: d.auto_detected = false; break;
        }
        d.authentication = columns.authentication;
        d.billing = columns.billing;
        d.accepts_vault_key = info.stores_key;
        d.supports_reasoning_control = info.kind == K::codex_local;
        d.supports_speed_control = info.kind == K::codex_local;
        // The temperature control is offered only on a definite "no" to reasoning effort; any
        // other answer hides it. Since the answer depends on the model, choosing another model can
        // change this flag for the same provider.
        d.supports_temperature_control = supports_reasoning_effort(info.kind, d.default_model) == ReasoningSupport::no;
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace qm::ai
