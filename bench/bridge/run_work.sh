#!/usr/bin/env bash
# The bridge's heavier routes against the same work without it, in one run: the secret scan
# route over a tree of many files against `git grep -E` with the scanner's rules (ratio printed,
# goal <= 3x), and the weekly digest over many repositories while wrk holds GET /health (its
# 99th percentile printed, goal < 50 ms). The data is made in a temporary home folder and removed
# afterwards. Builds nothing: build the target qm_bridge_work_bench first. Exits non-zero only
# when something fails to run, never because of a figure.
#
#   bench/bridge/run_work.sh [build-folder] [files] [repositories] [wrk seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_bridge_work_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_bridge_work_bench first" >&2
  exit 1
fi
if ! command -v wrk >/dev/null 2>&1; then
  echo "wrk is missing: run scripts/setup.sh" >&2
  exit 1
fi
exec "$binary" "${2:-100000}" "${3:-300}" "${4:-10}"
