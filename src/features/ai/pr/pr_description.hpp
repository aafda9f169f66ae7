#pragma once
// The pull-request description generator: the change between a base and a head (or, when that
// is empty, the uncommitted work) sent to the model with a fixed section outline, the answer's
// long dashes made plain, and a title, the test-plan bullets and the changed files worth a
// screenshot derived from it. The AI features' description command and the pull request that
// auto-commit opens after a push both use it; the text helpers below serve the other
// pull-request texts too.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"

namespace qm::ai {

// The description's prompts; the user prompt is its prefix followed by the whole diff text.
inline constexpr std::string_view kPrDescriptionSystem =
    "You write clear, factual PR descriptions for senior engineers. Use plain Markdown, no em-dashes.";
inline constexpr std::string_view kPrDescriptionUserPrefix =
    "Write a pull request description for the following diff. Output sections in this order:\n## Summary\n"
    "## Motivation\n## Changes\n## Test plan\n- (bullets)\n## Screenshots\n- (filename hints)\n\nKeep it tight, "
    "factual. No marketing language. No em-dashes.\n\nDiff:\n";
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
PrDescriptionDraft generate_pr_description(const std::shared_ptr<ipc::AppHandle>& app, const std::string& repo,
                                           const std::optional<std::string>& base,
                                           const std::optional<std::string>& head, const std::string& provider,
                                           const std::optional<std::string>& model,
                                           std::optional<std::size_t> hint_limit = std::nullopt);

}  // namespace qm::ai
