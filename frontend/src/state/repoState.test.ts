// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MergeState, RepoStatus } from '../api/types';
import { notifyRepoChanged } from './repoChanges';
import { opLabel, RepoStateStore, type RepoStateReader } from './repoState';

vi.mock('../ipc', () => ({ invoke: async () => null, observeCalls: () => () => {} }));

const st = (branch: string | null) => ({ path: '/r', name: 'r', branch, detached: branch === null }) as unknown as RepoStatus;
const idle: MergeState = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };
const settle = () => new Promise((r) => setTimeout(r, 0));

/** A reader whose status answers the test releases one at a time. */
function heldReader(merge: () => MergeState = () => idle) {
  const waiting: { ok: (s: RepoStatus) => void; fail: (e: string) => void }[] = [];
  const reader: RepoStateReader & { branchesAt: ReturnType<typeof vi.fn> } = {
    status: vi.fn(() => new Promise<RepoStatus>((ok, fail) => waiting.push({ ok, fail }))),
    mergeState: vi.fn(async () => merge()),
    branchesAt: vi.fn(async (_p: string, rev: string) => (rev === 'MERGE_HEAD' ? ['feature/x'] : ['redesign'])),
  };
  return { reader, waiting };
}

describe('RepoStateStore', () => {
  const stops: (() => void)[] = [];
  afterEach(() => stops.splice(0).forEach((s) => s()));

  function watched(reader: RepoStateReader) {
    const store = new RepoStateStore('/r', reader);
    const seen = vi.fn();
    stops.push(store.subscribe(seen));
    return { store, seen };
  }

  it('reads when first watched, and again on a change notice for its own repository only', async () => {
    const { reader, waiting } = heldReader();
    const { store } = watched(reader);
    expect(store.snapshot().loading).toBe(true);
    waiting.shift()!.ok(st('main'));
    await settle();
    expect(store.snapshot()).toMatchObject({ loading: false, status: { branch: 'main' }, op: null, error: null });

    notifyRepoChanged('/other');
    notifyRepoChanged('/r/other');
    expect(reader.status).toHaveBeenCalledTimes(1);
    notifyRepoChanged('/r/');
    expect(reader.status).toHaveBeenCalledTimes(2);
    waiting.shift()!.ok(st('topic'));
    await settle();
    expect(store.snapshot().status?.branch).toBe('topic');
  });

  it('re-reads when the window comes back to the front, and stops once nobody watches', async () => {
    const { reader, waiting } = heldReader();
    const store = new RepoStateStore('/r', reader);
    const stop = store.subscribe(() => {});
    waiting.shift()!.ok(st('main'));
    await settle();
    window.dispatchEvent(new Event('focus'));
    expect(reader.status).toHaveBeenCalledTimes(2);
    waiting.shift()!.ok(st('main'));
    await settle();
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(reader.status).toHaveBeenCalledTimes(3);
    waiting.shift()!.ok(st('main'));
    await settle();
    stop();
    window.dispatchEvent(new Event('focus'));
    notifyRepoChanged('/r');
    expect(reader.status).toHaveBeenCalledTimes(3);
  });

  it('coalesces a burst into the read in flight and one queued read', async () => {
    const { reader, waiting } = heldReader();
    const { store } = watched(reader);
    const asks = [store.refresh(), store.refresh()];
    notifyRepoChanged('/r');
    window.dispatchEvent(new Event('focus'));
    expect(reader.status).toHaveBeenCalledTimes(1);
    waiting.shift()!.ok(st('old'));
    await settle();
    // The queued read starts only now: the first answer may predate the change that asked.
    expect(reader.status).toHaveBeenCalledTimes(2);
    expect(store.snapshot().status?.branch).toBe('old');
    waiting.shift()!.ok(st('new'));
    await Promise.all(asks);
    expect(reader.status).toHaveBeenCalledTimes(2);
    expect(store.snapshot().status?.branch).toBe('new');
  });

  it('keeps the last good state beside a failure, and clears the failure on the next good read', async () => {
    let mergeFails = false;
    const { reader, waiting } = heldReader(() => {
      if (mergeFails) throw 'merge state unreadable';
      return idle;
    });
    const { store, seen } = watched(reader);
    waiting.shift()!.ok(st('main'));
    await settle();
    const asked = store.refresh();
    waiting.shift()!.fail('repository not found at /r');
    await asked;
    expect(store.snapshot()).toMatchObject({ status: { branch: 'main' }, mergeState: idle, error: 'repository not found at /r' });
    mergeFails = true;
    const again = store.refresh();
    waiting.shift()!.ok(st('main'));
    await again;
    expect(store.snapshot()).toMatchObject({ mergeState: idle, error: 'merge state unreadable' });
    mergeFails = false;
    const last = store.refresh();
    waiting.shift()!.ok(st('main'));
    await last;
    expect(store.snapshot().error).toBeNull();
    expect(seen).toHaveBeenCalledTimes(4);
  });

  it('names the operation in progress and its other branch, looking the branch up once per operation', async () => {
    let merge = idle;
    const { reader, waiting } = heldReader(() => merge);
    const { store } = watched(reader);
    const read = async () => {
      const p = store.refresh();
      waiting.shift()!.ok(st(merge.rebasing ? null : 'main'));
      await p;
    };
    waiting.shift()!.ok(st('main'));
    await settle();
    merge = { ...idle, merging: true, remaining_conflicts: 2 };
    await read();
    expect(store.snapshot()).toMatchObject({ op: 'merge', opBranch: 'feature/x' });
    await read();
    expect(reader.branchesAt).toHaveBeenCalledTimes(1);
    // A rebase that replays a merge leaves merge state behind too; the rebase is what runs.
    merge = { ...idle, merging: true, rebasing: true };
    await read();
    expect(store.snapshot()).toMatchObject({ op: 'rebase', opBranch: 'redesign' });
    expect(reader.branchesAt.mock.calls.map((c) => c[1])).toEqual(['MERGE_HEAD', 'ORIG_HEAD']);
    merge = idle;
    await read();
    expect(store.snapshot()).toMatchObject({ op: null, opBranch: null });
    reader.branchesAt.mockRejectedValueOnce('git branch failed');
    merge = { ...idle, merging: true };
    await read();
    expect(store.snapshot()).toMatchObject({ op: 'merge', opBranch: null, error: null });
  });
});

describe('opLabel', () => {
  it.each([
    ['merge', 'main', 'feature/x', 'merging feature/x into main'],
    ['merge', 'main', null, 'merging into main'],
    ['merge', null, null, 'merging'],
    ['rebase', null, 'redesign', 'rebasing redesign'],
    ['rebase', null, null, 'rebasing'],
    ['cherry-pick', 'main', null, 'cherry-picking onto main'],
    ['revert', 'main', null, 'reverting on main'],
  ] as const)('%s on %s with %s reads "%s"', (op, branch, other, text) => {
    expect(opLabel(op, branch, other)).toBe(text);
  });
});
