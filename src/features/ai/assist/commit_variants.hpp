#pragma once
// Commit message variants: three alternative messages for the staged changes in three tones
// (terse, verbose, with_rationale) for the user to pick from. Nothing is committed.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/commit_records.hpp"
#include "features/ai/commit_request_records.hpp"

namespace qm::ai {

// The most variants read from an answer.
inline constexpr std::size_t kCommitVariantsMax = 3;

inline constexpr std::string_view kCommitVariantsSystemPrompt =
    "You output STRICT JSON when asked. No markdown fences, no preamble.";

// The user message: the style instruction, the tones and answer shape, then the staged diff.
std::string commit_variants_user_prompt(std::string_view style_instruction, std::string_view staged_diff);

// The variants of a model answer: each of the first three elements of its "variants" array gives
// one (tone "variant" when it names none, subjects clamped to the subject limit). With none, the
// answer read as one plain commit message gives a single variant of tone "single"; an answer
// without a subject line gives no variant at all.
std::vector<CommitVariant> commit_variants_from_answer(std::string_view answer);

// The whole feature: provider checked first, then the staged diff ("no staged changes to
// summarize" when there is none), one completion, and the variants read from its answer.
// Blocking.
CommitVariantSet commit_variants(const std::shared_ptr<call::AppHandle>& app, const AiCommitVariantsReq& req);

}  // namespace qm::ai
