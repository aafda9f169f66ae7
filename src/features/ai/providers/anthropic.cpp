/*
 * Sends one completion to the Anthropic Messages API and turns its answer into the common
 * completion result. A call goes through key, address, request record, JSON body, POST and
 * decoding in that order, and the first step that fails ends it with its error. System text leaves
 * the list of turns on the way out, and the reply's blocks are flattened into one string on the
 * way back. The provider object has no fields of its own, so calls share nothing through it.
 */
#include "features/ai/providers/anthropic.hpp"

#include "core/records/record.hpp"
#include "features/ai/chat_wire_records.hpp"
#include "features/ai/provider_reply_records.hpp"

namespace qm::ai {

namespace {

constexpr std::string_view kDefaultBase = "https://api.anthropic.com";
constexpr std::string_view kKeyName = "Anthropic";
constexpr std::string_view kApiVersion = "2023-06-01";
constexpr std::uint32_t kDefaultMaxTokens = 1024;

struct AnthropicRequest {
    std::string model;
    std::uint32_t max_tokens = kDefaultMaxTokens;
    std::vector<ChatCompletionsMessage> messages;
    std::optional<std::string> system;
    std::optional<float> temperature;
    std::optional<std::vector<std::string>> stop_sequences;
};

constexpr auto record_fields(const AnthropicRequest*) {
    using namespace records;
    using R = AnthropicRequest;
    // Optional members that are not set are left out of the JSON altogether, so a request without
    // a temperature sends no "temperature" member.
    return record<R>("AnthropicRequest",
                     req("model", &R::model),
                     req("max_tokens", &R::max_tokens),
                     req("messages", &R::messages),
                     opt("system", &R::system).omit_when_absent(),
                     opt("temperature", &R::temperature).omit_when_absent(),
                     opt("stop_sequences", &R::stop_sequences).omit_when_absent());
}

std::expected<AnthropicRequest, AiError> request_record(const CompletionRequest& request) {
    AnthropicRequest out;
    out.model = request.model;
    // Only an absent limit becomes 1024; a limit the caller set, even 0, goes out as given.
    out.max_tokens = request.max_tokens.value_or(kDefaultMaxTokens);
    out.temperature = request.temperature;
    out.stop_sequences = request.stop;

    // The API takes system text only beside the conversation, never as a turn of it.
    std::string system;
    for (const Message& m : request.messages) {
        if (m.role == "system") {
            // The line feed depends on the text gathered so far: "a" then "b" gives "a\nb", while
            // an empty first message adds nothing, so "" then "b" gives "b".
            if (!system.empty()) system += '\n';
            system += m.content;
        } else {
            out.messages.push_back({m.role, m.content});
        }
    }
    if (out.messages.empty()) {
        if (system.empty()) return std::unexpected(AiError::other("anthropic request has no messages"));
        // A conversation of system text alone: it becomes the one user turn the API needs.
        out.messages.push_back({"user", std::move(system)});
        // A moved-from string has no specified content. Clearing it makes the next test false, so
        // the text that became the user turn is not sent as system text too.
        system.clear();
    }
    if (!system.empty()) out.system = std::move(system);
    return out;
}

// Every text block's text, in order, one line feed between neighbours (an empty text still
// counts as a piece).
std::string answer_text(const AnthropicResponse& reply) {
    std::string text;
    bool first = true;
    for (const AnthropicContentBlock& block : reply.content.value_or(std::vector<AnthropicContentBlock>{})) {
        if (block.type != "text" || !block.text) continue;
        // The flag, not text.empty(), decides on the separator, because a first block may be
        // empty: "a", "", "b" gives "a\n\nb", and "", "b" gives "\nb".
        if (!first) text += '\n';
        text += *block.text;
        first = false;
    }
    return text;
}

class AnthropicProvider final : public AiProvider {
public:
    CompletionResult complete(CompletionRequest request, ProviderCallSettings settings) const override {
        auto key = provider_api_key(settings, kKeyName);
        if (!key) return std::unexpected(key.error());
        const std::string url = anthropic_endpoint(settings.base_url);
        auto record = request_record(request);
        if (!record) return std::unexpected(record.error());
        auto body = encode_provider_request([&] { return records::to_json(*record); });
        if (!body) return std::unexpected(body.error());

        auto reply = provider_post_json(settings, url,
                                        {{"x-api-key", std::move(*key)}, {"anthropic-version", std::string(kApiVersion)}},
                                        std::move(*body));
        if (!reply) return std::unexpected(reply.error());
        auto decoded = decode_provider_reply<AnthropicResponse>(
            reply->text, [](std::string_view t) { return records::from_json<AnthropicResponse>(t); });
        if (!decoded) return std::unexpected(decoded.error());

        Usage usage;
        // A count missing from the usage record is taken as 0; without any usage record the
        // default Usage stands.
        if (const auto& u = decoded->usage)
            usage = chat_completions_usage(u->input_tokens.value_or(0), u->output_tokens.value_or(0), 0);
        std::string text = answer_text(*decoded);
        // The model named in the reply wins over the one asked for. request_record only copied
        // from the request, so its model is still whole and can be moved here.
        std::string model = decoded->model ? std::move(*decoded->model) : std::move(request.model);
        return provider_response(ProviderKind::anthropic, std::move(model), std::move(text), usage,
                                 reply->latency_ms);
    }
};

}  // namespace

std::string anthropic_endpoint(const std::optional<std::string>& base_url) {
    return provider_endpoint(base_url, kDefaultBase, "/v1/messages");
}

const AiProvider& anthropic_provider() {
    // Built on the first call, which the language makes safe across threads; later calls return
    // the same object.
    static const AnthropicProvider provider;
    return provider;
}

}  // namespace qm::ai
