// While a dialog's git work runs, its fields and buttons are disabled, and a disabled control
// loses the focus: the keyboard would fall out of the dialog to the page behind it, and a screen
// reader would say nothing of the work. The focus goes to the line that says the work runs while
// it runs, and back to the control it came from (enabled again) when the work ends.
import { useEffect, useRef, type RefObject } from 'react';

export interface BusyFocus {
  /** Called as the work starts, before anything is disabled: notes where the focus is. */
  start: () => void;
}

/**
 * `status` takes the focus while the work runs (none: it waits where it is); `after` takes it at
 * the end when the control it came from is gone or disabled then (a Commit button with the message
 * cleared).
 */
export function useBusyFocus(busy: boolean, status: RefObject<HTMLElement | null>, after?: RefObject<HTMLElement | null>): BusyFocus {
  const origin = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const from = origin.current;
    if (!from) return;
    const a = document.activeElement;
    // Only a focus that is lost, on a control disabled by the work, or on the status line (a key
    // pressed in a field the work leaves alone starts it with the focus staying there).
    const lost = !a || a === document.body || !a.isConnected || a.matches(':disabled') || a === status.current;
    if (busy) {
      if (lost) status.current?.focus();
      return;
    }
    origin.current = null;
    if (!lost) return;
    if (from.isConnected && !from.matches(':disabled')) from.focus();
    else after?.current?.focus();
  }, [busy, status, after]);
  return {
    start: () => {
      const a = document.activeElement;
      origin.current = a instanceof HTMLElement && a !== document.body ? a : null;
    },
  };
}
