#!/usr/bin/env bash
# The window's status stream with many repositories (bench/frontend/status_stream_bench.cpp):
# for each count, later starts of the real program from its first painted list to every status
# shown, alternated with `xargs -P$(nproc) git status --porcelain=v2 --branch` over the same
# repositories, as min / median of PAIRS pairs with their ratio; the longest frame meanwhile and
# the main process's peak. Then CATCHUP first starts with CATCHUP-COUNT repositories: what the
# analytics start-up pass wrote against what its store keeps. Repositories are made once in
# BUILD/bench/frontend-repos-COUNT. Builds nothing: build the target qm_status_stream_bench
# (and the program with the front end) first. Exits non-zero only when something fails to run.
#
#   bench/frontend/stream.sh [build-folder] [counts] [pairs] [catchup-runs] [catchup-count]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_status_stream_bench"
[ -x "$binary" ] || { echo "no benchmark binary at $binary: build the target qm_status_stream_bench first" >&2; exit 1; }
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  "$binary" "$build" "${2:-300,1000,3000,10000}" "${3:-10}" "${4:-3}" "${5:-3000}"
