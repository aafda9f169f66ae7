#pragma once
// A commit message scored by the model against the user's commit style: a score, whether it
// passes, what is wrong and a corrected version. The judgement is the model's; locally only the
// pass mark (when the model gives no pass flag), the defaults for missing or malformed members
// and a fixed verdict for an answer without JSON apply. Reads nothing from the repository.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/ai/commit_records.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

inline constexpr std::string_view kCommitLintFeature = "ai-commit-lint";

// The score a message needs to pass when the model does not say whether it does.
inline constexpr std::uint32_t kCommitLintPassMark = 70;

inline constexpr std::string_view kCommitLintSystemPrompt =
    "You score commit messages strictly against the user's style guide. STRICT JSON output.";

// The single finding of an answer that holds no JSON.
inline constexpr std::string_view kUnparseableVerdict = "AI did not return parseable JSON; cannot score.";

// The user message: the scoring instructions around the style text, the JSON shape asked for,
// and the message exactly as given between two lines of backquotes.
std::string commit_lint_user_prompt(std::string_view style_text, std::string_view message);

// The model's verdict read leniently; never fails. Provider, model and audit id are left empty.
//  - no JSON: score 0, not passing, one "error" finding kUnparseableVerdict;
//  - JSON that is no object: score 0, not passing, no findings;
//  - an object: "score" when it is a whole JSON number from 0 to 2^32 - 1 (anything else 0;
//    not clamped to 100); "passes" when it is a boolean, else score >= 70; "issues" elements that are
//    objects with a non-empty string "message" (severity: their string "severity" verbatim, else
//    "warn"); "suggested_rewrite" when it is a string.
CommitLintScore lint_verdict_from_answer(std::string_view answer);

// The whole feature, in this order: the provider (AppError Invalid "unknown provider `{id}`"),
// the model, the message (AppError Invalid "message is empty" when it holds only white space; the
// engine is not called), one completion (AppError Other with the engine's text), the verdict.
// The repository, when given, only travels with the request. Blocking.
CommitLintScore lint_commit_message(const std::shared_ptr<call::AppHandle>& app, const AiCommitLintReq& req);

}  // namespace qm::ai
