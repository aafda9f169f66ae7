#pragma once
// The four delivery measures of one repository estimated straight from its history, without the
// history index: tags stand for deployments (dated by their tagger, else by the tagged commit),
// and commit messages mark failures ("revert", "hotfix", "rollback") and, where no tag falls in
// the window, deployments ("release:", "deploy:", ...). Used where several reports are made from
// the repository itself: the technical-debt signals and the fleet overview.
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/analytics/report_records.hpp"

namespace qm::insights {

// The message (lower-cased) marks a failure or its fix.
bool marks_failure(const std::string& lower_message);
// The message (lower-cased) marks a deployment.
bool marks_deployment(const std::string& lower_message);
// The middle sample, or the mean of the two middle ones rounded down; 0 without samples.
std::uint64_t median_secs(std::vector<std::int64_t> samples);

// Over the last `window_days` (0 counts as 1) before `now`, at most 5000 commits from HEAD.
// Throws AppError Git when the repository cannot be opened or walked. Blocking.
analytics::DoraMetrics dora_metrics_from_git(const std::string& repo_path, std::uint32_t window_days,
                                             std::int64_t now = time_text::unix_now());

}  // namespace qm::insights
