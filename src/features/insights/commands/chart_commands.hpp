#pragma once
// The chart commands of the insights view: each reads its arguments, computes its chart from the
// local repository on the blocking pool and answers the chart's record. Nothing is kept between
// calls and nothing is written.
#include "core/call/wrapper.hpp"

namespace qm::insights::commands {

// `path`, `daysBack` (optional, 365): CalendarHeatmap.
call::Answer viz_calendar_heatmap(call::Call& call);
// `path`, `daysBack` (optional, 90): FileTreeHeatmap.
call::Answer viz_file_tree_heatmap(call::Call& call);
// `path`, `daysBack` (optional, 90), `topFiles` (optional, 40): AuthorHeatmap.
call::Answer viz_author_heatmap(call::Call& call);
// `path`, `weeksBack` (optional, 26): ContributionWaterfall.
call::Answer viz_contribution_waterfall(call::Call& call);
// `path`, `weeksBack` (optional, 26): VelocityChart.
call::Answer viz_velocity_chart(call::Call& call);
// `path`: FreshnessMap.
call::Answer viz_freshness_map(call::Call& call);
// `req` (PrAgingReq): the seven PrAgingBucket, computed on the call's own task.
call::Answer viz_pr_aging(call::Call& call);
// `path`: LanguageBreakdown of HEAD's tree.
call::Answer viz_language_breakdown(call::Call& call);
// `path`, `daysBack` (optional, 180): WordCloud of the commit summaries.
call::Answer viz_word_cloud(call::Call& call);
// `path`: SizeBreakdown of the folder on disk; never fails once read.
call::Answer viz_repo_size_breakdown(call::Call& call);
// `path`, `maxCommits` (optional, 30; 5 to 200): MermaidGraph.
call::Answer viz_mermaid_commit_graph(call::Call& call);
// `req` (NotebookDiffReq): NotebookDiff; a failure is answered as {"error": text}.
call::Answer viz_notebook_diff(call::Call& call);
// `path`: SubmoduleTree.
call::Answer viz_submodule_tree(call::Call& call);
// `path`, `file`, `staged`: BinaryPair of the file's two versions.
call::Answer viz_binary_pair(call::Call& call);
// `path`: BranchDepGraph of the local branches.
call::Answer viz_branch_dep_graph(call::Call& call);

}  // namespace qm::insights::commands
