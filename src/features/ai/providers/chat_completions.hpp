#pragma once
// The one body of the six providers that speak chat completions: xAI, Mistral, Azure OpenAI,
// OpenRouter, a custom compatible endpoint and LM Studio. They run the same steps (key, address,
// body, one POST, reply read by the shared answer rule) and differ only in what a
// `ChatProviderProfile` holds: where the address comes from, how the key goes out, a few fixed
// headers, the body form, and the record names their reply is read under.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "features/ai/chat_wire_records.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

enum class ChatKeyRule : std::uint8_t {
    required_bearer,     // MissingKey without one; "Authorization: Bearer <key>"
    optional_bearer,     // "Authorization: Bearer <key>" only for a present, non-empty key
    required_api_key,    // MissingKey without one; "api-key: <key>" (Azure)
};

enum class ChatEndpointRule : std::uint8_t {
    default_base,    // the caller's base, else the provider's default; then "/v1/chat/completions"
    required_base,   // the caller's base, else the stored one; blank or none fails (custom)
    azure_resource,  // as required_base, then split into resource and API version; the model
                     // names the deployment in the address
};

struct FixedHeader {
    std::string_view name;
    std::string_view value;
};

// Reads a 2xx reply under the provider's own record names and applies the answer rule.
using ChatReplyReader = std::expected<ChatCompletionsAnswer, AiError> (*)(std::string_view body,
                                                                          const CompletionRequest& request,
                                                                          std::string_view provider_id);

template <const ChatReplyNames& N>
std::expected<ChatCompletionsAnswer, AiError> read_chat_answer(std::string_view body, const CompletionRequest& request,
                                                               std::string_view provider_id) {
    auto reply = decode_provider_reply<ChatCompletionsResponse<N>>(
        body, [](std::string_view text) { return read_chat_completions_reply<N>(text); });
    if (!reply) return std::unexpected(std::move(reply.error()));
    return chat_completions_answer<N>(*reply, request, provider_id);
}

struct ChatProviderProfile {
    ProviderKind kind;
    std::string_view display_name;  // carried by MissingKey (keyed providers only)
    ChatKeyRule key;
    ChatEndpointRule endpoint;
    std::string_view default_base;  // default_base rule only
    std::span<const FixedHeader> extra_headers;
    ChatForm form;
    ChatReplyReader read_reply;
};

class ChatCompletionsProvider final : public AiProvider {
public:
    explicit constexpr ChatCompletionsProvider(ChatProviderProfile profile) : profile_(profile) {}

    CompletionResult complete(CompletionRequest request, ProviderCallSettings settings) const override;

    // The address one call goes to, or the failure that ends the call before anything is sent
    // (custom or Azure without an endpoint, Azure without a deployment). Reads the stored
    // endpoint of custom and Azure when the settings carry no base.
    std::expected<std::string, AiError> endpoint(const CompletionRequest& request,
                                                 const ProviderCallSettings& settings) const;

    const ChatProviderProfile& profile() const { return profile_; }

private:
    ChatProviderProfile profile_;
};

// An Azure base URL as configured, taken apart: the resource endpoint (no trailing "/", cut
// before any "/openai/deployments/" it holds, so a full chat-completions URL can be pasted) and
// the API version ("2024-08-01-preview" unless an "api-version=" piece of its query names
// another; the last such piece wins; nothing else of the query is kept).
struct AzureBase {
    std::string endpoint;
    std::string api_version;

    bool operator==(const AzureBase&) const = default;
};
AzureBase split_azure_base_url(std::string_view base_url);

inline constexpr std::string_view kCustomNeedsBase =
    "custom provider requires a base_url (set under Settings > AI > Providers > Custom)";
inline constexpr std::string_view kAzureNeedsBase =
    "Azure OpenAI requires a base_url (your resource endpoint, such as YOUR-RESOURCE.openai.azure.com)";
inline constexpr std::string_view kAzureNeedsDeployment = "Azure OpenAI requires `model` set to the deployment name";

// The six providers of the table.
const ChatCompletionsProvider& xai_provider();
const ChatCompletionsProvider& mistral_provider();
const ChatCompletionsProvider& azure_openai_provider();
const ChatCompletionsProvider& openrouter_provider();
const ChatCompletionsProvider& custom_provider();
const ChatCompletionsProvider& lmstudio_provider();

}  // namespace qm::ai
