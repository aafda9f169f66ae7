#!/usr/bin/env bash
# The front-end start-up benchmark: makes (once) COUNT repositories in BUILD/bench/frontend-repos,
# then starts the real program in a virtual display with them as its one folder and prints the
# time from process start to the first painted repository list and to the last status shown,
# for a first start (fresh home) and for later starts (what the run before saved), beside `git status` run over the same repositories one by one in the same run and a bare web view showing a one-line page (the platform's floor), and the ratios;
# then the memory (PSS) of the main process and of the two WebKit processes once the list has
# settled, and the start of `quillmoor-invoke` for a trivial command against `git --version`.
# Builds nothing: build the target qm_frontend_bench (and the program with the front end) first.
# Exits non-zero only when something fails to run, never because of a ratio.
#
#   bench/frontend/run.sh [build-folder] [count] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
binary="$build/bench/qm_frontend_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_frontend_bench first" >&2
  exit 1
fi
count="${2:-300}"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  "$binary" "$build" "$build/bench/frontend-repos-$count" "$count" "${3:-3}"
