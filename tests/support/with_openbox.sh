#!/bin/sh
# Runs a test on a virtual display of its own with a window manager (openbox) on it, as a desktop
# has one: the stacking list, the active window and the minimised state come from it.
#   with_openbox.sh PROGRAM [ARGS...]
exec xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  i=0
  # Openbox is ready once it has claimed the screen (its check window on the root); on a loaded
  # machine that can take many seconds, and a window mapped before it would stay unmanaged.
  while [ $i -lt 1200 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    sleep 0.05; i=$((i + 1))
  done
  "$@"
  rc=$?
  kill $wm 2>/dev/null
  exit $rc' sh "$@"
