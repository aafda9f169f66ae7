// Text forms of the backup-policy values the forms edit: minutes of the day as "HH:MM", lists as
// comma-separated text, and instants as local date-time inputs.

export const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

/** "HH:MM" of a minute of the day; 1440 is "24:00", the end of the day. */
export function minuteText(min: number): string {
  const h = Math.floor(min / 60);
  const m = min % 60;
  return `${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}`;
}

/** The minute of "H:MM" or "HH:MM" (up to "24:00"); null for anything else. */
export function parseMinute(text: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (min > 59 || h > 24 || (h === 24 && min > 0)) return null;
  return h * 60 + min;
}

/** The entries of comma-separated text, trimmed, empty ones dropped. */
export function listOf(text: string): string[] {
  return text
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

export function listText(items: string[]): string {
  return items.join(', ');
}

/** The value of a datetime-local input for an instant, in local time. */
export function localInputOf(ms: number | null): string {
  if (ms === null) return '';
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}

/** The instant of a datetime-local input's value; null when empty or unreadable. */
export function msOfLocalInput(text: string): number | null {
  if (!text) return null;
  const ms = new Date(text).getTime();
  return Number.isNaN(ms) ? null : ms;
}

export function windowText(start: number, end: number): string {
  if (start === end) return 'never (empty window)';
  if (start === 0 && end === 1440) return 'all day';
  return `${minuteText(start)}–${minuteText(end)}${start > end ? ' (past midnight)' : ''}`;
}

export function daysText(days: number[]): string {
  if (days.length === 0) return 'every day';
  return days.map((d) => WEEKDAYS[d] ?? `day ${d}`).join(', ');
}
