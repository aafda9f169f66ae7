import { fullDate } from '../../lib/format';

/** An RFC 3339 time in the user's local words, or the text as given when it does not read. */
export function localTime(text: string): string {
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? text : fullDate(ms / 1000);
}
