#!/usr/bin/env bash
# The first page of the graph on a history of many merges of long-lived branches, with a
# commit-graph file, against git drawing its own graph of the same 200 commits, in the same run
# (bench/perf/pairs.py: alternating whole-process pairs, medians of time and peak memory, the
# lowest and the median ratio): `quillmoor-invoke commit_graph_page` from HEAD against
# `git log --graph -n 200`, and from every branch against the same with `HEAD --branches
# --remotes`. The history (bench/git/make_merges.py) is made once in BUILD/bench/git-repos/.
# Builds nothing: build quillmoor-invoke first. Exits non-zero only when something fails to run.
#
#   bench/git/merge_graph.sh [build-folder] [merges] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi
merges="${1:-5000}"
runs="${2:-10}"
invoke="$build/bin/quillmoor-invoke"
[ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }
source "$root/bench/scratch.sh"
scratch_home qm-merge-graph-bench
generator="$(sha1sum "$root/bench/git/make_merges.py" | cut -c1-8)"
repo="$build/bench/git-repos/merges-$merges-$generator"
if [ ! -e "$repo.complete" ]; then
  rm -rf "$repo"
  mkdir -p "$(dirname "$repo")"
  echo "making $repo" >&2
  python3 -B "$root/bench/git/make_merges.py" "$repo" --merges "$merges"
  touch "$repo.complete"
fi
format='--format=%H%x00%h%x00%s%x00%an%x00%ae%x00%ct%x00%P'
echo "repository: $repo ($(git -C "$repo" rev-list --count --all) commits, $(git -C "$repo" rev-list --count --merges --all) merges," \
  "commit-graph file: $([ -e "$repo/.git/objects/info/commit-graph" ] && echo yes || echo no); $(git --version); $runs rounds)"
page() {
  local all=$1
  echo "{\"path\":\"$repo\",\"all\":$all,\"skip\":0,\"limit\":200,\"lanes\":[]}"
}
python3 -B "$root/bench/perf/pairs.py" --runs "$runs" --label "graph first page, HEAD" \
  --ours "$invoke commit_graph_page '$(page false)'" --git "git -C $repo log --graph -n 200 $format"
python3 -B "$root/bench/perf/pairs.py" --runs "$runs" --label "graph first page, all branches" \
  --ours "$invoke commit_graph_page '$(page true)'" --git "git -C $repo log --graph -n 200 $format HEAD --branches --remotes"
