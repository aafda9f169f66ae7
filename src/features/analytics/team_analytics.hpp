#pragma once
// The team analytics, counted straight from `git` output (never from the analytics store): churn
// per file, velocity per ISO week, the commit roll-up across repositories, issue and merge cycle
// times, the merge risk of a change, the branch estimate, and the report that writes churn,
// velocity and cycle time to a file.
//
// Each runs `git` in the repository folder through the one runner (git/runner.hpp). A run that
// fails (not a repository, no history) reads as nothing; only a `git` that cannot be started is
// an error (AppError Io). A window of 0 days or weeks counts as 1. Blocking: run them on a task
// or the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/analytics/report_request_records.hpp"
#include "features/analytics/team_records.hpp"

namespace qm::analytics {

// At most this many files in the churn list, largest change first.
inline constexpr std::size_t kChurnRows = 50;

// Mean, median and 90th percentile (the sample at 0.5 and 0.9 times n − 1, rounded half away
// from zero) of durations, summed in 32-bit floats in ascending order.
CycleStats cycle_stats(std::vector<float> samples);

// The files changed most in the last `days`.
std::vector<FileChurn> code_churn(const std::string& repo, std::uint32_t days);
// Commits and changed lines per ISO week of the committer's own date, over the last `weeks`.
std::vector<VelocityWeek> velocity_burndown(const std::string& repo, std::uint32_t weeks);
// Commits of the last 30 days per author across `repos`; a folder that is not there adds nothing.
TeamRollup team_rollup(const std::vector<std::string>& repos);

// From the first commit mentioning "#N" to the oldest commit in the window whose subject closes it.
CycleStats issue_cycle_time(const std::string& repo, std::uint32_t days);
// From each merge's second parent to the merge, for the merges of the last `days`.
CycleStats pr_cycle_time(const std::string& repo, std::uint32_t days);

// The size of the change base..head scored 0 to 100. A revision that begins with "-" is refused
// (AppError Invalid) before `git` runs.
RiskSummary risk_summary(const std::string& repo, const std::string& base, const std::string& head);
// The score of one `git diff --shortstat` line: files × 2 + added × 0.2 + deleted × 0.3 in 32-bit
// floats, at most 100, rounded half away from zero; below 25 "low", below 60 "medium", else "high".
RiskSummary risk_from_shortstat(std::string_view shortstat);
// How long merged lines took to be merged over the last 180 days; `branch` is only echoed.
BranchEstimate branch_estimate(const std::string& repo, const std::string& branch);

// The CSV report: the velocity and churn sections with their headers always, the cycle section
// only when given. Text fields are quoted as RFC 4180 asks, and one that a spreadsheet would
// read as a formula (leading "=", "+", "-", "@", tab or carriage return) gets a "'" in front.
std::string analytics_report_csv(const std::vector<VelocityWeek>& velocity, const std::vector<FileChurn>& churn,
                                 const std::optional<CycleStats>& cycle);
// The JSON report: "churn", "cycle" and "velocity", keys sorted, two-space indentation.
std::string analytics_report_json(const std::vector<VelocityWeek>& velocity, const std::vector<FileChurn>& churn,
                                  const std::optional<CycleStats>& cycle);

// Computes the requested sections and writes the report to `out_path` (no folder is made).
// Throws AppError: a computation's, Io when the file cannot be written or measured.
ReportExportResult analytics_report_export(const ReportRequest& req);

// "2025-W07" of a calendar date.
std::string iso_week_key(int year, unsigned month, unsigned day);

}  // namespace qm::analytics
