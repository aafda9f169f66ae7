#pragma once
// The chat-completions wire form shared by the providers that speak it (xAI, Mistral, Azure
// OpenAI, OpenRouter, a custom compatible endpoint, LM Studio): the request body, the reply
// records, and the one rule that turns a decoded reply into the answer's model, text and usage.
//
// The reply records here are read strictly where it matters: a reply without `choices`, with a
// `null` choice list, a choice without an object `message`, or a `null` token count is a
// decode failure rather than an empty answer, so a broken service cannot pass for one that
// answered nothing. Keys the records do not know are skipped at every level. Each provider reads
// under record names of its own (`ChatReplyNames`), which its decode failures name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "core/records/record.hpp"
#include "features/ai/audit_records.hpp"
#include "features/ai/provider_reply_records.hpp"

namespace qm::ai {

// ---- request --------------------------------------------------------------------------------

// One message as sent; also the item of the Responses, Messages and Ollama request bodies.
struct ChatCompletionsMessage {
    std::string role;
    std::string content;

    bool operator==(const ChatCompletionsMessage&) const = default;
};

constexpr auto record_fields(const ChatCompletionsMessage*) {
    using namespace records;
    using R = ChatCompletionsMessage;
    return record<R>("ChatCompletionsMessage", req("role", &R::role), req("content", &R::content));
}

// Which keys a provider's request carries: `plain` (xAI, Mistral, OpenRouter), `with_stream`
// (custom endpoint, LM Studio: adds "stream": false) and `azure` (no model: the deployment is
// named in the URL).
enum class ChatForm : std::uint8_t { plain, with_stream, azure };

// The request body. Every optional key is left out when absent; `stop` present but empty is
// written `[]`, which a service reads differently from no stop list at all.
struct ChatCompletionsRequest {
    std::optional<std::string> model;
    std::vector<ChatCompletionsMessage> messages;
    std::optional<std::uint32_t> max_tokens;
    std::optional<float> temperature;
    std::optional<std::vector<std::string>> stop;
    std::optional<bool> stream;

    bool operator==(const ChatCompletionsRequest&) const = default;
};

constexpr auto record_fields(const ChatCompletionsRequest*) {
    using namespace records;
    using R = ChatCompletionsRequest;
    return record<R>("ChatCompletionsRequest",
                     opt("model", &R::model).omit_when_absent(),
                     req("messages", &R::messages),
                     opt("max_tokens", &R::max_tokens).omit_when_absent(),
                     opt("temperature", &R::temperature).omit_when_absent(),
                     opt("stop", &R::stop).omit_when_absent(),
                     opt("stream", &R::stream).omit_when_absent());
}

// The request record for one completion request in the given form. Messages go out in order,
// role and content unchanged; the model is not trimmed.
ChatCompletionsRequest chat_completions_request(const CompletionRequest& request, ChatForm form);

// The compact JSON body of that request. A NaN or infinite temperature is written `null`; a
// message text that is not UTF-8 throws records::WriteError (the engine never builds one).
std::string chat_completions_body(const CompletionRequest& request, ChatForm form);

// ---- replies --------------------------------------------------------------------------------

inline constexpr ChatReplyNames kGrokNames{"GrokResponse", "GrokChoice", "GrokMessageOut", "GrokUsage"};

// The message and choice records are the shared ones (ChatMessageOut, ChatChoice): `message` is
// required and must be an object; `content` absent or null is no content, a list of parts, an
// object or a number fails.

// Each count 0 when absent; `null`, negative, fractional or above u32 fails.
template <const ChatReplyNames& N>
struct ChatCompletionsUsage {
    std::uint32_t prompt_tokens = 0;
    std::uint32_t completion_tokens = 0;
    std::uint32_t total_tokens = 0;

    bool operator==(const ChatCompletionsUsage&) const = default;
};

template <const ChatReplyNames& N>
constexpr auto record_fields(const ChatCompletionsUsage<N>*) {
    using namespace records;
    using R = ChatCompletionsUsage<N>;
    return record<R>(N.usage,
                     def("prompt_tokens", &R::prompt_tokens),
                     def("completion_tokens", &R::completion_tokens),
                     def("total_tokens", &R::total_tokens));
}

// `choices` is required and must be a list; `model` and `usage` may be absent or null.
template <const ChatReplyNames& N>
struct ChatCompletionsResponse {
    std::optional<std::string> model;
    std::vector<ChatChoice<N>> choices;
    std::optional<ChatCompletionsUsage<N>> usage;

    bool operator==(const ChatCompletionsResponse&) const = default;
};

template <const ChatReplyNames& N>
constexpr auto record_fields(const ChatCompletionsResponse<N>*) {
    using namespace records;
    using R = ChatCompletionsResponse<N>;
    return record<R>(N.response,
                     opt("model", &R::model),
                     req("choices", &R::choices),
                     opt("usage", &R::usage));
}

// The six families under their providers' names.
using OrResponse = ChatCompletionsResponse<kOpenRouterNames>;
using OrChoice = ChatChoice<kOpenRouterNames>;
using OrMessageOut = ChatMessageOut<kOpenRouterNames>;
using OrUsage = ChatCompletionsUsage<kOpenRouterNames>;
using AzResponse = ChatCompletionsResponse<kAzureNames>;
using AzChoice = ChatChoice<kAzureNames>;
using AzMessageOut = ChatMessageOut<kAzureNames>;
using AzUsage = ChatCompletionsUsage<kAzureNames>;
using GrokResponse = ChatCompletionsResponse<kGrokNames>;
using GrokChoice = ChatChoice<kGrokNames>;
using GrokMessageOut = ChatMessageOut<kGrokNames>;
using GrokUsage = ChatCompletionsUsage<kGrokNames>;
using CustomResponse = ChatCompletionsResponse<kCustomNames>;
using CustomChoice = ChatChoice<kCustomNames>;
using CustomMessageOut = ChatMessageOut<kCustomNames>;
using CustomUsage = ChatCompletionsUsage<kCustomNames>;
using MistralResponse = ChatCompletionsResponse<kMistralNames>;
using MistralChoice = ChatChoice<kMistralNames>;
using MistralMessageOut = ChatMessageOut<kMistralNames>;
using MistralUsage = ChatCompletionsUsage<kMistralNames>;
using LmResponse = ChatCompletionsResponse<kLmStudioNames>;
using LmChoice = ChatChoice<kLmStudioNames>;
using LmMessageOut = ChatMessageOut<kLmStudioNames>;
using LmUsage = ChatCompletionsUsage<kLmStudioNames>;

// Reads a whole reply body. Throws records::ReadError, whose text (with line and column) is what
// the provider reports as its decode failure; nothing of a reply that fails reaches the caller.
template <const ChatReplyNames& N>
ChatCompletionsResponse<N> read_chat_completions_reply(std::string_view body) {
    return records::from_json<ChatCompletionsResponse<N>>(body);
}

// What a decoded reply gives the completion response; the provider adds request id and latency.
struct ChatCompletionsAnswer {
    std::string provider;
    std::string model;
    std::string text;
    Usage usage;

    bool operator==(const ChatCompletionsAnswer&) const = default;
};

// The usage as answered: all zero without a usage; a total of 0 becomes prompt plus completion
// (saturating, so two counts near the u32 limit cannot wrap to a small total).
Usage chat_completions_usage(std::uint32_t prompt, std::uint32_t completion, std::uint32_t total);

// Text: the first choice's content, empty when there is no choice or no content (an empty answer
// is not a failure here); further choices are ignored. Model: the reply's, even an empty one,
// else the requested model. Provider: the id given ("grok", "mistral", "azure_openai", …).
template <const ChatReplyNames& N>
ChatCompletionsAnswer chat_completions_answer(const ChatCompletionsResponse<N>& reply,
                                              const CompletionRequest& request, std::string_view provider_id) {
    ChatCompletionsAnswer answer;
    answer.provider = std::string(provider_id);
    answer.model = reply.model ? *reply.model : request.model;
    if (!reply.choices.empty() && reply.choices.front().message.content)
        answer.text = *reply.choices.front().message.content;
    if (reply.usage)
        answer.usage = chat_completions_usage(reply.usage->prompt_tokens, reply.usage->completion_tokens,
                                              reply.usage->total_tokens);
    return answer;
}

}  // namespace qm::ai
