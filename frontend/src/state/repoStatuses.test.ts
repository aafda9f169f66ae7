import { describe, expect, it, vi } from 'vitest';
import type { DiscoveredRepo, GitFingerprint, MergeState, MetadataCache, RepoStatus } from '../api/types';
import { repoStatus } from '../test/records';
import { buildListItems, ListBuilder, summarize, type ListOptions, type ListStatus } from '../lib/repoList';
import { batchWait, RepoStatusStore, sameRepoList, SharedTexts, type ChangeIndex } from './repoStatuses';

const repo = (path: string): DiscoveredRepo => ({ path, name: path.slice(1), parent: '/' });
const st = (path: string, branch = 'main') => repoStatus({ path, branch });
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

  it('tells how each list handed out came from the one before, and a list built by those steps is the one built afresh', async () => {
    const r = controlledReader();
    const store = new RepoStatusStore(r.read, 4, 0);
    // A path listed twice: both of its places change with its one status.
    const repos = [...['/b', '/a', '/d', '/c', '/e', '/f'].map(repo), repo('/a')];
    store.setRepos(repos);
    const opts: ListOptions = { filter: 'all', query: '', workspaces: null, onlyWorkspace: null, sortKey: 'alpha', collapsed: new Set() };
    const builder = new ListBuilder();
    let before = store.snapshot();
    expect(store.stepTo(before)).toBeUndefined();
    builder.build(before, opts, store.stepTo(before));
    for (let round = 0; round < 6 && r.waiting.size > 0; round++) {
      const now = [...r.waiting.entries()];
      r.waiting.clear();
      // Some answers twice in one batch (a re-read), so a place changes twice between two lists.
      for (const [p, w] of now) {
        w.ok(st(p, `b${round}`));
        if (round % 2 === 0) store.refresh([p]);
      }
      await settle();
      const list = store.snapshot();
      const step = store.stepTo(list);
      const changed = list.flatMap((e, i) => (e !== before[i] ? [i] : []));
      if (changed.length > 0) {
        expect(step?.from).toBe(before);
        expect([...step!.places].sort()).toEqual(changed);
      }
      expect(builder.build(list, opts, step), `round ${round}`).toEqual(buildListItems(list, opts));
      // The list before holds no way back of its own: otherwise every list handed out stays
      // alive, one more with every batch of statuses, as long as the store lives.
      if (step) expect(store.stepTo(step.from)).toBeUndefined();
      before = list;
    }
    // A new set of repositories is no step from the list before.
    store.setRepos(['/x', '/a'].map(repo));
    expect(store.stepTo(store.snapshot())).toBeUndefined();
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

  it('takes the answer of a read under way for a repository that stays in a replacing set, and reads the new ones', async () => {
    // The list the change index saved is replaced by what the search found while statuses of
    // the saved list are still being read: /a stays and is not read twice, /b's answer is dropped,
    // /c and /d are read.
    const r = controlledReader();
    const reads: string[] = [];
    const store = new RepoStatusStore((p) => (reads.push(p), r.read(p)), 2, 0);
    store.setRepos([repo('/a'), repo('/b'), repo('/c')]);
    const early = [...r.waiting.entries()];
    expect(early.map(([p]) => p)).toEqual(['/a', '/b']);
    r.waiting.clear();
    store.setRepos([repo('/a'), repo('/c'), repo('/d')]);
    for (const [p, w] of early) w.ok(st(p, 'early'));
    for (let round = 0; round < 5; round++) {
      await settle();
      const now = [...r.waiting.entries()];
      r.waiting.clear();
      for (const [p, w] of now) w.ok(st(p));
    }
    await settle();
    expect(store.snapshot().map((e) => [e.repo.path, e.status?.branch])).toEqual([
      ['/a', 'early'],
      ['/c', 'main'],
      ['/d', 'main'],
    ]);
    expect(reads.filter((p) => p === '/a')).toHaveLength(1);
    expect(store.pending).toBe(0);
    expect(r.max()).toBe(2);
  });

  it('tells listeners once per batch of arrivals, not once per status, and the last one at once', async () => {
    vi.useFakeTimers();
    try {
      const r = controlledReader();
      const store = new RepoStatusStore(r.read, 10, 40);
      const seen = vi.fn();
      store.subscribe(seen);
      store.setRepos(['/a', '/b', '/c', '/d'].map(repo));
      expect(seen).toHaveBeenCalledTimes(1);
      for (const p of ['/a', '/b', '/c']) r.waiting.get(p)!.ok(st(p));
      await vi.advanceTimersByTimeAsync(50);
      expect(seen).toHaveBeenCalledTimes(2);
      // The last read of the pass: no batch to wait for.
      r.waiting.get('/d')!.ok(st('/d'));
      await vi.advanceTimersByTimeAsync(0);
      expect(seen).toHaveBeenCalledTimes(3);
      expect(store.snapshot().every((e) => e.status)).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('gathers arrivals into fewer batches as the list grows', async () => {
    expect([100, 4000, 10000, 30000].map((n) => batchWait(40, n))).toEqual([40, 40, 100, 300]);
    expect(batchWait(0, 30000)).toBe(0);
    vi.useFakeTimers();
    try {
      const r = controlledReader();
      const store = new RepoStatusStore(r.read, 10, 40);
      const seen = vi.fn();
      store.subscribe(seen);
      const paths = Array.from({ length: 20000 }, (_, i) => `/r${i}`);
      store.setRepos(paths.map(repo));
      await vi.advanceTimersByTimeAsync(0);
      expect(seen).toHaveBeenCalledTimes(1);
      for (const p of paths.slice(0, 3)) r.waiting.get(p)!.ok(st(p));
      // Not after the wait of a short list: 200 ms for twenty thousand repositories.
      await vi.advanceTimersByTimeAsync(150);
      expect(seen).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(60);
      expect(seen).toHaveBeenCalledTimes(2);
      expect(store.snapshot().filter((e) => e.status)).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('reads a repository again when it is asked for while its read runs', async () => {
    const r = controlledReader();
    const store = new RepoStatusStore(r.read, 2, 0);
    store.setRepos([repo('/a')]);
    const first = r.waiting.get('/a')!;
    r.waiting.clear();
    store.refresh(['/a']); // the file changed after this read started
    first.ok(st('/a', 'old'));
    // The second read is queued on a timer of its own, which a loaded machine may run after
    // settle's: wait for the read rather than for a fixed turn.
    await vi.waitFor(() => expect(r.waiting.has('/a')).toBe(true));
    r.waiting.get('/a')!.ok(st('/a', 'new'));
    await settle();
    expect(store.get('/a')?.status?.branch).toBe('new');
  });

  it('keeps its totals equal to a count over every entry through arrivals, failures, re-reads and a new set', async () => {
    // Statuses that move each total: changed, ahead, behind, conflicted; a failed read; a
    // failed re-read keeping its last good status beside the error.
    const shapes: Partial<RepoStatus>[] = [
      {},
      { dirty: { staged: 1, unstaged: 0, untracked: 0, conflicted: 0 } },
      { ahead: 2 },
      { behind: 1, dirty: { staged: 0, unstaged: 0, untracked: 3, conflicted: 0 } },
      { dirty: { staged: 0, unstaged: 0, untracked: 0, conflicted: 1 } },
    ];
    let round = 0;
    const r = controlledReader();
    const store = new RepoStatusStore(r.read, 4, 0);
    const check = () => expect(store.totals()).toEqual(summarize(store.snapshot()));
    store.setRepos(Array.from({ length: 12 }, (_, i) => repo(`/r${i}`)));
    check();
    const answerAll = async () => {
      for (let step = 0; step < 10 && r.waiting.size > 0; step++) {
        const now = [...r.waiting.entries()];
        r.waiting.clear();
        now.forEach(([p, w], k) => {
          const i = Number(p.slice(2)) + round;
          if (i % 7 === 3) w.fail('repo not found at ' + p);
          else w.ok(repoStatus({ path: p, ...shapes[(i + k) % shapes.length] }));
        });
        await settle();
        check();
      }
    };
    await answerAll();
    expect(store.totals().errors).toBeGreaterThan(0);
    for (round = 1; round < 4; round++) {
      store.refresh();
      await answerAll();
    }
    // A new set: statuses kept for the paths that stay, the new ones not read yet.
    store.setRepos([repo('/r1'), repo('/r2'), repo('/new')]);
    check();
    expect(store.totals().total).toBe(3);
    await answerAll();
    // Unchanged totals are the same object: a view keyed on them does not compute again.
    expect(store.totals()).toBe(store.totals());
  });

  it('queues a long list a lot at a time, the rows named on screen first, each repository read once', async () => {
    const order: string[] = [];
    const store = new RepoStatusStore(async (p) => {
      order.push(p);
      return st(p);
    }, 1, 0);
    const repos = Array.from({ length: 1800 }, (_, i) => repo(`/r${i}`));
    store.setRepos(repos);
    expect(store.pending).toBe(1800);
    // Far down the list, not queued yet when the user scrolls there.
    store.prioritize(['/r1700', '/r1701']);
    store.refresh(['/r1500']);
    for (let i = 0; i < 100 && store.pending > 0; i++) await settle();
    expect(order.slice(0, 4)).toEqual(['/r0', '/r1500', '/r1700', '/r1701']);
    expect(order).toHaveLength(1800);
    expect(new Set(order).size).toBe(1800);
  });

  it('asks the page process to give back what a long pass of reads left, once the pass is all in', async () => {
    const release = vi.fn();
    const host = globalThis as { __qmReleaseMemory?: () => void };
    host.__qmReleaseMemory = release;
    vi.stubGlobal('requestIdleCallback', (fn: () => void) => fn());
    try {
      const r = controlledReader();
      const store = new RepoStatusStore(r.read, 50, 0);
      const paths = Array.from({ length: 1200 }, (_, i) => `/r${i}`);
      store.setRepos(paths.map(repo));
      const answer = async (keep = 0) => {
        for (let i = 0; i < 100 && r.waiting.size > keep; i++) {
          const now = [...r.waiting.entries()].slice(0, r.waiting.size - keep);
          for (const [p, w] of now) {
            r.waiting.delete(p);
            w.ok(st(p));
          }
          await settle();
        }
      };
      // Nothing while a read is still out, however many are in.
      await answer(1);
      expect(release).not.toHaveBeenCalled();
      await answer();
      expect(release).toHaveBeenCalledTimes(1);
      // A few re-reads leave too little to be worth a collection; a whole pass again does.
      store.refresh(paths.slice(0, 10));
      await answer();
      expect(release).toHaveBeenCalledTimes(1);
      store.refresh();
      await answer();
      expect(release).toHaveBeenCalledTimes(2);
    } finally {
      delete host.__qmReleaseMemory;
      vi.unstubAllGlobals();
    }
  });

  it('takes the same list again as no change at all', async () => {
    const store = new RepoStatusStore(async (p) => st(p), 2, 0);
    store.setRepos([repo('/a'), repo('/b')]);
    await settle();
    const seen = vi.fn();
    store.subscribe(seen);
    const before = store.snapshot();
    store.setRepos([repo('/a'), repo('/b')]);
    expect(store.snapshot()).toBe(before);
    expect(seen).not.toHaveBeenCalled();
    // A renamed one is a change: its entry is new, the other's is kept.
    store.setRepos([{ ...repo('/a'), name: 'renamed' }, repo('/b')]);
    expect(store.snapshot()[0]).not.toBe(before[0]);
    expect(store.snapshot()[0].status).toBe(before[0].status);
    expect(store.snapshot()[1]).toBe(before[1]);
  });

  it('finds a listed repository by a spelling with a trailing slash', () => {
    const store = new RepoStatusStore(async (p) => st(p), 1, 0);
    store.setRepos([repo('/code/a')]);
    expect(store.find('/code/a/')).toBe('/code/a');
    expect(store.find('/code/b')).toBeUndefined();
  });
});

describe('RepoStatusStore.checkChanges', () => {
  const fp = (digest: number): GitFingerprint => ({ head_secs: 1, index_secs: 1, refs_secs: 1, stat_digest: digest });
  function fakeIndex(digests: Record<string, number>) {
    const index = {
      passes: [] as string[][],
      snapshots: 0,
      digests,
      refresh: async (paths: string[]) => {
        index.passes.push(paths);
        return 0;
      },
      snapshot: async (): Promise<MetadataCache> => (index.snapshots++, {
        schema_version: 1,
        last_full_pass_ts: 0,
        repos: Object.fromEntries(
          Object.entries(index.digests).map(([path, d]) => [
            path,
            { path, name: path, ahead: 0, behind: 0, dirty: 0, indexed_at: 0, fingerprint: fp(d) },
          ]),
        ),
      }),
    };
    return index satisfies ChangeIndex;
  }

  it('notes the fingerprints first, then reads again exactly the repositories whose fingerprint moved', async () => {
    const reads: string[] = [];
    const store = new RepoStatusStore(async (p) => {
      reads.push(p);
      return st(p);
    }, 4, 0);
    store.setRepos(['/a', '/b', '/c'].map(repo));
    await settle();
    reads.length = 0;
    const index = fakeIndex({ '/a': 1, '/b': 1, '/c': 1 });

    expect(await store.checkChanges(index)).toEqual([]);
    expect(index.passes).toEqual([['/a', '/b', '/c']]);
    expect(await store.checkChanges(index)).toEqual([]);
    index.digests = { '/a': 1, '/b': 2, '/c': 3 };
    expect(await store.checkChanges(index)).toEqual(['/b', '/c']);
    await settle();
    expect(reads.sort()).toEqual(['/b', '/c']);
    expect(await store.checkChanges(index)).toEqual([]);
  });

  it('keeps each repository\'s fingerprint when the list is set anew with it at another place', async () => {
    const reads: string[] = [];
    const store = new RepoStatusStore(async (p) => {
      reads.push(p);
      return st(p);
    }, 4, 0);
    store.setRepos(['/a', '/b', '/c'].map(repo));
    await settle();
    const index = fakeIndex({ '/a': 1, '/b': 1, '/c': 1, '/n': 1 });
    expect(await store.checkChanges(index)).toEqual([]);
    // Moved, dropped and newly listed: each fingerprint goes with its repository, not its place.
    store.setRepos(['/n', '/c', '/a'].map(repo));
    await settle();
    reads.length = 0;
    index.digests = { '/a': 2, '/b': 5, '/c': 1, '/n': 1 };
    expect(await store.checkChanges(index)).toEqual(['/a']);
    // Each of the four numbers counts, and a listed path the index does not know is left alone.
    const moves: [string, Partial<GitFingerprint>][] = [
      ['head', { head_secs: 9 }],
      ['index', { index_secs: 9 }],
      ['refs', { refs_secs: 9 }],
    ];
    for (const [what, moved] of moves) {
      const before = await index.snapshot();
      index.snapshot = async () => ({ ...before, repos: { ...before.repos, '/c': { ...before.repos['/c'], fingerprint: { ...before.repos['/c'].fingerprint, ...moved } } } });
      expect(await store.checkChanges(index), what).toEqual(['/c']);
    }
    // '/b' is no longer listed: its moved fingerprint reads nothing.
    await settle();
    expect([...new Set(reads)].sort()).toEqual(['/a', '/c']);
  });

  it('compares with the fingerprints the saved list came with, and asks for no entries on its first check', async () => {
    // Four numbers per repository in list order, NaN where the saved list knows none.
    const given = (...digests: number[]) => new Float64Array(digests.flatMap((d) => (Number.isNaN(d) ? [NaN, NaN, NaN, NaN] : [1, 1, 1, d])));
    const reads: string[] = [];
    const store = new RepoStatusStore(async (p) => {
      reads.push(p);
      return st(p);
    }, 4, 0);
    store.setRepos(['/a', '/b', '/c'].map(repo), given(1, 1, 1));
    await settle();
    reads.length = 0;
    // '/b' changed since the index saved it: the first check brings the index up to date only,
    // and the one after reads '/b' again, as it does '/c', changed meanwhile.
    const index = fakeIndex({ '/a': 1, '/b': 2, '/c': 1 });
    expect(await store.checkChanges(index)).toEqual([]);
    expect(index.passes).toEqual([['/a', '/b', '/c']]);
    expect(index.snapshots).toBe(0);
    index.digests = { '/a': 1, '/b': 2, '/c': 3 };
    expect(await store.checkChanges(index)).toEqual(['/b', '/c']);
    expect(index.snapshots).toBe(1);
    await settle();
    expect(reads.sort()).toEqual(['/b', '/c']);
    expect(await store.checkChanges(index)).toEqual([]);

    // A repository the saved list has no fingerprint of, or one the search found besides it:
    // the first check asks for the index's entries, compares those it has a fingerprint of and
    // notes the others.
    const cases: [string, (s: RepoStatusStore) => void][] = [
      ['one without a fingerprint', (s) => s.setRepos(['/a', '/b'].map(repo), given(1, NaN))],
      [
        'one found besides the saved ones',
        (s) => {
          s.setRepos([repo('/a')], given(1));
          s.setRepos(['/a', '/b'].map(repo));
        },
      ],
    ];
    for (const [what, list] of cases) {
      const other = new RepoStatusStore(async (p) => st(p), 4, 0);
      list(other);
      const seen = fakeIndex({ '/a': 2, '/b': 1 });
      expect(await other.checkChanges(seen), what).toEqual(['/a']);
      expect(seen.snapshots, what).toBe(1);
      expect(await other.checkChanges(seen), what).toEqual([]);
    }
  });

  it('shares a check already under way instead of starting a second pass', async () => {
    const store = new RepoStatusStore(async (p) => st(p), 4, 0);
    store.setRepos([repo('/a')]);
    const index = fakeIndex({ '/a': 1 });
    await Promise.all([store.checkChanges(index), store.checkChanges(index)]);
    expect(index.passes).toHaveLength(1);
  });

  it('asks for the operation in progress only for rows that may have one', async () => {
    const asked: string[] = [];
    const state = (over: Partial<MergeState>): MergeState => ({
      merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0, ...over,
    });
    const statuses: Record<string, Partial<RepoStatus>> = {
      '/clean': {},
      '/rebasing': { detached: true },
      '/merged': { dirty: { staged: 2, unstaged: 0, untracked: 0, conflicted: 0 } },
      '/edited': { dirty: { staged: 0, unstaged: 3, untracked: 1, conflicted: 0 } },
    };
    const store = new RepoStatusStore(
      async (p) => ({ ...st(p), detached: false, dirty: { staged: 0, unstaged: 0, untracked: 0, conflicted: 0 }, ...statuses[p] }) as RepoStatus,
      4,
      0,
      async (p) => {
        asked.push(p);
        if (p === '/merged') throw 'merge state unreadable';
        return state({ rebasing: p === '/rebasing' });
      },
      async (p) => (p === '/rebasing' ? 'redesign' : null),
    );
    store.setRepos(Object.keys(statuses).map(repo));
    await settle();
    expect(asked.sort()).toEqual(['/merged', '/rebasing']);
    expect(store.get('/rebasing')).toMatchObject({ operation: 'rebasing', operationBranch: 'redesign' });
    // An unreadable operation leaves the row with its status and no error.
    expect(store.get('/merged')).toMatchObject({ operation: null, error: undefined });
    expect(store.get('/merged')?.status).toBeTruthy();
  });
});

describe('what the store keeps of each status', () => {
  // The store keeps what the list shows of each status, and one copy of the texts statuses
  // repeat; what each row shows stays as it was read.
  const commit = { oid: 'a1', short_oid: 'a1', summary: 'Start', author_name: 'Ada', author_email: 'ada@example.com', timestamp: 5, parents: ['p1'] };
  const cases: { name: string; listed: DiscoveredRepo; read: RepoStatus }[] = [
    { name: 'a plain status', listed: repo('/a'), read: repoStatus({ path: '/a', name: 'a', branch: 'main', upstream: 'origin/main', last_commit: commit }) },
    {
      name: 'remotes and a detached head',
      listed: repo('/b'),
      read: repoStatus({
        path: '/b',
        name: 'b',
        branch: null,
        detached: true,
        upstream: null,
        last_commit: { ...commit, author_name: 'Bo' },
        remotes: [
          { name: 'origin', url: 'https://example.com/b.git', host: 'example.com' },
          { name: 'fork', url: 'git@example.org:b.git', host: 'example.org' },
        ],
      }),
    },
    { name: 'no commit yet', listed: repo('/c'), read: repoStatus({ path: '/c', name: 'c', last_commit: null }) },
    // A status that names its folder otherwise than the listing keeps its own path and name.
    { name: 'another spelling of the folder', listed: repo('/d'), read: repoStatus({ path: '/d/', name: 'dee' }) },
  ];

  it('keeps every value the list shows of every status it read, and nothing else of the answer', async () => {
    const byPath = new Map(cases.map((c) => [c.listed.path, c.read]));
    const store = new RepoStatusStore(async (p) => structuredClone(byPath.get(p)!), 4, 0);
    store.setRepos(cases.map((c) => c.listed));
    await vi.waitFor(() => expect(store.pending).toBe(0));
    for (const c of cases) {
      const r = c.read;
      const shown: ListStatus = {
        branch: r.branch,
        detached: r.detached,
        ahead: r.ahead,
        behind: r.behind,
        upstream: r.upstream,
        dirty: r.dirty,
        last_commit: r.last_commit && { short_oid: r.last_commit.short_oid, summary: r.last_commit.summary, timestamp: r.last_commit.timestamp },
        last_fetched: r.last_fetched,
        remote_count: r.remotes.length,
      };
      // Exactly these keys: a kept remote list, author or object name would show here.
      expect(store.get(c.listed.path)?.status, c.name).toStrictEqual(shown);
    }
  });

  it('keeps the counts of every row with nothing to commit as one record, and each changed row its own', async () => {
    const changes = { staged: 1, unstaged: 2, untracked: 3, conflicted: 4 };
    const store = new RepoStatusStore(async (p) => repoStatus({ path: p, dirty: p === '/x' ? { ...changes } : { staged: 0, unstaged: 0, untracked: 0, conflicted: 0 } }), 4, 0);
    store.setRepos(['/a', '/b', '/x'].map(repo));
    await vi.waitFor(() => expect(store.pending).toBe(0));
    expect(store.get('/a')!.status!.dirty).toBe(store.get('/b')!.status!.dirty);
    expect(store.get('/x')!.status!.dirty).toEqual(changes);
    expect(summarize(store.snapshot())).toMatchObject({ loaded: 3, changed: 1, conflicts: 1 });
  });

  it('gives back each text as it was given, however many different ones it saw', () => {
    const texts = new SharedTexts();
    for (let i = 0; i < 10000; i++) expect(texts.take(`branch-${i % 5000}`)).toBe(`branch-${i % 5000}`);
    expect(texts.take('')).toBe('');
  });

  it('tells whether a search found the listed repositories', () => {
    const listed = [repo('/a'), repo('/b')];
    expect(sameRepoList(listed, [repo('/a'), repo('/b')])).toBe(true);
    expect(sameRepoList(listed, [repo('/b'), repo('/a')])).toBe(false);
    expect(sameRepoList(listed, [repo('/a')])).toBe(false);
    expect(sameRepoList(listed, [repo('/a'), { ...repo('/b'), name: 'B' }])).toBe(false);
    expect(sameRepoList(listed, [repo('/a'), { ...repo('/b'), parent: '/x' }])).toBe(false);
  });
});
