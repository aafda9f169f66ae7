#!/usr/bin/env bash
# The AI search benchmark: makes (once) 50 trees of 2,000 source files and one of 100,000 files
# in BUILD/bench/ai, then times the index-by-meaning refresh and search and a cited question
# that finds nothing, each beside `git grep` on the same files in the same run, and prints the
# times and their ratios. Builds nothing: build the target qm_ai_bench first. Exits non-zero only
# when something fails to run, never because of a ratio.
#
#   bench/ai/run.sh [build-folder] [repos] [files-per-repo] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_ai_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_ai_bench first" >&2
  exit 1
fi
exec "$binary" "$build/bench/ai" "${2:-50}" "${3:-2000}" "${4:-3}"
