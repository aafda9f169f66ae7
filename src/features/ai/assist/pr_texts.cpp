#include "features/ai/assist/pr_texts.hpp"

#include <array>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/pr_changed_files.hpp"
#include "features/ai/assist/pr_diff.hpp"

namespace qm::ai {
namespace {

std::string_view drop_leading(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    return text;
}

std::string_view drop_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

FeaturePrompt pr_prompt(std::string_view feature, std::string_view system, std::string_view user_prefix,
                        const std::string& diff, std::uint32_t max_tokens, float temperature,
                        const PrInput& input) {
    FeaturePrompt prompt;
    prompt.feature = std::string(feature);
    prompt.system = std::string(system);
    prompt.user = std::string(user_prefix) + diff;
    prompt.max_tokens = max_tokens;
    prompt.temperature = temperature;
    prompt.repo = input.repo;
    return prompt;
}

}  // namespace

std::string clean_pr_title(std::string_view answer) {
    for (std::string_view raw : commit_text_lines(answer)) {
        const std::string_view line = trim_text(raw);
        if (line.empty()) continue;
        std::string_view title = drop_leading(drop_leading(drop_leading(line, '-'), '*'), '"');
        return std::string(trim_text(drop_trailing(title, '"')));
    }
    return {};
}

std::vector<std::string> test_plan_bullets(std::string_view answer) {
    std::vector<std::string> bullets;
    for (std::string_view raw : commit_text_lines(answer))
        if (auto bullet = bullet_text(trim_text(raw))) bullets.push_back(std::move(*bullet));
    return bullets;
}

PrDescription pr_description(const std::shared_ptr<ipc::AppHandle>& app, const PrInput& input) {
    PrDescriptionDraft draft =
        generate_pr_description(app, input.repo, input.base_ref, input.source_ref, input.provider, input.model);
    PrDescription out;
    out.title = std::move(draft.title);
    out.description = std::move(draft.body);
    out.test_plan = std::move(draft.test_plan);
    out.screenshot_targets = std::move(draft.screenshot_hints);
    out.provider = std::move(draft.provider);
    out.model = std::move(draft.model);
    return out;
}

PrTitle pr_title(const std::shared_ptr<ipc::AppHandle>& app, const PrInput& input) {
    PrChange change = pr_change_for(input, "no diff to summarize");
    FeaturePrompt prompt = pr_prompt("ai-pr-title", kPrTitleSystem, kPrTitleUserPrefix, change.diff, 80, 0.2F, input);
    // The title is one paragraph: the model stops at its first blank line.
    prompt.stop = std::vector<std::string>{"\n\n"};
    const FeatureAnswer answer = complete_feature(app, change.provider, change.model, prompt);
    return PrTitle{clean_pr_title(answer.text), answer.provider, answer.model};
}

PrTestPlan pr_test_plan(const std::shared_ptr<ipc::AppHandle>& app, const PrInput& input) {
    PrChange change = pr_change_for(input, "no diff to generate test plan for");
    const FeatureAnswer answer = complete_feature(
        app, change.provider, change.model,
        pr_prompt("ai-pr-test-plan", kPrTestPlanSystem, kPrTestPlanUserPrefix, change.diff, 500, 0.3F, input));
    return PrTestPlan{test_plan_bullets(answer.text), answer.provider, answer.model};
}

}  // namespace qm::ai
