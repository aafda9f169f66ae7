#pragma once
// How risky merging a change would be, from 0 to 100 with a level word: a local scan of the
// changed paths and the diff for well-known risk areas (authentication, migrations, build and CI,
// dependencies, secrets, destructive SQL) goes to the model with the file list and the diff, and
// the model's first two lines give the score and the level. The scan's areas are answered beside
// the model's verdict.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/assist/pr_records.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

inline constexpr std::string_view kRiskSystem =
    "You assess merge risk for senior engineers. Conservative scoring. Auth/migrations/build/secrets get higher "
    "scores.";
// The user prompt: this prefix, the areas text, "\n\nFiles changed (", the count, "):\n", the
// file list, "\n\nDiff:\n" and the whole diff.
inline constexpr std::string_view kRiskUserPrefix =
    "Score this diff for merge risk on a 0-100 scale. Output line 1 = integer 0-100, line 2 = level "
    "(low|medium|high), then a one-paragraph rationale. Be specific about which files/areas concern you. No "
    "em-dashes.\n\nLocal scan flagged areas: ";

// The changed files the prompt lists by name (all are counted).
inline constexpr std::size_t kRiskListedFiles = 40;

// The risk areas, each once, in this order: "auth", "migrations", "build/ci", "deps" (from the
// lower-cased paths), "possible-secret-or-key", "destructive-sql" (from the lower-cased diff).
std::vector<std::string> risk_area_scan(const std::vector<std::string>& paths, std::string_view diff);

struct RiskVerdict {
    std::uint32_t score = 0;
    std::string level;
    std::string rationale;

    bool operator==(const RiskVerdict&) const = default;
};

// Reads the model's answer. Score: the first run of digits on the first line (trimmed), capped at
// 100; 0 when it has none. Level: "high", "medium" (also for "med") or "low" as the second line
// names it, tested in that order; otherwise from the score (70 and up high, 40 and up medium,
// else low). Rationale: the whole answer unchanged. Never fails.
RiskVerdict parse_risk_answer(std::string_view answer);

// The user prompt for a scan result, the changed files and the diff.
std::string risk_user_prompt(const std::vector<std::string>& areas, const std::vector<std::string>& files,
                             std::string_view diff);

// The command's body: provider ("unknown provider") before the repository, AppError Invalid "no
// diff to score" for a blank diff (then nothing else runs), the changed files (an unreadable
// list counts as none), one completion, the engine's failure as AppError Other. Blocking: run it
// on the blocking pool.
PrRiskScore pr_risk_score(const std::shared_ptr<call::AppHandle>& app, const PrInput& input);

}  // namespace qm::ai
