#!/bin/sh
# Runs a test on a virtual display of its own with a window manager (openbox) on it, as a desktop
# has one: the stacking list, the active window and the minimised state come from it.
#   with_openbox.sh PROGRAM [ARGS...]
here=$(dirname "$0")
exec xvfb-run -a -n 190 -s "-screen 0 1280x800x24" sh -c '
  here=$1; shift
  openbox >/dev/null 2>&1 &
  wm=$!
  "$here/wait_for_wm.sh"
  "$@"
  rc=$?
  kill $wm 2>/dev/null
  exit $rc' sh "$here" "$@"
