#!/bin/sh
# Runs a test on a virtual display of its own with a window manager (openbox) on it, as a desktop
# has one: the stacking list, the active window and the minimised state come from it.
#   with_openbox.sh PROGRAM [ARGS...]
exec xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  i=0
  while [ $i -lt 200 ] && ! xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | grep -q "window id"; do
    sleep 0.05; i=$((i + 1))
  done
  "$@"
  rc=$?
  kill $wm 2>/dev/null
  exit $rc' sh "$@"
