#!/bin/sh
# Waits until the window manager just started on $DISPLAY (openbox) manages windows: on a loaded
# machine that can take many seconds, and a window mapped before it would stay unmanaged.
# Exits 1 when it did not within about a minute.
listed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "0x"; }
i=0
# Openbox is ready once it has claimed the screen (its check window on the root).
while [ $i -lt 1200 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  sleep 0.05; i=$((i + 1))
done
[ $i -lt 1200 ] || exit 1
# The first synthetic key on a display makes the server switch the keyboard it reports to the
# test device's, and the window manager, told that the keyboard changed, lets go of its key
# bindings and takes them anew: an Alt+F4 pressed meanwhile goes to the focused window, which
# stays. One key that nothing is bound to has that happen now, before the probe below, which the
# window manager takes on only once it has handled everything that came before it.
xdotool key shift >/dev/null 2>&1
# It claims the screen before it serves requests to map a window, and one that comes in between
# is lost: the window stays unmapped. A probe window of another program is mapped until openbox
# takes one on, then closed, and the caller goes on once the client list is empty again.
tries=0
while [ $tries -lt 60 ]; do
  xlogo -geometry 8x8+0+0 >/dev/null 2>&1 &
  probe=$!
  i=0
  while [ $i -lt 40 ] && ! listed; do sleep 0.05; i=$((i + 1)); done
  kill $probe 2>/dev/null
  wait $probe 2>/dev/null
  [ $i -lt 40 ] && break
  tries=$((tries + 1))
done
[ $tries -lt 60 ] || exit 1
i=0
while [ $i -lt 1200 ] && listed; do sleep 0.05; i=$((i + 1)); done
exit 0
