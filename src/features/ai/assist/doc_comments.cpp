/*
 * Builds one completion request that asks a model for a commented copy of a snippet. The provider
 * and model are settled first, then the snippet is cut to the prompt budget, a style word selects
 * one sentence from a fixed table, and both are joined into the user message. The answer's text is
 * passed on unparsed, next to the snippet that was really sent.
 */
#include "features/ai/assist/doc_comments.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "features/ai/assist/call_frame.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kDocCommentSystem =
    "You add high-quality doc comments to code. Preserve existing code byte-for-byte; only add comments.";

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kStyleInstructions = {{
    {"rustdoc", "Use /// rustdoc comments with example, # Errors, # Panics sections when relevant."},
    {"jsdoc", "Use /** ... */ JSDoc with @param and @returns."},
    {"pydoc", "Use triple-quoted docstrings in Google style."},
    {"godoc", "Use Go-style // comments starting with the function name."},
}};

constexpr std::string_view kAutoInstruction =
    "Detect the language from the snippet and use the standard doc-comment style for that language.";

}  // namespace

std::string_view doc_style_instruction(std::string_view style) {
    for (const auto& [name, instruction] : kStyleInstructions)
        if (name == style) return instruction;
    // "auto" has no row in the table, so it ends here, as does "JSDoc", whose capitals don't match
    // "jsdoc".
    return kAutoInstruction;
}

std::string doc_comment_prompt(std::string_view instruction, std::string_view snippet) {
    return fmt::format(
        "Add doc comments to the following code. {} Do NOT change any code logic; only insert comments. Return the "
        "full modified snippet.\n\n{}",
        instruction, snippet);
}

DocCommentResult generate_doc_comments(const std::shared_ptr<call::AppHandle>& app, const DocCommentReq& req) {
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::other);
    const std::string model = frame_model(FrameForm::other, req.model, kind);
    // An owned copy, since it serves both the prompt and the result: for input over the budget,
    // the caller can then compare the answer with the same shortened text the model saw.
    std::string snippet(utf8_prefix(req.snippet, kPromptDiffBudget));
    std::string style = req.style.value_or("auto");

    FeaturePrompt prompt;
    prompt.feature = "ai-doc-comment";
    prompt.system = kDocCommentSystem;
    prompt.user = doc_comment_prompt(doc_style_instruction(style), snippet);
    prompt.max_tokens = 900;
    prompt.temperature = 0.2F;
    prompt.repo = req.repo;
    FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    return {std::move(snippet), std::move(answer.text), std::move(style)};
}

}  // namespace qm::ai
