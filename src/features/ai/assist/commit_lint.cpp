/*
 * Has the model grade a commit message against the chosen style and turns its JSON into a score
 * record. The entry point checks the request, sends one prompt and hands the answer's text to the
 * verdict reader. The reader puts a default in place of a malformed member, so an odd answer costs
 * detail and not the whole call.
 */
#include "features/ai/assist/commit_lint.hpp"

#include <limits>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/predicates.hpp"

namespace qm::ai {

namespace {

constexpr float kTemperature = 0.1F;
// The findings and the rewrite share this cap, so a longer JSON shape needs a larger one: an
// answer cut off midway can lose its closing braces.
constexpr std::uint32_t kMaxTokens = 500;

// A whole non-negative JSON number that fits the field; 0 for anything else (a fraction, an
// exponent, a text of digits, a number past 2^32 - 1, which is no score a model means).
std::uint32_t score_member(const nlohmann::json& verdict) {
    auto it = verdict.find("score");
    if (it == verdict.end() || !it->is_number_integer()) return 0;
    // The JSON parser stores non-negative integers as unsigned, so 85 is read here and -5 by the
    // signed branch below, which gives 0. Comparing in 64 bits before narrowing matters:
    // 4294967381 would otherwise wrap to a believable 85 instead of giving 0.
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        return n > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(n);
    }
    const auto n = it->get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint32_t>(n);
}

std::vector<CommitLintIssue> issues_member(const nlohmann::json& verdict) {
    std::vector<CommitLintIssue> issues;
    auto it = verdict.find("issues");
    if (it == verdict.end() || !it->is_array()) return issues;
    // Elements are judged one by one, so a malformed finding is dropped without costing its
    // neighbours, and the model's order is kept.
    for (const auto& element : *it)
        if (auto finding = lint_finding_from_json(element))
            issues.push_back({std::move(finding->first), std::move(finding->second)});
    return issues;
}

}  // namespace

std::string commit_lint_user_prompt(std::string_view style_text, std::string_view message) {
    // The 70 in this text is a literal that has to agree with kCommitLintPassMark. If only one of
    // them changes, the model and the local fallback judge by different marks.
    std::string prompt =
        "Score the following commit message against this style policy on a 0..100 scale, where 100 is perfect. "
        "Anything under 70 fails.\n\n";
    prompt += style_text;
    prompt +=
        "\n\nReturn STRICT JSON, no fences:\n{\n  \"score\": 0-100,\n  \"passes\": true|false,\n  \"issues\": "
        "[{\"severity\": \"info|warn|error\", \"message\": \"...\"}],\n  \"suggested_rewrite\": \"<a corrected "
        "version of the message>\"\n}\n\nMessage to score:\n```\n";
    prompt += message;
    prompt += "\n```";
    return prompt;
}

CommitLintScore lint_verdict_from_answer(std::string_view answer) {
    CommitLintScore score;
    std::optional<nlohmann::json> verdict = extract_json_value(answer);
    if (!verdict) {
        score.issues.push_back({"error", std::string(kUnparseableVerdict)});
        return score;
    }
    if (!verdict->is_object()) return score;

    // The score must be read before the pass flag, whose fallback compares it with the pass mark:
    // a lone score of 70 passes, 69 fails, and "90" as a string counts as 0 and fails. A boolean
    // flag wins over the number, so score 40 with passes true is a pass.
    score.score = score_member(*verdict);
    auto passes = verdict->find("passes");
    score.passes = passes != verdict->end() && passes->is_boolean() ? passes->get<bool>()
                                                                     : score.score >= kCommitLintPassMark;
    score.issues = issues_member(*verdict);
    auto rewrite = verdict->find("suggested_rewrite");
    if (rewrite != verdict->end() && rewrite->is_string()) score.suggested_rewrite = rewrite->get<std::string>();
    return score;
}

CommitLintScore lint_commit_message(const std::shared_ptr<call::AppHandle>& app, const AiCommitLintReq& req) {
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::commit);
    const std::string model = model_or_default(req.model, kind);
    // Trimming serves this test only; the prompt below gets the message with its white space
    // intact, so the model can judge that too.
    if (trim_text(req.message).empty()) throw AppError::invalid("message is empty");

    const FeaturePrompt prompt{
        .feature = std::string(kCommitLintFeature),
        .system = std::string(kCommitLintSystemPrompt),
        .user = commit_lint_user_prompt(commit_style_instruction(req.style, req.custom_rule), req.message),
        .max_tokens = kMaxTokens,
        .temperature = kTemperature,
        .repo = req.repo,  // carried only; nothing in it is read
    };
    FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    CommitLintScore score = lint_verdict_from_answer(answer.text);
    // The verdict reader sees nothing but the text, so these three have to be taken from the
    // completion. They can be moved because the answer is not used again.
    score.provider = std::move(answer.provider);
    score.model = std::move(answer.model);
    score.audit_id = std::move(answer.audit_id);
    return score;
}

}  // namespace qm::ai
