/*
 * Turns a short description of work into branch names with one model call. The provider check, the
 * model choice and the seed check all come before anything is sent, and the text that comes back
 * is cut into candidates by answer_list_lines.
 */
#include "features/ai/assist/branch_name.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kBranchNameSystem =
    "You name git branches. Keep names under 50 chars, kebab-case, descriptive.";

}  // namespace

std::vector<std::string> branch_name_candidates(std::string_view answer) {
    return answer_list_lines(answer, kBranchNameMaxCandidates, kBranchNameMaxBytes);
}

std::string branch_name_prompt(std::string_view seed) {
    std::string out =
        "Suggest 4-6 short, kebab-case git branch names for this work item. Use prefixes like feat/, fix/, "
        "chore/, refactor/, docs/. One per line, no commentary.\n\nWork item:\n";
    out += seed;
    return out;
}

BranchNameSuggestions suggest_branch_names(const std::shared_ptr<call::AppHandle>& app, const AiBranchNameReq& req) {
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::other);
    const std::string model = frame_model(FrameForm::other, req.model, kind);
    // A view into the request's own text, valid because the request outlives this synchronous
    // call; a seed of white space alone trims to empty and is refused.
    const std::string_view seed = utf8::trim_white_space(req.seed);
    if (seed.empty()) throw AppError::invalid("seed is empty");

    FeaturePrompt prompt;
    prompt.feature = "ai-branch-name";
    prompt.system = kBranchNameSystem;
    prompt.user = branch_name_prompt(seed);
    prompt.max_tokens = 120;
    prompt.temperature = 0.5F;
    const FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    // Carries the provider id of the request, not the one in the answer; an answer with no usable
    // line gives an empty list, not an error.
    return {branch_name_candidates(answer.text), req.provider};
}

}  // namespace qm::ai
