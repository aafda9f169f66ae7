#pragma once
// Who carries a repository: each author's share of the non-merge commits of a recent window, how
// few of the top authors together reach a cut-off share of them (the bus factor), the Gini
// coefficient of the commit counts and the shares of the top one and top three.
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/analytics/history_indexer.hpp"
#include "features/analytics/report_records.hpp"
#include "features/insights/fleet_records.hpp"

namespace qm::insights {

// The report over `rows` (one per author, in the store's order). Shares are 32-bit floats, the
// Gini coefficient is computed in doubles. `window_days` is shown as passed.
BusFactorReport bus_factor_from_rows(const std::vector<analytics::AuthorRow>& rows, const std::string& repo_path,
                                     std::uint32_t window_days, float cutoff_pct);

// Brings the store up to date with the repository's history, then reports on the commits of the
// last `window_days` (0 counts as one day) before `now`; the index's progress goes to `progress`.
// Throws the indexer's or the store's AppError. Blocking.
BusFactorReport bus_factor_report(const std::string& repo_path, std::uint32_t window_days, float cutoff_pct,
                                  std::int64_t now = time_text::unix_now(),
                                  const analytics::SyncProgressSink& progress = {});

}  // namespace qm::insights
