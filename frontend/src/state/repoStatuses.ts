// The repository list's data: the discovered repositories and their statuses, read with a
// bounded number of reads at a time so hundreds of repositories never flood the native side.
// Rows on screen are read first; views re-render once per batch of arrivals, not per status.
import type { DiscoveredRepo, RepoStatus } from '../api/types';
import { errorText } from '../lib/format';
import { KeyedPool } from '../lib/pool';
import type { RepoEntry } from '../lib/repoList';

export type StatusReader = (path: string) => Promise<RepoStatus>;

export class RepoStatusStore {
  private entries = new Map<string, RepoEntry>();
  private order: string[] = [];
  private pool: KeyedPool;
  private listeners = new Set<() => void>();
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  private cached: RepoEntry[] | null = null;
  /** Bumped on every replacement of the repository set, so late answers for a dropped set are ignored. */
  private generation = 0;

  constructor(
    private readonly read: StatusReader,
    limit = 6,
    private readonly batchMs = 40,
  ) {
    this.pool = new KeyedPool(limit);
  }

  /** Replaces the set of repositories; statuses already known are kept, the others are read. */
  setRepos(repos: DiscoveredRepo[]): void {
    this.generation++;
    this.pool.clear();
    const next = new Map<string, RepoEntry>();
    for (const repo of repos) {
      const old = this.entries.get(repo.path);
      next.set(repo.path, old ? { ...old, repo } : { repo });
    }
    this.entries = next;
    this.order = repos.map((r) => r.path);
    this.cached = null;
    this.emitNow();
    for (const path of this.order) if (!this.entries.get(path)!.status) this.queue(path);
  }

  /** Reads the given repositories again (all when none are named). */
  refresh(paths?: string[]): void {
    for (const path of paths ?? this.order) if (this.entries.has(path)) this.queue(path, true);
  }

  /** Moves these repositories to the front of the waiting reads. */
  prioritize(paths: string[]): void {
    this.pool.prioritize(paths);
  }

  get pending(): number {
    return this.pool.active + this.pool.waiting;
  }

  snapshot(): RepoEntry[] {
    if (!this.cached) this.cached = this.order.map((p) => this.entries.get(p)!);
    return this.cached;
  }

  get(path: string): RepoEntry | undefined {
    return this.entries.get(path);
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => {
      this.listeners.delete(fn);
    };
  }

  dispose(): void {
    this.generation++;
    this.pool.clear();
    if (this.flushTimer) clearTimeout(this.flushTimer);
    this.flushTimer = null;
  }

  private queue(path: string, front = false): void {
    const gen = this.generation;
    const job = this.pool.add(path, () => this.read(path), { front });
    if (!job) return;
    job.then(
      (status) => this.settle(gen, path, { status, error: undefined }),
      (e) => this.settle(gen, path, { error: errorText(e) }),
    );
  }

  private settle(gen: number, path: string, change: Partial<RepoEntry>): void {
    if (gen !== this.generation) return;
    const old = this.entries.get(path);
    if (!old) return;
    // A failed re-read keeps the last good status beside the error, so the row does not go blank.
    this.entries.set(path, { ...old, ...change });
    this.cached = null;
    this.scheduleEmit();
  }

  private scheduleEmit(): void {
    if (this.flushTimer) return;
    this.flushTimer = setTimeout(() => {
      this.flushTimer = null;
      this.emitNow();
    }, this.batchMs);
  }

  private emitNow(): void {
    for (const fn of this.listeners) fn();
  }
}
