/*
 * Builds pull-request prompts and turns free-form model answers and diffs into titles, bullets and
 * summary text. pr_title and pr_test_plan follow one path: get the provider, model and diff, build
 * the prompt with pr_prompt, ask for one completion, and clean the answer. The remaining functions
 * are pure text helpers that work line by line and report missing content as an empty result or a
 * fallback instead of throwing an error of their own.
 */
#include "features/ai/assist/pr_texts.hpp"

#include <array>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/pr_diff.hpp"

namespace qm::ai {
namespace {

// These must be encoded as UTF-8 in the program, since replace_long_dashes looks for their bytes
// in UTF-8 text.
constexpr std::string_view kEmDash = "\u2014";
constexpr std::string_view kEnDash = "\u2013";

// Removes the whole run of c, not just one, and stops at the first other character, spaces
// included. The result is a view into the same text, so that text must outlive it.
std::string_view drop_leading(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    return text;
}

std::string_view drop_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text under the first line that is exactly "## Summary": its first non-empty line without
// leading "-", trimmed; none when nothing follows or that leaves nothing.
std::optional<std::string> summary_line(const std::vector<std::string_view>& lines) {
    std::size_t i = 0;
    while (i < lines.size() && trim_text(lines[i]) != "## Summary") ++i;
    // The increment steps past the heading itself. If the heading was not found, i already equals
    // the line count, so the loop is not entered and the result is none.
    for (++i; i < lines.size(); ++i) {
        const std::string_view line = trim_text(lines[i]);
        if (line.empty()) continue;
        const std::string_view text = trim_text(drop_leading(line, '-'));
        // Only the first non-empty line is considered: if it is just "---", the search ends
        // instead of moving on to later lines.
        if (text.empty()) return std::nullopt;
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace

// Copies everything it is given, so the prompt does not depend on the diff or the request staying
// alive. No stop texts are set; a caller that needs them adds them afterwards.
FeaturePrompt pr_prompt(std::string_view feature, std::string_view system, std::string_view user_prefix,
                        const std::string& diff, std::uint32_t max_tokens, float temperature,
                        const PrInput& input) {
    FeaturePrompt prompt;
    prompt.feature = std::string(feature);
    prompt.system = std::string(system);
    prompt.user = std::string(user_prefix) + diff;
    prompt.max_tokens = max_tokens;
    prompt.temperature = temperature;
    prompt.repo = input.repo;
    return prompt;
}

// The em dash gets spaces around it so that the words it joined stay apart; the en dash becomes a
// bare hyphen, so a range such as 1 to 3 reads "1-3".
std::string replace_long_dashes(std::string_view text) {
    std::string out(text);
    utf8::replace_all(out, kEmDash, " - ");
    utf8::replace_all(out, kEnDash, "-");
    return out;
}

// Either test is enough: "App.TSX" counts by its ending, and "src/views/list.py" by its folder
// although its ending is not listed.
bool is_ui_file(std::string_view path) {
    static constexpr std::array<std::string_view, 8> kEndings = {".tsx",    ".jsx",  ".vue",  ".svelte",
                                                                 ".html",   ".css",  ".scss", ".xaml"};
    static constexpr std::array<std::string_view, 3> kFolders = {"/components/", "/views/", "/pages/"};
    const std::string lower = utf8::to_lower(path);
    for (std::string_view ending : kEndings)
        if (lower.ends_with(ending)) return true;
    for (std::string_view folder : kFolders)
        if (contains(lower, folder)) return true;
    return false;
}

// The line must already be trimmed, because the marker is looked for in its first character. "--
// run the tests" gives "run the tests", while a rule such as "---" has nothing left and is no
// bullet. Numbered items are not bullets either.
std::optional<std::string> bullet_text(std::string_view trimmed_line) {
    if (trimmed_line.empty() || (trimmed_line.front() != '-' && trimmed_line.front() != '*')) return std::nullopt;
    const std::string_view text = trim_text(drop_leading(drop_leading(trimmed_line, '-'), '*'));
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::vector<std::string> section_bullets(std::string_view markdown, std::string_view word,
                                         std::string_view other_word) {
    const std::string first = utf8::to_lower(word);
    const std::string second = utf8::to_lower(other_word);
    std::vector<std::string> bullets;
    bool inside = false;
    for (std::string_view raw : commit_text_lines(markdown)) {
        const std::string_view line = trim_text(raw);
        if (line.starts_with('#')) {
            const std::string heading = utf8::to_lower(line);
            // Every heading, of whatever level, decides anew, so a "### Notes" below a matching
            // heading ends the section. Bullets of several matching sections are collected into
            // one list in text order.
            inside = contains(heading, first) || contains(heading, second);
        } else if (inside) {
            if (auto bullet = bullet_text(line)) bullets.push_back(std::move(*bullet));
        }
    }
    return bullets;
}

// Whichever comes first decides: a "# " title above the summary is returned instead of the
// summary's text.
std::optional<std::string> pr_summary_section(std::string_view markdown) {
    const std::vector<std::string_view> lines = commit_text_lines(markdown);
    for (std::string_view raw : lines) {
        const std::string_view line = trim_text(raw);
        if (line.starts_with("# ")) return std::string(trim_text(line.substr(2)));
        if (line.starts_with("## Summary")) {
            // This test accepts any heading with that beginning, but summary_line wants it exact.
            // With only "## Summary of changes" it finds nothing, and the scan goes on to a later
            // "# " title.
            if (auto summary = summary_line(lines)) return summary;
        }
    }
    return std::nullopt;
}

// Names only the first file with a new side: "+++ b/src/a.cpp" gives "Update src/a.cpp". A deleted
// file has "+++ /dev/null" there and is passed over.
std::string fallback_commit_subject(std::string_view diff) {
    for (std::string_view line : commit_text_lines(diff))
        if (line.size() > 5 && line.starts_with("+++ b/")) return "Update " + std::string(trim_text(line.substr(6)));
    return "Update repository";
}

std::string clean_pr_title(std::string_view answer) {
    for (std::string_view raw : commit_text_lines(answer)) {
        const std::string_view line = trim_text(raw);
        if (line.empty()) continue;
        std::string_view title = drop_leading(drop_leading(drop_leading(line, '-'), '*'), '"');
        // Returns from the first non-empty line in any case, so a line holding only marks gives an
        // empty title and later lines are not tried. '"Add upload retry"' becomes 'Add upload
        // retry'.
        return std::string(trim_text(drop_trailing(title, '"')));
    }
    return {};
}

// Takes bullets from the whole answer without regard to headings, unlike section_bullets; all
// other text is dropped.
std::vector<std::string> test_plan_bullets(std::string_view answer) {
    std::vector<std::string> bullets;
    for (std::string_view raw : commit_text_lines(answer))
        if (auto bullet = bullet_text(trim_text(raw))) bullets.push_back(std::move(*bullet));
    return bullets;
}

PrTitle pr_title(const std::shared_ptr<call::AppHandle>& app, const PrInput& input) {
    PrChange change = pr_change_for(input, "no diff to summarize");
    FeaturePrompt prompt = pr_prompt("ai-pr-title", kPrTitleSystem, kPrTitleUserPrefix, change.diff, 80, 0.2F, input);
    // The title is one paragraph: the model stops at its first blank line.
    prompt.stop = std::vector<std::string>{"\n\n"};
    // The prompt's limit of 80 tokens and its stop text bound the answer, and clean_pr_title then
    // keeps one line of it. An empty title is returned as such, not raised as an error.
    const FeatureAnswer answer = complete_feature(app, change.provider, change.model, prompt);
    return PrTitle{clean_pr_title(answer.text), answer.provider, answer.model};
}

PrTestPlan pr_test_plan(const std::shared_ptr<call::AppHandle>& app, const PrInput& input) {
    PrChange change = pr_change_for(input, "no diff to generate test plan for");
    // Without a stop text the list may run across blank lines, up to 500 tokens. An answer that
    // holds no bullets gives an empty plan, not an error.
    const FeatureAnswer answer = complete_feature(
        app, change.provider, change.model,
        pr_prompt("ai-pr-test-plan", kPrTestPlanSystem, kPrTestPlanUserPrefix, change.diff, 500, 0.3F, input));
    return PrTestPlan{test_plan_bullets(answer.text), answer.provider, answer.model};
}

}  // namespace qm::ai
