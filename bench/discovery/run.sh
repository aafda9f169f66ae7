#!/usr/bin/env bash
# The discovery benchmark: makes (once) a home-like tree of 20,000 folders and 300 repositories in
# BUILD/bench/discovery-tree, then times repository discovery against
# `find TREE -maxdepth N -name .git` in the same run and prints both and their ratio. Builds
# nothing: build the target qm_discovery_bench first. Exits non-zero only when something fails
# to run or the two disagree on the repositories, never because of a ratio.
#
#   bench/discovery/run.sh [build-folder] [runs] [max-depth]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_discovery_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_discovery_bench first" >&2
  exit 1
fi
exec "$binary" "$build/bench/discovery-tree" "${2:-5}" "${3:-6}"
