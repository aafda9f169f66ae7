#!/usr/bin/env bash
# Runs the kernels against node in alternating pairs (one benchmark process per kernel and pair,
# so neither side keeps a warm cache the other lacks) and prints, per kernel, the minimum and the
# median of our time, node's time and the ratio over the pairs.
#   bench/wasm/pairs.sh [build-folder] [pairs] [small|full] [runs per side]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${QM_BUILD_DIR:-$root/build}}"
pairs="${2:-10}"
size="${3:-full}"
runs="${4:-3}"
binary="$build/bench/qm_wasm_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_wasm_bench first" >&2
  exit 1
fi
samples="$(mktemp)"
trap 'rm -f "$samples"' EXIT
for ((p = 0; p < pairs; ++p)); do
  for kernel in hash sort interp math; do
    "$binary" --programs "$root/tests/wasm/programs" --kernel "$kernel" "$size" "$runs" |
      awk -v k="$kernel" '$1 == k { print k, $2, $3 }' >> "$samples"
  done
done
# min and median of each column per kernel (median: the middle value, or the mean of the two)
awk '
  function stats(list, n,    i, j, t, v) {
    split(list, v, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return sprintf("%9.2f %9.2f", v[1], n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
  }
  { ours[$1] = ours[$1] " " $2; node[$1] = node[$1] " " $3; ratio[$1] = ratio[$1] " " $2 / $3; ++n[$1] }
  END {
    printf "%-8s %19s %19s %19s   (%s pairs)\n", "kernel", "ours ms min/median", "node ms min/median", "ratio min/median", n["hash"]
    for (k in n) printf "%-8s %19s %19s %19s\n", k, stats(ours[k], n[k]), stats(node[k], n[k]), stats(ratio[k], n[k])
  }' "$samples"
