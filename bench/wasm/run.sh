#!/usr/bin/env bash
# Runs the WebAssembly benchmark from a build folder (builds only the component fixtures when
# missing; needs clang, wasm-ld, node and the jco that scripts/setup.sh installs).
#   bench/wasm/run.sh [build-folder] [small|full] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${QM_BUILD_DIR:-$root/build}}"
binary="$build/bench/qm_wasm_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_wasm_bench first" >&2
  exit 1
fi
components="$build/wasm-components"
if [ ! -f "$components/echo.wasm" ]; then
  bash "$root/tests/wasm/component/build-fixtures.sh" "$components"
fi
exec "$binary" --programs "$root/tests/wasm/programs" --components "$components" \
  --jco "$root/tests/wasm/component/node_modules/.bin/jco" "${@:2}"
