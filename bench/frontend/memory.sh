#!/usr/bin/env bash
# The window's memory benchmark (bench/frontend/memory_bench.cpp): COUNT small repositories (made
# once in BUILD/bench/frontend-repos-COUNT) and one real-shaped history (LARGE, a repository made
# by bench/git/make_repo.py --shape real, by default one of about 82,000 commits from HEAD, made
# once in BUILD/bench/git-repos/) in the program's folders; the main process's PSS at 30 s, its
# peak, and after opening History, Insights and the IDE on the large repository; min and median
# of RUNS runs. Builds nothing: build the target qm_memory_bench first.
#
#   bench/frontend/memory.sh [build-folder] [count] [runs] [large-repository]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_memory_bench"
[ -x "$binary" ] || { echo "no benchmark binary at $binary: build the target qm_memory_bench first" >&2; exit 1; }
count="${2:-300}"
runs="${3:-5}"
large="${4:-}"
source "$root/bench/scratch.sh"
[ -n "$large" ] || large="$(real_history "$root" "$build")"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  "$binary" "$build" "$build/bench/frontend-repos-$count" "$count" "$large" "$runs"
