#pragma once
// The provider operation every AI back end answers (its settings, answer and error are in
// features/ai/completion_result.hpp), and the exchange the HTTP providers share: one fresh
// request per call under the call's time-out, no retry, no User-Agent, no redirects, statuses
// and transport failures mapped to AiError, latency measured around the exchange.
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
#include "features/ai/completion_result.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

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

// The key a provider sends: MissingKey carrying `display_name` when the settings hold none (an
// empty key is sent as it is). A key holding CR or LF is refused here, before anything is sent
// (Transport, as a request that cannot be composed), with a text that does not show the key.
std::expected<std::string, AiError> provider_api_key(const ProviderCallSettings& settings,
                                                     std::string_view display_name);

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

// Writes a request body; a text that cannot be written (not UTF-8) is Other with the writer's
// message, returned before anything is sent.
template <class Write>
std::expected<std::string, AiError> encode_provider_request(Write&& write) {
    try {
        return write();
    } catch (const std::exception& e) {
        return std::unexpected(AiError::other(e.what()));
    }
}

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
