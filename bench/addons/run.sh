#!/usr/bin/env bash
# Runs the add-on records benchmark from a build folder (builds nothing; needs python3).
#   bench/addons/run.sh [build-folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${QM_BUILD_DIR:-$root/build}}"
binary="$build/bench/qm_addons_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_addons_bench first" >&2
  exit 1
fi
exec "$binary" "${@:2}"
