#!/usr/bin/env bash
# The IDE search benchmark: makes (once) a repository of 100,000 generated text files (about
# 0.5 GB) in BUILD/bench/ide-search-tree with make_tree.py, then times ide_search (a query found
# nowhere; a common word under the limit of 200), ide_replace_preview and ide_workspace_state
# through quillmoor-invoke --serve against `git grep -F -I` and `rg -F -uuu` in the same run, and
# prints the best of RUNS runs and the ratios. Builds nothing: build quillmoor-invoke first.
# Exits non-zero only when something fails to run, never because of a ratio.
#
#   bench/ide/search/run.sh [build-folder] [runs] [files]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-5}"
files="${3:-100000}"
invoke="$build/bin/quillmoor-invoke"
if [ ! -x "$invoke" ]; then
  echo "no program at $invoke: build the target quillmoor-invoke first" >&2
  exit 1
fi
command -v rg >/dev/null || { echo "rg is missing: run scripts/setup.sh" >&2; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-ide-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1

generator="$(sha1sum "$here/make_tree.py" | cut -c1-8)"
tree="$build/bench/ide-search-tree/$files-$generator"
if [ ! -e "$tree.complete" ]; then
  echo "making $tree ($files files)" >&2
  rm -rf "$tree"
  mkdir -p "$(dirname "$tree")"
  started=$SECONDS
  python3 "$here/make_tree.py" "$tree" --files "$files"
  touch "$tree.complete"
  echo "made in $(( SECONDS - started )) s" >&2
fi
echo "tree: $tree ($(du -sh --exclude=.git "$tree" | cut -f1) of text; $(git --version), $(rg --version | head -1);" \
  "best of $runs runs)"
python3 "$here/bench.py" "$invoke" "$tree" "$runs"
