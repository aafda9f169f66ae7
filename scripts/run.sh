#!/usr/bin/env bash
# Builds and starts Quillmoor. Without a display it runs under a virtual one (Xvfb), and
# without a session bus under a private one, and says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"

cmd=("$root/build/bin/quillmoor" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting under a virtual display (Xvfb), so the window is not visible"
  cmd=(xvfb-run -a "${cmd[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "run: no session bus found; starting a private one"
  cmd=(dbus-run-session -- "${cmd[@]}")
fi
exec "${cmd[@]}"
