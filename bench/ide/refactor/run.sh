#!/usr/bin/env bash
# The IDE refactor benchmark: makes (once) a repository of 2,000 generated TypeScript and
# JavaScript files of about 20 KB in BUILD/bench/ide-refactor-tree with make_tree.py, then times
# the rename preview and usage search against `git grep -w -c` and a 50-file AI patch's preview
# and apply against `git apply` in a clone, through quillmoor-invoke --serve in the same run, and
# prints the best of RUNS runs and the ratios. Builds nothing: build quillmoor-invoke first.
# Exits non-zero only when something fails to run, never because of a ratio.
#
#   bench/ide/refactor/run.sh [build-folder] [runs] [files]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-5}"
files="${3:-2000}"
invoke="$build/bin/quillmoor-invoke"
if [ ! -x "$invoke" ]; then
  echo "no program at $invoke: build the target quillmoor-invoke first" >&2
  exit 1
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-refactor-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1

generator="$(sha1sum "$here/make_tree.py" | cut -c1-8)"
tree="$build/bench/ide-refactor-tree/$files-$generator"
if [ ! -e "$tree.complete" ]; then
  echo "making $tree ($files files)" >&2
  rm -rf "$tree"
  mkdir -p "$(dirname "$tree")"
  python3 "$here/make_tree.py" "$tree" --files "$files"
  touch "$tree.complete"
fi
# A run cut short may have left the patch applied.
git -C "$tree" checkout -q -- .
echo "tree: $tree ($(du -sh --exclude=.git "$tree" | cut -f1) of text; $(git --version); best of $runs runs)"
python3 "$here/bench.py" "$invoke" "$tree" "$runs"
