// The first screen the native side wrote into the entry page: the repository list saved on the
// last run (on a first start, what the folder search found), painted with the page before this
// script was even compiled. The application's first
// render replaces it (React empties the root when it first commits) with the same elements in the
// same places; until then the last button or field clicked in it is kept, and the application's
// own one at the same place gets the click as soon as the application is up.

const FIRST_LIST = 'qm:first-list';
const CONTROLS = 'button, input, select';

// Where the clicked control sits (the child indices from the screen's top element down to it),
// and what it is, so that only the same control takes the click.
let clicked: { at: number[]; what: string } | null = null;
// Whether this page came with the pre-painted list, which its first paint then showed.
let prePaintedList = false;
// Whether an observer waits for the page's first paint to mark it.
let awaitingPaint = false;

const what = (control: Element) =>
  [control.tagName, control.id, control.getAttribute('data-repo-path'), control.getAttribute('aria-label'), control.textContent].join('\n');

/** The pre-painted first screen in `root`, when the page came with one. */
export function firstScreenIn(root: HTMLElement): HTMLElement | null {
  return root.querySelector<HTMLElement>('[data-first-screen]');
}

/** Whether the page's timeline already holds the moment the first list was painted. */
export function firstListMarked(): boolean {
  return performance.getEntriesByName(FIRST_LIST, 'mark').length > 0;
}

/**
 * Watches the pre-painted first screen until the application replaces it: the moment it was
 * painted goes into the page's timeline as the first painted list, and the control clicked in it
 * is kept for `replayFirstScreenClick`.
 */
export function watchFirstScreen(root: HTMLElement): void {
  const screen = firstScreenIn(root);
  prePaintedList = !!screen?.querySelector('[data-repo-path]');
  awaitingPaint = false;
  if (!screen || !prePaintedList) return;
  markFirstPaint();
  screen.addEventListener('click', (e) => {
    const control = (e.target as Element | null)?.closest(CONTROLS);
    if (!control || !screen.contains(control)) return;
    const at: number[] = [];
    for (let n: Element = control; n !== screen && n.parentElement; n = n.parentElement) at.unshift([...n.parentElement.children].indexOf(n));
    clicked = { at, what: what(control) };
  });
}

/**
 * Whether the first painted list is the one the page came with, so that the application's own
 * list is not the first painted one. Its moment is the page's first paint: the observer of the
 * paint timeline is told of that paint in a task of its own, which on a busy page can come after
 * the application has drawn its list, so the moment is taken here from the timeline when the
 * paint is already in it.
 */
export function firstListCameWithThePage(): boolean {
  if (firstListMarked()) return true;
  if (!prePaintedList) return false;
  const paint = firstContentfulPaint();
  if (paint) performance.mark(FIRST_LIST, { startTime: paint.startTime });
  return !!paint || awaitingPaint;
}

/**
 * Gives the control clicked in the pre-painted screen, if any, the click (a field the focus) now
 * that `shell`, the application's own first screen, stands in its place, when the same control
 * stands at the same place; once.
 */
export function replayFirstScreenClick(shell: Element | null): void {
  const kept = clicked;
  clicked = null;
  if (!kept || !shell) return;
  let n: Element | undefined = shell;
  for (const i of kept.at) n = n?.children[i];
  // The application drew something else there (its answers came late): the click is dropped.
  if (!(n instanceof HTMLElement) || !n.matches(CONTROLS) || what(n) !== kept.what) return;
  if (n instanceof HTMLInputElement || n instanceof HTMLSelectElement) n.focus();
  else n.click();
}

function firstContentfulPaint(): PerformanceEntry | undefined {
  return performance.getEntriesByName('first-contentful-paint', 'paint')[0];
}

// The page's first contentful paint is the pre-painted list: nothing else of the page shows text
// before it. The paint may come before this script ran or after it.
function markFirstPaint() {
  const mark = (startTime: number) => {
    if (!firstListMarked()) performance.mark(FIRST_LIST, { startTime });
  };
  const now = firstContentfulPaint();
  if (now) {
    mark(now.startTime);
    return;
  }
  if (typeof PerformanceObserver === 'undefined' || !PerformanceObserver.supportedEntryTypes?.includes('paint')) return;
  const seen = new PerformanceObserver(() => {
    const entry = firstContentfulPaint();
    if (!entry) return;
    seen.disconnect();
    awaitingPaint = false;
    mark(entry.startTime);
  });
  seen.observe({ type: 'paint', buffered: true });
  awaitingPaint = true;
}
