#pragma once
// Pull-request texts proposed from the change a pull request would carry (pr_diff.hpp): a whole
// description with a title, test-plan bullets and the files worth a screenshot; a title alone; a
// test plan alone. Each sends the diff once to the model and cleans the answer by fixed line
// rules. Nothing is written to the repository.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/assist/pr_records.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/ai/pr/pr_description.hpp"

namespace qm::ai {

// The prompts of the title and the test plan (the description's are in pr/pr_description.hpp).
inline constexpr std::string_view kPrTitleSystem =
    "You write tight PR titles. Output the title only, no preface or markdown.";
inline constexpr std::string_view kPrTitleUserPrefix =
    "Write a single-line pull request title. Imperative mood, under 72 chars, no trailing period, no "
    "quotes.\n\nDiff:\n";
inline constexpr std::string_view kPrTestPlanSystem =
    "You write thorough test plans. Be specific. Reference filenames when relevant.";
inline constexpr std::string_view kPrTestPlanUserPrefix =
    "Generate a test plan as a bulleted markdown list. Cover happy path, edge cases the diff may have "
    "missed, regression risks. One bullet per line, no headings, no preface.\n\nDiff:\n";

// The title out of a model's answer: its first non-empty trimmed line without leading "-", then
// leading "*", then leading double quotes, then trailing double quotes, trimmed again. Not
// shortened; "" when the answer has no such line.
std::string clean_pr_title(std::string_view answer);

// The bullets of a test-plan answer, in order: every trimmed line with a bullet_text.
std::vector<std::string> test_plan_bullets(std::string_view answer);

// The three commands' bodies. Each resolves the provider ("unknown provider") before reading
// the repository, refuses a blank diff (AppError Invalid "no diff to describe", "no diff to
// summarize", "no diff to generate test plan for") without calling the engine, and turns an
// engine failure into AppError Other with its text. Blocking: run them on the blocking pool.
PrDescription pr_description(const std::shared_ptr<ipc::AppHandle>& app, const PrInput& input);
PrTitle pr_title(const std::shared_ptr<ipc::AppHandle>& app, const PrInput& input);
PrTestPlan pr_test_plan(const std::shared_ptr<ipc::AppHandle>& app, const PrInput& input);

}  // namespace qm::ai
