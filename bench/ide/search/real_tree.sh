#!/usr/bin/env bash
# The IDE search on a real-shaped tree against `rg -F`: the checkout of bench/git's generated
# repository at git's own size (made once with bench/git/make_repo.py --shape real and kept in
# BUILD/bench/git-repos/, shared with bench/git/run.sh), or any repository given with --repo.
# ROUNDS alternating pairs (10 by default); see real_tree.py. Builds nothing: build the target
# quillmoor-invoke first. Exits non-zero only when something fails to run or the searches
# disagree, never because of a ratio.
#
#   bench/ide/search/real_tree.sh [build-folder] [--repo DIR] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi
tree=""
if [ "${1:-}" = "--repo" ]; then
  tree="$(cd "$2" && pwd)"
  shift 2
fi
rounds="${1:-10}"
invoke="$build/bin/quillmoor-invoke"
if [ ! -x "$invoke" ]; then
  echo "no program at $invoke: build the target quillmoor-invoke first" >&2
  exit 1
fi
command -v rg >/dev/null || { echo "rg is missing: run scripts/setup.sh" >&2; exit 1; }

source "$root/bench/scratch.sh"
[ -n "$tree" ] || tree="$(generated_repo "$root" "$build" 4800 10 82000 real)"
scratch_home qm-ide-real-bench

echo "tree: $tree ($(du -sh --exclude=.git "$tree" | cut -f1) of text; $(rg --version | head -1); $rounds pairs)"
python3 "$here/real_tree.py" "$invoke" "$tree" "$rounds"
