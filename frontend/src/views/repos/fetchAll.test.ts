import { describe, expect, it } from 'vitest';
import type { BatchProgress, GitOutput } from '../../api/types';
import { fetchAllSummary, fetchFailureText, runFetchAll, type FetchAllDeps, type FetchAllProgress } from './fetchAll';

const out = (exit_code: number | null, stderr = '', stdout = ''): GitOutput => ({ exit_code, stderr, stdout, command: 'git fetch' });

const event = (path: string, stage: BatchProgress['stage'], more: Partial<BatchProgress> = {}): BatchProgress => ({
  op: 'fetch',
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  stage,
  stdout: '',
  stderr: '',
  exit_code: null,
  error: null,
  ...more,
});

/**
 * A native side whose batch sends, for each path, "start" and then what `outcome` gives; a path
 * reached after `stopAfter` others is sent "skipped", as a stopped batch does.
 */
function fakeBatch(
  outcome: (path: string) => Partial<BatchProgress> & { stage: BatchProgress['stage'] },
  opts: { noRemote?: string[]; fail?: string; stopAfter?: number; before?: BatchProgress[] } = {},
) {
  let listener: ((p: BatchProgress) => void) | null = null;
  const calls: string[][] = [];
  let unlistened = false;
  const deps: FetchAllDeps = {
    hasRemote: async (p) => !(opts.noRemote ?? []).includes(p),
    listenProgress: async (fn) => {
      listener = fn;
      return () => {
        unlistened = true;
        listener = null;
      };
    },
    batchFetch: async (paths) => {
      calls.push(paths);
      for (const e of opts.before ?? []) listener?.(e);
      if (opts.fail) throw opts.fail;
      paths.forEach((p, i) => {
        if (opts.stopAfter !== undefined && i >= opts.stopAfter) return listener?.(event(p, 'skipped'));
        listener?.(event(p, 'start'));
        listener?.(event(p, 'done', outcome(p)));
      });
      return null;
    },
  };
  return { deps, calls, unlistened: () => unlistened };
}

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
  it('fetches in one batch, reports each repository from its events, and keeps exact failure texts', async () => {
    const seen: FetchAllProgress[] = [];
    const fetched: string[] = [];
    const native = fakeBatch((p) =>
      p === '/bad-exit'
        ? { stage: 'done', exit_code: 128, stderr: 'fatal: could not read Username\n' }
        : p === '/refused'
          ? { stage: 'error', error: 'invalid argument: the git option --upload-pack is not allowed here' }
          : { stage: 'done', exit_code: 0, stdout: 'From origin\n' },
    );
    const result = await runFetchAll(['/ok', '/bad-exit', '/refused', '/ok'], native.deps, {
      onProgress: (p) => seen.push(p),
      onFetched: (p) => fetched.push(p),
    }).result;
    expect(native.calls).toEqual([['/ok', '/bad-exit', '/refused']]);
    expect(result.finished).toBe(true);
    expect(result.total).toBe(3);
    expect(result.done).toBe(3);
    expect(result.running).toEqual([]);
    expect(result.failures).toEqual([
      { path: '/bad-exit', error: 'fatal: could not read Username' },
      { path: '/refused', error: 'invalid argument: the git option --upload-pack is not allowed here' },
    ]);
    expect(seen.filter((p) => p.finished)).toHaveLength(1);
    expect(seen.some((p) => p.running.includes('/ok') && !p.finished)).toBe(true);
    expect(fetched).toEqual(['/ok', '/bad-exit', '/refused']);
    expect(fetchAllSummary(result)).toBe('Fetched 1 of 3, 2 failed');
    expect(native.unlistened()).toBe(true);
  });

  it('counts repositories without a remote as skipped and leaves them out of the batch', async () => {
    const fetched: string[] = [];
    const native = fakeBatch((p) => (p === '/bad' ? { stage: 'done', exit_code: 1, stderr: 'fatal: no\n' } : { stage: 'done', exit_code: 0 }), {
      noRemote: ['/local', '/local2'],
    });
    const result = await runFetchAll(['/ok', '/local', '/bad', '/local2'], native.deps, {
      onProgress: () => undefined,
      onFetched: (p) => fetched.push(p),
    }).result;
    expect(native.calls).toEqual([['/ok', '/bad']]);
    expect(result.skipped.sort()).toEqual(['/local', '/local2']);
    expect(result.failures.map((f) => f.path)).toEqual(['/bad']);
    expect(fetchAllSummary(result)).toBe('Fetched 1 of 4, 2 skipped (no remote), 1 failed');
    expect(fetched.sort()).toEqual(['/bad', '/ok']);
  });

  it('counts what a stop left alone, and ignores events of other batches', async () => {
    const native = fakeBatch(() => ({ stage: 'done', exit_code: 0 }), {
      stopAfter: 1,
      before: [event('/b', 'done', { op: 'pull', exit_code: 1 }), event('/elsewhere', 'error', { error: 'x' })],
    });
    const seen: FetchAllProgress[] = [];
    const run = runFetchAll(['/a', '/b', '/c'], native.deps, { onProgress: (p) => seen.push(p) });
    run.stopping();
    const result = await run.result;
    expect(result.stopped).toEqual(['/b', '/c']);
    expect(result.failures).toEqual([]);
    expect(fetchAllSummary(result)).toBe('Fetched 1 of 3, 2 not fetched (stopped)');
  });

  it('marks every repository not yet ended as failed when the batch itself fails', async () => {
    const native = fakeBatch(() => ({ stage: 'done', exit_code: 0 }), { fail: 'missing field `kind`' });
    const result = await runFetchAll(['/a', '/b'], native.deps, { onProgress: () => undefined }).result;
    expect(result.finished).toBe(true);
    expect(result.failures).toEqual([
      { path: '/a', error: 'missing field `kind`' },
      { path: '/b', error: 'missing field `kind`' },
    ]);
    expect(native.unlistened()).toBe(true);
  });

  it.each([
    [{ total: 3, done: 1, finished: false, failures: [], skipped: [], running: ['/x'], stopped: [], stopping: false }, 'Fetching 1/3…'],
    [{ total: 3, done: 1, finished: false, failures: [], skipped: [], running: ['/x'], stopped: [], stopping: true }, 'Stopping after 1 running…'],
    [{ total: 2, done: 2, finished: true, failures: [], skipped: [], running: [], stopped: [], stopping: false }, 'Fetched 2 of 2'],
    [{ total: 2, done: 2, finished: true, failures: [], skipped: ['/a', '/b'], running: [], stopped: [], stopping: false }, 'Fetched 0 of 2, 2 skipped (no remote)'],
  ])('summary %#', (p, text) => {
    expect(fetchAllSummary(p)).toBe(text);
  });

  it('finishes at once with nothing to fetch', async () => {
    const seen: FetchAllProgress[] = [];
    const native = fakeBatch(() => ({ stage: 'done', exit_code: 0 }));
    const result = await runFetchAll([], native.deps, { onProgress: (p) => seen.push(p) }).result;
    expect(result.finished).toBe(true);
    expect(seen).toHaveLength(1);
    expect(native.calls).toEqual([]);
  });
});
