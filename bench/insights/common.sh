# What the insights benchmarks share, sourced by each: their arguments, a scratch HOME of their
# own, the made repository, the best of several runs, and the line that prints a ratio.
#
#   run.sh [build-folder] [small|large|FILES FOLDERS COMMITS] [runs]
#
# Sets build, files, folders, commits, runs, invoke, scratch, generator and repo (the made
# repository), with the sizes of `small` and `large` given by the caller in small_size and
# large_size ("FILES FOLDERS COMMITS").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
shift || true
case "${1:-small}" in
  small) read -r files folders commits <<<"$small_size"; shift || true ;;
  large) read -r files folders commits <<<"$large_size"; shift ;;
  *) files=$1 folders=$2 commits=$3; shift 3 ;;
esac
runs="${1:-3}"

invoke="$build/bin/quillmoor-invoke"
[ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }

source "$root/bench/scratch.sh"
scratch_home qm-insights-bench

generator="$(sha1sum "$root/bench/git/make_repo.py" | cut -c1-8)"

# A repository made by bench/git/make_repo.py, once, kept in BUILD/bench/git-repos/; prints its
# path. SHAPE "real" gives the generator's real-shaped history (merges, topics, skewed dates).
made_repo() {  # files folders commits [shape]
  local shape="${4:-}"
  local made="$build/bench/git-repos/$1-$2-$3${shape:+-$shape}-$generator"
  if [ ! -e "$made.complete" ]; then
    echo "making $made ($1 files in $2 folders, $3 commits${shape:+, $shape shape})" >&2
    rm -rf "$made"
    mkdir -p "$(dirname "$made")"
    python3 "$root/bench/git/make_repo.py" "$made" --files "$1" --folders "$2" --commits "$3" ${shape:+--shape "$shape"} >&2
    touch "$made.complete"
  fi
  echo "$made"
}
repo="$(made_repo "$files" "$folders" "$commits")"

# Run before each timed run of best_ms (outside the timing) when set.
before_each=""

# The best wall time of RUNS runs of a command, in milliseconds; its output is thrown away.
best_ms() {
  local best=""
  for _ in $(seq "$runs"); do
    if [ -n "$before_each" ]; then $before_each; fi
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

line() {  # name, our ms, git ms (or "-" where the aim is a time, not a ratio)
  if [ "$3" = - ]; then
    awk -v n="$1" -v q="$2" 'BEGIN { printf "%-34s %7d ms\n", n, q }'
  else
    awk -v n="$1" -v q="$2" -v g="$3" 'BEGIN { printf "%-34s %7d ms  git %7d ms  ratio %5.2f\n", n, q, g, (g > 0 ? q / g : 0) }'
  fi
}
