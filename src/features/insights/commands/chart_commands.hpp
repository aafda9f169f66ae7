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
// `path`: LanguageBreakdown of HEAD's tree.
ipc::Answer viz_language_breakdown(ipc::Call& call);
// `path`, `daysBack` (optional, 180): WordCloud of the commit summaries.
ipc::Answer viz_word_cloud(ipc::Call& call);
// `path`: SizeBreakdown of the folder on disk; never fails once read.
ipc::Answer viz_repo_size_breakdown(ipc::Call& call);
// `path`, `maxCommits` (optional, 30; 5 to 200): MermaidGraph.
ipc::Answer viz_mermaid_commit_graph(ipc::Call& call);
// `req` (NotebookDiffReq): NotebookDiff; a failure is answered as {"error": text}.
ipc::Answer viz_notebook_diff(ipc::Call& call);
// `path`: SubmoduleTree.
ipc::Answer viz_submodule_tree(ipc::Call& call);
// `path`, `file`, `staged`: BinaryPair of the file's two versions.
ipc::Answer viz_binary_pair(ipc::Call& call);
// `path`: BranchDepGraph of the local branches.
ipc::Answer viz_branch_dep_graph(ipc::Call& call);

}  // namespace qm::commands_viz_views
