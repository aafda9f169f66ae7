// The repository list's data: the discovered repositories and their statuses, read with a
// bounded number of reads at a time so hundreds of repositories never flood the native side.
// Rows on screen are read first; views re-render once per batch of arrivals, not per status.
import type { DirtyCounts, DiscoveredRepo, MergeState, MetadataCache, RepoStatus } from '../api/types';
import { errorText } from '../lib/format';
import { KeyedPool } from '../lib/pool';
import { releaseMemoryWhenIdle } from '../lib/pageMemory';
import { spanEnd, spanStart } from '../lib/pageProfile';
import { countEntry, noTotals, operationOf, type ListStatus, type ListStep, type RepoEntry, type Totals } from '../lib/repoList';

export type StatusReader = (path: string) => Promise<RepoStatus>;
export type MergeStateReader = (path: string) => Promise<MergeState>;
/** The branch a rebase in progress works on (HEAD is detached meanwhile). */
export type RebasedBranchReader = (path: string) => Promise<string | null>;

/** The change index as the store uses it: one cheap pass over every path, then its entries. */
export interface ChangeIndex {
  refresh: (paths: string[]) => Promise<unknown>;
  snapshot: () => Promise<MetadataCache>;
}

/**
 * Whether a merge, rebase, cherry-pick or revert may be in progress. Only then is the operation
 * asked for, so a list of hundreds of clean repositories costs no extra read: a rebase leaves
 * HEAD detached, and the others leave conflicts or staged changes behind.
 */
export function mayHaveOperation(s: RepoStatus): boolean {
  return s.detached || s.dirty.conflicted > 0 || s.dirty.staged > 0;
}

// Reads queued in one task when a list is set.
const QUEUED_AT_ONCE = 500;

// A batch of arrivals waits longer as the list grows: each batch costs the views a pass over
// every row (a sort by the statuses, the totals), so with tens of thousands of repositories
// batches as frequent as with a hundred would keep the page busy with little else.
const BATCH_MS_PER_REPO = 0.01;

/** How long a batch of arrivals waits in a list of `count` repositories, at least `shortest` (0: no wait). */
export function batchWait(shortest: number, count: number): number {
  return shortest <= 0 ? 0 : Math.max(shortest, Math.round(count * BATCH_MS_PER_REPO));
}

/** Whether two lists name the same repositories, in the same order, by the same names and folders. */
export function sameRepoList(a: readonly DiscoveredRepo[], b: readonly DiscoveredRepo[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x !== y && (x.path !== y.path || x.name !== y.name || x.parent !== y.parent)) return false;
  }
  return true;
}

// Texts that many statuses repeat (branch and upstream names, authors, remote names and hosts),
// kept once: every answer arrives as its own text, so without this each of tens of thousands of
// statuses holds its own copy of "main" and of its author. Bounded, so that a long session with
// ever new names does not keep them all.
const SHARED_TEXTS = 4096;

export class SharedTexts {
  private seen = new Map<string, string>();

  take(text: string): string {
    const kept = this.seen.get(text);
    if (kept !== undefined) return kept;
    if (this.seen.size >= SHARED_TEXTS) this.seen.clear();
    this.seen.set(text, text);
    return text;
  }
}

// The change counts of a repository with nothing to commit, the most common ones: one record
// for all of them.
const NO_CHANGES: DirtyCounts = Object.freeze({ staged: 0, unstaged: 0, untracked: 0, conflicted: 0 });

/**
 * What the list keeps of a status it read: only what its rows, filters, sorts and totals look at,
 * with the texts many statuses repeat (branch and upstream names) kept once. The answer itself,
 * with its remotes, addresses, authors and object names, is left to go at once: with tens of
 * thousands of repositories, keeping each answer whole costs the page more than its whole list.
 */
export function listStatus(s: RepoStatus, texts: SharedTexts): ListStatus {
  const d = s.dirty;
  const c = s.last_commit;
  return {
    branch: typeof s.branch === 'string' ? texts.take(s.branch) : s.branch,
    detached: s.detached,
    ahead: s.ahead,
    behind: s.behind,
    upstream: typeof s.upstream === 'string' ? texts.take(s.upstream) : s.upstream,
    dirty:
      d.staged === 0 && d.unstaged === 0 && d.untracked === 0 && d.conflicted === 0
        ? NO_CHANGES
        : { staged: d.staged, unstaged: d.unstaged, untracked: d.untracked, conflicted: d.conflicted },
    last_commit: c ? { short_oid: c.short_oid, summary: c.summary, timestamp: c.timestamp } : null,
    last_fetched: s.last_fetched,
    remote_count: Array.isArray(s.remotes) ? s.remotes.length : 0,
  };
}

// Reads that leave enough dropped answers behind to be worth a collection once they are all in:
// a few megabytes (thousands of answers), where a collection costs the idle page tens of
// milliseconds.
const READS_BEFORE_RELEASE = 1000;

// The four numbers of a change index fingerprint, kept side by side for each place of the list.
const FINGERPRINT = 4;

export class RepoStatusStore {
  private order: string[] = [];
  private pool: KeyedPool;
  private listeners = new Set<() => void>();
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  /** The entries in list order, as snapshot() hands them out, and where each path sits in it. */
  private listed: RepoEntry[] = [];
  /** Where each path sits in `listed`; the few paths listed more than once keep their further places in `morePlaces`. */
  private places = new Map<string, number>();
  private morePlaces: Map<string, number[]> | null = null;
  /** Whether `listed` was handed out: the next change then goes to a copy, leaving that one as it was. */
  private handedOut = false;
  /**
   * How the list being changed differs from the one handed out before it (the places whose entry
   * was replaced, each once), and how the last list handed out came from the one before: what is
   * built on the list redoes only those places, not every row, for each batch of statuses. Only
   * the last one is kept: each step holds the list before it, so keeping the step of every list
   * would keep every list ever handed out, a whole list more with every batch.
   */
  private step: ListStep | null = null;
  private lastStep: { list: readonly RepoEntry[]; step: ListStep } | null = null;
  /** Paths of the list to read that are not queued yet, and the task that queues the next lot. */
  private unqueued = new Set<string>();
  private filling: ReturnType<typeof setTimeout> | null = null;
  /** The header's totals over every entry, kept up to date as each status arrives. */
  private counts: Totals = noTotals();
  private countsShown: Totals | null = null;
  /** Bumped on every replacement of the repository set, so late answers for a dropped set are ignored. */
  private generation = 0;
  private disposed = false;
  /** Reads under way, and those asked for again meanwhile: a read that started before a change may miss it. */
  private reading = new Set<string>();
  private again = new Set<string>();
  /**
   * The change index's fingerprint of the repository at each place as last compared (NaN where
   * none was yet): numbers in one array, not a text and a table entry for each repository.
   */
  private fingerprints = new Float64Array(0);
  /** Bumped whenever the listed repositories change (not when the same list is set again). */
  private listVersion = 0;
  /**
   * Whether the fingerprint of every listed repository was given with the list (the saved one, as
   * the index last saw each repository) and no check has compared with them yet.
   */
  private printsGiven = false;
  private checking: Promise<string[]> | null = null;
  private texts = new SharedTexts();
  /** Reads settled since the page last gave back what they left behind. */
  private readsSinceRelease = 0;

  constructor(
    private readonly read: StatusReader,
    limit = 6,
    private readonly batchMs = 40,
    private readonly readMergeState?: MergeStateReader,
    private readonly readRebasedBranch?: RebasedBranchReader,
  ) {
    // One function reads every path: a queued read holds its path, not a function of its own.
    this.pool = new KeyedPool(limit, (path) =>
      this.readEntry(path).then(
        (change) => this.settle(path, change),
        (e) => this.settle(path, { error: errorText(e) }),
      ),
    );
  }

  /** Changes whenever the listed repositories do; the same list set again leaves it. */
  get version(): number {
    return this.listVersion;
  }

  /** How many places the list has. */
  get size(): number {
    return this.order.length;
  }

  private entryOf(path: string): RepoEntry | undefined {
    const at = this.places.get(path);
    return at === undefined ? undefined : this.listed[at];
  }

  /**
   * Replaces the set of repositories; statuses already known are kept, the others are read.
   * `fingerprints`, when given, holds the change index's fingerprint of each repository (four
   * numbers each, in the list's order, NaN where none is known), which the next check of changes
   * compares with.
   */
  setRepos(repos: DiscoveredRepo[], fingerprints?: Float64Array): void {
    // The same repositories in the same order (the saved list giving way to what the search
    // found): nothing changes, and what was built on the list is kept.
    if (this.listsSame(repos)) return;
    this.generation++;
    this.listVersion++;
    this.pool.clear();
    const oldPlaces = this.places;
    const oldListed = this.listed;
    const oldPrints = this.fingerprints;
    const n = repos.length;
    const order = new Array<string>(n);
    const listed = new Array<RepoEntry>(n);
    const places = new Map<string, number>();
    const prints = new Float64Array(n * FINGERPRINT).fill(NaN);
    // One number per path, not a list each: ten thousand small lists cost the first frame.
    this.morePlaces = null;
    this.counts = noTotals();
    for (let i = 0; i < n; i++) {
      const repo = repos[i];
      const p = repo.path;
      order[i] = p;
      const first = places.get(p);
      if (first !== undefined) {
        // A path listed again is the same entry at a further place.
        listed[i] = listed[first];
        this.morePlaces ??= new Map();
        const more = this.morePlaces.get(p);
        if (more) more.push(i);
        else this.morePlaces.set(p, [i]);
        continue;
      }
      places.set(p, i);
      const was = oldPlaces.get(p);
      const old = was === undefined ? undefined : oldListed[was];
      // A repository listed as before keeps its entry, and what is keyed on it (its row).
      const same = old && old.repo.name === repo.name && old.repo.parent === repo.parent;
      const e = same ? old : old ? { ...old, repo } : { repo };
      listed[i] = e;
      countEntry(this.counts, e);
      if (was !== undefined) prints.set(oldPrints.subarray(was * FINGERPRINT, (was + 1) * FINGERPRINT), i * FINGERPRINT);
      else if (fingerprints && fingerprints.length >= (i + 1) * FINGERPRINT)
        prints.set(fingerprints.subarray(i * FINGERPRINT, (i + 1) * FINGERPRINT), i * FINGERPRINT);
    }
    this.order = order;
    this.listed = listed;
    this.places = places;
    this.fingerprints = prints;
    this.printsGiven = (fingerprints !== undefined || this.printsGiven) && this.everyPlacePrinted();
    this.handedOut = false;
    this.step = null;
    this.countsShown = null;
    this.emitNow();
    // A read under way of a path that stays listed still answers for it (the pool would not take
    // the path again while it runs); the others are read.
    this.unqueued = new Set();
    for (let i = 0; i < n; i++) {
      const path = order[i];
      if (places.get(path) === i && !listed[i].status && !this.reading.has(path)) this.unqueued.add(path);
    }
    this.fillQueue();
  }

  private listsSame(repos: DiscoveredRepo[]): boolean {
    if (repos.length !== this.order.length || repos.length === 0) return false;
    for (let i = 0; i < repos.length; i++) {
      const r = repos[i];
      const e = this.order[i] === r.path ? this.listed[i] : undefined;
      if (!e || e.repo.name !== r.name || e.repo.parent !== r.parent) return false;
    }
    return true;
  }

  /**
   * Queues the reads of a new list a few hundred at a time, each lot in a task of its own: ten
   * thousand at once would hold up the first frame that shows the list. The rows on screen are
   * queued first whenever they are named (prioritize).
   */
  private fillQueue(): void {
    let n = 0;
    for (const path of this.unqueued) {
      if (n++ === QUEUED_AT_ONCE) break;
      this.unqueued.delete(path);
      this.queue(path);
    }
    if (this.unqueued.size > 0 && !this.filling)
      this.filling = setTimeout(() => {
        this.filling = null;
        if (!this.disposed) this.fillQueue();
      }, 0);
  }

  /** Reads the given repositories again (all when none are named). */
  refresh(paths?: string[]): void {
    for (const path of paths ?? this.order) {
      if (!this.places.has(path)) continue;
      this.unqueued.delete(path);
      if (this.reading.has(path)) this.again.add(path);
      else this.queue(path, true);
    }
  }

  /** The listed path that names the same folder as `path` (a trailing "/" aside), if any. */
  find(path: string): string | undefined {
    const bare = path.replace(/\/+$/, '');
    if (this.places.has(bare)) return bare;
    return this.order.find((p) => p.replace(/\/+$/, '') === bare);
  }

  /**
   * Asks the change index which repositories changed since the last check and reads those again;
   * returns their paths. The first check only notes the fingerprints (the statuses were just
   * read); when the list came with the fingerprints the index saved (the saved list), those are
   * the ones noted, and the first check only brings the index up to date: a repository changed
   * since the index last saw it is read again by the check after, and the index is not asked for
   * every repository's entry (megabytes with tens of thousands) a second time at start. A check
   * already under way is shared, not repeated.
   */
  checkChanges(index: ChangeIndex): Promise<string[]> {
    if (!this.checking) {
      this.checking = this.compareIndex(index).finally(() => {
        this.checking = null;
      });
    }
    return this.checking;
  }

  private async compareIndex(index: ChangeIndex): Promise<string[]> {
    const paths = [...this.order];
    if (paths.length === 0) return [];
    await index.refresh(paths);
    if (this.printsGiven) {
      this.printsGiven = false;
      return [];
    }
    const snap = await index.snapshot();
    const changed: string[] = [];
    // The places as they are now: the list may have been set anew while the index answered.
    const prints = this.fingerprints;
    for (const path of paths) {
      const fp = snap.repos[path]?.fingerprint;
      const at = this.places.get(path);
      if (!fp || at === undefined) continue;
      const k = at * FINGERPRINT;
      const seen = !Number.isNaN(prints[k]);
      if (
        seen &&
        (prints[k] !== fp.head_secs || prints[k + 1] !== fp.index_secs || prints[k + 2] !== fp.refs_secs || prints[k + 3] !== fp.stat_digest)
      )
        changed.push(path);
      prints[k] = fp.head_secs;
      prints[k + 1] = fp.index_secs;
      prints[k + 2] = fp.refs_secs;
      prints[k + 3] = fp.stat_digest;
    }
    this.refresh(changed);
    return changed;
  }

  /** Whether a fingerprint is noted for every repository listed. */
  private everyPlacePrinted(): boolean {
    const prints = this.fingerprints;
    for (const at of this.places.values()) if (Number.isNaN(prints[at * FINGERPRINT])) return false;
    return true;
  }

  /** Moves these repositories to the front of the waiting reads. */
  prioritize(paths: string[]): void {
    for (const path of paths)
      if (this.unqueued.delete(path)) this.queue(path);
    this.pool.prioritize(paths);
  }

  /**
   * Whether the next check of changes compares with fingerprints given with the list, which are
   * older than every status read since: it misses no change whenever it runs.
   */
  get fingerprintsGiven(): boolean {
    return this.printsGiven;
  }

  /** Whether no read is under way, waiting or asked for again: the list's statuses are all in. */
  get settled(): boolean {
    return this.reading.size === 0 && this.pool.waiting === 0 && this.unqueued.size === 0 && this.again.size === 0;
  }

  get pending(): number {
    return this.pool.active + this.pool.waiting + this.unqueued.size;
  }

  snapshot(): RepoEntry[] {
    if (!this.handedOut) this.lastStep = this.step ? { list: this.listed, step: this.step } : null;
    this.step = null;
    this.handedOut = true;
    return this.listed;
  }

  /** How the last list handed out came from the one handed out before it, when it came by statuses alone. */
  stepTo(list: readonly RepoEntry[]): ListStep | undefined {
    return this.lastStep?.list === list ? this.lastStep.step : undefined;
  }

  /** The totals over every entry (the same object until an entry changes). */
  totals(): Totals {
    if (!this.countsShown) this.countsShown = { ...this.counts };
    return this.countsShown;
  }

  get(path: string): RepoEntry | undefined {
    return this.entryOf(path);
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => {
      this.listeners.delete(fn);
    };
  }

  dispose(): void {
    this.disposed = true;
    this.generation++;
    this.again.clear();
    this.pool.clear();
    this.unqueued.clear();
    if (this.filling) clearTimeout(this.filling);
    this.filling = null;
    if (this.flushTimer) clearTimeout(this.flushTimer);
    this.flushTimer = null;
  }

  private queue(path: string, front = false): void {
    this.pool.enqueueKey(path, front);
  }

  private async readEntry(path: string): Promise<Partial<RepoEntry>> {
    this.reading.add(path);
    const status = await this.read(path);
    let operation: string | null = null;
    let operationBranch: string | null = null;
    if (this.readMergeState && mayHaveOperation(status)) {
      // The row still shows its status when the operation cannot be read.
      operation = await this.readMergeState(path).then(operationOf, () => null);
      if (operation === 'rebasing' && this.readRebasedBranch)
        operationBranch = await this.readRebasedBranch(path).catch(() => null);
    }
    return { status: listStatus(status, this.texts), operation, operationBranch, error: undefined };
  }

  private settle(path: string, change: Partial<RepoEntry>): void {
    const start = spanStart();
    this.settleNow(path, change);
    spanEnd('status settle', start);
  }

  private settleNow(path: string, change: Partial<RepoEntry>): void {
    this.reading.delete(path);
    this.readsSinceRelease++;
    if (this.again.delete(path)) {
      // Asked for again while it was read: read once more, once the pool has let this read go.
      const now = this.generation;
      setTimeout(() => now === this.generation && this.queue(path, true), 0);
    }
    // A path no longer listed (or a store disposed) drops the answer; a path listed again since
    // the read began takes it, as the status of that folder.
    const old = this.disposed ? undefined : this.entryOf(path);
    if (!old) return;
    // A failed re-read keeps the last good status beside the error, so the row does not go blank.
    const now = { ...old, ...change };
    countEntry(this.counts, old, -1);
    countEntry(this.counts, now);
    this.countsShown = null;
    // One slot changes: the list keeps every other entry, and a list handed out stays as it was.
    if (this.handedOut) {
      const from = this.listed;
      this.listed = from.slice();
      this.handedOut = false;
      this.step = { from, places: [] };
    }
    const step = this.step;
    const put = (i: number) => {
      if (step && this.listed[i] === step.from[i]) step.places.push(i);
      this.listed[i] = now;
    };
    const at = this.places.get(path);
    if (at !== undefined) put(at);
    for (const i of this.morePlaces?.get(path) ?? []) put(i);
    // The last read of a pass is shown at once: nothing is left to gather into its batch.
    if (this.reading.size === 0 && this.pool.waiting === 0 && this.unqueued.size === 0 && this.again.size === 0) {
      if (this.flushTimer) clearTimeout(this.flushTimer);
      this.flushTimer = null;
      this.emitNow();
      if (this.readsSinceRelease >= READS_BEFORE_RELEASE) {
        this.readsSinceRelease = 0;
        releaseMemoryWhenIdle();
      }
      return;
    }
    this.scheduleEmit();
  }

  private scheduleEmit(): void {
    if (this.flushTimer) return;
    this.flushTimer = setTimeout(() => {
      this.flushTimer = null;
      this.emitNow();
    }, batchWait(this.batchMs, this.order.length));
  }

  private emitNow(): void {
    const start = spanStart();
    for (const fn of this.listeners) fn();
    spanEnd('status emit', start);
  }
}
