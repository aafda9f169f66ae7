#pragma once
// The replies of the AI providers and of the maker's hosted AI service, read into small records
// before a provider takes its answer text out of them, the request body the hosted service is
// sent, and the local Grok agent's settings and test answer.
//
// Provider replies skip keys they do not know: services add members all the time and an answer
// must not fail for that. The hosted service's envelope refuses them instead, because its
// contract is versioned and an unknown member means a contract this build does not speak.
// Token counts are unsigned 32-bit; an absent count is none (the provider decides what that
// means), except in `Usage`, where it is 0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

// One turn of a conversation.
struct Message {
    std::string role;  // free text: "system", "user", …; each provider maps it
    std::string content;

    bool operator==(const Message&) const = default;
};

constexpr auto record_fields(const Message*) {
    using namespace records;
    return record<Message>("Message", req("role", &Message::role), req("content", &Message::content));
}

// The AI engine's token counts of one answer; each count 0 when the reply leaves it out.
struct Usage {
    std::uint32_t prompt_tokens = 0;
    std::uint32_t completion_tokens = 0;
    std::uint32_t total_tokens = 0;

    bool operator==(const Usage&) const = default;
};

constexpr auto record_fields(const Usage*) {
    using namespace records;
    return record<Usage>("Usage",
                         def("prompt_tokens", &Usage::prompt_tokens),
                         def("completion_tokens", &Usage::completion_tokens),
                         def("total_tokens", &Usage::total_tokens));
}

// ---- chat-completions replies: the names and the inner records --------------------------------
// Six providers answer in the same shape; each reads it under record names of its own, which
// the reading failures name. The whole reply records are in chat_wire_records.hpp.

struct ChatReplyNames {
    std::string_view response, choice, message, usage;
};

inline constexpr ChatReplyNames kOpenRouterNames{"OrResponse", "OrChoice", "OrMessageOut", "OrUsage"};
inline constexpr ChatReplyNames kCustomNames{"CustomResponse", "CustomChoice", "CustomMessageOut", "CustomUsage"};
inline constexpr ChatReplyNames kLmStudioNames{"LmResponse", "LmChoice", "LmMessageOut", "LmUsage"};
inline constexpr ChatReplyNames kAzureNames{"AzResponse", "AzChoice", "AzMessageOut", "AzUsage"};
inline constexpr ChatReplyNames kMistralNames{"MistralResponse", "MistralChoice", "MistralMessageOut", "MistralUsage"};

template <const ChatReplyNames& N>
struct ChatMessageOut {
    std::optional<std::string> content;

    bool operator==(const ChatMessageOut&) const = default;
};

template <const ChatReplyNames& N>
constexpr auto record_fields(const ChatMessageOut<N>*) {
    using namespace records;
    using R = ChatMessageOut<N>;
    return record<R>(N.message, opt("content", &R::content));
}

template <const ChatReplyNames& N>
struct ChatChoice {
    ChatMessageOut<N> message;

    bool operator==(const ChatChoice&) const = default;
};

template <const ChatReplyNames& N>
constexpr auto record_fields(const ChatChoice<N>*) {
    using namespace records;
    using R = ChatChoice<N>;
    return record<R>(N.choice, req("message", &R::message));
}

// ---- Ollama ---------------------------------------------------------------------------------

struct OllamaMessageOut {
    std::optional<std::string> content;

    bool operator==(const OllamaMessageOut&) const = default;
};

constexpr auto record_fields(const OllamaMessageOut*) {
    using namespace records;
    return record<OllamaMessageOut>("OllamaMessageOut", opt("content", &OllamaMessageOut::content));
}

struct OllamaResponse {
    std::optional<std::string> model;
    std::optional<OllamaMessageOut> message;
    // 0 when absent; a null count is refused like any other count that is not one.
    std::uint32_t prompt_eval_count = 0;
    std::uint32_t eval_count = 0;

    bool operator==(const OllamaResponse&) const = default;
};

constexpr auto record_fields(const OllamaResponse*) {
    using namespace records;
    using R = OllamaResponse;
    return record<R>("OllamaResponse",
                     opt("model", &R::model),
                     opt("message", &R::message),
                     def("prompt_eval_count", &R::prompt_eval_count),
                     def("eval_count", &R::eval_count));
}

// ---- Gemini (camelCase keys, as the service names them) -----------------------------------

struct GeminiCandidatePart {
    std::optional<std::string> text;

    bool operator==(const GeminiCandidatePart&) const = default;
};

constexpr auto record_fields(const GeminiCandidatePart*) {
    using namespace records;
    return record<GeminiCandidatePart>("GeminiCandidatePart", opt("text", &GeminiCandidatePart::text));
}

struct GeminiCandidateContent {
    std::vector<GeminiCandidatePart> parts;  // absent: none; null fails

    bool operator==(const GeminiCandidateContent&) const = default;
};

constexpr auto record_fields(const GeminiCandidateContent*) {
    using namespace records;
    return record<GeminiCandidateContent>("GeminiCandidateContent", def("parts", &GeminiCandidateContent::parts));
}

struct GeminiCandidate {
    std::optional<GeminiCandidateContent> content;

    bool operator==(const GeminiCandidate&) const = default;
};

constexpr auto record_fields(const GeminiCandidate*) {
    using namespace records;
    return record<GeminiCandidate>("GeminiCandidate", opt("content", &GeminiCandidate::content));
}

// Each count 0 when absent; null, negative, fractional or above u32 fails.
struct GeminiUsage {
    std::uint32_t promptTokenCount = 0;
    std::uint32_t candidatesTokenCount = 0;
    std::uint32_t totalTokenCount = 0;

    bool operator==(const GeminiUsage&) const = default;
};

constexpr auto record_fields(const GeminiUsage*) {
    using namespace records;
    using R = GeminiUsage;
    return record<R>("GeminiUsage",
                     def("promptTokenCount", &R::promptTokenCount),
                     def("candidatesTokenCount", &R::candidatesTokenCount),
                     def("totalTokenCount", &R::totalTokenCount));
}

// A null usageMetadata or modelVersion is none; absent candidates are none, null ones fail.
struct GeminiResponse {
    std::vector<GeminiCandidate> candidates;
    std::optional<GeminiUsage> usageMetadata;
    std::optional<std::string> modelVersion;

    bool operator==(const GeminiResponse&) const = default;
};

constexpr auto record_fields(const GeminiResponse*) {
    using namespace records;
    using R = GeminiResponse;
    return record<R>("GeminiResponse",
                     def("candidates", &R::candidates),
                     opt("usageMetadata", &R::usageMetadata),
                     opt("modelVersion", &R::modelVersion));
}

// ---- OpenAI Responses -----------------------------------------------------------------------

struct OpenAiContentPart {
    std::optional<std::string> type;
    std::optional<std::string> text;
    std::optional<std::string> refusal;

    bool operator==(const OpenAiContentPart&) const = default;
};

constexpr auto record_fields(const OpenAiContentPart*) {
    using namespace records;
    using R = OpenAiContentPart;
    return record<R>("OpenAiContentPart", opt("type", &R::type), opt("text", &R::text), opt("refusal", &R::refusal));
}

struct OpenAiOutputItem {
    std::optional<std::string> type;
    std::optional<std::vector<OpenAiContentPart>> content;

    bool operator==(const OpenAiOutputItem&) const = default;
};

constexpr auto record_fields(const OpenAiOutputItem*) {
    using namespace records;
    using R = OpenAiOutputItem;
    return record<R>("OpenAiOutputItem", opt("type", &R::type), opt("content", &R::content));
}

struct OpenAiResponseError {
    std::optional<std::string> code;
    std::string message;

    bool operator==(const OpenAiResponseError&) const = default;
};

constexpr auto record_fields(const OpenAiResponseError*) {
    using namespace records;
    using R = OpenAiResponseError;
    return record<R>("OpenAiResponseError", opt("code", &R::code), req("message", &R::message));
}

struct OpenAiIncompleteDetails {
    std::optional<std::string> reason;

    bool operator==(const OpenAiIncompleteDetails&) const = default;
};

constexpr auto record_fields(const OpenAiIncompleteDetails*) {
    using namespace records;
    return record<OpenAiIncompleteDetails>("OpenAiIncompleteDetails", opt("reason", &OpenAiIncompleteDetails::reason));
}

struct OpenAiUsage {
    std::optional<std::uint32_t> input_tokens;
    std::optional<std::uint32_t> output_tokens;
    std::optional<std::uint32_t> total_tokens;

    bool operator==(const OpenAiUsage&) const = default;
};

constexpr auto record_fields(const OpenAiUsage*) {
    using namespace records;
    using R = OpenAiUsage;
    return record<R>("OpenAiUsage",
                     opt("input_tokens", &R::input_tokens),
                     opt("output_tokens", &R::output_tokens),
                     opt("total_tokens", &R::total_tokens));
}

// The Responses reply body. The OpenAI provider reads the same body under the name
// `OpenAiResponsesReply`; it is this one record, not a second reader of the same reply.
struct OpenAiResponse {
    std::optional<std::string> model;
    std::optional<std::string> status;
    std::optional<std::vector<OpenAiOutputItem>> output;
    std::optional<std::string> output_text;
    std::optional<OpenAiResponseError> error;
    std::optional<OpenAiIncompleteDetails> incomplete_details;
    std::optional<OpenAiUsage> usage;

    bool operator==(const OpenAiResponse&) const = default;
};

constexpr auto record_fields(const OpenAiResponse*) {
    using namespace records;
    using R = OpenAiResponse;
    return record<R>("OpenAiResponse",
                     opt("model", &R::model),
                     opt("status", &R::status),
                     opt("output", &R::output),
                     opt("output_text", &R::output_text),
                     opt("error", &R::error),
                     opt("incomplete_details", &R::incomplete_details),
                     opt("usage", &R::usage));
}

using OpenAiResponsesReply = OpenAiResponse;

// ---- Anthropic Messages ---------------------------------------------------------------------

struct AnthropicContentBlock {
    std::string type;  // "text", "tool_use", …: only text blocks carry answer text
    std::optional<std::string> text;

    bool operator==(const AnthropicContentBlock&) const = default;
};

constexpr auto record_fields(const AnthropicContentBlock*) {
    using namespace records;
    using R = AnthropicContentBlock;
    return record<R>("AnthropicContentBlock", req("type", &R::type), opt("text", &R::text));
}

struct AnthropicUsage {
    std::optional<std::uint32_t> input_tokens;
    std::optional<std::uint32_t> output_tokens;

    bool operator==(const AnthropicUsage&) const = default;
};

constexpr auto record_fields(const AnthropicUsage*) {
    using namespace records;
    using R = AnthropicUsage;
    return record<R>("AnthropicUsage", opt("input_tokens", &R::input_tokens), opt("output_tokens", &R::output_tokens));
}

struct AnthropicResponse {
    std::optional<std::string> model;
    std::optional<std::vector<AnthropicContentBlock>> content;
    std::optional<AnthropicUsage> usage;

    bool operator==(const AnthropicResponse&) const = default;
};

constexpr auto record_fields(const AnthropicResponse*) {
    using namespace records;
    using R = AnthropicResponse;
    return record<R>("AnthropicResponse", opt("model", &R::model), opt("content", &R::content), opt("usage", &R::usage));
}

// ---- the hosted service (ZorvAI Core): its request, and its strict reply envelope -----------

// The request body, written compactly with every key present. The request's `repo` and
// `template_id` are not sent; a temperature that is not finite goes out as null.
struct ZorvAiCoreRequest {
    std::string contract = "qvx.zorvai-core.completion";
    std::uint8_t version = 1;
    std::string request_id;  // a new version-4 UUID per call
    std::string model;
    std::vector<Message> messages;
    std::optional<std::uint32_t> max_output_tokens;
    std::optional<float> temperature;
    std::optional<std::vector<std::string>> stop;
    std::optional<std::string> feature;

    bool operator==(const ZorvAiCoreRequest&) const = default;
};

constexpr auto record_fields(const ZorvAiCoreRequest*) {
    using namespace records;
    using R = ZorvAiCoreRequest;
    return record<R>("ZorvAiCoreRequest",
                     req("contract", &R::contract),
                     req("version", &R::version),
                     req("request_id", &R::request_id),
                     req("model", &R::model),
                     req("messages", &R::messages),
                     opt("max_output_tokens", &R::max_output_tokens),
                     opt("temperature", &R::temperature),
                     opt("stop", &R::stop),
                     opt("feature", &R::feature));
}


struct ZorvAiCoreMeta {
    std::string contract;  // the provider accepts only "qvx.zorvai-core.completion"
    std::uint8_t version = 0;

    bool operator==(const ZorvAiCoreMeta&) const = default;
};

constexpr auto record_fields(const ZorvAiCoreMeta*) {
    using namespace records;
    using R = ZorvAiCoreMeta;
    return record<R>("ZorvAiCoreMeta", req("contract", &R::contract), req("version", &R::version)).strict();
}

struct ZorvAiCoreData {
    std::string request_id;
    std::string model;
    std::string content;
    Usage usage;  // absent: all counts 0; null is refused (it is not an object)

    bool operator==(const ZorvAiCoreData&) const = default;
};

constexpr auto record_fields(const ZorvAiCoreData*) {
    using namespace records;
    using R = ZorvAiCoreData;
    return record<R>("ZorvAiCoreData",
                     req("request_id", &R::request_id),
                     req("model", &R::model),
                     req("content", &R::content),
                     def("usage", &R::usage))
        .strict();
}

// Also read as the two-element array [data, meta].
struct ZorvAiCoreEnvelope {
    ZorvAiCoreData data;
    ZorvAiCoreMeta meta;

    bool operator==(const ZorvAiCoreEnvelope&) const = default;
};

constexpr auto record_fields(const ZorvAiCoreEnvelope*) {
    using namespace records;
    using R = ZorvAiCoreEnvelope;
    return record<R>("ZorvAiCoreEnvelope", req("data", &R::data), req("meta", &R::meta)).strict();
}

// ---- the local Grok agent -------------------------------------------------------------------

// "grok_local.toml", and the argument of the settings command.
struct GrokLocalSettings {
    std::string model;

    bool operator==(const GrokLocalSettings&) const = default;
};

constexpr auto record_fields(const GrokLocalSettings*) {
    using namespace records;
    return record<GrokLocalSettings>("GrokLocalSettings", req("model", &GrokLocalSettings::model)).settings_rules();
}

// The agent's answer to the test prompt.
struct GrokLocalHealthPayload {
    std::string answer;

    bool operator==(const GrokLocalHealthPayload&) const = default;
};

constexpr auto record_fields(const GrokLocalHealthPayload*) {
    using namespace records;
    return record<GrokLocalHealthPayload>("GrokLocalHealthPayload", req("answer", &GrokLocalHealthPayload::answer));
}

}  // namespace qm::ai
