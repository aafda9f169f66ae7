#!/usr/bin/env bash
# The PHP panel benchmark: makes (once) a Laravel application of 3,000 generated PHP and Blade
# files in BUILD/bench/ide-php-tree with make_tree.py, then times ide_php_laravel_state through
# quillmoor-invoke --serve (from the Laravel index and from the fallback scanners) against
# `rg --count 'Route::|class '` over the same tree in the same run, and prints the best of RUNS
# runs and the ratios. Builds nothing: build quillmoor-invoke first. Exits non-zero only when
# something fails to run, never because of a ratio.
#
#   bench/ide/php/run.sh [build-folder] [runs] [files]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-5}"
files="${3:-3000}"
invoke="$build/bin/quillmoor-invoke"
if [ ! -x "$invoke" ]; then
  echo "no program at $invoke: build the target quillmoor-invoke first" >&2
  exit 1
fi
command -v rg >/dev/null || { echo "rg is missing: run scripts/setup.sh" >&2; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-php-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"

generator="$(sha1sum "$here/make_tree.py" | cut -c1-8)"
tree="$build/bench/ide-php-tree/$files-$generator"
if [ ! -e "$tree.complete" ]; then
  echo "making $tree ($files files)" >&2
  rm -rf "$tree"
  mkdir -p "$(dirname "$tree")"
  python3 "$here/make_tree.py" "$tree" --files "$files"
  touch "$tree.complete"
fi
echo "tree: $tree ($(find "$tree" -name '*.php' | wc -l) PHP and Blade files; $(rg --version | head -1); best of $runs runs)"
python3 "$here/bench.py" "$invoke" "$tree" "$runs"
