/*
 * Turns the staged diff into commit proposals with a single completion. commit_split describes the
 * request in a StagedDiffFeature, complete_over_staged_diff runs it, and commit_split_from_answer
 * reads the answer text against the staged paths that come back beside it. Those paths serve
 * twice: they decide which of the model's file names are kept, and they make up the fallback
 * proposal. Nothing is kept between calls.
 */
#include "features/ai/assist/commit_split.hpp"

#include <algorithm>
#include <set>

#include "features/ai/assist/commit_proposal_frame.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kUserPromptHead =
    "Analyse the following staged diff and propose between 1 and 5 atomic commits, each touching only "
    "logically related files. ";

constexpr std::string_view kUserPromptMiddle =
    "\n\nReturn STRICT JSON, no fences:\n"
    "{\n"
    "  \"proposals\": [\n"
    "    {\n"
    "      \"subject\": \"<commit subject>\",\n"
    "      \"body\": \"<optional body>\",\n"
    "      \"files\": [\"path/relative/to/repo.ext\", ...],\n"
    "      \"rationale\": \"<one sentence: why these files belong together>\"\n"
    "    }\n"
    "  ]\n"
    "}\n\n"
    "Only include files that actually appear in the diff. If the diff is genuinely one unit, return one "
    "proposal.\n\n"
    "Staged diff:\n";

}  // namespace

std::string commit_split_user_prompt(std::string_view style_instruction, std::string_view staged_diff) {
    std::string prompt(kUserPromptHead);
    prompt += style_instruction;
    prompt += kUserPromptMiddle;
    prompt += staged_diff;
    return prompt;
}

std::vector<SplitProposal> commit_split_from_answer(std::string_view answer,
                                                    const std::vector<std::string>& staged_paths) {
    // The set is for looking up the names the model gives; the vector stays in use because the
    // fallback below returns the paths in their given order.
    const std::set<std::string> staged(staged_paths.begin(), staged_paths.end());
    std::vector<SplitProposal> proposals;
    const std::optional<nlohmann::json> value = extract_json_value(answer);
    if (const nlohmann::json* list = json_array_member(value, "proposals")) {
        // The first five elements count whatever becomes of them; a dropped one is not replaced
        // by the sixth.
        const std::size_t looked_at = std::min(list->size(), kCommitSplitMaxProposals);
        for (std::size_t i = 0; i < looked_at; ++i) {
            const nlohmann::json& element = (*list)[i];
            const std::string subject = json_text_member(element, "subject");
            // Only the test trims. The subject goes on untrimmed, so leading white space counts
            // towards the clamp limit.
            if (trim_text(subject).empty()) continue;
            proposals.push_back({clamp_subject_line(subject), json_text_member(element, "body"),
                                 known_paths_in(element, "files", staged),
                                 json_text_member(element, "rationale")});
        }
    }
    // Covers an answer without JSON, one without a "proposals" list and a list with nothing usable
    // alike, so the result holds at least one proposal. With seven elements of which the first
    // five have blank subjects, the fallback is used even if the sixth has a good one.
    if (proposals.empty())
        proposals.push_back({first_clean_line(answer), "", staged_paths, std::string(kCommitSplitFallbackRationale)});
    return proposals;
}

CommitSplitPlan commit_split(const std::shared_ptr<call::AppHandle>& app, const AiCommitSplitReq& req) {
    StagedDiffFeature feature;
    feature.prompt.feature = "ai-commit-split";
    feature.prompt.system = std::string(kCommitSplitSystemPrompt);
    feature.prompt.max_tokens = 1200;
    feature.prompt.temperature = 0.3F;
    // Handed over as a function because the diff text it needs is not at hand here; it is read
    // inside complete_over_staged_diff.
    feature.user_prompt = commit_split_user_prompt;
    feature.nothing_staged = "no staged changes to split";
    StagedDiffAnswer done =
        complete_over_staged_diff(app, req.repo, req.provider, req.model, req.style, req.custom_rule, std::move(feature));

    // Braced initializers are evaluated left to right, and the parser only reads the text and the
    // paths, so the moves after it take nothing it needs.
    return CommitSplitPlan{commit_split_from_answer(done.answer.text, done.staged.paths), std::move(done.answer.provider),
                           std::move(done.answer.model), std::move(done.answer.audit_id)};
}

}  // namespace qm::ai
