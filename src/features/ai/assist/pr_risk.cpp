/*
 * Asks a model how risky a pull request is and combines its verdict with a local keyword scan.
 * pr_risk_score drives the path: it obtains the provider, model and diff, reads the changed files,
 * scans both for risk areas, puts areas, files and diff into one prompt, and reads the answer into
 * a score and a level. The scan and the verdict stay independent: the areas inform the prompt and
 * are returned as found, but do not alter the score. No state is kept between calls.
 */
#include "features/ai/assist/pr_risk.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/pr_changed_files.hpp"
#include "features/ai/assist/pr_diff.hpp"

namespace qm::ai {
namespace {

// The comparison is case-sensitive and every part used below is lower-case, so callers must pass
// lower-cased text.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::ranges::any_of(parts, [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first run of ASCII digits, read as a number and capped at 100 (a long run cannot
// overflow); 0 when the text has no digit. "85/100" is 85 and "7.5" is 7: the run ends at the
// first character that is not a digit.
std::uint32_t first_number_capped(std::string_view text) {
    auto it = std::ranges::find_if(text, is_digit);
    std::uint32_t value = 0;
    // The cap is applied after each digit, so value never exceeds 100 before the next
    // multiplication and the sum stays at 1009 or less. "1000" goes 1, 10, 100, 100.
    for (; it != text.end() && is_digit(*it); ++it) value = std::min<std::uint32_t>(value * 10 + (*it - '0'), 100);
    return value;
}

// Expects line2 already lower-cased. A level word wins over the score, so a score of 90 with "low"
// stays "low"; the thresholds count only when no word is found. With "medium to high" the result
// is "high", because that word is tested first.
std::string level_of(std::string_view line2, std::uint32_t score) {
    const auto has = [&](std::string_view word) { return line2.find(word) != std::string_view::npos; };
    if (has("high")) return "high";
    if (has("medium") || has("med")) return "medium";
    if (has("low")) return "low";
    if (score >= 70) return "high";
    if (score >= 40) return "medium";
    return "low";
}

}  // namespace

// Each rule adds its area at most once, however many paths or places match, so the order of the
// tests is the order of the result. Parts match anywhere in a path: "src/Login/form.ts" gives
// "auth".
std::vector<std::string> risk_area_scan(const std::vector<std::string>& paths, std::string_view diff) {
    std::vector<std::string> lower_paths;
    lower_paths.reserve(paths.size());
    for (const std::string& path : paths) lower_paths.push_back(utf8::to_lower(path));
    const auto any_path = [&](std::initializer_list<std::string_view> parts) {
        return std::ranges::any_of(lower_paths, [&](const std::string& path) { return contains_any(path, parts); });
    };
    // The whole diff is searched, so removed and context lines count as well as added ones.
    const std::string lower_diff = utf8::to_lower(diff);

    std::vector<std::string> areas;
    if (any_path({"auth", "login", "session", "token"})) areas.emplace_back("auth");
    if (any_path({"migration", "schema", "alembic"})) areas.emplace_back("migrations");
    if (any_path({"dockerfile", "compose", ".github/workflows", "gitlab-ci"})) areas.emplace_back("build/ci");
    if (any_path({"cargo.toml", "package.json", "requirements"})) areas.emplace_back("deps");
    if (contains_any(lower_diff, {"secret", "api_key", "password"})) areas.emplace_back("possible-secret-or-key");
    if (contains_any(lower_diff, {"drop table", "delete from"})) areas.emplace_back("destructive-sql");
    return areas;
}

// Missing lines are read as empty text, so an empty answer gives score 0 and level "low". "85/100"
// followed by "High" gives 85 and "high"; a lone "Risk: 45" gives 45 and, by the thresholds,
// "medium".
RiskVerdict parse_risk_answer(std::string_view answer) {
    const std::vector<std::string_view> lines = commit_text_lines(answer);
    const std::string_view line1 = lines.empty() ? std::string_view() : trim_text(lines[0]);
    const std::string line2 = lines.size() < 2 ? std::string() : utf8::to_lower(trim_text(lines[1]));
    RiskVerdict verdict;
    verdict.score = first_number_capped(line1);
    verdict.level = level_of(line2, verdict.score);
    verdict.rationale = std::string(answer);
    return verdict;
}

std::string risk_user_prompt(const std::vector<std::string>& areas, const std::vector<std::string>& files,
                             std::string_view diff) {
    std::string file_list;
    // Only the names are limited: with 55 files the prompt lists 40 of them but still says 55
    // changed.
    for (std::size_t i = 0; i < files.size() && i < kRiskListedFiles; ++i) {
        if (i > 0) file_list += '\n';
        file_list += "- " + files[i];
    }
    const std::string areas_text = areas.empty() ? std::string("none") : fmt::format("{}", fmt::join(areas, ", "));
    // The diff goes in as an argument, not as part of the format string, so braces in the code it
    // quotes are not taken for placeholders.
    return fmt::format("{}{}\n\nFiles changed ({}):\n{}\n\nDiff:\n{}", kRiskUserPrefix, areas_text, files.size(),
                       file_list, diff);
}

PrRiskScore pr_risk_score(const std::shared_ptr<call::AppHandle>& app, const PrInput& input) {
    PrChange change = pr_change_for(input, "no diff to score");
    std::vector<std::string> files;
    try {
        // When this throws, files stays empty: the prompt then counts 0 files, while the diff
        // rules of the scan still apply. Exceptions other than AppError pass through.
        files = pr_changed_files(input.repo, input.base_ref, input.source_ref);
    } catch (const AppError&) {
        // The score is still asked for; the path rules then find nothing.
    }
    std::vector<std::string> areas = risk_area_scan(files, change.diff);

    FeaturePrompt prompt;
    prompt.feature = "ai-pr-risk";
    prompt.system = std::string(kRiskSystem);
    prompt.user = risk_user_prompt(areas, files, change.diff);
    prompt.max_tokens = 400;
    prompt.temperature = 0.1F;
    prompt.repo = input.repo;
    const FeatureAnswer answer = complete_feature(app, change.provider, change.model, prompt);

    RiskVerdict verdict = parse_risk_answer(answer.text);
    // areas is moved only here, after the prompt has been built from it.
    return PrRiskScore{verdict.score,     std::move(verdict.level), std::move(verdict.rationale),
                       std::move(areas),  answer.provider,          answer.model};
}

}  // namespace qm::ai
