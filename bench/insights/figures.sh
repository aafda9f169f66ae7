#!/usr/bin/env bash
# The insight figures a user opens most, beside the git pipeline that gives the same numbers, on a
# real-shaped history: PAIRS alternating pairs of whole processes (ours: quillmoor-invoke, as the
# window calls the command), and for each figure the minimum and median of both sides and their
# ratios. Builds nothing: build quillmoor-invoke first. Exits non-zero only when something fails to
# run, never because of a ratio.
#   - a cache hit (the bus factor asked again, HEAD unchanged) beside `git rev-parse HEAD`;
#   - DORA metrics of the history's last 90 days (an up-to-date store, no cached report) beside
#     the tags with their commits' times and the window's non-merge commits with their subjects;
#   - DORA metrics of the last 90 days before now, which hold no commit of the made history;
#   - the calendar of the history's last 365 days, the velocity of its last 52 weeks and a heat
#     map of a window with no commit in it (the last 7 days: the made history is older) beside
#     `git log --since` with the times (and authors, and the changed files of the heat map) the
#     charts count, counted per day or week, as a user's pipeline would ask for a window.
#   - where the repository has no commit-graph file, the empty heat map again once the History
#     tab's first page has been walked (the program then keeps a commit file of its own).
# All of them share one HOME: where the repository has no commit-graph file, the first chart's
# walk of a long history (the calendar's first run here) saves the program's commit file there, so
# the chart figures are mostly those of a warm profile (bench/insights/chart_profiles.sh times the
# charts in a fresh one too).
# The windows other than the empty ones are placed on the history's own last commit, so that they
# hold its commits.
#
#   bench/insights/figures.sh [build-folder] [repository] [pairs]
#
# QM_FIGURES=TEXT runs only the figures whose names contain TEXT.
#
# The repository defaults to the largest real-shaped history of bench/git/make_repo.py the
# benchmarks make (4,800 files, 100,000 commits of which some 82,000 are reachable from HEAD),
# made once in BUILD/bench/git-repos/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/bench/scratch.sh"
history_bench_args "$root" "$@"
scratch_home qm-figures-bench
store="$XDG_CONFIG_HOME/quillmoor/analytics"

now=$(date +%s)
last=$(git -C "$repo" log -1 --format=%ct HEAD)
days_to() { echo $(( (now - $1) / 86400 + 1 )); }  # whole days from a time to now, rounded up
dora_days=$(days_to $(( last - 90 * 86400 )))
calendar_days=$(days_to $(( last - 365 * 86400 )))
velocity_weeks=$(( ($(days_to $(( last - 52 * 7 * 86400 ))) + 6) / 7 ))

# Only the program's answer counts: a failed call stops the benchmark.
call() { "$invoke" "$1" "$2" >"$scratch/out" && grep -q '^{\|^\[' "$scratch/out" || {
  echo "$1 failed: $(head -c 300 "$scratch/out")" >&2; exit 1; }; }

# ---- the git pipelines, each printing the figure's numbers ----
git_dora() {
  local since=$(( now - dora_days * 86400 ))
  git -C "$repo" for-each-ref --format='%(refname:strip=2) %(*objectname)%(objectname) %(*committerdate:unix)%(committerdate:unix)' \
    refs/tags | awk -v s="$since" '$3 >= s && tolower($1) !~ /-(rc|alpha|beta|nightly|dev)/ && !seen[$2]++ { n++ } END { print n + 0 }'
  git -C "$repo" log --no-merges "--since-as-filter=@$since" --format='%ct%x09%s' HEAD |
    awk -F'\t' '{ n++; s = tolower($2) } s ~ /^(revert|hotfix|fix:|rollback)/ { f++ } END { print n + 0, f + 0 }'
}
git_calendar() {
  local since=$(( now - calendar_days * 86400 ))
  git -C "$repo" log "--since=@$since" --format=%ct HEAD | awk '{ d[int($1 / 86400)]++ } END { for (k in d) n++; print n + 0 }'
}
git_velocity() {
  local since=$(( now - velocity_weeks * 604800 ))
  git -C "$repo" log "--since=@$since" --format='%ct%x09%an' HEAD |
    awk -F'\t' '{ w[int(($1 + 259200) / 604800)]++; a[$2]++ } END { for (k in w) n++; print n + 0 }'
}
git_empty_heat() {
  local since=$(( now - 7 * 86400 ))
  git -C "$repo" log "--since=@$since" --format=@%an --name-only HEAD | awk 'NF { n++ } END { print n + 0 }'
}
git_empty_dora() {
  local since=$(( now - 90 * 86400 ))
  git -C "$repo" for-each-ref --format='%(refname:strip=2) %(*objectname)%(objectname) %(*committerdate:unix)%(committerdate:unix)' \
    refs/tags | awk -v s="$since" '$3 >= s && !seen[$2]++ { n++ } END { print n + 0 }'
  git -C "$repo" log --no-merges "--since=@$since" --format='%ct%x09%s' HEAD | awk 'END { print NR }'
}

before=""  # run before each of our runs, outside the timing
pair() {  # name, ours (a command line), git (a function); QM_FIGURES, when set, names the ones to run
  local name="$1" ours="$2" theirs="$3"
  [[ -z "${QM_FIGURES:-}" || "$name" == *"$QM_FIGURES"* ]] || return 0
  : >"$scratch/a"; : >"$scratch/b"
  for i in $(seq "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then
      if [ -n "$before" ]; then $before; fi
      ms_of $ours >>"$scratch/a"; ms_of $theirs >>"$scratch/b"
    else
      ms_of $theirs >>"$scratch/b"
      if [ -n "$before" ]; then $before; fi
      ms_of $ours >>"$scratch/a"
    fi
  done
  pair_line "$name" 30 "$scratch/a" "$scratch/b"
}
no_cache() { rm -f "$store/cache.json"; }
quiet() { "$invoke" "$1" "$2" >/dev/null; }

echo "repository: $repo ($(git -C "$repo" rev-list --count HEAD) commits from HEAD, last one $(( (now - last) / 86400 )) days ago;" \
  "$(git --version); $pairs pairs)"
p="\"path\":\"$repo\""
echo "indexing the history once (not timed)" >&2
call repo_insights_bus_factor "{$p}"

pair "cache hit (bus factor)" "quiet repo_insights_bus_factor {$p}" "git -C $repo rev-parse HEAD"
before=no_cache
pair "DORA ${dora_days} d" "quiet repo_insights_dora_metrics {$p,\"windowDays\":$dora_days}" git_dora
pair "DORA last 90 d (empty)" "quiet repo_insights_dora_metrics {$p,\"windowDays\":90}" git_empty_dora
before=""
pair "calendar ${calendar_days} d" "quiet viz_calendar_heatmap {$p,\"daysBack\":$calendar_days}" git_calendar
pair "velocity ${velocity_weeks} w" "quiet viz_velocity_chart {$p,\"weeksBack\":$velocity_weeks}" git_velocity
pair "heat map, empty 7 d window" "quiet viz_author_heatmap {$p,\"daysBack\":7}" git_empty_heat
# A repository without a commit-graph file of its own gets the program's commit file in its cache
# once the History tab's first page has walked it, as opening the repository in the window does
# (or a first chart's walk, as above); walks by time then end early as with git's file.
if [ ! -e "$repo/.git/objects/info/commit-graph" ] && [ ! -e "$repo/objects/info/commit-graph" ]; then
  echo "the History tab's first page once (not timed)" >&2
  call commit_graph_page "{$p,\"all\":false,\"skip\":0,\"limit\":100,\"lanes\":[]}"
  pair "heat map, empty, History seen" "quiet viz_author_heatmap {$p,\"daysBack\":7}" git_empty_heat
fi
