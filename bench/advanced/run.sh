#!/usr/bin/env bash
# The storage readings' benchmark: makes (once) a 100k-file tree, 100k loose objects and a
# 5,000-entry reflog in BUILD/bench/advanced-data, then times disk_usage_analyze against du -sb,
# odb_summary against git count-objects -v and reflog_read against git reflog -n 5000 in the same
# run, and prints each pair and its ratio. Builds nothing: build the target qm_advanced_bench
# first. Exits non-zero only when something fails to run or a reading disagrees with the tool's.
#
#   bench/advanced/run.sh [build-folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_advanced_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_advanced_bench first" >&2
  exit 1
fi
exec "$binary" "$build/bench/advanced-data" "${2:-5}"
