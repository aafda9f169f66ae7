#pragma once
// Several repositories at a glance: one card each from the repository's own history (commits of
// the window, health score, hottest file, delivery frequency and failure rate), rolled up into
// totals, the mean health score and the best and worst repositories.
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/insights/fleet_records.hpp"

namespace qm::insights {

// The card of one repository; what cannot be computed for it (a path that is no repository) is
// left empty. Never throws. Blocking.
RepoCard fleet_card(const std::string& repo_path, std::uint32_t window_days, std::int64_t now = time_text::unix_now());

// The totals over the cards, in their order: the first highest health total above 0 is the best,
// the first lowest among cards with one the worst; the mean is a 32-bit float.
GlobalAnalytics fleet_roll_up(std::vector<RepoCard> cards);

// The cards of `repo_paths`, one after another, rolled up; the card of a long history is made by
// the history helper when one is set (features/insights/helper_jobs.hpp). Throws only the
// helper's failure. Blocking.
GlobalAnalytics fleet_overview(const std::vector<std::string>& repo_paths, std::uint32_t window_days,
                               std::int64_t now = time_text::unix_now());

}  // namespace qm::insights
