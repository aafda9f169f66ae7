// Reading one member of a large JSON text, an object of many entries, a part at a time: each
// part is parsed by JSON.parse on its own, in a task of its own, so that a text of ten megabytes
// never holds the page in one task, and the objects of each part can go before the next is read.

/** Where the JSON value that starts at `i` (no leading white space) ends; -1 when the text ends first. */
function valueEnd(text: string, i: number): number {
  const n = text.length;
  let depth = 0;
  for (; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      i = stringEnd(text, i) - 1;
      if (i < 0) return -1;
      if (depth === 0) return i + 1;
    } else if (c === 0x7b || c === 0x5b) depth++;
    else if (c === 0x7d || c === 0x5d) {
      if (--depth === 0) return i + 1;
      if (depth < 0) return i;
    } else if (depth === 0 && (c === 0x2c || c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09)) return i;
  }
  return depth === 0 ? n : -1;
}

/** Where the string whose opening quote is at `i` ends (after its closing quote); -1 when it does not. */
function stringEnd(text: string, i: number): number {
  const n = text.length;
  for (i++; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x5c) i++;
    else if (c === 0x22) return i + 1;
  }
  return -1;
}

function skipSpace(text: string, i: number): number {
  for (; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c !== 0x20 && c !== 0x0a && c !== 0x0d && c !== 0x09) break;
  }
  return i;
}

export type Yield = () => Promise<void>;

/** Gives the page's other tasks their turn. */
export const nextTask: Yield = () => new Promise((done) => setTimeout(done, 0));

/**
 * The member `key` of the top-level object in `text`, when it is an object: each of its entries
 * given to `take` (key, value), `perPart` entries parsed at a time, with `pause` awaited between
 * two parts. The other members are not read. Throws a SyntaxError where the text is no JSON
 * object, as JSON.parse would. A key repeated within a part is given once, with its last value;
 * one repeated across parts is given again: setting each on an object gives what JSON.parse of
 * the whole would have.
 */
export async function eachEntryInParts(
  text: string,
  key: string,
  take: (key: string, value: unknown) => void,
  perPart = 2000,
  pause: Yield = nextTask,
): Promise<void> {
  const bad = () => new SyntaxError(`the answer is no JSON object with the member "${key}"`);
  let i = skipSpace(text, 0);
  if (text.charCodeAt(i) !== 0x7b) throw bad();
  i = skipSpace(text, i + 1);
  // The top-level members, until the one asked for.
  for (;;) {
    if (text.charCodeAt(i) !== 0x22) throw bad();
    const keyEnd = stringEnd(text, i);
    if (keyEnd < 0) throw bad();
    const name = JSON.parse(text.slice(i, keyEnd)) as string;
    i = skipSpace(text, keyEnd);
    if (text.charCodeAt(i) !== 0x3a) throw bad();
    i = skipSpace(text, i + 1);
    if (name === key) break;
    const end = valueEnd(text, i);
    if (end < 0) throw bad();
    i = skipSpace(text, end);
    if (text.charCodeAt(i) !== 0x2c) throw bad();
    i = skipSpace(text, i + 1);
  }
  if (text.charCodeAt(i) !== 0x7b) {
    // Not an object (null, say): read as it is, in one piece.
    const end = valueEnd(text, i);
    if (end < 0) throw bad();
    const value = JSON.parse(text.slice(i, end)) as unknown;
    if (value !== null && typeof value === 'object' && !Array.isArray(value))
      for (const [k, v] of Object.entries(value as Record<string, unknown>)) take(k, v);
    return;
  }
  const end = valueEnd(text, i);
  if (end < 0) throw bad();
  // The entries between the braces, `perPart` at a time: each part with braces around it is an
  // object of its own.
  let at = skipSpace(text, i + 1);
  const close = end - 1;
  let first = true;
  while (at < close) {
    if (!first) await pause();
    first = false;
    const from = at;
    let count = 0;
    let last = at;
    while (count < perPart && at < close) {
      if (text.charCodeAt(at) !== 0x22) throw bad();
      const kEnd = stringEnd(text, at);
      if (kEnd < 0) throw bad();
      let v = skipSpace(text, kEnd);
      if (text.charCodeAt(v) !== 0x3a) throw bad();
      v = skipSpace(text, v + 1);
      const vEnd = valueEnd(text, v);
      if (vEnd < 0 || vEnd > close) throw bad();
      last = vEnd;
      count++;
      at = skipSpace(text, vEnd);
      if (text.charCodeAt(at) === 0x2c) at = skipSpace(text, at + 1);
      else if (at !== close) throw bad();
    }
    const part = JSON.parse(`{${text.slice(from, last)}}`) as Record<string, unknown>;
    for (const k of Object.keys(part)) take(k, part[k]);
  }
}
