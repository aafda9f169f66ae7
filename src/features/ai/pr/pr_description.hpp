#pragma once
// The pull-request description generator: the change between a base and a head (or, when that
// is empty, the uncommitted work) sent to the model with a fixed section outline, the answer's
// long dashes made plain, and a title, the test-plan bullets and the changed files worth a
// screenshot derived from it. The AI features' description command and the pull request that
// auto-commit opens after a push both use it; its text rules are those of the other
// pull-request texts (features/ai/assist/pr_texts.hpp).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/assist/pr_records.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

// What the generator writes.
struct PrDescriptionDraft {
    std::string title;
    std::string body;                           // the answer, long dashes made plain
    std::vector<std::string> test_plan;         // the bullets of its test-plan sections
    std::vector<std::string> screenshot_hints;  // changed files that look like user-interface files
    std::string provider;                       // who answered
    std::string model;
};

// The most screenshot hints a pull request opened automatically carries.
inline constexpr std::size_t kAutoPrScreenshotHints = 8;

// In this order: the provider id, matched exactly (AppError Invalid "unknown provider"); the
// model as sent (an empty one included), the provider's default only when none is sent; the diff
// text (pr_diff_text of the range base...head, "HEAD" for no head; the runner's or status walk's
// AppError); a blank diff refused with AppError Invalid "no diff to describe" before the model
// is asked; the changed files (a failure only loses the hints), at most `hint_limit` of them when
// given; one completion ("ai-pr-description", 900 tokens, temperature 0.2; AppError Other with
// the engine's text). The title is pr_summary_section of the answer, else
// fallback_commit_subject of the diff. Blocking: run it on a task or the blocking pool.
PrDescriptionDraft generate_pr_description(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                           const std::optional<std::string>& base,
                                           const std::optional<std::string>& head, const std::string& provider,
                                           const std::optional<std::string>& model,
                                           std::optional<std::size_t> hint_limit = std::nullopt);

// The body of the description command: generate_pr_description of the request, as the
// command's answer record.
PrDescription pr_description(const std::shared_ptr<call::AppHandle>& app, const PrInput& input);

}  // namespace qm::ai
