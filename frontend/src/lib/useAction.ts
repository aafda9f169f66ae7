// Runs one user action at a time for a view: busy while it runs, its failure text kept for
// display, cleared when the next action starts.
//
// A view disables its controls while its action runs, and the window's engine drops the focus of
// a disabled control to the page: the keyboard would start again from the top of the window, and a
// screen reader would say nothing of where it is. Noted as the action starts, the control that
// had the focus gets it back once the view is drawn after the action, when the focus is still
// lost then (not when the user or the action itself has put it somewhere). A control the action
// took away, or left disabled, gives it to `then`'s answer instead (its replacement: Connect where
// Disconnect was); without one, the view places it itself (a list's row focus).
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from './format';

export interface RunOptions {
  /** Where the focus goes when the control it was on is gone or disabled after the action. */
  then?: () => HTMLElement | null | undefined;
}

interface Pressed {
  from: HTMLElement;
  then?: RunOptions['then'];
}

function usable(e: Element | null | undefined): e is HTMLElement {
  return e instanceof HTMLElement && e.isConnected && !e.matches(':disabled');
}

/** Gives the focus back for an action that ended, when the focus is lost (or still on `from`, disabled). */
export function giveFocusBack({ from, then }: Pressed): void {
  const a = document.activeElement;
  const lost = !a || a === document.body || !a.isConnected || a.matches(':disabled');
  if (!lost) return;
  if (usable(from)) from.focus();
  else {
    const next = then?.();
    if (usable(next)) next.focus();
  }
}

export function useAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The actions ended since the last draw, with the control each started from.
  const ended = useRef<Pressed[]>([]);
  const [drawn, setDrawn] = useState(0);
  useEffect(() => {
    const done = ended.current;
    ended.current = [];
    for (const p of done) giveFocusBack(p);
  }, [drawn]);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const run = useCallback(async (work: () => Promise<unknown>, options?: RunOptions): Promise<boolean> => {
    const a = document.activeElement;
    const from = a instanceof HTMLElement && a !== document.body ? a : null;
    setBusy(true);
    setError(null);
    try {
      await work();
      return true;
    } catch (e) {
      setError(errorText(e));
      return false;
    } finally {
      setBusy(false);
      if (from && live.current) {
        ended.current.push({ from, then: options?.then });
        setDrawn((n) => n + 1);
      }
    }
  }, []);
  return { busy, error, setError, run };
}
