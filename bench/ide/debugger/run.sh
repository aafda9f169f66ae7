#!/usr/bin/env bash
# The IDE debugger benchmark: a repository with a Python program paused at a breakpoint under
# Debian's debugpy, then ide_debugger_state (the adapters probed anew, the breakpoints, the
# session with its threads, stack, scopes and variables) timed through quillmoor-invoke --serve
# against the same runtime probes run directly in the same script, and the best of RUNS runs and
# the difference printed, with the share debugpy itself took to answer (from its own log). Builds nothing: build quillmoor-invoke first. Exits non-zero only when
# something fails to run, never because of a time.
#
#   bench/ide/debugger/run.sh [build-folder] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-10}"
invoke="$build/bin/quillmoor-invoke"
if [ ! -x "$invoke" ]; then
  echo "no program at $invoke: build the target quillmoor-invoke first" >&2
  exit 1
fi
/usr/bin/python3 -c "import debugpy" 2>/dev/null || { echo "debugpy is missing: run scripts/setup.sh" >&2; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-debug-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home/home" XDG_CONFIG_HOME="$home/home/.config" XDG_DATA_HOME="$home/home/.local/share" \
  XDG_CACHE_HOME="$home/home/.cache" XDG_STATE_HOME="$home/home/.local/state" GIT_CONFIG_NOSYSTEM=1
mkdir -p "$HOME" "$home/bin" "$home/repo"
# "python" is Debian's python3, which has debugpy (a python of another installation may not).
ln -s /usr/bin/python3 "$home/bin/python"
export PATH="$home/bin:$PATH"
git -C "$home/repo" init -q
cat > "$home/repo/main.py" <<'PY'
import sys
numbers = list(range(50))
total = sum(numbers)
sys.stdout.write("total %d\n" % total)
PY
echo "$(python --version), debugpy $(python -c 'import debugpy; print(debugpy.__version__)'), $(node --version 2>/dev/null || echo 'no node'), $(php -v 2>/dev/null | head -1 || echo 'no php'); best of $runs runs"
# debugpy's log stamps its messages with the client: the bench reads from it how long the
# adapter itself took to answer.
export DEBUGPY_LOG_DIR="$home/debugpy-log"
/usr/bin/python3 "$here/bench.py" "$invoke" "$home/repo" "$runs" "$DEBUGPY_LOG_DIR"
