#!/usr/bin/env bash
# Runs a command with a private session bus and an unlocked desktop keyring of its own:
#   with_keyring.sh PROGRAM [ARGS...]
# The keyring's files go to a temporary folder (HOME and the XDG folders point there), so the
# user's real keyring is never touched. The bus and the keyring end with the command.
set -euo pipefail

if [ -z "${QM_KEYRING_BUS:-}" ]; then
  export QM_KEYRING_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/qm-keyring-XXXXXX")"
keyring_pid=""
cleanup() {
  if [ -n "$keyring_pid" ]; then kill "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

export HOME="$tmp/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

# --unlock reads the login keyring's password from standard input, creating the keyring (and
# making it the default collection) when there is none yet.
printf '%s' "qm-test-keyring-password" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$tmp/keyring.log" 2>&1 &
keyring_pid=$!

# Wait until the keyring owns its bus name (or has died).
for _ in $(seq 1 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  if ! kill -0 "$keyring_pid" 2>/dev/null; then
    echo "with_keyring: gnome-keyring-daemon ended early:" >&2
    cat "$tmp/keyring.log" >&2
    exit 1
  fi
  sleep 0.05
done

"$@"
