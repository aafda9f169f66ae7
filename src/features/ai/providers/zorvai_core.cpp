#include "features/ai/providers/zorvai_core.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/record.hpp"
#include "features/account/account_client.hpp"
#include "features/ai/provider_keys.hpp"

namespace qm::ai {

namespace {

constexpr std::string_view kContract = "qvx.zorvai-core.completion";
constexpr std::string_view kUncertain = "ZorvAI Core outcome is uncertain. Do not retry this request.";

// The whole exchange, account access included, must fit well inside the engine's two minutes.
constexpr std::chrono::seconds kConnectTimeout{8};
constexpr std::chrono::seconds kTotalTimeout{110};

std::expected<std::string, AiError> request_body(const CompletionRequest& request, const std::string& request_id) {
    ZorvAiCoreRequest body;
    body.request_id = request_id;
    body.model = request.model;
    body.messages = request.messages;
    body.max_output_tokens = request.max_tokens;
    if (request.temperature && std::isfinite(*request.temperature)) body.temperature = request.temperature;
    body.stop = request.stop;
    body.feature = request.feature;
    try {
        return records::to_json(body);
    } catch (const std::exception&) {
        return std::unexpected(AiError::other("ZorvAI Core request could not be prepared"));
    }
}

}  // namespace

CompletionResult ZorvAiCoreProvider::complete(CompletionRequest request, ProviderCallSettings) const {
    std::string request_id;
    try {
        request_id = uuid::new_v4();
    } catch (const std::exception&) {
        return std::unexpected(AiError::other("ZorvAI Core request could not be prepared"));
    }
    auto body = request_body(request, request_id);
    if (!body) return std::unexpected(body.error());

    const auto start = std::chrono::steady_clock::now();
    if (body->empty() || body->size() > kZorvAiCoreMaxRequestBytes)
        return std::unexpected(
            AiError::other(AppError::invalid("The ZorvAI Core request exceeded the supported size.").text()));

    auto access = account::zorvai_core_request(account::kAccountReadScope);
    if (!access) return std::unexpected(AiError::other(access.error().text()));

    // A client of its own for this call, sending the program's User-Agent.
    std::optional<http::Client> client;
    try {
        client.emplace(app_version());
    } catch (const std::exception& e) {
        return std::unexpected(AiError::other(fmt::format("ZorvAI Core client: {}", e.what())));
    }

    account::SignedAccountRequest signed_request{"POST", std::string(account::kZorvAiCoreCompletionsPath),
                                                 std::move(*body), {}};
    signed_request.options.connect_timeout = kConnectTimeout;
    signed_request.options.timeout = kTotalTimeout;
    signed_request.options.follow_redirects = false;
    signed_request.options.max_body_bytes = 16ull << 20;  // a long completion, never unbounded
    auto reply = account::send_signed_account_request(*access, *client, std::move(signed_request));
    if (!reply) return std::unexpected(AiError::other(std::string(kUncertain)));

    if (reply->status < 200 || reply->status > 299) {
        auto mapped = account::account_http_error(*reply);
        if (mapped.credential_rejected) {
            auto removed = account::zorvai_core_complete_step();
            if (!removed) return std::unexpected(AiError::other(removed.error()));
        }
        return std::unexpected(AiError::other(std::move(mapped.text)));
    }

    if (auto announced = reply->content_length(); announced && *announced > kZorvAiCoreMaxReplyBytes)
        return std::unexpected(AiError::other("ZorvAI Core returned an oversized response."));

    std::expected<std::string, AppError> text = std::unexpected(AppError::other(std::string(kUncertain)));
    try {
        if (reply->read_body) text = reply->read_body(kZorvAiCoreMaxReplyBytes + 1);
    } catch (const std::exception&) {
        text = std::unexpected(AppError::other(std::string(kUncertain)));
    }
    if (!text) return std::unexpected(AiError::other(std::string(kUncertain)));
    if (text->empty() || text->size() > kZorvAiCoreMaxReplyBytes)
        return std::unexpected(AiError::other("ZorvAI Core returned an invalid response size."));
    const std::uint64_t latency_ms = elapsed_ms(std::chrono::steady_clock::now() - start);

    ZorvAiCoreEnvelope envelope;
    try {
        envelope = records::from_json<ZorvAiCoreEnvelope>(*text);
    } catch (const std::exception&) {
        return std::unexpected(AiError::decode("ZorvAI Core returned invalid response data"));
    }
    if (envelope.meta.contract != kContract || envelope.meta.version != 1)
        return std::unexpected(AiError::decode("ZorvAI Core returned an unsupported response contract"));
    if (envelope.data.request_id != request_id)
        return std::unexpected(AiError::decode("ZorvAI Core returned a mismatched request receipt"));
    if (utf8::trim_white_space(envelope.data.model).empty())
        return std::unexpected(AiError::decode("ZorvAI Core omitted the resolved model"));

    // The id sent to the service is its receipt, not ours to hand on: the response carries none.
    return CompletionResponse{std::string(provider_id(ProviderKind::zorv_ai_core)), std::move(envelope.data.model),
                              std::move(envelope.data.content), envelope.data.usage, std::string(), latency_ms};
}

const AiProvider& zorvai_core_provider() {
    static const ZorvAiCoreProvider provider;
    return provider;
}

}  // namespace qm::ai
