#pragma once
// What the commit box's proposal features (smart staging, commit split, message variants) share:
// the lenient reading of the strict JSON they ask the model for, and, for the two that work on
// the staged changes, the one run from request to answer.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/call/call.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_context.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

// The element's string member `key`; `fallback` when it is missing or not a string, or the
// element is no object.
std::string json_text_member(const nlohmann::json& element, const char* key, std::string_view fallback = {});

// The array member `key` of an answer that is a JSON object; none for anything else.
const nlohmann::json* json_array_member(const std::optional<nlohmann::json>& answer, const char* key);
// The member would outlive a temporary answer.
const nlohmann::json* json_array_member(std::optional<nlohmann::json>&& answer, const char* key) = delete;

// The string entries of the element's array member `key` that are, byte for byte, in `known`, in
// order, repeats kept; none when the member is missing or not an array.
std::vector<std::string> known_paths_in(const nlohmann::json& element, const char* key,
                                        const std::set<std::string>& known);

// A feature over the staged changes: its prompt without the user message, and the user message
// made from the style instruction and the staged diff text.
struct StagedDiffFeature {
    FeaturePrompt prompt;
    std::string (*user_prompt)(std::string_view style_instruction, std::string_view staged_diff) = nullptr;
    std::string_view nothing_staged;  // the Invalid message when nothing is staged
};

struct StagedDiffAnswer {
    StagedContext staged;
    FeatureAnswer answer;
};

// Provider id checked first, then the staged changes read (their AppError passed on; an empty
// diff fails with AppError Invalid `nothing_staged` before the engine is called), then one
// completion with the request's repository. Blocking.
StagedDiffAnswer complete_over_staged_diff(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                           const std::string& provider, const std::optional<std::string>& model,
                                           CommitStyle style, const std::optional<std::string>& custom_rule,
                                           StagedDiffFeature feature);

}  // namespace qm::ai
