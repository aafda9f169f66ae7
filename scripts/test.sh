#!/usr/bin/env bash
# Builds everything and runs every test (unit, component and end-to-end under Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"

if [ -f "$root/frontend/package.json" ] && grep -q '"test"' "$root/frontend/package.json"; then
  echo "test: front end"
  (cd "$root/frontend" && npm run --silent test)
fi

cd "$root/build"
# A failed run ends with what its failures printed, where a log cut to its head and tail keeps it.
ctest --output-on-failure -j "$(nproc)" "$@" || {
  status=$?
  "$root/scripts/failure-digest.sh" "$root/build"
  exit "$status"
}

# The benchmarks at their small sizes, one run each, for the table of ratios to git in the log.
# A slow ratio never fails this script; a benchmark that cannot run (a crash, a failed command)
# does. QM_BENCH=0 leaves them out.
if [ "${QM_BENCH:-1}" != 0 ]; then
  echo "bench: git (small)"
  "$root/bench/git/run.sh" "$root/build" small 1
  echo "bench: records (5 MB)"
  "$root/bench/records/run.sh" "$root/build" 5
  echo "bench: change index (30 repositories, 3 changed)"
  "$root/bench/perf/run.sh" "$root/build" 30 3 1
  echo "bench: front end (start to first painted list, 300 repositories)"
  "$root/bench/frontend/run.sh" "$root/build" 300 1
  echo "bench: WebAssembly (small kernels against node and native, a 12 MB module instantiated)"
  "$root/bench/wasm/run.sh" "$root/build" small 1
fi
