/*
 * Asks the model for alternative names for a symbol, cleans the answer into a list and renders a
 * small before-and-after text for the first name. suggest_renames cuts the snippet once and uses
 * that same cut for the prompt and the preview, so the preview shows no line that the model was
 * not sent.
 */
#include "features/ai/assist/rename_suggestions.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/repo_source_files.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kRenameSystem =
    "You are a refactoring assistant. You suggest concise, idiomatic identifier names. Use snake_case for "
    "Rust/Python, camelCase for JS/TS, PascalCase for types.";

}  // namespace

std::vector<std::string> rename_suggestion_lines(std::string_view answer) {
    return answer_list_lines(answer, kRenameMaxSuggestions, kRenameMaxNameBytes);
}

std::string rename_diff_preview(std::string_view snippet, std::string_view symbol, std::string_view new_name) {
    std::string out;
    const auto lines = text_lines(snippet);
    for (std::size_t i = 0; i < lines.size() && i < kRenamePreviewLines; ++i) {
        // An empty symbol would match everywhere; the command never asks for one.
        if (symbol.empty() || lines[i].find(symbol) == std::string_view::npos) continue;
        std::string renamed(lines[i]);
        // Works on a copy, as the "-" row needs the line unchanged. Renaming `n` to `count` turns
        // "n + n" into "count + count".
        utf8::replace_all(renamed, symbol, new_name);
        out += fmt::format("- {}: {}\n+ {}: {}\n", i + 1, lines[i], i + 1, renamed);
    }
    // Every matching line adds text, so an empty result means that no line matched.
    if (out.empty())
        out = fmt::format("(rename `{}` -> `{}` had no occurrences in the visible snippet)\n", symbol, new_name);
    return out;
}

RenameResult suggest_renames(const std::shared_ptr<call::AppHandle>& app, const RenameReq& req) {
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::other);
    const std::string model = frame_model(FrameForm::other, req.model, kind);
    // This trimmed copy, not the request's text, goes into the prompt, the preview search and the
    // result.
    const std::string symbol(utf8::trim_white_space(req.symbol));
    if (symbol.empty()) throw AppError::invalid("symbol is empty");
    // A view into the request's own string, valid because the request outlives this synchronous
    // call.
    const std::string_view snippet = utf8_prefix(req.snippet, kPromptDiffBudget);

    FeaturePrompt prompt;
    prompt.feature = "ai-rename";
    prompt.system = kRenameSystem;
    prompt.user = fmt::format(
        "Propose 3-5 alternative names for the symbol `{}` based on its context. Output one name per line, no "
        "numbering, no commentary.\n\nContext:\n{}",
        symbol, snippet);
    prompt.max_tokens = 120;
    prompt.temperature = 0.4F;
    prompt.repo = req.repo;
    const FeatureAnswer answer = complete_feature(app, kind, model, prompt);

    RenameResult out;
    out.suggestions = rename_suggestion_lines(answer.text);
    // front() needs a non-empty list. When the answer yields no usable name, the preview stays
    // empty and the result still carries the symbol.
    if (!out.suggestions.empty()) out.diff_preview = rename_diff_preview(snippet, symbol, out.suggestions.front());
    out.original = symbol;
    return out;
}

}  // namespace qm::ai
