/*
 * Asks a model to sort the working tree's unstaged and untracked files into topics. The changes
 * are collected under a byte budget, written into one prompt, and the answer is read back against
 * the list of collected paths, so a path the model made up cannot reach the plan. An answer that
 * yields no group still gives a usable plan, while a failing status walk or an empty change list
 * ends the request with an error before the model is called.
 */
#include "features/ai/assist/smart_stage.hpp"

#include <exception>
#include <set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_proposal_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "git/diff.hpp"
#include "git/file_status.hpp"

namespace qm::ai {
namespace {

// The key names asked for here are the ones `smart_stage_groups_from_answer` reads; change them
// together.
constexpr std::string_view kUserPromptHead =
    "Group these unstaged file changes by topic so the user can stage one topic at a time. Common topics: "
    "refactor, bugfix, feature, docs, test, build, ci, chore, style, perf, security.\n\n"
    "Return STRICT JSON, no fences:\n"
    "{\n"
    "  \"groups\": [\n"
    "    {\n"
    "      \"topic\": \"refactor|bugfix|feature|docs|test|build|ci|chore|style|perf|security|other\",\n"
    "      \"label\": \"<one-line human label>\",\n"
    "      \"files\": [\"path1\", \"path2\"],\n"
    "      \"rationale\": \"<one sentence>\"\n"
    "    }\n"
    "  ]\n"
    "}\n\n"
    "Unstaged diffs:\n";

}  // namespace

std::vector<UnstagedFileDiff> collect_unstaged_diffs(const std::string& repo_path) {
    const git::FileStatusGroups groups = git::repo_file_statuses(repo_path);
    std::vector<UnstagedFileDiff> files;
    std::size_t total = 0;
    auto take = [&](const git::FileEntry& entry, bool tracked) {
        // Checked before a file is added, so the last one may take the total past the limit: at
        // 59,999 bytes one more patch is still stored in full. Untracked files add nothing to the
        // total, so either all of them are taken or, when the unstaged ones used up the budget,
        // none.
        if (total >= kSmartStageTotalBytes) return false;
        std::string diff;
        // An untracked file has nothing in the index to compare with; asking the diff anyway
        // would only risk its path being read as a pattern that matches other files.
        if (tracked) {
            try {
                // Literal matching keeps a path containing "*" or "[" from being taken as a
                // pattern that covers other files.
                diff = git::repo_file_diff(repo_path, entry.path, /*staged=*/false, git::PathMatch::literal);
            } catch (const std::exception&) {
                // The file is still offered, by its path alone.
            }
        }
        diff = truncate_for_prompt(diff, kSmartStageFileDiffBytes);
        total += diff.size();
        files.push_back({entry.path, std::move(diff)});
        return true;
    };
    for (const git::FileEntry& entry : groups.unstaged)
        if (!take(entry, true)) return files;
    for (const git::FileEntry& entry : groups.untracked)
        if (!take(entry, false)) return files;
    return files;
}

std::string smart_stage_user_prompt(const std::vector<UnstagedFileDiff>& files) {
    std::string block;
    for (const UnstagedFileDiff& file : files) {
        // A file with an empty diff still gets its header, so the model can sort it by path.
        block += fmt::format("--- {} ---\n{}\n", file.path, file.diff);
        // Tested after the entry is added, so no entry is cut in the middle and the block can
        // exceed the budget by part of one entry. Files after that point are missing from the
        // prompt, though their paths remain in the list the answer is checked against.
        if (block.size() > kPromptDiffBudget) {
            block += kTruncationMark;
            break;
        }
    }
    std::string prompt(kUserPromptHead);
    prompt += block;
    return prompt;
}

std::vector<SmartStageGroup> smart_stage_groups_from_answer(std::string_view answer,
                                                            const std::vector<std::string>& sent_paths) {
    const std::set<std::string> known(sent_paths.begin(), sent_paths.end());
    std::vector<SmartStageGroup> groups;
    const std::optional<nlohmann::json> value = extract_json_value(answer);
    // `list` points into `value`, which must therefore outlive the loop.
    if (const nlohmann::json* list = json_array_member(value, "groups")) {
        for (const nlohmann::json& element : *list) {
            // An element that is no object or has no usable file is skipped.
            std::vector<std::string> kept = known_paths_in(element, "files", known);
            // If "a.cpp" and "b.cpp" were sent and the only group names "b.cpp" and "x.cpp", the
            // group keeps "b.cpp" alone. "a.cpp" then appears in no group, because the catch-all
            // below is used only when no group at all is left.
            if (kept.empty()) continue;
            groups.push_back({json_text_member(element, "topic", "other"), json_text_member(element, "label"),
                              std::move(kept), json_text_member(element, "rationale")});
        }
    }
    if (groups.empty())
        groups.push_back({"other", std::string(kSmartStageFallbackLabel), sent_paths,
                          std::string(kSmartStageFallbackRationale)});
    return groups;
}

SmartStagePlan smart_stage(const std::shared_ptr<call::AppHandle>& app, const AiCommitSmartStageReq& req) {
    // Resolved before the repository is read, so a provider that is refused costs no status walk
    // or diffs.
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::commit);
    const std::string model = model_or_default(req.model, kind);

    const std::vector<UnstagedFileDiff> files = collect_unstaged_diffs(req.repo);
    // Without this check an empty tree would still be sent to the model, and the catch-all group
    // would come back with no files.
    if (files.empty()) throw AppError::invalid("no unstaged changes to group");
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const UnstagedFileDiff& file : files) paths.push_back(file.path);

    FeaturePrompt prompt;
    prompt.feature = "ai-smart-stage";
    prompt.system = std::string(kSmartStageSystemPrompt);
    prompt.user = smart_stage_user_prompt(files);
    prompt.max_tokens = 900;
    prompt.temperature = 0.2F;
    prompt.repo = req.repo;
    FeatureAnswer answer = complete_feature(app, kind, model, prompt);

    return SmartStagePlan{smart_stage_groups_from_answer(answer.text, paths), std::move(answer.provider),
                          std::move(answer.model), std::move(answer.audit_id)};
}

}  // namespace qm::ai
