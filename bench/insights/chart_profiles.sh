#!/usr/bin/env bash
# The calendar heat map and the velocity chart over windows of 30 days, a year and the whole
# history, in a fresh profile (a new HOME before each of our runs: nothing in the program's cache)
# and in a warm one (the same HOME, the chart asked once before, untimed), beside the `git log`
# pipeline that gives the same numbers: PAIRS alternating pairs of whole processes (ours:
# quillmoor-invoke, as the window calls the command), the minimum and median of both sides and
# their ratios. The charts read at most the first 5,000 commits of HEAD's history (kChartWalkCap),
# and so does the git side (`-n 5000`). Builds nothing: build quillmoor-invoke first. Exits
# non-zero only when something fails to run, never because of a ratio.
#
#   bench/insights/chart_profiles.sh [build-folder] [repository] [pairs]
#
# QM_FIGURES=TEXT runs only the figures whose names contain TEXT.
#
# The repository defaults to the real-shaped history of bench/git/make_repo.py with its dates
# spread over some nineteen years as git's own are (real_dated_history: 100,000 commits, some
# 82,000 from HEAD, a few hundred a month), made once in BUILD/bench/git-repos/. Without a
# commit-graph file of its own the first walk reads its commits as objects, and in a process
# without a history helper (quillmoor-invoke; not the window, whose helper's first History page
# saves the file) reads the rest of the history and saves the program's commit file for later
# walks; with a file of its own, fresh and warm differ little.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/bench/scratch.sh"
repo_arg="${2:-}"
if [ -z "$repo_arg" ]; then repo_arg="$(real_dated_history "$root" "$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)")"; fi
history_bench_args "$root" "${1:-}" "$repo_arg" "${3:-}"
scratch_home qm-chart-profiles-bench

# The windows end at the history's last commit, so that they hold its commits.
now=$(date +%s)
last=$(git -C "$repo" log -1 --format=%ct HEAD)
days_to() { echo $(( (now - $1) / 86400 + 1 )); }  # whole days from a time to now, rounded up

fresh_home() { rm -rf "$HOME"; mkdir -p "$HOME"; }

# Only the program's answer counts: a failed call stops the benchmark (checked after the timing).
ours() { "$invoke" "$1" "$2" >"$scratch/out" 2>&1 || true; }
answered() {
  grep -q '^{' "$scratch/out" || { echo "$1 failed: $(head -c 300 "$scratch/out")" >&2; exit 1; }
}
# The window's start; none for the whole history (git reads no date before 1970 there).
git_calendar() {  # [since]
  git -C "$repo" log -n 5000 ${1:+"--since=@$1"} --format=%ct HEAD | awk '{ d[int($1 / 86400)]++ } END { for (k in d) n++; print n + 0 }'
}
git_velocity() {  # [since]
  git -C "$repo" log -n 5000 ${1:+"--since=@$1"} --format='%ct%x09%an' HEAD |
    awk -F'\t' '{ w[int(($1 + 259200) / 604800)]++; a[$2]++ } END { for (k in w) n++; print n + 0 }'
}

before=""  # run before each of our runs, outside the timing
pair() {  # name, our command and arguments, the git function and its argument
  local name="$1" command="$2" args="$3" theirs="$4" since="$5"
  [[ -z "${QM_FIGURES:-}" || "$name" == *"$QM_FIGURES"* ]] || return 0
  : >"$scratch/a"; : >"$scratch/b"
  for i in $(seq "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then
      if [ -n "$before" ]; then $before; fi
      ms_of ours "$command" "$args" >>"$scratch/a"; answered "$command"; ms_of "$theirs" "$since" >>"$scratch/b"
    else
      ms_of "$theirs" "$since" >>"$scratch/b"
      if [ -n "$before" ]; then $before; fi
      ms_of ours "$command" "$args" >>"$scratch/a"; answered "$command"
    fi
  done
  pair_line "$name" 28 "$scratch/a" "$scratch/b"
}

graph="no commit-graph file"
[ -e "$repo/.git/objects/info/commit-graph" ] || [ -e "$repo/objects/info/commit-graph" ] && graph="a commit-graph file"
echo "repository: $repo ($(git -C "$repo" rev-list --count HEAD) commits from HEAD, $graph, last one" \
  "$(( (now - last) / 86400 )) days ago; $(git --version); $pairs pairs)"
p="\"path\":\"$repo\""
for window in "30 d:30" "1 y:365" "all:"; do
  label="${window%%:*}" span="${window#*:}"
  if [ -n "$span" ]; then
    days=$(days_to $(( last - span * 86400 )))
    weeks=$(( (days + 6) / 7 ))
    calendar_since=$(( now - days * 86400 )) velocity_since=$(( now - weeks * 604800 ))
  else
    days=36600 weeks=5200  # the longest windows: a century
    calendar_since="" velocity_since=""
  fi
  for profile in fresh warm; do
    if [ "$profile" = fresh ]; then
      before=fresh_home
    else
      before=""
      fresh_home
      ours viz_calendar_heatmap "{$p,\"daysBack\":$days}"  # untimed: the first walk of this HOME
      answered viz_calendar_heatmap
    fi
    pair "calendar $label, $profile" viz_calendar_heatmap "{$p,\"daysBack\":$days}" git_calendar "$calendar_since"
    pair "velocity $label, $profile" viz_velocity_chart "{$p,\"weeksBack\":$weeks}" git_velocity "$velocity_since"
  done
done
