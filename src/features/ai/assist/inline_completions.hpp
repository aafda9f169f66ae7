#pragma once
// Commit subject suggestions for the commit-message box as the user types: each suggestion is
// one completion over the staged diff (and what has been typed), cleaned to its first line. One
// suggestion, or a short list of distinct ones asked for one after another.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/ai/review_records.hpp"

namespace qm::ai {

// The suggestion record: {message, provider, model} (no audit id).
using InlineCommitCompletion = InlineCompletion;

inline constexpr std::string_view kInlineCompletionFeature = "ai-commit-msg";

inline constexpr std::string_view kInlineCompletionSystemPrompt =
    "You write concise git commit messages. Output the message line only, no preface, no markdown.";

// The most completions one list request asks for.
inline constexpr std::uint32_t kInlineCompletionsMax = 5;

// The user message: the instruction, the typed-text clause (commit_inline.hpp) and the staged
// diff.
std::string inline_completion_user_prompt(const std::optional<std::string>& partial, std::string_view staged_diff);

// The first line of the answer that is not blank, trimmed, without its leading "-", then
// leading "*", then leading double quotes, and without trailing double quotes, trimmed again.
// Only that line counts: when the cleaning empties it, the result is empty.
std::string first_completion_line(std::string_view answer);

// One suggestion, in this order: the provider (AppError Invalid "unknown provider"), the model
// (a requested one as sent, even empty), the staged diff (the status reader's AppError; Invalid
// "no staged changes to summarize" before the engine is called), one completion stopping at a
// blank line (AppError Other with the engine's text). Provider and model are the engine's. A
// blank message is no error. Blocking.
InlineCommitCompletion inline_commit_completions(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                                 const std::string& provider,
                                                 const std::optional<std::string>& model,
                                                 const std::optional<std::string>& partial);

// `count` suggestions (0 counts as 1, at most 5) asked one after another; a blank message or one
// already kept (trimmed texts compared exactly) is dropped. A failure before anything was kept is
// the call's error; after that it ends the list quietly. `partial` is echoed as sent ("" for
// none). Blocking.
InlineCompletions inline_commit_completion_list(const std::shared_ptr<call::AppHandle>& app,
                                                const InlineCompletionsReq& req);

}  // namespace qm::ai
