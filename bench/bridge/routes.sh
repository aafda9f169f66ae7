#!/usr/bin/env bash
# The bridge's read routes against git and against their commands through quillmoor-invoke:
# GET /repos over 300 repositories against a parallel `git status` sweep, POST /file/history of a
# rarely touched file against `git log -n 200 -- FILE` and `quillmoor-invoke file_history`, and
# GET /health timed meanwhile. The history is bench/git's generated repository (made once with
# bench/git/make_repo.py and kept in BUILD/bench/git-repos/, shared with bench/git/run.sh); the
# 300 repositories are kept in BUILD/bench/bridge-repos/. Everything runs with a throw-away HOME.
# Builds nothing: build the targets qm_bridge_routes_bench and quillmoor-invoke first. Exits
# non-zero only when something fails to run, never because of a figure.
#
#   bench/bridge/routes.sh [build-folder] [real|small] [rounds] [repositories]
#
#   real (default)  the history at git's own size: 4,800 files, 82,000 commits (a few minutes
#                   to make, once)
#   small           1,200 files, 4,000 commits
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi
case "${1:-real}" in
  real) files=4800 commits=82000 ;;
  small) files=1200 commits=4000 ;;
  *) echo "usage: $0 [build-folder] [real|small] [rounds] [repositories]" >&2; exit 2 ;;
esac
rounds="${2:-7}"
count="${3:-300}"

bench="$build/bench/qm_bridge_routes_bench"
invoke="$build/bin/quillmoor-invoke"
for program in "$bench" "$invoke"; do
  if [ ! -x "$program" ]; then
    echo "no program at $program: build the targets qm_bridge_routes_bench and quillmoor-invoke first" >&2
    exit 1
  fi
done

source "$root/bench/scratch.sh"
repo="$(generated_repo "$root" "$build" "$files" 10 "$commits" real)"
read -r _ rare < <(python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import make_repo as m
print(*m.case_files("real", int(sys.argv[2]), 10))' "$root/bench/git" "$files")

scratch_home qm-bridge-routes-bench

work="$build/bench/bridge-repos"
mkdir -p "$work"
echo "history: $repo ($(git -C "$repo" rev-list --count HEAD) commits); $(git --version); $rounds rounds"
# Not exec: the trap above still has to remove the throw-away HOME.
"$bench" --work "$work" --repo "$repo" --rare-file "$rare" --invoke "$invoke" --repos "$count" --runs "$rounds"
