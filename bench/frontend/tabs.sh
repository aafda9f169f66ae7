#!/usr/bin/env bash
# The window's Tags and Insights tabs on a long history (bench/frontend/tabs_bench.cpp): from the
# click on the tab to the frame after its last row or report, RUNS runs, min and median. The
# repository defaults to the real-shaped history with 1,008 tags that bench/git/tags.sh makes (run
# that once first). Builds nothing: build the target qm_tabs_bench first.
#
#   bench/frontend/tabs.sh [build-folder] [runs] [repository] [program-folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_tabs_bench"
[ -x "$binary" ] || { echo "no benchmark binary at $binary: build the target qm_tabs_bench first" >&2; exit 1; }
runs="${2:-10}"
repo="${3:-}"
source "$root/bench/scratch.sh"
if [ -z "$repo" ]; then
  repo="$(real_history "$root" "$build")-1008-tags"
  [ -e "$repo.complete" ] || { echo "no tagged history at $repo: run bench/git/tags.sh first" >&2; exit 1; }
fi
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$binary" "$build" "$repo" "$runs" ${4:+"$4"}
