#pragma once
// Records of the AI features written to the front end: how a provider descriptor names the way the
// user signs in and pays, the chat message of the hosted service, inline commit-message
// completions and review findings; and the picking of text parts out of the local command-line
// agent's reply. Written only, keys in declaration order, an absent optional value as null.
//
// Provider kinds as settings files name them are `ProviderKind` (features/ai/usage_records.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::ai {

// How the user signs in to a provider; "authentication" of a provider descriptor.
enum class AuthenticationMode { qvx_account_device, chat_gpt_session, cli_session, provider_api_key, local_runtime };

constexpr auto keyword_spellings(const AuthenticationMode*) {
    using A = AuthenticationMode;
    return records::keyword<A>("AuthenticationMode", {
                                                         {A::qvx_account_device, "qvx_account_device"},
                                                         {A::chat_gpt_session, "chat_gpt_session"},
                                                         {A::cli_session, "cli_session"},
                                                         {A::provider_api_key, "provider_api_key"},
                                                         {A::local_runtime, "local_runtime"},
                                                     });
}

// How a provider's use is paid; "billing" of a provider descriptor, after "authentication".
enum class BillingMode { pay_by_zorv_credits, chat_gpt_subscription, provider_subscription, provider_account, local_compute };

constexpr auto keyword_spellings(const BillingMode*) {
    using B = BillingMode;
    return records::keyword<B>("BillingMode", {
                                                  {B::pay_by_zorv_credits, "pay_by_zorv_credits"},
                                                  {B::chat_gpt_subscription, "chat_gpt_subscription"},
                                                  {B::provider_subscription, "provider_subscription"},
                                                  {B::provider_account, "provider_account"},
                                                  {B::local_compute, "local_compute"},
                                              });
}

// One message of the conversation sent to the maker's hosted AI service.
struct ChatMessage {
    std::string role;
    std::string content;
};

constexpr auto record_fields(const ChatMessage*) {
    using namespace records;
    return record<ChatMessage>("ChatMessage", req("role", &ChatMessage::role), req("content", &ChatMessage::content));
}

// One proposed commit message (`ai_commit_inline_complete`).
struct InlineCompletion {
    std::string message;
    std::string provider;
    std::string model;
};

constexpr auto record_fields(const InlineCompletion*) {
    using namespace records;
    using R = InlineCompletion;
    return record<R>("InlineCompletion", req("message", &R::message), req("provider", &R::provider),
                     req("model", &R::model));
}

// The result of `ai_commit_inline_completions`: the proposals for the message typed so far.
struct InlineCompletions {
    std::vector<InlineCompletion> suggestions;
    std::string partial;
};

constexpr auto record_fields(const InlineCompletions*) {
    using namespace records;
    using R = InlineCompletions;
    return record<R>("InlineCompletions", req("suggestions", &R::suggestions), req("partial", &R::partial));
}

// One finding of an AI review; a finding about the change as a whole has no file and no line.
struct AiReviewFinding {
    std::string severity;
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
    std::string message;
    std::optional<std::string> suggestion;

    bool operator==(const AiReviewFinding&) const = default;
};

constexpr auto record_fields(const AiReviewFinding*) {
    using namespace records;
    using R = AiReviewFinding;
    return record<R>("AiReviewFinding", req("severity", &R::severity), opt("file", &R::file), opt("line", &R::line),
                     req("message", &R::message), opt("suggestion", &R::suggestion));
}

// The result of `ai_review_diff`.
struct AiReviewDiffResult {
    std::vector<AiReviewFinding> comments;
    std::string summary;
    std::string provider;
    std::string model;
};

constexpr auto record_fields(const AiReviewDiffResult*) {
    using namespace records;
    using R = AiReviewDiffResult;
    return record<R>("AiReviewDiffResult", req("comments", &R::comments), req("summary", &R::summary),
                     req("provider", &R::provider), req("model", &R::model));
}

// The result of `ai_review_file`.
struct AiReviewFileResult {
    std::string file;
    std::string markdown;
    std::vector<AiReviewFinding> findings;
    std::string provider;
    std::string model;
};

constexpr auto record_fields(const AiReviewFileResult*) {
    using namespace records;
    using R = AiReviewFileResult;
    return record<R>("AiReviewFileResult", req("file", &R::file), req("markdown", &R::markdown),
                     req("findings", &R::findings), req("provider", &R::provider), req("model", &R::model));
}

// The text parts of the local command-line agent's reply content, in order: each string element
// itself, or the "text" string of an object element; anything else (images, tool calls) is
// passed over. Empty when `content` is no array.
inline std::vector<std::string> reply_text_parts(const nlohmann::json& content) {
    std::vector<std::string> out;
    if (!content.is_array()) return out;
    for (const auto& part : content) {
        if (part.is_string()) {
            out.push_back(part.get<std::string>());
        } else if (part.is_object()) {
            auto text = part.find("text");
            if (text != part.end() && text->is_string()) out.push_back(text->get<std::string>());
        }
    }
    return out;
}

}  // namespace qm::ai
