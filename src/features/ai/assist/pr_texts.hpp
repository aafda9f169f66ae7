#pragma once
// Pull-request texts proposed from the change a pull request would carry (pr_diff.hpp): a whole
// description with a title, test-plan bullets and the files worth a screenshot; a title alone; a
// test plan alone. Each sends the diff once to the model and cleans the answer by fixed line
// rules. Nothing is written to the repository.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/assist/pr_records.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

// The prompts. Each user prompt is its prefix followed by the whole diff text.
inline constexpr std::string_view kPrDescriptionSystem =
    "You write clear, factual PR descriptions for senior engineers. Use plain Markdown, no em-dashes.";
inline constexpr std::string_view kPrDescriptionUserPrefix =
    "Write a pull request description for the following diff. Output sections in this order:\n## Summary\n"
    "## Motivation\n## Changes\n## Test plan\n- (bullets)\n## Screenshots\n- (filename hints)\n\nKeep it tight, "
    "factual. No marketing language. No em-dashes.\n\nDiff:\n";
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

struct FeaturePrompt;

// The prompt of one pull-request text: the system prompt, the user prefix followed by the whole
// diff, the request values, and the request's repository.
FeaturePrompt pr_prompt(std::string_view feature, std::string_view system, std::string_view user_prefix,
                        const std::string& diff, std::uint32_t max_tokens, float temperature, const PrInput& input);

// Every EM DASH made " - " (blanks of its own, the old ones kept), then every EN DASH "-".
std::string replace_long_dashes(std::string_view text);

// A path that likely shows on screen: lower-cased, it ends in ".tsx", ".jsx", ".vue", ".svelte",
// ".html", ".css", ".scss" or ".xaml", or holds "/components/", "/views/" or "/pages/".
bool is_ui_file(std::string_view path);

// The bullet text of one trimmed line: a line starting with "-" or "*" without its leading "-"
// run, then its leading "*" run, trimmed; none for other lines and for bullets left empty.
std::optional<std::string> bullet_text(std::string_view trimmed_line);

// The bullets of every section whose heading line (a trimmed line starting with "#") contains
// either word, ignoring letter case; any other heading closes the section.
std::vector<std::string> section_bullets(std::string_view markdown, std::string_view word,
                                         std::string_view other_word);

// A one-line title out of a generated description, walking the trimmed lines: the rest of the
// first "# " heading, or, at a line starting with "## Summary", the first non-empty line under
// an exact "## Summary" line (leading "-" removed), whichever comes first. None when neither
// gives a text.
std::optional<std::string> pr_summary_section(std::string_view markdown);

// "Update {path}" with the path of the diff's first "+++ b/" line, else "Update repository".
std::string fallback_commit_subject(std::string_view diff);

// The title out of a model's answer: its first non-empty trimmed line without leading "-", then
// leading "*", then leading double quotes, then trailing double quotes, trimmed again. Not
// shortened; "" when the answer has no such line.
std::string clean_pr_title(std::string_view answer);

// The bullets of a test-plan answer, in order: every trimmed line with a bullet_text.
std::vector<std::string> test_plan_bullets(std::string_view answer);

// The bodies of the title and test-plan commands (the description's is
// features/ai/pr/pr_description.hpp). Each resolves the provider ("unknown provider") before reading
// the repository, refuses a blank diff (AppError Invalid "no diff to describe", "no diff to
// summarize", "no diff to generate test plan for") without calling the engine, and turns an
// engine failure into AppError Other with its text. Blocking: run them on the blocking pool.
PrTitle pr_title(const std::shared_ptr<call::AppHandle>& app, const PrInput& input);
PrTestPlan pr_test_plan(const std::shared_ptr<call::AppHandle>& app, const PrInput& input);

}  // namespace qm::ai
