#pragma once
// A commit message for the changes staged in one repository, written by the model in the style
// the user chose, optionally with an issue's text as context and the branch's recent authors
// offered as possible co-authors. Shared by the plain generate command and the one that starts
// from an issue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

// The answer of both commands.
struct CommitSuggestion {
    std::string subject;  // at most 72 characters, no trailing full stop
    std::string body;     // without the footer lines; may be empty
    std::vector<std::string> footers;  // trailer lines ("Co-Authored-By: ..."), in order
    std::string provider;
    std::string model;
    std::string audit_id;

    bool operator==(const CommitSuggestion&) const = default;
};

constexpr auto record_fields(const CommitSuggestion*) {
    using namespace records;
    using S = CommitSuggestion;
    return record<S>("CommitSuggestion", req("subject", &S::subject), req("body", &S::body),
                     req("footers", &S::footers), req("provider", &S::provider), req("model", &S::model),
                     req("audit_id", &S::audit_id));
}

inline constexpr std::string_view kCommitMessageFeature = "ai-commit-msg";

inline constexpr std::string_view kCommitMessageSystemPrompt =
    "You are a careful git commit message author. You read diffs and produce concise, accurate messages in the "
    "requested style.";

// The user message: the style instruction, the format the answer must keep, the issue block
// (only for a non-blank issue context, trimmed), the recent authors of the branch (only when
// there are any) and the staged diff.
std::string commit_message_user_prompt(CommitStyle style, const std::optional<std::string>& custom_rule,
                                       const std::optional<std::string>& issue_context,
                                       const std::vector<std::string>& recent_authors, std::string_view staged_diff);

// The model's answer cleaned: fence stripped, subject and body split, subject clamped, trailers
// taken off the body. The provider, model and audit id are left empty.
CommitSuggestion commit_suggestion_from_answer(std::string_view answer);

// "Issue {id}: {title}\n\n{description}", each trimmed, and the whole trimmed again where it goes
// into the prompt. Throws AppError Invalid "issue title and description are both empty" when
// both are blank.
std::string issue_context_text(std::string_view id, std::string_view title, std::string_view description);

// The whole feature for one request, in this order: the provider (AppError Invalid "unknown
// provider `{id}`"), the model, the staged diff (the status reader's AppError; Invalid "no
// staged changes to summarize" with nothing staged, before the engine is called), the recent
// authors when asked for, one completion (AppError Other with the engine's text) and the
// cleaned answer. Blocking: run it on the blocking pool.
CommitSuggestion generate_commit_message(const std::shared_ptr<call::AppHandle>& app, const AiCommitGenerateReq& req);

// The request generate_commit_message runs for an issue: its repository, provider, model, style
// and custom rule, the issue's text as context and no co-author candidates. Throws like
// issue_context_text, before the provider is looked at.
AiCommitGenerateReq commit_request_from_issue(const AiCommitFromIssueReq& req);

}  // namespace qm::ai
