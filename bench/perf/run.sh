#!/usr/bin/env bash
# The change-index benchmark: makes (once) REPOS small repositories in BUILD/bench/change-index-repos,
# then, in every run, changes CHANGED of them and times a change-index pass over all of them against
# `git status` in every one, and a full pass that reads every repository against `xargs -P15 git
# status` over all of them, in the same run, and prints each pair and its ratio. Builds nothing: build
# the target qm_change_index_bench first. Exits non-zero only when something fails to run or the
# pass misses or adds a repository, never because of a ratio.
#
#   bench/perf/run.sh [build-folder] [repos] [changed] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_change_index_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_change_index_bench first" >&2
  exit 1
fi
exec "$binary" "$build/bench/change-index-repos" "${2:-300}" "${3:-3}" "${4:-5}"
