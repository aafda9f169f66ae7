// Puts the keyboard into a view that has just opened: on its list when it has one (the stop the
// Tab key would reach inside it), else on its first control. A view draws its parts as their
// data arrives, so the search goes on for a while; it stops as soon as the focus is somewhere of
// the user's choosing (anything but the page itself or the control that opened the view).

const LIST = ['[role="listbox"][tabindex="0"]', '[role="list"] [tabindex="0"]', '[role="grid"] [tabindex="0"]', '[role="tree"] [tabindex="0"]'].join(', ');
const CONTROL = [
  'button:not([disabled]):not([tabindex="-1"])',
  'input:not([disabled]):not([type="hidden"]):not([tabindex="-1"])',
  'select:not([disabled]):not([tabindex="-1"])',
  'textarea:not([disabled]):not([tabindex="-1"])',
  'a[href]:not([tabindex="-1"])',
  '[tabindex="0"]',
].join(', ');

function shown(e: HTMLElement): boolean {
  if (e.closest('[hidden], [aria-hidden="true"], .shell-hidden')) return false;
  // jsdom lays nothing out: there every element counts as drawn.
  return e.getClientRects().length > 0 || (typeof navigator !== 'undefined' && /jsdom/.test(navigator.userAgent));
}

/** The element of the view the focus goes to now; with `listOnly`, only a list's. */
export function focusTarget(root: HTMLElement, listOnly: boolean): HTMLElement | null {
  const lists = [...root.querySelectorAll<HTMLElement>(LIST)].filter(shown);
  if (lists.length || listOnly) return lists[0] ?? null;
  return [...root.querySelectorAll<HTMLElement>(CONTROL)].filter(shown)[0] ?? null;
}

export interface FocusIntoOptions {
  /** How long a list is waited for before the first control will do. */
  listWait?: number;
  /** How long the search goes on at all. */
  limit?: number;
  step?: number;
}

/** Starts moving the focus into the view; the returned function stops it. */
export function focusInto(root: () => HTMLElement | null, { listWait = 1200, limit = 4000, step = 50 }: FocusIntoOptions = {}): () => void {
  const origin = document.activeElement;
  const started = Date.now();
  let timer: ReturnType<typeof setTimeout> | null = null;
  const free = () => {
    const a = document.activeElement as HTMLElement | null;
    return !a || a === document.body || a === origin || !a.isConnected || !shown(a);
  };
  const attempt = () => {
    timer = null;
    const el = root();
    // Already inside the view, or taken elsewhere by the user: nothing more to do.
    if (!free()) return;
    const waited = Date.now() - started;
    const target = el ? focusTarget(el, waited < listWait) : null;
    if (target) {
      target.focus();
      return;
    }
    if (waited < limit) timer = setTimeout(attempt, step);
  };
  timer = setTimeout(attempt, 0);
  return () => {
    if (timer) clearTimeout(timer);
  };
}
