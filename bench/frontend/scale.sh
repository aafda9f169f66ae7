#!/usr/bin/env bash
# The window with very many repositories (bench/frontend/scale_bench.cpp): for each count, RUNS
# later starts of the real program in a virtual display; the web process's PSS, peak and CPU at
# 30 s, the longest frame by then, and the time of each key of a search in the list, as min /
# median, with the goals beside and how each figure grows from one count to the next. The
# repositories are made once in BUILD/bench/frontend-repos-LARGEST (the smaller counts link to
# its first ones); remove that folder and BUILD/bench/frontend-repo-links-* when done with them.
# Builds nothing: build the target qm_window_scale_bench (and the program with the front end) first.
#
#   bench/frontend/scale.sh [build-folder] [counts] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_window_scale_bench"
[ -x "$binary" ] || { echo "no benchmark binary at $binary: build the target qm_window_scale_bench first" >&2; exit 1; }
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  "$binary" "$build" "${2:-3000,10000,30000}" "${3:-5}"
