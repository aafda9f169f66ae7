#!/usr/bin/env bash
# The build and test benchmark: makes (once) 60 repositories of 3,000 files with the toolbox
# benchmark's generator, then times the search across them against git grep and ripgrep, a
# streamed task of `seq 1000000`, and a build of `true` in 64 repositories, and prints one line
# per case with the ratios (see build_test_bench.cpp).
# Builds nothing: build the target qm_build_test_bench first. Exits non-zero only when something
# fails to run or the ways disagree, never because of a ratio.
#
#   bench/build_test/run.sh [build-folder] [runs]
#
# The data is kept in BUILD/bench/build-test-data/ (named by the generator's checksum).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-3}"

bench="$build/bench/qm_build_test_bench"
if [ ! -x "$bench" ]; then
  echo "no program at $bench: build the target qm_build_test_bench first" >&2
  exit 1
fi
command -v rg >/dev/null || { echo "rg is missing: run scripts/setup.sh" >&2; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-build-test-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1
unset GIT_CONFIG_GLOBAL GIT_DIR GIT_WORK_TREE

generator="$root/bench/toolbox/make_data.py"
data="$build/bench/build-test-data/$(sha1sum "$generator" | cut -c1-8)"
if [ ! -e "$data/search.complete" ]; then
  echo "making $data/search" >&2
  rm -rf "${data:?}/search"
  mkdir -p "$data"
  started=$SECONDS
  python3 "$generator" search "$data/search" --repos 60 --files 3000
  touch "$data/search.complete"
  echo "made in $(( SECONDS - started )) s" >&2
fi

echo "$(git --version), $(rg --version | sed -n 1p), best of $runs runs"
"$bench" grep --root "$data/search" --runs "$runs"
mkdir -p "$home/stream"
"$bench" stream --lines 1000000 --folder "$home/stream" --runs "$runs"
"$bench" build --work "$home/build" --repos 64 --runs "$runs"
