// A list that scrolls inside a cap (its style sheet's max-height) shows whole rows: the cap is
// lowered to the end of the last row that fits in it, so no row is drawn half under what follows
// the list. Rows of differing heights are measured as they are drawn.
import { useLayoutEffect, type RefObject } from 'react';

/** The height, in pixels, that shows the list's whole rows within `cap`; null when all fit. */
export function wholeRowsHeight(list: HTMLElement, cap: number): number | null {
  if (!Number.isFinite(cap) || cap <= 0) return null;
  const top = list.getBoundingClientRect().top - list.scrollTop;
  const rows = [...list.children] as HTMLElement[];
  let fits = 0;
  for (const row of rows) {
    const bottom = row.getBoundingClientRect().bottom - top;
    if (bottom > cap + 0.5) {
      // The padding under the rows belongs to the list; a first row taller than the cap keeps it.
      return fits > 0 ? Math.ceil(fits) : null;
    }
    fits = bottom;
  }
  return null;
}

export function useWholeRows(ref: RefObject<HTMLElement>, deps: unknown[]): void {
  useLayoutEffect(() => {
    const list = ref.current;
    if (!list) return;
    const fit = () => {
      list.style.maxHeight = '';
      const height = wholeRowsHeight(list, parseFloat(getComputedStyle(list).maxHeight));
      if (height !== null) list.style.maxHeight = `${height}px`;
    };
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
