#!/usr/bin/env bash
# The insights benchmark: on a repository made by bench/git/make_repo.py (made once, kept in
# BUILD/bench/git-repos/) and, when QM_REAL_HISTORY names a clone of a real project, on that too,
# times beside git in the same run:
#   - a first index of the history (empty store) beside `git log --numstat --no-renames`;
#   - each of the nine insight reports on a fresh cache beside the git pipeline a user would run
#     for the same answer (shortlog, log --since, for-each-ref, log --name-only, ls-tree);
#   - a fleet of 20 repositories, a cache hit, a 200-frame time lapse and a 2000 x 2000 CSV diff;
# the index, the reports, the hit and the time lapse again on a real-shaped history made by the
# same generator (its --shape real).
# It prints the best of RUNS runs and the ratio to git. Both sides are whole processes
# (quillmoor-invoke starts the program's dispatcher as the window would call it). Builds nothing:
# build quillmoor-invoke first. Exits non-zero only when something fails to run, never because
# of a ratio. Aims: a first index within 2x git, a cache hit under 20 ms, the CSV under 0.5 s.
#
#   bench/insights/run.sh [build-folder] [small|large|FILES FOLDERS COMMITS] [runs]
#
#   small (default)  2,000 files in 50 folders, 5,000 commits
#   large            100,000 files in 1,000 folders, 50,000 commits (a few minutes to make, once)
small_size="2000 50 5000"
large_size="100000 1000 50000"
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
store="$XDG_CONFIG_HOME/quillmoor/analytics"  # store.db and the reports' cache.json

# Forgets every stored history and cached report: the next call indexes from scratch.
fresh() { rm -rf "$store"; }

# Times with an empty store and cache before each run (emptied outside the timing).
cold() { before_each=fresh; best_ms "$@"; before_each=""; }

# A report asked with an empty cache (the store kept).
miss() { rm -f "$store/cache.json"; call "$1" "$2"; }

# Only the program's answer counts: a failed call stops the benchmark.
call() { "$invoke" "$1" "$2" | grep -q '^{\|^\[' || { echo "$1 failed on $2" >&2; exit 1; }; }

bench_repo() {
  local repo="$1"
  local p="{\"path\":\"$repo\"}"
  echo
  echo "repository: $repo ($(git -C "$repo" rev-list --count HEAD) commits from HEAD," \
    "$(git -C "$repo" ls-files | wc -l) files; $(git --version); best of $runs)"
  local numstat
  numstat=$(best_ms git -C "$repo" log --numstat --no-renames --format=%H%x09%an%x09%ae%x09%ct%x09%s)
  # The week comparison is the cheapest query of the store: its time is the first index's.
  line "first index" "$(cold call repo_insights_compare_last_week "$p")" "$numstat"

  # Each report on a warm store and an empty cache, beside its git pipeline.
  local since=$(( $(date +%s) - 36500 * 86400 ))
  call repo_insights_compare_last_week "$p"  # the store is up to date from here on
  report() {  # name, args, git command...
    local name="$1" args="$2"; shift 2
    line "$name" "$(best_ms miss "$name" "$args")" "$(best_ms "$@")"
  }
  report repo_insights_bus_factor "{\"path\":\"$repo\",\"windowDays\":36500}" git -C "$repo" shortlog -sne --no-merges HEAD
  report repo_insights_dora_metrics "{\"path\":\"$repo\",\"windowDays\":36500}" \
    git -C "$repo" for-each-ref --sort=-creatordate refs/tags
  report repo_insights_compare_last_week "$p" git -C "$repo" log --since=14.days --format=%H%x09%an --numstat
  report repo_insights_trends "{\"path\":\"$repo\",\"bucket\":\"week\",\"windowDays\":36500}" \
    git -C "$repo" log "--since=@$since" --format=%ct --no-merges
  report repo_insights_hot_cold "{\"path\":\"$repo\",\"windowDays\":36500}" git -C "$repo" log --name-only --format= --no-renames
  report repo_insights_tech_debt "{\"path\":\"$repo\",\"windowDays\":36500}" git -C "$repo" log --since=90.days --format=%H%x09%s
  report repo_insights_health_score "$p" git -C "$repo" log --since=90.days --format=%H%x09%ae
  report repo_insights_large_files "$p" git -C "$repo" ls-tree -r -l HEAD
  report repo_insights_global "{\"repos\":[\"$repo\"],\"windowDays\":30}" git -C "$repo" log --since=30.days --format=%H

  # A cache hit: the same report asked again with HEAD unchanged.
  call repo_insights_bus_factor "$p"
  line "cache hit (bus factor)" "$(best_ms "$invoke" repo_insights_bus_factor "$p")" "$(best_ms git -C "$repo" rev-parse HEAD)"
  line "viz_time_lapse 200 frames" "$(best_ms "$invoke" viz_time_lapse "{\"path\":\"$repo\",\"frameCount\":200}")" \
    "$(best_ms git -C "$repo" rev-list --count HEAD)"
}

bench_repo "$repo"
# The real shape (merges everywhere, topics, dates before their parents) at the size of the run.
bench_repo "$(made_repo "$(( files < 4800 ? files : 4800 ))" 10 "$commits" real)"
# A clone of a real project, when one is named.
if [ -n "${QM_REAL_HISTORY:-}" ]; then
  bench_repo "$(cd "$QM_REAL_HISTORY" && pwd)"
fi

# A fleet of 20 small repositories (clones of one made history, each its own store rows).
echo
fleet="$scratch/fleet"
mkdir -p "$fleet"
small="$(made_repo 200 10 500)"
repos=""
for i in $(seq 20); do
  git clone -q --no-local "$small" "$fleet/r$i"
  repos="$repos${repos:+,}\"$fleet/r$i\""
done
fleet_git() { for r in "$fleet"/r*; do git -C "$r" log --since=30.days --format=%H >/dev/null; git -C "$r" ls-tree -r HEAD >/dev/null; done; }
line "fleet of 20 (cold cache)" "$(cold call repo_insights_global "{\"repos\":[$repos],\"windowDays\":30}")" "$(best_ms fleet_git)"

# Two CSV texts of 2000 rows, a tenth of the rows changed.
python3 - "$scratch/csv.json" <<'PY'
import json, sys
a = "\n".join(f"{i},name {i},{i * 7}" for i in range(2001))
b = "\n".join(f"{i},name {i},{i * 7 + (1 if i % 10 == 0 else 0)}" for i in range(2001))
json.dump({"req": {"a": a, "b": b}}, open(sys.argv[1], "w"))
PY
line "viz_csv_diff 2000 x 2000 (aim 500)" "$(best_ms "$invoke" viz_csv_diff "$(cat "$scratch/csv.json")")" -
