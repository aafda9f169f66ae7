/*
 * Asks a model for commit subject lines based on the staged diff. A single suggestion runs from
 * provider check through diff and prompt to one completion, whose text is reduced to one cleaned
 * line. The list variant repeats that whole path in sequence and keeps the distinct results.
 */
#include "features/ai/assist/inline_completions.hpp"

#include <algorithm>
#include <set>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_context.hpp"
#include "features/ai/assist/commit_inline.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {

namespace {

constexpr float kTemperature = 0.2F;
constexpr std::uint32_t kMaxTokens = 60;

// Removes a whole run of `c`, not just one; an empty view comes back empty.
std::string_view drop_leading(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    return text;
}

}  // namespace

std::string inline_completion_user_prompt(const std::optional<std::string>& partial, std::string_view staged_diff) {
    std::string prompt =
        "Summarize the following staged diff as a single-line git commit subject. Use imperative mood, under 72 "
        "characters, no trailing period, no quotes.";
    prompt += typed_text_clause(partial);
    prompt += "\n\n";
    prompt += staged_diff;
    return prompt;
}

std::string first_completion_line(std::string_view answer) {
    for (std::string_view line : commit_text_lines(answer)) {
        std::string_view text = trim_text(line);
        if (text.empty()) continue;
        // The innermost call runs first, so dashes go before asterisks and asterisks before
        // quotes: `-*"Add parser"` becomes `Add parser`. A dash that follows a quote stays.
        text = drop_leading(drop_leading(drop_leading(text, '-'), '*'), '"');
        while (!text.empty() && text.back() == '"') text.remove_suffix(1);
        return std::string(trim_text(text));
    }
    return {};
}

InlineCommitCompletion inline_commit_completions(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                                 const std::string& provider,
                                                 const std::optional<std::string>& model,
                                                 const std::optional<std::string>& partial) {
    const ProviderKind kind = resolve_feature_provider(provider, FrameForm::other);
    const std::string chosen_model = model_as_sent(model, kind);

    const StagedContext staged = staged_diff_for_commit(repo);
    // Tested before the prompt is built, so an empty index costs no model call.
    if (staged.diff.empty()) throw AppError::invalid("no staged changes to summarize");

    // The blank-line stop ends generation after the first paragraph, since only one line of the
    // answer is used.
    const FeaturePrompt prompt{
        .feature = std::string(kInlineCompletionFeature),
        .system = std::string(kInlineCompletionSystemPrompt),
        .user = inline_completion_user_prompt(partial, staged.diff),
        .max_tokens = kMaxTokens,
        .temperature = kTemperature,
        .stop = std::vector<std::string>{"\n\n"},
        .repo = repo,
    };
    FeatureAnswer answer = complete_feature(app, kind, chosen_model, prompt);
    return {first_completion_line(answer.text), std::move(answer.provider), std::move(answer.model)};
}

InlineCompletions inline_commit_completion_list(const std::shared_ptr<call::AppHandle>& app,
                                                const InlineCompletionsReq& req) {
    // The clamp bounds the model calls, not the suggestions: 0 becomes 1 and 9 becomes 5. Dropped
    // answers are not asked for again, so 3 calls with one duplicate give 2 suggestions.
    const std::uint32_t calls = std::clamp<std::uint32_t>(req.count, 1, kInlineCompletionsMax);
    InlineCompletions answer;
    answer.partial = req.partial.value_or("");
    // `std::less<>` lets `contains` take a string_view without building a string for each lookup.
    std::set<std::string, std::less<>> seen;
    for (std::uint32_t i = 0; i < calls; ++i) {
        InlineCommitCompletion suggestion;
        try {
            // Each round reads the staged diff anew, so a change to the index between rounds shows
            // in the later suggestions.
            suggestion = inline_commit_completions(app, req.repo, req.provider, req.model, req.partial);
        } catch (const AppError&) {
            // Once something is kept, a later failure only ends the list.
            if (answer.suggestions.empty()) throw;
            break;
        }
        // `key` is a view into `suggestion.message`, so it has to be copied into `seen` before the
        // suggestion is moved into the list.
        const std::string_view key = trim_text(suggestion.message);
        if (key.empty() || seen.contains(key)) continue;
        seen.emplace(key);
        answer.suggestions.push_back(std::move(suggestion));
    }
    return answer;
}

}  // namespace qm::ai
