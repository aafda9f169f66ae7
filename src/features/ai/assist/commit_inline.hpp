#pragma once
// One commit subject line while the user types it: the staged diff, the commit style and what
// has been typed so far go to the model, which answers a line that continues or refines it.
// Writes nothing to the repository.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

// The answer of ai_commit_inline.
struct CommitInlineSuggestion {
    std::string message;  // one subject line, at most 72 characters, no trailing full stop
    std::string provider;
    std::string model;
    std::string audit_id;

    bool operator==(const CommitInlineSuggestion&) const = default;
};

constexpr auto record_fields(const CommitInlineSuggestion*) {
    using namespace records;
    using R = CommitInlineSuggestion;
    return record<R>("CommitInlineSuggestion", req("message", &R::message), req("provider", &R::provider),
                     req("model", &R::model), req("audit_id", &R::audit_id));
}

inline constexpr std::string_view kCommitInlineFeature = "ai-commit-msg-inline";

inline constexpr std::string_view kCommitInlineSystemPrompt =
    "You write a single concise commit subject line on demand. Output the line only.";

// "\n\nThe user has already typed: \"{partial}\". Continue from there or refine." with the
// partial trimmed and inserted as it is (quotes in it are not escaped); the empty text when the
// partial is absent or blank.
std::string typed_text_clause(const std::optional<std::string>& partial);

// The user message: the style text, the one-line instruction, the typed-text clause and the
// staged diff.
std::string commit_inline_user_prompt(std::string_view style_text, const std::optional<std::string>& partial,
                                      std::string_view staged_diff);

// The whole feature, in this order: the provider (AppError Invalid "unknown provider `{id}`",
// before the repository is read), the model, the staged diff (the status reader's AppError;
// Invalid "no staged changes to summarize" with nothing staged, before the engine is called), one
// completion stopping at a blank line (AppError Other with the engine's text), and the first
// clean line of the answer, clamped. An answer with no usable line gives an empty message.
// Blocking.
CommitInlineSuggestion inline_commit_subject(const std::shared_ptr<call::AppHandle>& app, const AiCommitInlineReq& req);

}  // namespace qm::ai
