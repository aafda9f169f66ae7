#!/usr/bin/env bash
# The first index of a history beside `git log --numstat --no-renames` on the same repository:
# PAIRS alternating pairs, each side a whole process under GNU time (`/usr/bin/time`), our side
# `quillmoor-invoke` answering the cheapest store-backed report on an empty store (its time is the
# index's). Prints, for each side, the minimum and median of the wall time, the CPU time (user
# plus system) and the peak resident memory, and the ratios of ours to git's. Builds nothing:
# build quillmoor-invoke first. Exits non-zero only when something fails to run.
#
#   bench/insights/index.sh [build-folder] [repository] [pairs]
#
# The repository defaults to the largest real-shaped history of bench/git/make_repo.py the
# benchmarks make (4,800 files, 100,000 commits of which some 82,000 are reachable from HEAD, as
# many as git's own history has), made once in BUILD/bench/git-repos/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
source "$root/bench/scratch.sh"
history_bench_args "$root" "$@"

scratch_home qm-index-bench

# One timed run: appends "wall cpu peak_kib" to the file named first.
timed() {
  local into="$1"; shift
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "$@" >"$scratch/out" 2>"$scratch/err" || {
    echo "failed: $* $(tail -3 "$scratch/err")" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$scratch/time" >>"$into"
}
ours() {
  rm -rf "$XDG_CONFIG_HOME/quillmoor/analytics"
  timed "$scratch/ours" "$invoke" repo_insights_compare_last_week "{\"path\":\"$repo\"}"
  grep -q '^{' "$scratch/out" || { echo "the report failed: $(cat "$scratch/out")" >&2; exit 1; }
}
theirs() { timed "$scratch/git" git -C "$repo" log --numstat --no-renames --format=%H%x09%an%x09%ae%x09%ct%x09%s; }

echo "repository: $repo ($(git -C "$repo" rev-list --count HEAD) commits from HEAD; $(git --version); $pairs pairs)"
: >"$scratch/ours"; : >"$scratch/git"
for i in $(seq "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then ours; theirs; else theirs; ours; fi
done
# min and median of column N of a file
stat() { cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { printf "%s %s", v[1], v[int((NR + 1) / 2)] }'; }
report() {  # name, column, unit, divisor
  read -r omin omed <<<"$(stat "$scratch/ours" "$2")"
  read -r gmin gmed <<<"$(stat "$scratch/git" "$2")"
  awk -v n="$1" -v u="$3" -v d="$4" -v a="$omin" -v b="$omed" -v c="$gmin" -v e="$gmed" 'BEGIN {
    printf "%-12s ours %9.1f / %9.1f %s   git %9.1f / %9.1f %s   ratio %5.2f / %5.2f (min / median)\n",
      n, a / d, b / d, u, c / d, e / d, u, (c > 0 ? a / c : 0), (e > 0 ? b / e : 0) }'
}
report "wall" 1 s 1
report "cpu" 2 s 1
report "peak rss" 3 MiB 1024
