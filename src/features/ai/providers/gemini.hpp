#pragma once
// The Gemini provider: one generateContent call. The chat messages are recast as Gemini contents
// ("user" and "model" turns), system messages become one system instruction, and the answer is
// the text of the first candidate's parts.
//
// The service takes its key in the address's query. So that the key stays out of everything the
// program shows or keeps, every failure text of a call (the client's, the reply body of a
// refused request, the reader's) has the key, as sent and as typed, masked before it leaves the
// provider: services and proxies do echo the address they were asked for.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

// ---- the request body -------------------------------------------------------------------------

struct GeminiPart {
    std::string text;

    bool operator==(const GeminiPart&) const = default;
};

constexpr auto record_fields(const GeminiPart*) {
    using namespace records;
    return record<GeminiPart>("GeminiPart", req("text", &GeminiPart::text));
}

struct GeminiContent {
    std::string role;  // "user" or "model"
    std::vector<GeminiPart> parts;

    bool operator==(const GeminiContent&) const = default;
};

constexpr auto record_fields(const GeminiContent*) {
    using namespace records;
    return record<GeminiContent>("GeminiContent", req("role", &GeminiContent::role), req("parts", &GeminiContent::parts));
}

struct GeminiSystemInstruction {
    std::vector<GeminiPart> parts;

    bool operator==(const GeminiSystemInstruction&) const = default;
};

constexpr auto record_fields(const GeminiSystemInstruction*) {
    using namespace records;
    return record<GeminiSystemInstruction>("GeminiSystemInstruction", req("parts", &GeminiSystemInstruction::parts));
}

struct GeminiGenerationConfig {
    std::optional<std::uint32_t> maxOutputTokens;
    std::optional<float> temperature;
    std::optional<std::vector<std::string>> stopSequences;

    bool operator==(const GeminiGenerationConfig&) const = default;
};

constexpr auto record_fields(const GeminiGenerationConfig*) {
    using namespace records;
    using R = GeminiGenerationConfig;
    return record<R>("GeminiGenerationConfig",
                     opt("maxOutputTokens", &R::maxOutputTokens).omit_when_absent(),
                     opt("temperature", &R::temperature).omit_when_absent(),
                     opt("stopSequences", &R::stopSequences).omit_when_absent());
}

struct GeminiRequest {
    std::vector<GeminiContent> contents;
    std::optional<GeminiSystemInstruction> systemInstruction;
    GeminiGenerationConfig generationConfig;  // written as {} when it holds nothing

    bool operator==(const GeminiRequest&) const = default;
};

constexpr auto record_fields(const GeminiRequest*) {
    using namespace records;
    using R = GeminiRequest;
    return record<R>("GeminiRequest",
                     req("contents", &R::contents),
                     opt("systemInstruction", &R::systemInstruction).omit_when_absent(),
                     req("generationConfig", &R::generationConfig));
}

// The request for a completion request: "assistant" turns become "model", every other role but
// "system" becomes "user" (roles are compared exactly), system texts are joined by line feeds
// into the instruction. Other "gemini request has no user content" when no turn is left.
std::expected<GeminiRequest, AiError> gemini_request(const CompletionRequest& request);

// "{base}/v1beta/models/{model}:generateContent?key={key}": the caller's base (else the
// service's), without trailing "/"; the model as given; the key percent-encoded.
std::string gemini_endpoint(const std::optional<std::string>& base_url, std::string_view model, std::string_view key);

class GeminiProvider final : public AiProvider {
public:
    CompletionResult complete(CompletionRequest request, ProviderCallSettings settings) const override;
};

const GeminiProvider& gemini_provider();

}  // namespace qm::ai
