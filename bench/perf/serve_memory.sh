#!/usr/bin/env bash
# The headless process's memory over repeated status passes: one `quillmoor-invoke --serve` asked
# for the status of REPOS repositories of FILES files each, PASSES times, its resident memory,
# peak and threads after every pass, and each pass's time against git's status of the same
# repositories between the passes (bench/perf/serve_memory.py). The repositories are copies of one
# made by bench/git/make_repo.py (uniform shape, kept in BUILD/bench/git-repos/), kept in
# BUILD/bench/serve-repos-FILES. Builds nothing: build quillmoor-invoke first. Exits non-zero only
# when something fails to run, never because of a figure.
#
#   bench/perf/serve_memory.sh [build-folder] [files] [repos] [passes]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi
files="${1:-50000}"
count="${2:-10}"
passes="${3:-20}"
invoke="$build/bin/quillmoor-invoke"
[ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }
source "$root/bench/scratch.sh"
source_repo="$(generated_repo "$root" "$build" "$files" $(( files / 100 )) 200 uniform)"
scratch_home qm-serve-memory-bench
echo "$count repositories of $files files; $passes passes; $(git --version)"
python3 -B "$root/bench/perf/serve_memory.py" "$invoke" "$build/bench/serve-repos-$files" "$source_repo" \
  --repos "$count" --passes "$passes"
