import { describe, expect, it, vi } from 'vitest';
import type { DiscoveredRepo, RepoStatus } from '../api/types';
import { RepoStatusStore } from './repoStatuses';

const repo = (path: string): DiscoveredRepo => ({ path, name: path.slice(1), parent: '/' });
const st = (path: string, branch = 'main') => ({ path, branch }) as unknown as RepoStatus;
const settle = () => new Promise((r) => setTimeout(r, 5));

/** A status reader whose answers the test releases one by one. */
function controlledReader() {
  const waiting = new Map<string, { ok: (s: RepoStatus) => void; fail: (e: string) => void }>();
  let running = 0;
  let maxRunning = 0;
  const read = (path: string) =>
    new Promise<RepoStatus>((ok, fail) => {
      running++;
      maxRunning = Math.max(maxRunning, running);
      waiting.set(path, {
        ok: (s) => {
          running--;
          ok(s);
        },
        fail: (e) => {
          running--;
          fail(e);
        },
      });
    });
  return { read, waiting, max: () => maxRunning };
}

describe('RepoStatusStore', () => {
  it('lists every repository at once and reads statuses a few at a time', async () => {
    const r = controlledReader();
    const store = new RepoStatusStore(r.read, 3, 0);
    const repos = Array.from({ length: 300 }, (_, i) => repo(`/r${i}`));
    store.setRepos(repos);
    expect(store.snapshot()).toHaveLength(300);
    expect(store.snapshot().every((e) => e.status === undefined)).toBe(true);
    for (let round = 0; round < 100; round++) {
      const now = [...r.waiting.entries()];
      r.waiting.clear();
      for (const [p, w] of now) w.ok(st(p));
      await settle();
    }
    expect(r.max()).toBe(3);
    expect(store.snapshot().filter((e) => e.status).length).toBe(300);
  });

  it('reads the rows on screen first', async () => {
    const order: string[] = [];
    const store = new RepoStatusStore(async (p) => {
      order.push(p);
      return st(p);
    }, 1, 0);
    store.setRepos(['/a', '/b', '/c', '/d'].map(repo));
    store.prioritize(['/d', '/c']);
    await settle();
    expect(order).toEqual(['/a', '/d', '/c', '/b']);
  });

  it('keeps the last good status beside a failed re-read, and clears the error on success', async () => {
    let fail = false;
    const store = new RepoStatusStore(async (p) => {
      if (fail) throw 'repo not found at /a';
      return st(p, 'dev');
    }, 2, 0);
    store.setRepos([repo('/a')]);
    await settle();
    fail = true;
    store.refresh(['/a']);
    await settle();
    expect(store.get('/a')).toMatchObject({ status: { branch: 'dev' }, error: 'repo not found at /a' });
    fail = false;
    store.refresh();
    await settle();
    expect(store.get('/a')?.error).toBeUndefined();
  });

  it('ignores answers for a set of repositories that was replaced meanwhile, and keeps known statuses', async () => {
    const r = controlledReader();
    const store = new RepoStatusStore(r.read, 4, 0);
    store.setRepos([repo('/a'), repo('/b')]);
    r.waiting.get('/a')!.ok(st('/a', 'kept'));
    await settle();
    const lateB = r.waiting.get('/b')!;
    r.waiting.clear();
    store.setRepos([repo('/a'), repo('/c')]);
    lateB.ok(st('/b'));
    await settle();
    expect(store.get('/b')).toBeUndefined();
    expect(store.get('/a')?.status?.branch).toBe('kept');
    // Only the new repository is read; the known one is not asked again.
    expect([...r.waiting.keys()]).toEqual(['/c']);
  });

  it('tells listeners once per batch of arrivals, not once per status', async () => {
    vi.useFakeTimers();
    try {
      const store = new RepoStatusStore(async (p) => st(p), 10, 40);
      const seen = vi.fn();
      store.subscribe(seen);
      store.setRepos(['/a', '/b', '/c', '/d'].map(repo));
      expect(seen).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(50);
      expect(seen).toHaveBeenCalledTimes(2);
      expect(store.snapshot().every((e) => e.status)).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
