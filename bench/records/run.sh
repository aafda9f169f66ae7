#!/usr/bin/env bash
# Runs the records benchmark from a build folder (builds nothing).
#   bench/records/run.sh [build-folder] [megabytes]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${QM_BUILD_DIR:-$root/build}}"
binary="$build/bench/qm_records_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_records_bench first" >&2
  exit 1
fi
exec "$binary" "${@:2}"
