#pragma once
// The chart commands of the insights view: each reads its arguments, computes its chart from the
// local repository on the blocking pool and answers the chart's record. Nothing is kept between
// calls and nothing is written.
#include "core/call/wrapper.hpp"

namespace qm::commands_viz_views {

// `path`, `daysBack` (optional, 365): CalendarHeatmap.
ipc::Answer viz_calendar_heatmap(ipc::Call& call);
// `path`, `daysBack` (optional, 90): FileTreeHeatmap.
ipc::Answer viz_file_tree_heatmap(ipc::Call& call);
// `path`, `daysBack` (optional, 90), `topFiles` (optional, 40): AuthorHeatmap.
ipc::Answer viz_author_heatmap(ipc::Call& call);
// `path`, `weeksBack` (optional, 26): ContributionWaterfall.
ipc::Answer viz_contribution_waterfall(ipc::Call& call);
// `path`, `weeksBack` (optional, 26): VelocityChart.
ipc::Answer viz_velocity_chart(ipc::Call& call);
// `path`: FreshnessMap.
ipc::Answer viz_freshness_map(ipc::Call& call);
// `req` (PrAgingReq): the seven PrAgingBucket, computed on the call's own task.
ipc::Answer viz_pr_aging(ipc::Call& call);

}  // namespace qm::commands_viz_views
