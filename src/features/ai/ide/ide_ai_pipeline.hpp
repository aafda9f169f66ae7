#pragma once
// What the editor's six AI commands share: the choice of provider and model (the request's, else
// the settings' default provider, else the provider found active), one routed completion under
// the feature's name, the JSON object cut out of the reply, and the fields every result carries
// about the call. Failures are AppErrors the command boundary shows as they are.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/ai/completion_result.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The system prompt of every answer (prose with citations) request.
inline constexpr std::string_view kIdeAiAnswerSystemPrompt =
    "You are the Quillmoor IDE assistant. Return strict JSON only with keys answer and citations. citations is an "
    "array of objects with rel_path, line, and label. Use supplied repo context only. If context is insufficient, "
    "say so plainly. No markdown fences. No em dashes.";

inline constexpr std::string_view kIdeAiSourceRequest = "request";
inline constexpr std::string_view kIdeAiSourceSettingsDefault = "settings_default";
inline constexpr std::string_view kIdeAiSourceRoundRobin = "settings_round_robin";

struct IdeAiProviderChoice {
    std::string model;
    std::string provider_source;  // one of the three sources above
    ProviderKind kind = ProviderKind::zorv_ai_core;

    bool operator==(const IdeAiProviderChoice&) const = default;
};

// The request's model trimmed when it is not blank; else the model stored for the provider, else
// its default model.
std::string ide_ai_resolve_model(const std::optional<std::string>& model, ProviderKind kind);

// The provider and model of one request; a blank provider or model counts as not given. Throws
// AppError Invalid "unknown provider '{}'", "unknown default provider '{}'", "unknown active
// provider '{}'" or "no AI provider is configured in QVX AI settings". Blocking (the active
// provider is probed): run it on the blocking pool.
IdeAiProviderChoice choose_ide_ai_provider(const std::optional<std::string>& provider,
                                           const std::optional<std::string>& model);

// The template id of a feature: the feature id followed by "_v1".
std::string ide_ai_template_id(std::string_view feature);

// One request as the editor's commands send it: the system prompt, then the user's prompt, at
// temperature 0.2, under the feature's id and template id, for the repository root.
struct IdeAiPrompt {
    std::string system;
    std::string user;
    std::string repo_root;
    std::string feature;
    std::uint32_t max_tokens = 0;
};

// The routed completion of `prompt` starting at the choice's provider and model. Throws AppError
// Other with the engine's display text when it fails. Blocking.
CompletionResponse run_ide_ai_completion(const std::shared_ptr<call::AppHandle>& app, const IdeAiPrompt& prompt,
                                         const IdeAiProviderChoice& choice);

// The answer-mode completion: run_ide_ai_completion with kIdeAiAnswerSystemPrompt.
CompletionResponse run_ide_ai_answer_completion(const std::shared_ptr<call::AppHandle>& app, std::string prompt,
                                                std::string repo_root, const IdeAiProviderChoice& choice,
                                                std::string feature, std::uint32_t max_tokens);

// The JSON object of an AI reply: inside a leading ```json or ``` fence when there is one, from
// the first "{" through the last "}". Throws AppError Invalid "AI response did not contain a JSON
// object" when no "{" has a "}" after it. Whether the text reads as JSON is the caller's to judge.
std::string ide_ai_json_object(std::string_view reply);

// Whether the answer came from another provider or model than the chosen one (byte for byte).
bool ide_ai_routed(const CompletionResponse& answer, const IdeAiProviderChoice& choice);

}  // namespace qm::ai
