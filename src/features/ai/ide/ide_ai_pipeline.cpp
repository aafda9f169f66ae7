/*
 * Turns the optional provider and model of a request into a definite choice, sends one completion
 * with it and helps the caller read the reply. A command first calls choose_ide_ai_provider, then
 * passes that choice to the completion, and can compare it with the answer through ide_ai_routed.
 * Errors are thrown as AppErrors, including the failure that the routed call returns as a value.
 */
#include "features/ai/ide/ide_ai_pipeline.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/pr_self_review.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider_readiness.hpp"
#include "features/ai/routing.hpp"

namespace qm::ai {

namespace {

// Treats absent and blank text alike. The result is a view into the argument's string, so that
// optional must outlive it; a temporary must not be passed if the view is kept.
std::optional<std::string_view> given(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view trimmed = utf8::trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// The second argument carries its own trailing blank, so "default provider " and the id "x" read
// as: unknown default provider 'x'.
ProviderKind known_provider(std::string_view id, std::string_view what) {
    if (auto kind = provider_kind_from_id(id)) return *kind;
    throw AppError::invalid(fmt::format("unknown {}'{}'", what, id));
}

}  // namespace

std::string ide_ai_resolve_model(const std::optional<std::string>& model, ProviderKind kind) {
    if (auto text = given(model)) return std::string(*text);
    return model_for_provider(kind);
}

// The first source with a non-blank provider decides. An unknown id there throws and does not fall
// through to the next source, so a mistyped name is reported.
IdeAiProviderChoice choose_ide_ai_provider(const std::optional<std::string>& provider,
                                           const std::optional<std::string>& model) {
    if (auto id = given(provider)) {
        ProviderKind kind = known_provider(*id, "provider ");
        return {ide_ai_resolve_model(model, kind), std::string(kIdeAiSourceRequest), kind};
    }
    // default_provider() copies the setting out under the settings' lock.
    const std::optional<std::string> configured = default_provider();
    // The view points into configured, which is why the setting is held in a local.
    if (auto id = given(configured)) {
        ProviderKind kind = known_provider(*id, "default provider ");
        return {ide_ai_resolve_model(model, kind), std::string(kIdeAiSourceSettingsDefault), kind};
    }
    // Reached only when neither the request nor the settings name a provider.
    std::optional<ActiveProviderChoice> active = resolve_active_provider();
    if (!active) throw AppError::invalid("no AI provider is configured in QVX AI settings");
    ProviderKind kind = known_provider(active->provider, "active provider ");
    // A model in the request still wins; otherwise the model found together with the active
    // provider is used, not the one ide_ai_resolve_model would look up.
    std::string chosen_model = given(model) ? std::string(*given(model)) : active->model;
    return {std::move(chosen_model),
            std::string(active->from_default ? kIdeAiSourceSettingsDefault : kIdeAiSourceRoundRobin), kind};
}

// For example "ide-ai-fix-diagnostic" gives "ide-ai-fix-diagnostic_v1".
std::string ide_ai_template_id(std::string_view feature) { return fmt::format("{}_v1", feature); }

CompletionResponse run_ide_ai_completion(const std::shared_ptr<call::AppHandle>& app, const IdeAiPrompt& prompt,
                                         const IdeAiProviderChoice& choice) {
    // Filled by position, so the values must stay in the order of FeaturePrompt's fields.
    const FeaturePrompt feature_prompt{prompt.feature,   prompt.system, prompt.user,      prompt.max_tokens,
                                       0.2F,             std::nullopt,  prompt.repo_root, ide_ai_template_id(prompt.feature)};
    const CompletionRequest request = feature_completion_request(choice.model, feature_prompt);

    // The provider travels in the call and the model in the request; both come from the same
    // choice and must stay paired. The template id is copied from the request so that the two
    // agree.
    CompletionCall call;
    call.app = app;
    call.provider = choice.kind;
    call.repo = prompt.repo_root;
    call.feature = prompt.feature;
    call.template_id = request.template_id;
    auto result = ai_complete_routed(call, request);
    if (!result) throw AppError::other(result.error().display());
    return std::move(*result);
}

CompletionResponse run_ide_ai_answer_completion(const std::shared_ptr<call::AppHandle>& app, std::string prompt,
                                                std::string repo_root, const IdeAiProviderChoice& choice,
                                                std::string feature, std::uint32_t max_tokens) {
    return run_ide_ai_completion(app,
                                 IdeAiPrompt{std::string(kIdeAiAnswerSystemPrompt), std::move(prompt),
                                             std::move(repo_root), std::move(feature), max_tokens},
                                 choice);
}

std::string ide_ai_json_object(std::string_view reply) {
    // The fence is dropped by the shared reader; the object is then cut out of what it leaves.
    const std::string inner = extract_json_object(reply);
    const std::size_t first = inner.find('{');
    const std::size_t last = inner.rfind('}');
    // The last test refuses "} {", where both signs exist but enclose nothing. With "{a} and {b}"
    // the cut spans both objects, and the caller's JSON reading has to reject it.
    if (first == std::string::npos || last == std::string::npos || last < first)
        throw AppError::invalid("AI response did not contain a JSON object");
    return inner.substr(first, last - first + 1);
}

// The comparison is exact, so an answer that names the same model with an added suffix counts as
// routed.
bool ide_ai_routed(const CompletionResponse& answer, const IdeAiProviderChoice& choice) {
    return answer.provider != provider_id(choice.kind) || answer.model != choice.model;
}

}  // namespace qm::ai
