/*
 * Reads model-written JSON leniently and runs one completion over the staged changes. The readers
 * turn a missing or mistyped member into a fallback, a null pointer or an empty list, so callers
 * need no type checks of their own. The run takes a feature's own parts as data plus a function
 * pointer, and returns the staged context beside the answer, so that paths the model names can be
 * checked against the staged ones.
 */
#include "features/ai/assist/commit_proposal_frame.hpp"

#include "core/error/app_error.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/predicates.hpp"

namespace qm::ai {

std::string json_text_member(const nlohmann::json& element, const char* key, std::string_view fallback) {
    if (element.is_object()) {
        auto it = element.find(key);
        if (it != element.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(fallback);
}

const nlohmann::json* json_array_member(const std::optional<nlohmann::json>& answer, const char* key) {
    if (!answer || !answer->is_object()) return nullptr;
    auto it = answer->find(key);
    if (it == answer->end() || !it->is_array()) return nullptr;
    // Points into the caller's JSON, so it is valid only while that answer lives and is not
    // changed.
    return &*it;
}

std::vector<std::string> known_paths_in(const nlohmann::json& element, const char* key,
                                        const std::set<std::string>& known) {
    std::vector<std::string> paths;
    if (!element.is_object()) return paths;
    auto files = element.find(key);
    if (files == element.end() || !files->is_array()) return paths;
    // With only "a.cpp" known, the entries "a.cpp", 3, "b.cpp", "a.cpp" give "a.cpp" twice: a bad
    // entry is skipped and does not void the list.
    for (const nlohmann::json& file : *files)
        if (file.is_string() && is_known_path(known, file.get_ref<const std::string&>()))
            paths.push_back(file.get<std::string>());
    return paths;
}

StagedDiffAnswer complete_over_staged_diff(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                           const std::string& provider, const std::optional<std::string>& model,
                                           CommitStyle style, const std::optional<std::string>& custom_rule,
                                           StagedDiffFeature feature) {
    const ProviderKind kind = resolve_feature_provider(provider, FrameForm::commit);
    const std::string chosen = model_or_default(model, kind);

    StagedDiffAnswer result;
    result.staged = staged_diff_for_commit(repo);
    if (result.staged.diff.empty()) throw AppError::invalid(std::string(feature.nothing_staged));

    // The feature was passed by value, so completing its prompt leaves the caller's copy alone.
    // The caller must have set user_prompt, whose default is null.
    feature.prompt.user = feature.user_prompt(commit_style_instruction(style, custom_rule), result.staged.diff);
    feature.prompt.repo = repo;
    result.answer = complete_feature(app, kind, chosen, feature.prompt);
    return result;
}

}  // namespace qm::ai
