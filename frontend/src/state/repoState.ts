// The live state of each open repository: its status and the operation in progress, one store
// per repository path that every view of it shares. A store re-reads whenever a call may have
// changed its repository (any tab's write, see ./repoChanges), when the window comes back to the
// front (the user may have used git elsewhere meanwhile), and on demand. Bursts of such reasons
// cost at most one read in flight and one queued behind it.
import { useMemo, useSyncExternalStore } from 'react';
import { api } from '../api/commands';
import { stoppedOp, type StoppedOp } from '../api/refs';
import type { GitOutput, MergeState, RepoStatus } from '../api/types';
import { invoke } from '../ipc';
import { errorText } from '../lib/format';
import { onRepoChanged, samePath } from './repoChanges';

export interface RepoStateSnapshot {
  status: RepoStatus | null;
  mergeState: MergeState | null;
  /** The merge, rebase, cherry-pick or revert that stopped half-way, if any. */
  op: StoppedOp | null;
  /**
   * The other branch of that operation where git tells it: the branch being merged in, or the
   * branch being rebased (HEAD is detached while a rebase runs).
   */
  opBranch: string | null;
  /** The last read's failure; the values above are then the last ones read well. */
  error: string | null;
  /** True until the first read has answered. */
  loading: boolean;
}

export interface RepoStateReader {
  status: (path: string) => Promise<RepoStatus>;
  mergeState: (path: string) => Promise<MergeState>;
  /** Local branches (then remote ones) whose tip is the given revision. */
  branchesAt: (path: string, rev: string) => Promise<string[]>;
}

async function gitBranchesAt(path: string, rev: string, remote: boolean): Promise<string[]> {
  const args = ['branch', '--no-color', '--format=%(refname:short)', '--points-at', rev];
  if (remote) args.splice(1, 0, '--remotes');
  const out = await invoke<GitOutput>('repo_run_raw', { path, args });
  if (out.exit_code !== 0) return [];
  return out.stdout
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l && !l.startsWith('('));
}

const nativeReader: RepoStateReader = {
  status: api.repoStatus,
  mergeState: api.mergeState,
  branchesAt: async (path, rev) => {
    const local = await gitBranchesAt(path, rev, false);
    return local.length ? local : gitBranchesAt(path, rev, true);
  },
};

/**
 * The branch a rebase works on: its ref stays where it was until the rebase ends, so the branch
 * whose tip is ORIG_HEAD. Null when none can be named.
 */
export async function rebasedBranch(path: string): Promise<string | null> {
  const names = await nativeReader.branchesAt(path, 'ORIG_HEAD').catch(() => []);
  return names[0] ?? null;
}

// Where git keeps the other side of each operation: the commit being merged in, and the tip the
// rebased branch had when the rebase started (its ref moves only when the rebase ends).
const otherSide: Partial<Record<StoppedOp, string>> = { merge: 'MERGE_HEAD', rebase: 'ORIG_HEAD' };

const empty: RepoStateSnapshot = { status: null, mergeState: null, op: null, opBranch: null, error: null, loading: true };

export class RepoStateStore {
  private state: RepoStateSnapshot = empty;
  private listeners = new Set<() => void>();
  private running: Promise<void> | null = null;
  private queued: Promise<void> | null = null;
  /** The operation whose branch was last looked up, so the look-up runs once per operation. */
  private namedOp: StoppedOp | null = null;
  private stopWatching: (() => void) | null = null;

  constructor(
    readonly path: string,
    private readonly read: RepoStateReader = nativeReader,
  ) {}

  snapshot = (): RepoStateSnapshot => this.state;

  /** Listens for changes of the state; the first listener starts the store watching and reading. */
  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    if (this.listeners.size === 1) {
      this.watch();
      if (!this.running) void this.refresh();
    }
    return () => {
      this.listeners.delete(fn);
      if (this.listeners.size === 0) this.unwatch();
    };
  };

  /**
   * Reads the repository again. While a read runs, one more is queued (its answer may predate the
   * change that asked), and every further ask joins that queued read.
   */
  refresh = (): Promise<void> => {
    if (this.queued) return this.queued;
    if (this.running) {
      this.queued = this.running.then(() => {
        this.queued = null;
        return this.start();
      });
      return this.queued;
    }
    return this.start();
  };

  private start(): Promise<void> {
    const run = this.readOnce().finally(() => {
      if (this.running === run) this.running = null;
    });
    this.running = run;
    return run;
  }

  private async readOnce(): Promise<void> {
    const [status, merge] = await Promise.allSettled([this.read.status(this.path), this.read.mergeState(this.path)]);
    const next: RepoStateSnapshot = { ...this.state, loading: false, error: null };
    if (status.status === 'fulfilled') next.status = status.value;
    if (merge.status === 'fulfilled') {
      next.mergeState = merge.value;
      next.op = stoppedOp(merge.value);
    }
    const failed = status.status === 'rejected' ? status : merge.status === 'rejected' ? merge : null;
    if (failed) next.error = errorText(failed.reason);
    if (next.op !== this.namedOp) {
      this.namedOp = next.op;
      next.opBranch = await this.nameOtherSide(next.op);
    }
    this.state = next;
    for (const fn of [...this.listeners]) fn();
  }

  private async nameOtherSide(op: StoppedOp | null): Promise<string | null> {
    const rev = op ? otherSide[op] : undefined;
    if (!rev) return null;
    try {
      return (await this.read.branchesAt(this.path, rev))[0] ?? null;
    } catch {
      // Only the badge's wording depends on it.
      return null;
    }
  }

  private watch(): void {
    const stopChanges = onRepoChanged((p) => {
      if (samePath(p, this.path)) void this.refresh();
    });
    const onFocus = () => void this.refresh();
    const onVisible = () => {
      if (document.visibilityState === 'visible') void this.refresh();
    };
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    this.stopWatching = () => {
      stopChanges();
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }

  private unwatch(): void {
    this.stopWatching?.();
    this.stopWatching = null;
  }
}

// One store per repository path (trailing slashes aside). A store outlives its last view, so a
// repository opened again shows its last known state at once while it is read anew.
const stores = new Map<string, RepoStateStore>();

export function repoStateStore(path: string, reader?: RepoStateReader): RepoStateStore {
  const key = path.replace(/\/+$/, '');
  let store = stores.get(key);
  if (!store) stores.set(key, (store = new RepoStateStore(path, reader)));
  return store;
}

/** Drops every store (tests start from nothing). */
export function forgetRepoStates(): void {
  stores.clear();
}

export interface RepoState extends RepoStateSnapshot {
  refresh: () => Promise<void>;
}

/** The live state of the repository at `path`, shared with every other view of it. */
export function useRepoState(path: string): RepoState {
  const store = useMemo(() => repoStateStore(path), [path]);
  const snap = useSyncExternalStore(store.subscribe, store.snapshot);
  return useMemo(() => ({ ...snap, refresh: store.refresh }), [snap, store]);
}

/** How the header names the operation in progress: "merging feature/x into main", "rebasing redesign". */
export function opLabel(op: StoppedOp, branch: string | null, opBranch: string | null): string {
  switch (op) {
    case 'merge':
      return ['merging', opBranch, branch && `into ${branch}`].filter(Boolean).join(' ');
    case 'rebase':
      return opBranch ? `rebasing ${opBranch}` : 'rebasing';
    case 'cherry-pick':
      return branch ? `cherry-picking onto ${branch}` : 'cherry-picking';
    case 'revert':
      return branch ? `reverting on ${branch}` : 'reverting';
  }
}
