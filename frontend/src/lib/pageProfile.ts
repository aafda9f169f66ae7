// Where the page's own time goes, for the window benchmarks: named spans (how often, how long in
// all, the longest) and moments of start-up in the page's timeline. Kept only while the page is
// driven by WebDriver (navigator.webdriver), which an ordinary session never is; otherwise every
// call here is a check of one flag.

export interface SpanTotals {
  count: number;
  totalMs: number;
  longestMs: number;
}

type Spans = Record<string, SpanTotals>;

const spans: Spans | null =
  typeof navigator !== 'undefined' && navigator.webdriver === true && typeof window !== 'undefined'
    ? ((window as unknown as { __qmSpans?: Spans }).__qmSpans ??= {})
    : null;

/** Whether spans are kept in this page. */
export function profiling(): boolean {
  return spans !== null;
}

/** The moment a span starts; -1 when spans are not kept. */
export function spanStart(): number {
  return spans ? performance.now() : -1;
}

/** Ends a span begun at `start` (by spanStart) under `name`. */
export function spanEnd(name: string, start: number): void {
  if (!spans || start < 0) return;
  const ms = performance.now() - start;
  const s = (spans[name] ??= { count: 0, totalMs: 0, longestMs: 0 });
  s.count++;
  s.totalMs += ms;
  if (ms > s.longestMs) s.longestMs = ms;
}

/** Runs `fn` as a span named `name`. */
export function timed<T>(name: string, fn: () => T): T {
  if (!spans) return fn();
  const start = performance.now();
  try {
    return fn();
  } finally {
    spanEnd(name, start);
  }
}

/** Notes a moment of start-up in the page's timeline ("qm:" and the name). */
export function markMoment(name: string): void {
  if (spans) performance.mark(`qm:${name}`);
}
