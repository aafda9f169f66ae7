// Small text helpers shared by the views.

const units: [number, string][] = [
  [60, 'second'],
  [60, 'minute'],
  [24, 'hour'],
  [7, 'day'],
  [4.345, 'week'],
  [12, 'month'],
  [Number.POSITIVE_INFINITY, 'year'],
];

/** "just now", "5 minutes ago", "3 days ago": seconds since the epoch against now (ms). */
export function relativeTime(seconds: number, nowMs: number = Date.now()): string {
  let delta = nowMs / 1000 - seconds;
  if (delta < 0) delta = 0;
  if (delta < 45) return 'just now';
  let value = delta;
  for (const [size, unit] of units) {
    if (value < size) {
      const n = Math.max(1, Math.round(value));
      return `${n} ${unit}${n === 1 ? '' : 's'} ago`;
    }
    value /= size;
  }
  return 'long ago';
}

/** A full local date and time, for tooltips and details. */
export function fullDate(seconds: number): string {
  const d = new Date(seconds * 1000);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function plural(n: number, one: string, many = `${one}s`): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** Splits a "/"-separated path into its folder (with trailing "/") and its last name. */
export function splitPath(path: string): { dir: string; base: string } {
  const i = path.lastIndexOf('/');
  if (i < 0) return { dir: '', base: path };
  return { dir: path.slice(0, i + 1), base: path.slice(i + 1) };
}

/** The text of an error as the native side sent it. */
export function errorText(e: unknown): string {
  return withoutTerminalSequences(e instanceof Error ? e.message : String(e));
}

/**
 * A program's text without terminal control sequences: colours a user asked git (or a hook) for
 * always (`color.advice=always`), "erase to the end of the line", a window title. Shown as text
 * they would stand in it as codes.
 */
export function withoutTerminalSequences(text: string): string {
  return text
    .replace(/\u001b\[[0-?]*[ -/]*[@-~]/g, '')
    .replace(/\u001b\][^\u0007\u001b]*(\u0007|\u001b\\)/g, '')
    .replace(/\u001b[ -/]*[0-~]/g, '')
    .replace(/\u001b/g, '');
}

/** The first line of a message, trimmed: what a commit's summary will be. */
export function summaryLine(message: string): string {
  const nl = message.indexOf('\n');
  return (nl < 0 ? message : message.slice(0, nl)).trim();
}

/** Shows the home folder as "~" so long paths stay readable. */
export function tildePath(path: string, home: string | null): string {
  if (!home) return path;
  if (path === home) return '~';
  if (path.startsWith(home.endsWith('/') ? home : `${home}/`)) return `~${path.slice(home.replace(/\/$/, '').length)}`;
  return path;
}

/**
 * git's text without its "hint:" lines. They name the git commands for the next step (continue,
 * skip, abort); where the window shows its own buttons for that step they only lead away from them.
 */
export function withoutGitHints(text: string): string {
  return text
    .split('\n')
    .filter((line) => !/^hint:/.test(line))
    .join('\n')
    .trim();
}
