/*
 * Turns a chat request into one Gemini generateContent call and the JSON reply into a completion
 * result. The provider fetches the key, builds the body, posts it, decodes the reply and joins its
 * text parts, returning early at the first failure. Because the key travels in the address, errors
 * from the post and from the decoding pass through the masking helper before they are returned.
 */
#include "features/ai/providers/gemini.hpp"

#include <fmt/format.h>

#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/ai/chat_wire_records.hpp"
#include "features/ai/provider_reply_records.hpp"
#include "core/platform/url.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kDisplayName = "Gemini";
constexpr std::string_view kDefaultBase = "https://generativelanguage.googleapis.com";
constexpr std::string_view kMask = "[key hidden]";

void mask_all(std::string& text, std::string_view secret) {
    // An empty string is found at every position, so without this return the loop would never end.
    if (secret.empty()) return;
    // The search resumes after the inserted mask. Searching from the same place would loop forever
    // for a secret such as "key", which the mask itself contains.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size()))
        text.replace(at, secret.size(), kMask);
}

// The key as typed and as sent never leave in a failure text.
AiError without_key(AiError error, std::string_view key) {
    // The two forms differ when the key has reserved characters: "a+b" is sent as "a%2Bb", and
    // masking one form would leave the other readable.
    mask_all(error.text, url::encode_component(key));
    mask_all(error.text, key);
    return error;
}

}  // namespace

std::expected<GeminiRequest, AiError> gemini_request(const CompletionRequest& request) {
    GeminiRequest out;
    std::string system;
    for (const Message& m : request.messages) {
        if (m.role == "system") {
            // The separator is added only once there is text: "A" and "B" become "A\nB", and a
            // single system message gets no stray line feed.
            if (!system.empty()) system += '\n';
            system += m.content;
            continue;
        }
        out.contents.push_back({m.role == "assistant" ? "model" : "user", {{m.content}}});
    }
    // A conversation of system messages alone ends here, before anything is sent.
    if (out.contents.empty()) return std::unexpected(AiError::other("gemini request has no user content"));
    if (!system.empty()) out.systemInstruction = GeminiSystemInstruction{{{std::move(system)}}};
    out.generationConfig = {request.max_tokens, request.temperature, request.stop};
    return out;
}

std::string gemini_endpoint(const std::optional<std::string>& base_url, std::string_view model, std::string_view key) {
    return provider_endpoint(base_url, kDefaultBase,
                             fmt::format("/v1beta/models/{}:generateContent?key={}", model, url::encode_component(key)));
}

CompletionResult GeminiProvider::complete(CompletionRequest request, ProviderCallSettings settings) const {
    auto key = provider_api_key(settings, kDisplayName);
    if (!key) return std::unexpected(std::move(key.error()));
    auto body = gemini_request(request);
    if (!body) return std::unexpected(std::move(body.error()));
    std::string json;
    try {
        json = records::to_json(*body);
    } catch (const records::WriteError& e) {
        return std::unexpected(AiError::other(fmt::format("the request cannot be written: {}", e.what())));
    }

    auto reply = provider_post_json(settings, gemini_endpoint(settings.base_url, request.model, *key), {}, std::move(json));
    if (!reply) return std::unexpected(without_key(std::move(reply.error()), *key));
    auto decoded = decode_provider_reply<GeminiResponse>(
        reply->text, [](std::string_view text) { return records::from_json<GeminiResponse>(text); });
    if (!decoded) return std::unexpected(without_key(std::move(decoded.error()), *key));

    std::string text;
    // Only the first candidate is read. With no candidate, no content or no text parts the result
    // is an empty text, not an error.
    if (!decoded->candidates.empty() && decoded->candidates.front().content)
        for (const GeminiCandidatePart& part : decoded->candidates.front().content->parts)
            if (part.text) text += *part.text;
    Usage usage;
    if (const auto& u = decoded->usageMetadata)
        usage = chat_completions_usage(u->promptTokenCount, u->candidatesTokenCount, u->totalTokenCount);
    // The version the service reports wins over the requested name, which serves as the fallback.
    std::string model = decoded->modelVersion ? std::move(*decoded->modelVersion) : request.model;
    return provider_response(ProviderKind::gemini, std::move(model), std::move(text), usage, reply->latency_ms);
}

const GeminiProvider& gemini_provider() {
    static const GeminiProvider provider;
    return provider;
}

}  // namespace qm::ai
