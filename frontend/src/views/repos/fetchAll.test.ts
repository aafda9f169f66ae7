import { describe, expect, it } from 'vitest';
import type { GitOutput } from '../../api/types';
import { fetchAllSummary, fetchFailureText, runFetchAll, SKIPPED, type FetchAllProgress } from './fetchAll';

const out = (exit_code: number | null, stderr = '', stdout = ''): GitOutput => ({ exit_code, stderr, stdout, command: 'git fetch' });

describe('fetchFailureText', () => {
  it.each([
    [out(128, "fatal: 'origin' does not appear to be a git repository\n"), "fatal: 'origin' does not appear to be a git repository"],
    [out(1, '', 'error on stdout only\n'), 'error on stdout only'],
    [out(1), 'git exited with code 1'],
    [out(null), 'git was stopped before it finished'],
  ])('%#', (o, expected) => {
    expect(fetchFailureText(o)).toBe(expected);
  });
});

describe('runFetchAll', () => {
  it('reports progress after each repository, keeps exact failure texts, and finishes', async () => {
    const seen: FetchAllProgress[] = [];
    const fetched: string[] = [];
    const result = await runFetchAll(
      ['/ok', '/bad-exit', '/rejects', '/ok'],
      async (p) => {
        if (p === '/bad-exit') return out(128, 'fatal: could not read Username\n');
        if (p === '/rejects') throw 'The request could not be completed.';
        return out(0, 'From origin\n');
      },
      { onProgress: (p) => seen.push(p), onFetched: (p) => fetched.push(p), limit: 2 },
    );
    expect(result.finished).toBe(true);
    expect(result.total).toBe(3);
    expect(result.done).toBe(3);
    expect(result.failures).toEqual([
      { path: '/bad-exit', error: 'fatal: could not read Username' },
      { path: '/rejects', error: 'The request could not be completed.' },
    ]);
    expect(seen.map((p) => p.done)).toEqual([0, 1, 2, 3]);
    expect(seen.filter((p) => p.finished)).toHaveLength(1);
    expect(fetched.sort()).toEqual(['/bad-exit', '/ok', '/rejects']);
  });

  it('counts repositories without a remote as skipped, neither fetched nor failed, and does not re-read them', async () => {
    const fetched: string[] = [];
    const result = await runFetchAll(
      ['/ok', '/local', '/bad', '/local2'],
      async (p) => (p.startsWith('/local') ? SKIPPED : p === '/bad' ? out(1, 'fatal: no\n') : out(0)),
      { onProgress: () => undefined, onFetched: (p) => fetched.push(p) },
    );
    expect(result.skipped.sort()).toEqual(['/local', '/local2']);
    expect(result.failures.map((f) => f.path)).toEqual(['/bad']);
    expect(fetchAllSummary(result)).toBe('Fetched 1 of 4, 2 skipped (no remote), 1 failed');
    expect(fetched.sort()).toEqual(['/bad', '/ok']);
  });

  it.each([
    [{ total: 3, done: 1, finished: false, failures: [], skipped: [] }, 'Fetching 1/3…'],
    [{ total: 2, done: 2, finished: true, failures: [], skipped: [] }, 'Fetched 2 of 2'],
    [{ total: 2, done: 2, finished: true, failures: [], skipped: ['/a', '/b'] }, 'Fetched 0 of 2, 2 skipped (no remote)'],
  ])('summary %#', (p, text) => {
    expect(fetchAllSummary(p)).toBe(text);
  });

  it('finishes at once with nothing to fetch', async () => {
    const seen: FetchAllProgress[] = [];
    const result = await runFetchAll([], async () => out(0), { onProgress: (p) => seen.push(p) });
    expect(result.finished).toBe(true);
    expect(seen).toHaveLength(1);
  });
});
