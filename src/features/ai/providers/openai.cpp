#include "features/ai/providers/openai.hpp"

#include <fmt/format.h>

#include "core/records/record.hpp"
#include "features/ai/chat_wire_records.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/provider_reply_records.hpp"

namespace qm::ai {

namespace {

constexpr std::string_view kDefaultBase = "https://api.openai.com";
constexpr std::string_view kKeyName = "OpenAI Platform API";

struct OpenAiRequest {
    std::string model;
    std::vector<ChatCompletionsMessage> input;
    std::optional<std::uint32_t> max_output_tokens;
    std::optional<float> temperature;
    bool store = false;
};

constexpr auto record_fields(const OpenAiRequest*) {
    using namespace records;
    using R = OpenAiRequest;
    return record<R>("OpenAiRequest",
                     req("model", &R::model),
                     req("input", &R::input),
                     opt("max_output_tokens", &R::max_output_tokens).omit_when_absent(),
                     opt("temperature", &R::temperature).omit_when_absent(),
                     req("store", &R::store));
}

std::expected<OpenAiRequest, AiError> request_record(const CompletionRequest& request) {
    if (request.messages.empty())
        return std::unexpected(AiError::other("OpenAI request must contain at least one message"));
    OpenAiRequest out;
    out.model = request.model;
    out.input.reserve(request.messages.size());
    for (const Message& m : request.messages) out.input.push_back({m.role, m.content});
    out.max_output_tokens = request.max_tokens;
    // Reasoning models refuse a temperature, and a model we cannot place might be one: only a
    // model known to take it gets it.
    if (openai_model_is_reasoning(request.model) == ReasoningSupport::no) out.temperature = request.temperature;
    return out;
}

// The message items' output and refusal parts, in order, with nothing between them.
std::string answer_text(const OpenAiResponse& reply) {
    std::string text;
    for (const OpenAiOutputItem& item : reply.output.value_or(std::vector<OpenAiOutputItem>{})) {
        if (item.type.value_or("") != "message" || !item.content) continue;
        for (const OpenAiContentPart& part : *item.content) {
            const std::string type = part.type.value_or("");
            if (type == "output_text") {
                if (part.text) text += *part.text;
            } else if (type == "refusal") {
                if (part.refusal) text += *part.refusal;
                else if (part.text) text += *part.text;
            }
        }
    }
    if (text.empty() && reply.output_text) text = *reply.output_text;
    return text;
}

// The answer ends before the first stop sequence that occurs in it; where in the list the
// sequence stands does not matter.
void cut_at_stop_sequences(std::string& text, const std::vector<std::string>& stop) {
    std::size_t cut = std::string::npos;
    for (const std::string& s : stop) {
        if (s.empty()) continue;
        cut = std::min(cut, text.find(s));
    }
    if (cut != std::string::npos) text.resize(cut);
}

class OpenAiProvider final : public AiProvider {
public:
    CompletionResult complete(CompletionRequest request, ProviderCallSettings settings) const override {
        auto key = provider_api_key(settings, kKeyName);
        if (!key) return std::unexpected(key.error());
        const std::string url = openai_endpoint(settings.base_url);
        auto record = request_record(request);
        if (!record) return std::unexpected(record.error());
        auto body = encode_provider_request([&] { return records::to_json(*record); });
        if (!body) return std::unexpected(body.error());

        auto reply = provider_post_json(settings, url, {{"Authorization", "Bearer " + *key}}, std::move(*body));
        if (!reply) return std::unexpected(reply.error());
        auto decoded = decode_provider_reply<OpenAiResponse>(
            reply->text, [](std::string_view t) { return records::from_json<OpenAiResponse>(t); });
        if (!decoded) return std::unexpected(decoded.error());

        // A reply that reports an error fails even when it carries output too.
        if (decoded->error) {
            const auto& e = *decoded->error;
            return std::unexpected(AiError::other(
                fmt::format("OpenAI API error{}: {}", e.code ? fmt::format(" ({})", *e.code) : "", e.message)));
        }
        std::string text = answer_text(*decoded);
        if (text.empty()) {
            std::string reason;
            if (decoded->incomplete_details && decoded->incomplete_details->reason)
                reason = fmt::format(", reason: {}", *decoded->incomplete_details->reason);
            return std::unexpected(AiError::decode(fmt::format("OpenAI Responses API returned no text (status: {}{})",
                                                               decoded->status.value_or("unknown"), reason)));
        }
        if (request.stop) cut_at_stop_sequences(text, *request.stop);

        Usage usage;
        if (const auto& u = decoded->usage)
            usage = chat_completions_usage(u->input_tokens.value_or(0), u->output_tokens.value_or(0),
                                           u->total_tokens.value_or(0));
        std::string model = decoded->model ? std::move(*decoded->model) : std::move(request.model);
        return provider_response(ProviderKind::open_ai, std::move(model), std::move(text), usage, reply->latency_ms);
    }
};

}  // namespace

std::string openai_endpoint(const std::optional<std::string>& base_url) {
    std::string base = provider_endpoint(base_url, kDefaultBase, "");
    return base + (base.ends_with("/v1") ? "/responses" : "/v1/responses");
}

const AiProvider& openai_provider() {
    static const OpenAiProvider provider;
    return provider;
}

}  // namespace qm::ai
