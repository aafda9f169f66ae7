#!/usr/bin/env bash
# The toolbox benchmark: makes (once) its data with bench/toolbox/make_data.py, then times the
# code search against git grep and ripgrep, and the literal refactor against sed -i and perl -pi,
# and prints one line per case with the ratios (see toolbox_bench.cpp).
# Builds nothing: build the target qm_toolbox_bench first. Exits non-zero only when something
# fails to run, never because of a ratio.
#
#   bench/toolbox/run.sh [build-folder] [runs]
#
# The data is kept in BUILD/bench/toolbox-data/ (named by the generator's checksum, so a changed
# generator makes fresh data): 60 repositories of 2,000 files, and 5 folders of 5,000 files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-3}"

bench="$build/bench/qm_toolbox_bench"
if [ ! -x "$bench" ]; then
  echo "no program at $bench: build the target qm_toolbox_bench first" >&2
  exit 1
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-toolbox-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1
unset GIT_CONFIG_GLOBAL GIT_DIR GIT_WORK_TREE

data="$build/bench/toolbox-data/$(sha1sum "$here/make_data.py" | cut -c1-8)"
for what in search refactor; do
  if [ ! -e "$data/$what.complete" ]; then
    echo "making $data/$what" >&2
    rm -rf "${data:?}/$what"
    mkdir -p "$data"
    started=$SECONDS
    if [ "$what" = search ]; then
      python3 "$here/make_data.py" search "$data/search" --repos 60 --files 2000
    else
      python3 "$here/make_data.py" refactor "$data/refactor" --folders 5 --files 5000
    fi
    touch "$data/$what.complete"
    echo "made in $(( SECONDS - started )) s" >&2
  fi
done

echo "$(git --version), $(rg --version | sed -n 1p), $(sed --version | sed -n 1p), perl $(perl -e 'print $^V')"
"$bench" search --root "$data/search" --runs "$runs"
"$bench" refactor --pristine "$data/refactor" --work "$home/refactor-work" --runs "$runs"
