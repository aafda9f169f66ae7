#pragma once
// Commit split: the changes staged now proposed as one to five atomic commits, each with a
// subject, an optional body, the staged files that belong to it and why. It only proposes;
// neither the index nor the history changes.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/commit_records.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

// The most proposals read from an answer.
inline constexpr std::size_t kCommitSplitMaxProposals = 5;

inline constexpr std::string_view kCommitSplitSystemPrompt =
    "You group related diff hunks into atomic commit proposals. STRICT JSON output.";

// The user message around the style instruction and the staged diff text.
std::string commit_split_user_prompt(std::string_view style_instruction, std::string_view staged_diff);

inline constexpr std::string_view kCommitSplitFallbackRationale =
    "AI did not return parseable groups; one-commit fallback.";

// The proposals of a model answer: of its first five elements, those with a subject that is not
// blank (clamped to the subject limit), their files kept only when they are among
// `staged_paths` byte for byte (a proposal left without files stays). When none is left, one
// proposal: the answer's first clean line as subject, every staged path, the fallback rationale.
std::vector<SplitProposal> commit_split_from_answer(std::string_view answer,
                                                    const std::vector<std::string>& staged_paths);

// The whole feature: provider checked first, then the staged diff ("no staged changes to split"
// when there is none), one completion, and the proposals read from its answer. Blocking.
CommitSplitPlan commit_split(const std::shared_ptr<call::AppHandle>& app, const AiCommitSplitReq& req);

}  // namespace qm::ai
