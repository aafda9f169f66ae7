#!/usr/bin/env bash
# The drift baseline benchmark: makes (once) a 1 GiB file of random bytes, then times a drift
# capture and a drift check of it through the headless driver against `sha256sum` of the same
# file, in the same run, and prints each pair with its ratio (goal: at most 1.3) and the most
# memory each took; the driver's memory for a 1 MiB file is printed beside it, so that a hash
# that reads the whole file into memory shows at once. Every run reads the file from the page
# cache (one warm-up read first). Builds nothing: build the target quillmoor-invoke first. Exits
# non-zero only when something fails to run or a digest differs, never because of a ratio.
#
#   bench/toolbox/drift_run.sh [build-folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-3}"

invoke="$build/bin/quillmoor-invoke"
if [ ! -x "$invoke" ]; then
  echo "no program at $invoke: build the target quillmoor-invoke first" >&2
  exit 1
fi

data="$build/bench/toolbox-drift-data"
big="$data/big.bin"
small="$data/small.bin"
if [ ! -e "$data/complete" ]; then
  echo "making $big" >&2
  mkdir -p "$data"
  head -c 1073741824 /dev/urandom > "$big"
  head -c 1048576 /dev/urandom > "$small"
  touch "$data/complete"
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-drift-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"

# "<seconds> <max resident KiB>" of one run of the command; its standard output in $home/out.
timed() {
  /usr/bin/time -f "%e %M" -o "$home/time" "$@" > "$home/out"
  cat "$home/time"
}

# The middle of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

field() { python3 -c 'import json, sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1" < "$home/out"; }

sha256sum "$big" > /dev/null  # into the page cache
want="$(sha256sum "$big" | cut -c1-64)"

echo "$(sha256sum --version | sed -n 1p), 1 GiB file, $runs runs, median seconds"
: > "$home/ref" ; : > "$home/capture" ; : > "$home/check"
ref_mem=0 capture_mem=0 check_mem=0
for _ in $(seq "$runs"); do
  read -r s m < <(timed sha256sum "$big")
  echo "$s" >> "$home/ref"; ref_mem=$m
  read -r s m < <(timed "$invoke" drift_capture "{\"name\":\"big\",\"path\":\"$big\"}")
  echo "$s" >> "$home/capture"; capture_mem=$m
  [ "$(field baseline_hash)" = "$want" ] || { echo "capture digest differs from sha256sum" >&2; exit 1; }
  id="$(field id)"
  read -r s m < <(timed "$invoke" drift_check "{\"id\":\"$id\"}")
  echo "$s" >> "$home/check"; check_mem=$m
  [ "$(field last_drift)" = "None" ] || { echo "check of an unchanged file found drift" >&2; exit 1; }
done
timed "$invoke" drift_capture "{\"name\":\"small\",\"path\":\"$small\"}" > "$home/small"
read -r _ small_mem < "$home/small"

ref="$(median < "$home/ref")"
for what in capture check; do
  t="$(median < "$home/$what")"
  mem_var="${what}_mem"
  printf 'drift_%-8s %7.2f s   sha256sum %7.2f s   ratio %5.2f   memory %6d KiB (sha256sum %d KiB, 1 MiB file %d KiB)\n' \
    "$what" "$t" "$ref" "$(awk -v a="$t" -v b="$ref" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "${!mem_var}" "$ref_mem" "$small_mem"
done
