#include "features/ai/providers/ollama.hpp"

#include "core/records/record.hpp"
#include "features/ai/chat_wire_records.hpp"
#include "features/ai/provider_reply_records.hpp"

namespace qm::ai {

namespace {

constexpr std::string_view kDefaultBase = "http://127.0.0.1:11434";

struct OllamaOptions {
    std::optional<std::uint32_t> num_predict;
    std::optional<float> temperature;
};

constexpr auto record_fields(const OllamaOptions*) {
    using namespace records;
    using R = OllamaOptions;
    return record<R>("OllamaOptions",
                     opt("num_predict", &R::num_predict).omit_when_absent(),
                     opt("temperature", &R::temperature).omit_when_absent());
}

struct OllamaChatRequest {
    std::string model;
    std::vector<ChatCompletionsMessage> messages;
    bool stream = false;
    OllamaOptions options;
};

constexpr auto record_fields(const OllamaChatRequest*) {
    using namespace records;
    using R = OllamaChatRequest;
    return record<R>("OllamaChatRequest",
                     req("model", &R::model),
                     req("messages", &R::messages),
                     req("stream", &R::stream),
                     req("options", &R::options));
}

class OllamaProvider final : public AiProvider {
public:
    // No key and no check of its own: the server judges the model and the messages.
    CompletionResult complete(CompletionRequest request, ProviderCallSettings settings) const override {
        OllamaChatRequest record;
        record.model = request.model;
        record.messages.reserve(request.messages.size());
        for (const Message& m : request.messages) record.messages.push_back({m.role, m.content});
        record.options = {request.max_tokens, request.temperature};
        auto body = encode_provider_request([&] { return records::to_json(record); });
        if (!body) return std::unexpected(body.error());

        auto reply = provider_post_json(settings, ollama_endpoint(settings.base_url), {}, std::move(*body));
        if (!reply) return std::unexpected(reply.error());
        auto decoded = decode_provider_reply<OllamaResponse>(
            reply->text, [](std::string_view t) { return records::from_json<OllamaResponse>(t); });
        if (!decoded) return std::unexpected(decoded.error());

        std::string text;
        if (decoded->message && decoded->message->content) text = std::move(*decoded->message->content);
        const Usage usage =
            chat_completions_usage(decoded->prompt_eval_count, decoded->eval_count, 0);
        std::string model = decoded->model ? std::move(*decoded->model) : std::move(request.model);
        return provider_response(ProviderKind::ollama, std::move(model), std::move(text), usage, reply->latency_ms);
    }
};

}  // namespace

std::string ollama_endpoint(const std::optional<std::string>& base_url) {
    return provider_endpoint(base_url, kDefaultBase, "/api/chat");
}

const AiProvider& ollama_provider() {
    static const OllamaProvider provider;
    return provider;
}

bool ollama_probe() {
    http::Request request;
    request.url = std::string(kDefaultBase) + "/api/tags";
    request.timeout = std::chrono::milliseconds(500);
    request.connect_timeout = request.timeout;
    request.follow_redirects = false;
    request.send_user_agent = false;
    try {
        const http::Response reply = http::Client().send(request);
        return reply.status >= 200 && reply.status <= 299;
    } catch (...) {
        return false;
    }
}

}  // namespace qm::ai
