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

if [ -z "$tree" ]; then
  gitbench="$root/bench/git"
  generator="$(sha1sum "$gitbench/make_repo.py" | cut -c1-8)"
  tree="$build/bench/git-repos/4800-10-82000-real-$generator"
  if [ ! -e "$tree.complete" ]; then
    echo "making $tree (real shape: 4,800 files, 82,000 commits)" >&2
    rm -rf "$tree"
    mkdir -p "$(dirname "$tree")"
    python3 "$gitbench/make_repo.py" "$tree" --files 4800 --folders 10 --commits 82000 --shape real
    touch "$tree.complete"
  fi
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-ide-real-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1
echo "tree: $tree ($(du -sh --exclude=.git "$tree" | cut -f1) of text; $(rg --version | head -1); $rounds pairs)"
python3 "$here/real_tree.py" "$invoke" "$tree" "$rounds"
