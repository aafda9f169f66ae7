/*
 * Carries one provider call over HTTP and turns its outcome into a value: a reply text with its
 * latency, or an AiError. The key and the address are prepared separately, then provider_post_json
 * checks the headers, sends the request and sorts the result by status, and provider_response
 * wraps the text a caller has read out of the reply. The functions share no state, so calls can
 * run at the same time without a lock.
 */
#include "features/ai/providers/provider.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "features/ai/provider_keys.hpp"

namespace qm::ai {

std::expected<std::string, AiError> provider_api_key(const ProviderCallSettings& settings,
                                                     std::string_view display_name) {
    if (!settings.api_key) return std::unexpected(AiError::missing_key(display_name));
    // A line break would end the header early and let the rest of the key start a header of
    // its own; the text names the provider only, never the key.
    if (settings.api_key->find_first_of("\r\n") != std::string::npos)
        return std::unexpected(AiError::transport(
            fmt::format("the API key for {} holds a line break; nothing was sent", display_name)));
    return *settings.api_key;
}

std::string provider_endpoint(const std::optional<std::string>& base_url, std::string_view default_base,
                              std::string_view path) {
    std::string url = base_url ? *base_url : std::string(default_base);
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += path;
    return url;
}

// Zero and negative counts are answered before the cast, because a negative count made unsigned
// would become an enormous latency. 1,999,999 ns gives 1.
std::uint64_t elapsed_ms(std::chrono::steady_clock::duration elapsed) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    return ns <= 0 ? 0 : static_cast<std::uint64_t>(ns) / 1'000'000u;
}

std::expected<ProviderReply, AiError> provider_post_json(const ProviderCallSettings& settings, const std::string& url,
                                                         std::vector<http::Header> headers, std::string body) {
    // A line break in a header value would start a header of the caller's choosing.
    for (const auto& h : headers)
        if (h.value.find_first_of("\r\n") != std::string::npos || h.name.find_first_of("\r\n:") != std::string::npos)
            return std::unexpected(
                AiError::transport(fmt::format("the header {} holds a line break; nothing was sent", h.name)));

    http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = std::move(headers);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
    auto total = std::chrono::duration_cast<std::chrono::milliseconds>(settings.timeout);
    // Zero would mean no limit to the client; the call always has one.
    request.timeout = total.count() > 0 ? total : std::chrono::milliseconds(1);
    // Connecting is part of the whole call, so its limit is lowered to the total when that is
    // shorter; a longer default stays out of effect.
    request.connect_timeout = std::min(request.connect_timeout, request.timeout);
    // A 3xx reply comes back as it is and fails the status test below, so the headers, key
    // included, are not sent on to the address it names.
    request.follow_redirects = false;
    request.send_user_agent = false;

    http::Client client;
    const auto start = std::chrono::steady_clock::now();
    http::Response reply;
    // Exceptions of the client end here: callers get a transport error as a value and need no try
    // block of their own around the exchange.
    try {
        reply = client.send(request);
    } catch (const AppError& e) {
        return std::unexpected(AiError::transport(e.what()));
    } catch (const std::exception& e) {
        return std::unexpected(AiError::transport(e.what()));
    }
    // Converted before the status is looked at, so the body carried by an Http error is valid
    // UTF-8 as well.
    ProviderReply out{utf8::lossy(reply.body), elapsed_ms(std::chrono::steady_clock::now() - start)};
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(AiError::http(static_cast<std::uint16_t>(reply.status), std::move(out.text)));
    return out;
}

CompletionResponse provider_response(ProviderKind kind, std::string model, std::string text, Usage usage,
                                     std::uint64_t latency_ms) {
    return {std::string(provider_id(kind)), std::move(model), std::move(text), usage, uuid::new_v4(), latency_ms};
}

}  // namespace qm::ai
