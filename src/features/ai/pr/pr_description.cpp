/*
 * Works in two stages: the change and its file list are gathered first, then one completion is
 * made and the title and test plan are cut out of its text. The provider and model sent are those
 * of the PrChange, not the raw arguments. The answer record takes the provider and model reported
 * by the completion. pr_description only moves such a draft into the command's record, where some
 * fields have other names.
 */
#include "features/ai/pr/pr_description.hpp"

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/pr_changed_files.hpp"
#include "features/ai/assist/pr_diff.hpp"
#include "features/ai/assist/pr_texts.hpp"

namespace qm::ai {

PrDescriptionDraft generate_pr_description(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                           const std::optional<std::string>& base,
                                           const std::optional<std::string>& head, const std::string& provider,
                                           const std::optional<std::string>& model,
                                           std::optional<std::size_t> hint_limit) {
    PrInput input;
    input.repo = repo;
    input.base_ref = base;
    input.source_ref = head;
    input.provider = provider;
    input.model = model;
    PrChange change = pr_change_for(input, "no diff to describe");
    std::vector<std::string> files;
    // After an AppError the list stays empty and the loop below adds nothing; exceptions of other
    // types still leave the function.
    try {
        files = pr_changed_files(repo, base, head);
    } catch (const AppError&) {
        // Only the screenshot hints depend on the list.
    }
    PrDescriptionDraft out;
    for (std::string& file : files) {
        // The limit counts hints, not files examined: with 8, files that are not user-interface
        // files are passed over until eight matches are held, and 0 gives none.
        if (hint_limit && out.screenshot_hints.size() >= *hint_limit) break;
        if (is_ui_file(file)) out.screenshot_hints.push_back(std::move(file));
    }

    const FeatureAnswer answer =
        complete_feature(app, change.provider, change.model,
                         pr_prompt("ai-pr-description", kPrDescriptionSystem, kPrDescriptionUserPrefix, change.diff,
                                   900, 0.2F, input));
    // Done before the sections are read, so bullets and a title taken from the answer carry the
    // same plain dashes as the body.
    out.body = replace_long_dashes(answer.text);
    out.test_plan = section_bullets(out.body, "Test plan", "Test Plan");
    out.title = pr_summary_section(out.body).value_or(fallback_commit_subject(change.diff));
    out.provider = answer.provider;
    out.model = answer.model;
    return out;
}

PrDescription pr_description(const std::shared_ptr<call::AppHandle>& app, const PrInput& input) {
    // No hint limit is passed, so the command lists every changed file that is_ui_file accepts.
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

}  // namespace qm::ai
