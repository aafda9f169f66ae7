#!/usr/bin/env bash
# The bridge benchmark: wrk (Debian's wrk) holds GET /health of the loopback bridge (guard,
# router, scrubbing) and a static {"ok":true} route of the same HTTP server outside the guard in
# turn, and prints requests per second, the 99th percentile and their ratio; then 256
# connections, one request beside 64 idle connections, and a 5 MiB reply through the scrubbing.
# Everything listens on 127.0.0.1 ephemeral ports. Builds nothing: build the target
# qm_bridge_bench first. Exits non-zero only when something fails to run, never because of a
# figure.
#
#   bench/bridge/run.sh [build-folder] [seconds per wrk run] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_bridge_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_bridge_bench first" >&2
  exit 1
fi
if ! command -v wrk >/dev/null 2>&1; then
  echo "wrk is missing: run scripts/setup.sh" >&2
  exit 1
fi
exec "$binary" "${2:-10}" "${3:-2}"
