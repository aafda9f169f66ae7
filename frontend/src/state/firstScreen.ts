// The first screen the native side wrote into the entry page: the repository list saved on the
// last run, painted with the page before this script was even compiled. The application's first
// render replaces it (React empties the root when it first commits); until then a click on one
// of its repositories is kept, and that repository opens as soon as the application can.

const FIRST_LIST = 'qm:first-list';

let clicked: string | null = null;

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
 * painted goes into the page's timeline as the first painted list, and a repository clicked in
 * it is kept for `takeFirstScreenClick`.
 */
export function watchFirstScreen(root: HTMLElement): void {
  const screen = firstScreenIn(root);
  if (!screen || !screen.querySelector('[data-repo-path]')) return;
  markFirstPaint();
  screen.addEventListener('click', (e) => {
    const row = (e.target as Element | null)?.closest<HTMLElement>('button[data-repo-path]');
    if (row && screen.contains(row)) clicked = row.dataset.repoPath ?? null;
  });
}

/** The repository clicked in the pre-painted list, once. */
export function takeFirstScreenClick(): string | null {
  const path = clicked;
  clicked = null;
  return path;
}

// The page's first contentful paint is the pre-painted list: nothing else of the page shows text
// before it. The paint may come before this script ran or after it.
function markFirstPaint() {
  const mark = (startTime: number) => {
    if (!firstListMarked()) performance.mark(FIRST_LIST, { startTime });
  };
  const painted = () => performance.getEntriesByName('first-contentful-paint', 'paint')[0];
  const now = painted();
  if (now) {
    mark(now.startTime);
    return;
  }
  if (typeof PerformanceObserver === 'undefined' || !PerformanceObserver.supportedEntryTypes?.includes('paint')) return;
  const seen = new PerformanceObserver(() => {
    const entry = painted();
    if (!entry) return;
    seen.disconnect();
    mark(entry.startTime);
  });
  seen.observe({ type: 'paint', buffered: true });
}
