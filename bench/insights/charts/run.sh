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
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
shift || true
case "${1:-small}" in
  small) files=2000 folders=50 commits=5000; shift || true ;;
  large) files=100000 folders=1000 commits=50000; shift ;;
  *) files=$1 folders=$2 commits=$3; shift 3 ;;
esac
runs="${1:-3}"

invoke="$build/bin/quillmoor-invoke"
[ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-chart-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1
unset GIT_CONFIG_GLOBAL GIT_DIR GIT_WORK_TREE

generator="$(sha1sum "$root/bench/git/make_repo.py" | cut -c1-8)"
repo="$build/bench/git-repos/$files-$folders-$commits-$generator"
if [ ! -e "$repo.complete" ]; then
  echo "making $repo ($files files in $folders folders, $commits commits)" >&2
  rm -rf "$repo"
  mkdir -p "$(dirname "$repo")"
  python3 "$root/bench/git/make_repo.py" "$repo" --files "$files" --folders "$folders" --commits "$commits"
  touch "$repo.complete"
fi

# The best wall time of RUNS runs of a command, in milliseconds; its output is thrown away.
best_ms() {
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

line() {  # name, our ms, git ms
  awk -v n="$1" -v q="$2" -v g="$3" 'BEGIN { printf "%-28s %7d ms  git %7d ms  ratio %5.2f\n", n, q, g, (g > 0 ? q / g : 0) }'
}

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
