#pragma once
// The records of one AI request as the prompt audit log keeps it (one JSON file per request):
// the request with its messages, what redaction replaced, and the entry with the provider's
// answer, token counts, cost estimate and outcome.
//
// Every key is written every time, an absent value as null, in the order below; reading skips
// keys it does not know, so an entry written by a newer build still reads (and loses them when
// written again). The request stored is the redacted one: no secret the redaction knows reaches
// the file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/provider_reply_records.hpp"

namespace qm::ai {

// Message and Usage are declared with the provider records (provider_reply_records.hpp), which
// send and read them.

struct CompletionRequest {
    std::string model;
    std::vector<Message> messages;
    std::optional<std::uint32_t> max_tokens;
    std::optional<float> temperature;
    std::optional<std::vector<std::string>> stop;
    std::optional<std::string> repo;
    std::optional<std::string> feature;
    std::optional<std::string> template_id;

    bool operator==(const CompletionRequest&) const = default;
};

constexpr auto record_fields(const CompletionRequest*) {
    using namespace records;
    using R = CompletionRequest;
    return record<R>("CompletionRequest",
                     req("model", &R::model),
                     req("messages", &R::messages),
                     opt("max_tokens", &R::max_tokens),
                     opt("temperature", &R::temperature),
                     opt("stop", &R::stop),
                     opt("repo", &R::repo),
                     opt("feature", &R::feature),
                     opt("template_id", &R::template_id));
}

// What redaction replaced in one request: the total and the count per rule, by rule name.
struct RedactionStats {
    std::uint32_t total_matches = 0;
    std::map<std::string, std::uint32_t> by_pattern;

    bool operator==(const RedactionStats&) const = default;
};

constexpr auto record_fields(const RedactionStats*) {
    using namespace records;
    return record<RedactionStats>("RedactionStats",
                                  def("total_matches", &RedactionStats::total_matches),
                                  def("by_pattern", &RedactionStats::by_pattern))
        .settings_rules();  // the array form may end early; the missing fields take their defaults
}

// "success" is also the outcome of an entry written before the provider was called.
enum class AuditOutcome { success, error, blocked };

constexpr auto keyword_spellings(const AuditOutcome*) {
    return records::keyword<AuditOutcome>("AuditOutcome", {
                                                              {AuditOutcome::success, "success"},
                                                              {AuditOutcome::error, "error"},
                                                              {AuditOutcome::blocked, "blocked"},
                                                          });
}

struct AuditEntry {
    std::string audit_id;  // also the entry's file name
    std::string provider;
    std::string model;
    std::optional<std::string> feature;
    std::optional<std::string> repo;
    std::optional<std::string> template_id;
    std::string created_at;
    RedactionStats redaction;
    CompletionRequest request;  // as sent, after redaction
    std::optional<std::string> response_text;
    std::optional<Usage> usage;
    double estimated_cost_usd = 0;
    std::optional<std::uint64_t> latency_ms;
    AuditOutcome outcome = AuditOutcome::success;
    std::optional<std::string> error;

    bool operator==(const AuditEntry&) const = default;
};

constexpr auto record_fields(const AuditEntry*) {
    using namespace records;
    using R = AuditEntry;
    return record<R>("AuditEntry",
                     req("audit_id", &R::audit_id),
                     req("provider", &R::provider),
                     req("model", &R::model),
                     opt("feature", &R::feature),
                     opt("repo", &R::repo),
                     opt("template_id", &R::template_id),
                     req("created_at", &R::created_at),
                     req("redaction", &R::redaction),
                     req("request", &R::request),
                     opt("response_text", &R::response_text),
                     opt("usage", &R::usage),
                     req("estimated_cost_usd", &R::estimated_cost_usd),
                     opt("latency_ms", &R::latency_ms),
                     req("outcome", &R::outcome),
                     opt("error", &R::error));
}

}  // namespace qm::ai
