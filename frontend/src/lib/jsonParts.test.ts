import { describe, expect, it } from 'vitest';
import { eachEntryInParts } from './jsonParts';

// Every entry of the member, read in parts of every size, set on an object: what JSON.parse of
// the whole text gives for that member.
async function readAll(text: string, key: string, perPart: number): Promise<{ value: Record<string, unknown>; pauses: number }> {
  const value: Record<string, unknown> = {};
  let pauses = 0;
  await eachEntryInParts(text, key, (k, v) => void (value[k] = v), perPart, async () => void pauses++);
  return { value, pauses };
}

describe('eachEntryInParts', () => {
  const tricky = {
    a: 1,
    before: { '{': '}', list: [1, { x: '"]}' }], s: 'a \\" b' },
    repos: {
      '/p/one': { path: '/p/one', name: 'one', fingerprint: { head_secs: 1, index_secs: 2, refs_secs: 3, stat_digest: 4 } },
      '/p/tw"o': { path: '/p/tw"o', name: 'braces {[}]', n: null, t: true, f: false, e: -1.5e3 },
      '/p/\\back\\': { path: '/p/\\back\\', name: 'ünï ✓ \u2028', deep: [[[]], {}, ''] },
      '12': { path: '12', name: 'index-like key' },
      '/p/one ': 7,
      '/p/empty': {},
      '/p/last': 'text , with } commas',
    },
    last_full_pass_ts: 9,
  };
  const texts: [string, string][] = [
    ['compact', JSON.stringify(tricky)],
    ['spaced', JSON.stringify(tricky, null, 2)],
    ['member first', JSON.stringify({ repos: tricky.repos, z: 1 })],
    ['member last, nothing after', JSON.stringify({ x: [1, 2], repos: tricky.repos })],
  ];

  it('gives what parsing the whole text gives, in the same order, for every size of part', async () => {
    for (const [name, text] of texts)
      for (const perPart of [1, 2, 3, 6, 100]) {
        const { value, pauses } = await readAll(text, 'repos', perPart);
        const whole = (JSON.parse(text) as { repos: Record<string, unknown> }).repos;
        expect(value, `${name}, ${perPart} a part`).toStrictEqual(whole);
        expect(Object.keys(value), `${name}, ${perPart} a part`).toEqual(Object.keys(whole));
        expect(pauses, `${name}, ${perPart} a part`).toBe(Math.ceil(7 / perPart) - 1);
      }
  });

  it('takes a repeated key as JSON.parse does, and reads an empty or null member', async () => {
    const repeated = '{"repos":{"/a":1,"/b":2,"/a":3}}';
    for (const perPart of [1, 2, 5]) expect((await readAll(repeated, 'repos', perPart)).value).toStrictEqual(JSON.parse(repeated).repos);
    expect((await readAll('{"repos":{}}', 'repos', 2)).value).toStrictEqual({});
    expect((await readAll('{"repos": { } ,"x":1}', 'repos', 2)).value).toStrictEqual({});
    expect((await readAll('{"repos":null}', 'repos', 2)).value).toStrictEqual({});
  });

  it('refuses what is no object with that member, as parsing would', async () => {
    for (const bad of ['', '[]', '{"x":1}', '{"repos":{"/a":1', '{"repos":{"/a" 1}}', '{"repos":{"/a":1 "/b":2}}', '{"repos":{"/a":"open}}}', 'null'])
      await expect(readAll(bad, 'repos', 2), JSON.stringify(bad)).rejects.toThrow(SyntaxError);
  });
});
