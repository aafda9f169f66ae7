#pragma once
// What one provider call is given beside the request, what it answers, and the error of the AI
// layer. The completion path (complete.hpp) returns them to its callers and every provider
// (providers/) fills them.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "features/ai/provider_reply_records.hpp"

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

}  // namespace qm::ai
