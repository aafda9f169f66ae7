#!/usr/bin/env bash
# Builds and starts Quillmoor. Without a display it runs under a virtual one (Xvfb), and
# without a session bus under a private one, and says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"

# The program's own Git credential helper, used when Git's libsecret helper is not installed.
helper_built="$root/build/bin/git-credential-libsecret"
helper_installed=/usr/libexec/quillmoor/git-credential-libsecret
if [ -f "$helper_built" ] && ! cmp -s "$helper_built" "$helper_installed"; then
  echo "run: installing $helper_installed"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" install -D -m 0755 "$helper_built" "$helper_installed"
fi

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
