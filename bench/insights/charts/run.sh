#!/usr/bin/env bash
# The chart benchmark: on a repository made by bench/git/make_repo.py (made once, kept in
# BUILD/bench/git-repos/), times each history chart (5000 commits walked) beside
# `git log -n 5000 --name-only`, the language breakdown beside `git ls-tree -r -l HEAD` and the
# Mermaid graph of 200 commits beside `git log -n 200 --format=%h%x09%s`, and prints the best of
# RUNS runs of each and the ratio to git. Both sides are whole processes (quillmoor-invoke starts
# the program's dispatcher as the window would call it). Builds nothing: build quillmoor-invoke
# first. Exits non-zero only when something fails to run, never because of a ratio.
#
#   bench/insights/charts/run.sh [build-folder] [small|large|FILES FOLDERS COMMITS] [runs]
#
#   small (default)  2,000 files in 50 folders, 5,000 commits
#   large            100,000 files in 1,000 folders, 50,000 commits (a few minutes to make, once)
small_size="2000 50 5000"
large_size="100000 1000 50000"
source "$(cd "$(dirname "$0")" && pwd)/../common.sh"

echo "repository: $repo ($(git -C "$repo" rev-list --count HEAD) commits from HEAD, $(git -C "$repo" ls-files | wc -l) files;" \
  "$(git --version); best of $runs)"
log_ms=$(best_ms git -C "$repo" log -n 5000 --name-only --no-renames)
args="{\"path\":\"$repo\",\"daysBack\":36600,\"weeksBack\":5200}"
for chart in viz_freshness_map viz_file_tree_heatmap viz_author_heatmap viz_calendar_heatmap \
             viz_contribution_waterfall viz_velocity_chart viz_word_cloud; do
  line "$chart" "$(best_ms "$invoke" "$chart" "$args")" "$log_ms"
done
line viz_language_breakdown "$(best_ms "$invoke" viz_language_breakdown "{\"path\":\"$repo\"}")" \
  "$(best_ms git -C "$repo" ls-tree -r -l HEAD)"
line "viz_mermaid_commit_graph 200" "$(best_ms "$invoke" viz_mermaid_commit_graph "{\"path\":\"$repo\",\"maxCommits\":200}")" \
  "$(best_ms git -C "$repo" log -n 200 "--format=%h%x09%s")"
