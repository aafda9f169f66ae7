/*
 * Asks for several wordings of one commit message and reads them back from a single completion.
 * commit_variants sets up the request and leaves the diff and the model call to
 * complete_over_staged_diff; commit_variants_from_answer then tries the JSON shape the prompt
 * asked for and falls back to reading the answer as one plain message. The result can be empty, so
 * a caller has to handle that.
 */
#include "features/ai/assist/commit_variants.hpp"

#include <algorithm>

#include "features/ai/assist/commit_proposal_frame.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kUserPromptBody =
    "\n\nProduce exactly 3 commit-message variants for the same staged diff, with these tones:\n"
    "  1. terse  - a one-liner subject only, no body.\n"
    "  2. verbose - subject + a 2-3 sentence body explaining WHAT changed.\n"
    "  3. with_rationale - subject + a body that explains WHY this change is needed (motivation, context).\n\n"
    "Return STRICT JSON, no preface, no fences:\n"
    "{\n"
    "  \"variants\": [\n"
    "    {\"tone\": \"terse\", \"subject\": \"...\", \"body\": \"\"},\n"
    "    {\"tone\": \"verbose\", \"subject\": \"...\", \"body\": \"...\"},\n"
    "    {\"tone\": \"with_rationale\", \"subject\": \"...\", \"body\": \"...\"}\n"
    "  ]\n"
    "}\n\n"
    "Staged diff:\n";

}  // namespace

std::string commit_variants_user_prompt(std::string_view style_instruction, std::string_view staged_diff) {
    std::string prompt(style_instruction);
    prompt += kUserPromptBody;
    prompt += staged_diff;
    return prompt;
}

std::vector<CommitVariant> commit_variants_from_answer(std::string_view answer) {
    std::vector<CommitVariant> variants;
    const std::optional<nlohmann::json> value = extract_json_value(answer);
    if (const nlohmann::json* list = json_array_member(value, "variants")) {
        // No element is dropped: one that is not an object gives an empty variant.
        const std::size_t taken = std::min(list->size(), kCommitVariantsMax);
        // The tone is passed on as the model wrote it; it is neither compared with the three names
        // in the prompt nor checked for duplicates. Fewer than three elements are not filled up.
        for (std::size_t i = 0; i < taken; ++i) {
            const nlohmann::json& element = (*list)[i];
            variants.push_back({json_text_member(element, "tone", "variant"),
                                clamp_subject_line(json_text_member(element, "subject")),
                                json_text_member(element, "body")});
        }
    }
    // An empty array ends here too. The fence has to go before parsing: in "```text", "Fix it",
    // "```" the first line would lose its backquotes and "text" would become the subject instead
    // of "Fix it".
    if (variants.empty()) {
        ParsedCommitMessage plain = parse_commit_message(strip_code_fence(answer));
        // An empty subject means no line had any text, and then the list stays empty.
        if (!plain.subject.empty())
            variants.push_back({"single", clamp_subject_line(plain.subject), std::move(plain.body)});
    }
    return variants;
}

CommitVariantSet commit_variants(const std::shared_ptr<call::AppHandle>& app, const AiCommitVariantsReq& req) {
    StagedDiffFeature feature;
    feature.prompt.feature = "ai-commit-variants";
    feature.prompt.system = std::string(kCommitVariantsSystemPrompt);
    feature.prompt.max_tokens = 800;
    feature.prompt.temperature = 0.4F;
    // Called once the staged diff has been read, which is why the function is stored and not a
    // finished prompt.
    feature.user_prompt = commit_variants_user_prompt;
    feature.nothing_staged = "no staged changes to summarize";
    StagedDiffAnswer done =
        complete_over_staged_diff(app, req.repo, req.provider, req.model, req.style, req.custom_rule, std::move(feature));

    // The answer text is parsed before the other members are moved out, as the braces fix the
    // order.
    return CommitVariantSet{commit_variants_from_answer(done.answer.text), std::move(done.answer.provider),
                            std::move(done.answer.model), std::move(done.answer.audit_id)};
}

}  // namespace qm::ai
