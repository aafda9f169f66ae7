#pragma once
// Smart staging: the working tree's unstaged and untracked changes sorted by the model into
// topics that the user can stage one at a time. It only proposes; nothing in the repository
// changes.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/commit_records.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

// One changed file as the prompt shows it: its path as the status walk gives it and its
// working-tree patch, possibly cut.
struct UnstagedFileDiff {
    std::string path;
    std::string diff;

    bool operator==(const UnstagedFileDiff&) const = default;
};

// The most bytes of one file's patch that are kept (a longer one is cut and marked), and the
// running total after which no further file is collected.
inline constexpr std::size_t kSmartStageFileDiffBytes = 4000;
inline constexpr std::size_t kSmartStageTotalBytes = 60000;

// The unstaged files, then the untracked ones, each group in status order; staged-only and
// conflicted files are left out. An untracked file has no patch against the index, so it comes
// with an empty diff; a file whose patch cannot be read is kept with an empty diff. Collection
// stops before a file once the stored diffs add up to kSmartStageTotalBytes. Blocking.
// Throws the status walk's AppError (RepoNotFound, Git).
std::vector<UnstagedFileDiff> collect_unstaged_diffs(const std::string& repo_path);

inline constexpr std::string_view kSmartStageSystemPrompt =
    "You organize messy working trees into clean stage-able topics. STRICT JSON output.";

// The user message: the instructions and answer shape, then each file's "--- path ---" header
// and patch, the block cut (and marked) after the entry that takes it past the total budget.
std::string smart_stage_user_prompt(const std::vector<UnstagedFileDiff>& files);

// The fallback group's texts, used when the answer names no usable group.
inline constexpr std::string_view kSmartStageFallbackLabel = "Unsorted changes (AI grouping unavailable)";
inline constexpr std::string_view kSmartStageFallbackRationale =
    "AI returned unparseable output; bucket-everything fallback.";

// The groups of a model answer. Only paths in `sent_paths` (byte for byte) are kept, in the
// model's order, repeats included; a group left without files is dropped. When no group is
// left, one catch-all group with every sent path in order. Never empty for a non-empty
// `sent_paths`.
std::vector<SmartStageGroup> smart_stage_groups_from_answer(std::string_view answer,
                                                            const std::vector<std::string>& sent_paths);

// The whole feature: provider checked first, then the changes collected ("no unstaged changes to
// group" when there are none), one completion, and the groups read from its answer. Blocking.
SmartStagePlan smart_stage(const std::shared_ptr<call::AppHandle>& app, const AiCommitSmartStageReq& req);

}  // namespace qm::ai
