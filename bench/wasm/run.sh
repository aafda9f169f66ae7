#!/usr/bin/env bash
# Runs the WebAssembly benchmark from a build folder (builds nothing; needs clang, wasm-ld and node).
#   bench/wasm/run.sh [build-folder] [small|full] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${QM_BUILD_DIR:-$root/build}}"
binary="$build/bench/qm_wasm_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_wasm_bench first" >&2
  exit 1
fi
exec "$binary" --programs "$root/tests/wasm/programs" "${@:2}"
