/*
 * Carries a feature's prompts through one completion and cuts long texts to a byte budget. A
 * feature first resolves its provider, then picks the model, since the default model depends on
 * the provider, and passes both to complete_feature with its prompt. That call builds the request,
 * runs it and either throws or hands back the four values features read. The cutting helpers stand
 * apart and are used on texts before they enter a prompt.
 */
#include "features/ai/assist/call_frame.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/complete.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"

namespace qm::ai {

ProviderKind resolve_feature_provider(std::string_view provider_id, FrameForm form) {
    if (auto kind = provider_kind_from_id(provider_id)) return *kind;
    if (form == FrameForm::commit) throw AppError::invalid(fmt::format("unknown provider `{}`", provider_id));
    throw AppError::invalid("unknown provider");
}

std::string model_or_default(const std::optional<std::string>& requested, ProviderKind kind) {
    // Trimming serves the test alone: " m1 " is returned with its blanks, while "  " falls through
    // to the default.
    if (requested && !utf8::trim_white_space(*requested).empty()) return *requested;
    return std::string(provider_default_model(kind));
}

std::string model_as_sent(const std::optional<std::string>& requested, ProviderKind kind) {
    if (requested) return *requested;
    return std::string(provider_default_model(kind));
}

std::string frame_model(FrameForm form, const std::optional<std::string>& requested, ProviderKind kind) {
    return form == FrameForm::commit ? model_or_default(requested, kind) : model_as_sent(requested, kind);
}

CompletionRequest feature_completion_request(const std::string& model, const FeaturePrompt& prompt) {
    CompletionRequest request;
    request.model = model;
    request.messages = {{"system", prompt.system}, {"user", prompt.user}};
    request.max_tokens = prompt.max_tokens;
    request.temperature = prompt.temperature;
    request.stop = prompt.stop;
    request.repo = prompt.repo;
    request.feature = prompt.feature;
    request.template_id = prompt.template_id;
    return request;
}

FeatureAnswer complete_feature(const std::shared_ptr<call::AppHandle>& app, ProviderKind kind,
                               const std::string& model, const FeaturePrompt& prompt) {
    // The repository, feature and template id go both into the call and into the request built
    // from the same prompt, so the two agree.
    CompletionCall call;
    call.app = app;
    call.provider = kind;
    call.repo = prompt.repo;
    call.feature = prompt.feature;
    call.template_id = prompt.template_id;
    // No base URL: the custom and Azure providers then use the endpoint the user stored.
    auto result = ai_complete(call, feature_completion_request(model, prompt));
    if (!result) throw AppError::other(result.error().display());
    return FeatureAnswer{std::move(result->provider), std::move(result->model), std::move(result->text),
                         std::move(result->request_id)};
}

// Traced on "aé" (bytes 61 C3 A9) with a limit of 2: the byte at 2 is a continuation, so the start
// steps back to 1, where a two-byte character begins; 1 + 2 passes 2, so the cut moves to 1 and
// "a" remains. For "aéb" with a limit of 3, the byte at 3 starts a character, so nothing moves and
// "aé" remains.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // Step back over continuation bytes to the start of the character the limit falls in; keep
    // that character only when it ends at or before the limit.
    std::size_t start = end;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // False when the limit already falls on a character's first byte, and when four steps back
    // found only continuation bytes; the cut then stays at the limit.
    if (start < end && (static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + start;
        const std::size_t len = utf8::sequence_length(p, text.size() - start);
        // A well-formed character that would cross the limit is left out whole.
        if (len > 1 && start + len > end) end = start;
    }
    return text.substr(0, end);
}

std::string truncate_for_prompt(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // The mark comes on top of the budget: its 13 bytes make a text cut to 20000 bytes up to 20013
    // long.
    std::string out(utf8_prefix(text, max_bytes));
    out += kTruncationMark;
    return out;
}

}  // namespace qm::ai
