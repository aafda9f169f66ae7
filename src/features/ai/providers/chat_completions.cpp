/*
 * Runs a chat-completions call for several providers with one piece of code, steered by the
 * profile each provider object was built with. The profile's rules decide how the key is checked
 * and sent and how the address is formed; its function pointer reads the reply under the
 * provider's own record names. Key and address are settled before the body is written, so a
 * missing one ends the call with nothing sent. The provider objects are constants and keep no
 * state between calls.
 */
#include "features/ai/providers/chat_completions.hpp"

#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider_endpoints.hpp"
#include "core/platform/url.hpp"

namespace qm::ai {
namespace {

// Used by the default_base and required_base rules; the Azure address has a path of its own, built
// in endpoint().
constexpr std::string_view kChatPath = "/v1/chat/completions";
constexpr std::string_view kAzureDefaultApiVersion = "2024-08-01-preview";

// Removes every slash at the end, not just one: "host//" becomes "host". The empty test must come
// first, since back() on an empty string is undefined and a text of slashes alone shrinks to
// nothing.
void drop_trailing_slashes(std::string& text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
}

// The caller's base, else the one stored for the provider; none or a blank one is none.
std::optional<std::string> required_base(ProviderKind kind, const ProviderCallSettings& settings) {
    return provider_call_address(kind, settings.base_url);
}

}  // namespace

// For example, "host/openai/deployments/d/chat/completions?x=1&api-version=v2" gives the endpoint
// "host" and the version "v2".
AzureBase split_azure_base_url(std::string_view base_url) {
    std::string text(base_url);
    drop_trailing_slashes(text);
    // The endpoint starts as the whole trimmed text, so a base without a query needs no further
    // step than the deployment cut below.
    AzureBase out{text, std::string(kAzureDefaultApiVersion)};
    if (auto q = text.find('?'); q != std::string::npos) {
        std::string_view query = std::string_view(text).substr(q + 1);
        constexpr std::string_view kKey = "api-version=";
        // Each round takes the piece up to the next "&". On the last piece amp is npos, so substr
        // takes the rest and the loop ends; testing for that before remove_prefix matters, as
        // there is no "&" left to step over.
        while (true) {
            const auto amp = query.find('&');
            const std::string_view piece = query.substr(0, amp);
            if (piece.starts_with(kKey)) out.api_version = std::string(piece.substr(kKey.size()));
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
        out.endpoint = text.substr(0, q);
        // A second trim is needed because the first saw only the end of the full text: in
        // "host/?x=1" the slash stands before the "?" and shows up at the end only now.
        drop_trailing_slashes(out.endpoint);
    }
    if (auto cut = out.endpoint.find("/openai/deployments/"); cut != std::string::npos) out.endpoint.resize(cut);
    return out;
}

std::expected<std::string, AiError> ChatCompletionsProvider::endpoint(const CompletionRequest& request,
                                                                      const ProviderCallSettings& settings) const {
    // Only default_base leaves the switch and reaches the return at the end; the other two rules
    // return inside their case, because they may not fall back to a default base.
    switch (profile_.endpoint) {
        case ChatEndpointRule::default_base: break;
        case ChatEndpointRule::required_base: {
            auto base = required_base(profile_.kind, settings);
            if (!base) return std::unexpected(AiError::other(std::string(kCustomNeedsBase)));
            // The base is known to be set here, hence the empty default.
            return provider_endpoint(base, {}, kChatPath);
        }
        case ChatEndpointRule::azure_resource: {
            auto base = required_base(profile_.kind, settings);
            if (!base) return std::unexpected(AiError::other(std::string(kAzureNeedsBase)));
            const AzureBase azure = split_azure_base_url(*base);
            // A model of blanks alone counts as no deployment. The view points into request.model,
            // which outlives its use here.
            const std::string_view deployment = utf8::trim_white_space(request.model);
            if (deployment.empty()) return std::unexpected(AiError::other(std::string(kAzureNeedsDeployment)));
            // The model and the version are encoded as components so that a character such as "/"
            // or "&" in them stays part of the value and does not change the shape of the address.
            // The endpoint is inserted as it stands.
            return fmt::format("{}/openai/deployments/{}/chat/completions?api-version={}", azure.endpoint,
                               url::encode_component(deployment), url::encode_component(azure.api_version));
        }
    }
    return provider_endpoint(settings.base_url, profile_.default_base, kChatPath);
}

CompletionResult ChatCompletionsProvider::complete(CompletionRequest request, ProviderCallSettings settings) const {
    std::optional<std::string> key;
    // Both required rules go through the shared key check, so past this block their key is set.
    // Since this precedes the address, a call lacking both key and base reports the key.
    if (profile_.key != ChatKeyRule::optional_bearer) {
        auto checked = provider_api_key(settings, profile_.display_name);
        if (!checked) return std::unexpected(std::move(checked.error()));
        key = std::move(*checked);
    } else if (settings.api_key && !settings.api_key->empty()) {
        key = settings.api_key;  // a line break in it is refused with the headers, before sending
    }

    auto url = endpoint(request, settings);
    if (!url) return std::unexpected(std::move(url.error()));

    std::vector<http::Header> headers;
    // Without a key, which only the optional rule allows to get this far, no authentication header
    // is sent at all.
    if (key) {
        if (profile_.key == ChatKeyRule::required_api_key)
            headers.push_back({"api-key", *key});
        else
            headers.push_back({"Authorization", "Bearer " + *key});
    }
    for (const FixedHeader& h : profile_.extra_headers) headers.push_back({std::string(h.name), std::string(h.value)});

    std::string body;
    // A record that cannot be written is thrown as WriteError; it is turned into a returned error
    // here, like the other failures of the call.
    try {
        body = chat_completions_body(request, profile_.form);
    } catch (const records::WriteError& e) {
        return std::unexpected(AiError::other(fmt::format("the request cannot be written: {}", e.what())));
    }

    auto reply = provider_post_json(settings, *url, std::move(headers), std::move(body));
    if (!reply) return std::unexpected(std::move(reply.error()));
    // The request is needed again to work out the answer, so the steps before this must not move
    // from it.
    auto answer = profile_.read_reply(reply->text, request, provider_id(profile_.kind));
    if (!answer) return std::unexpected(std::move(answer.error()));
    return provider_response(profile_.kind, std::move(answer->model), std::move(answer->text), answer->usage,
                             reply->latency_ms);
}

// ---- the six providers --------------------------------------------------------------------

namespace {

// OpenRouter ranks and attributes the apps that call it by these two headers.
constexpr std::array<FixedHeader, 2> kOpenRouterAttribution{{
    {"HTTP-Referer", "https://www.zorvharbor.com/"},
    {"X-Title", "Quillmoor"},
}};

// The profiles below are filled by position, in the order of ChatProviderProfile's fields, so a
// field added or moved there has to be followed in each of them. Every reader is its own instance
// of read_chat_answer, fixed to one set of names.
const ChatCompletionsProvider kXai{{ProviderKind::grok, "xAI Grok", ChatKeyRule::required_bearer,
                                    ChatEndpointRule::default_base, "https://api.x.ai", {}, ChatForm::plain,
                                    &read_chat_answer<kGrokNames>}};
const ChatCompletionsProvider kMistral{{ProviderKind::mistral, "Mistral", ChatKeyRule::required_bearer,
                                        ChatEndpointRule::default_base, "https://api.mistral.ai", {}, ChatForm::plain,
                                        &read_chat_answer<kMistralNames>}};
// No default base is given, because the azure_resource rule returns before the default would be
// read.
const ChatCompletionsProvider kAzureOpenAi{{ProviderKind::azure_open_ai, "Azure OpenAI", ChatKeyRule::required_api_key,
                                            ChatEndpointRule::azure_resource, {}, {}, ChatForm::azure,
                                            &read_chat_answer<kAzureNames>}};
// The base ends in "/api", so calls go to "/api/v1/chat/completions". The profile only keeps a
// span over the attribution headers, which works because that array lives as long as the program.
const ChatCompletionsProvider kOpenRouter{{ProviderKind::open_router, "OpenRouter", ChatKeyRule::required_bearer,
                                           ChatEndpointRule::default_base, "https://openrouter.ai/api",
                                           kOpenRouterAttribution, ChatForm::plain,
                                           &read_chat_answer<kOpenRouterNames>}};
// The display name stays empty here and for LM Studio: it is read only in the check of a required
// key.
const ChatCompletionsProvider kCustom{{ProviderKind::custom, {}, ChatKeyRule::optional_bearer,
                                       ChatEndpointRule::required_base, {}, {}, ChatForm::with_stream,
                                       &read_chat_answer<kCustomNames>}};
// The default base is this machine's own loopback address, so a call works with neither a key nor
// a base set.
const ChatCompletionsProvider kLmStudio{{ProviderKind::lm_studio, {}, ChatKeyRule::optional_bearer,
                                         ChatEndpointRule::default_base, "http://127.0.0.1:1234", {},
                                         ChatForm::with_stream, &read_chat_answer<kLmStudioNames>}};

}  // namespace

const ChatCompletionsProvider& xai_provider() { return kXai; }
const ChatCompletionsProvider& mistral_provider() { return kMistral; }
const ChatCompletionsProvider& azure_openai_provider() { return kAzureOpenAi; }
const ChatCompletionsProvider& openrouter_provider() { return kOpenRouter; }
const ChatCompletionsProvider& custom_provider() { return kCustom; }
const ChatCompletionsProvider& lmstudio_provider() { return kLmStudio; }

}  // namespace qm::ai
