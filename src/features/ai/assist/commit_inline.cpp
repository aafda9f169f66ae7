/*
 * Asks the model for a single commit subject that fits the staged diff and whatever the user has
 * typed. The entry point settles provider and model, reads the staged diff, has the prompt helpers
 * wrap it in instructions, runs one completion and reduces the answer to one line. Nothing is kept
 * between calls.
 */
#include "features/ai/assist/commit_inline.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_context.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {

namespace {

constexpr float kTemperature = 0.2F;
constexpr std::uint32_t kMaxTokens = 80;

}  // namespace

std::string typed_text_clause(const std::optional<std::string>& partial) {
    if (!partial) return {};
    // "  fix login " is quoted as "fix login", while a text of blanks alone is treated like no
    // text at all.
    const std::string_view typed = trim_text(*partial);
    if (typed.empty()) return {};
    return fmt::format("\n\nThe user has already typed: \"{}\". Continue from there or refine.", typed);
}

std::string commit_inline_user_prompt(std::string_view style_text, const std::optional<std::string>& partial,
                                      std::string_view staged_diff) {
    std::string prompt(style_text);
    prompt += "\n\nReturn ONLY the single-line commit subject, no quotes, no preamble, no body.";
    prompt += typed_text_clause(partial);
    // The diff goes last and without a fence, so anything appended after it would read as part of
    // the diff.
    prompt += "\n\nStaged diff:\n";
    prompt += staged_diff;
    return prompt;
}

CommitInlineSuggestion inline_commit_subject(const std::shared_ptr<call::AppHandle>& app, const AiCommitInlineReq& req) {
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::commit);
    const std::string model = model_or_default(req.model, kind);

    const StagedContext staged = staged_diff_for_commit(req.repo);
    // The diff text decides, not staged.paths: a file whose diff could not be read is listed
    // without text, and if there is nothing else the request ends here.
    if (staged.diff.empty()) throw AppError::invalid("no staged changes to summarize");

    const FeaturePrompt prompt{
        .feature = std::string(kCommitInlineFeature),
        .system = std::string(kCommitInlineSystemPrompt),
        .user = commit_inline_user_prompt(commit_style_instruction(req.style, req.custom_rule), req.partial,
                                          staged.diff),
        .max_tokens = kMaxTokens,
        .temperature = kTemperature,
        .stop = std::vector<std::string>{"\n\n"},  // one line is all that is wanted
        .repo = req.repo,
    };
    FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    // The line is picked before it is clamped, so the length limit counts that line alone. The
    // stop sequence does not ensure one line, since a single line break does not trigger it.
    return {clamp_subject_line(first_clean_line(answer.text)), std::move(answer.provider), std::move(answer.model),
            std::move(answer.audit_id)};
}

}  // namespace qm::ai
