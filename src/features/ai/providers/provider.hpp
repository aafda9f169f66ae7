#pragma once
// The provider operation every AI back end answers, its inputs and result, the AI layer's error,
// and the exchange the HTTP providers share: one fresh request per call under the call's
// time-out, no retry, no User-Agent, no redirects, statuses and transport failures mapped to
// AiError, latency measured around the exchange.
//
// complete() works synchronously: the engine runs it on the blocking pool. A provider holds no
// state; one shared instance serves every call at once.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/http_client.hpp"
#include "features/ai/audit_records.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The error of the AI layer. `text` holds the provider's display name (MissingKey), the reply
// body (Http) or the message (the rest).
struct AiError {
    enum class Kind { MissingKey, Http, Transport, Decode, Budget, Other };
    Kind kind = Kind::Other;
    std::uint16_t status = 0;  // Http only
    std::string text;

    static AiError missing_key(std::string_view display_name) { return {Kind::MissingKey, 0, std::string(display_name)}; }
    static AiError http(std::uint16_t status, std::string body) { return {Kind::Http, status, std::move(body)}; }
    static AiError transport(std::string text) { return {Kind::Transport, 0, std::move(text)}; }
    static AiError decode(std::string text) { return {Kind::Decode, 0, std::move(text)}; }
    static AiError budget(std::string text) { return {Kind::Budget, 0, std::move(text)}; }
    static AiError other(std::string text) { return {Kind::Other, 0, std::move(text)}; }

    // "missing api key for provider {}", "HTTP {}: {}", "transport error: {}",
    // "response decode error: {}", "budget exceeded: {}", or the text alone.
    std::string display() const;
    // Worth another provider: 429, a 5xx status, or a transport failure.
    bool retryable() const;

    bool operator==(const AiError&) const = default;
};

struct ProviderCallSettings {
    std::optional<std::string> api_key;   // used unchanged when present, even empty
    std::optional<std::string> base_url;  // none: the provider's default base
    std::chrono::nanoseconds timeout = std::chrono::seconds(120);

    bool operator==(const ProviderCallSettings&) const = default;
};

struct CompletionResponse {
    std::string provider;  // the answering provider's id ("openai", "codex_local", ...)
    std::string model;
    std::string text;
    Usage usage;
    std::string request_id;
    std::uint64_t latency_ms = 0;

    bool operator==(const CompletionResponse&) const = default;
};

using CompletionResult = std::expected<CompletionResponse, AiError>;

class AiProvider {
public:
    virtual ~AiProvider() = default;
    virtual CompletionResult complete(CompletionRequest request, ProviderCallSettings settings) const = 0;
};

// The provider that answers for a kind: the fixed table, indexed by the kind's number.
const AiProvider& provider_for(ProviderKind kind);

// Tests only: `kind` is answered by `provider` until the guard goes (guards of one kind nest).
class ProviderOverride {
public:
    ProviderOverride(ProviderKind kind, const AiProvider& provider);
    ~ProviderOverride();
    ProviderOverride(const ProviderOverride&) = delete;
    ProviderOverride& operator=(const ProviderOverride&) = delete;

private:
    ProviderKind kind_;
    const AiProvider* previous_;
};

// ---- the shared HTTP exchange ------------------------------------------------------------------

// `base_url` when present (unchanged, even empty), else `default_base`; every trailing "/"
// removed; `path` appended.
std::string provider_endpoint(const std::optional<std::string>& base_url, std::string_view default_base,
                              std::string_view path);

// A 2xx reply's body as text (each invalid UTF-8 sequence made U+FFFD) and the milliseconds
// from composing the request to the end of the body.
struct ProviderReply {
    std::string text;
    std::uint64_t latency_ms = 0;
};

// One POST of `body` (compact JSON, "application/json") with `headers`, under the settings'
// time-out, without User-Agent or redirects. A header value holding CR or LF is refused before
// anything is sent (Transport). Transport failures give Transport with the client's text (no
// credentials in it); a status outside 200..299 gives Http with the whole body.
std::expected<ProviderReply, AiError> provider_post_json(const ProviderCallSettings& settings, const std::string& url,
                                                         std::vector<http::Header> headers, std::string body);

// Milliseconds of an elapsed duration, rounded down.
std::uint64_t elapsed_ms(std::chrono::steady_clock::duration elapsed);

// A response of the provider `kind` with a fresh request id.
CompletionResponse provider_response(ProviderKind kind, std::string model, std::string text, Usage usage,
                                     std::uint64_t latency_ms);

// Reads a reply record; a failure is Decode with the reader's message.
template <class R, class Read>
std::expected<R, AiError> decode_provider_reply(std::string_view text, Read&& read) {
    try {
        return read(text);
    } catch (const std::exception& e) {
        return std::unexpected(AiError::decode(e.what()));
    }
}

}  // namespace qm::ai
