// Runs keyed jobs with at most `limit` at a time. A key is queued once; asking again for a
// queued key can move it to the front (the rows on screen go first).
//
// The queue is a linked list indexed by key: queueing, finding, moving a key to the front and
// taking the next job each cost the same with ten thousand keys waiting as with ten.

export type Job<T> = () => Promise<T>;

interface Entry {
  key: string;
  /** The job; null runs the pool's own job for the key. */
  run: (() => Promise<unknown>) | null;
  prev: Entry | null;
  next: Entry | null;
}

export class KeyedPool {
  private head: Entry | null = null;
  private tail: Entry | null = null;
  private queued = new Map<string, Entry>();
  private running = new Set<string>();

  /** `runKey`, when given, is the job of every key queued by enqueueKey. */
  constructor(
    private readonly limit: number,
    private readonly runKey?: (key: string) => Promise<unknown>,
  ) {}

  get active(): number {
    return this.running.size;
  }

  get waiting(): number {
    return this.queued.size;
  }

  has(key: string): boolean {
    return this.running.has(key) || this.queued.has(key);
  }

  /** Queues the job unless the key is already queued or running. */
  add<T>(key: string, job: Job<T>, opts: { front?: boolean } = {}): Promise<T> | null {
    if (this.running.has(key) || this.queued.has(key)) {
      this.enqueue(key, job, opts);
      return null;
    }
    return new Promise<T>((resolve, reject) => {
      this.enqueue(key, () => job().then(resolve, reject), opts);
    });
  }

  /**
   * add() for a job that takes care of its own outcome: no promise is made for it, which counts
   * when ten thousand keys are queued at once. False when the key was already queued or running
   * (a queued one moves to the front when asked to).
   */
  enqueue(key: string, run: () => Promise<unknown>, opts: { front?: boolean } = {}): boolean {
    return this.put(key, run, opts.front === true);
  }

  /**
   * enqueue() of the pool's own job for the key (given to the constructor): ten thousand keys
   * queued at once hold no function each.
   */
  enqueueKey(key: string, front = false): boolean {
    if (!this.runKey) throw new Error('this pool has no job of its own for a key');
    return this.put(key, null, front);
  }

  private put(key: string, run: (() => Promise<unknown>) | null, front: boolean): boolean {
    if (this.running.has(key)) return false;
    const waiting = this.queued.get(key);
    if (waiting) {
      if (front) this.toFront(waiting);
      return false;
    }
    const entry: Entry = { key, run, prev: null, next: null };
    this.queued.set(key, entry);
    if (front) this.linkFront(entry);
    else this.linkBack(entry);
    this.pump();
    return true;
  }

  /** Moves queued keys to the front, keeping their given order (a key named twice by its first mention). */
  prioritize(keys: string[]): void {
    const order: Entry[] = [];
    const placed = new Set<string>();
    for (const k of keys) {
      const entry = this.queued.get(k);
      if (entry && !placed.has(k)) {
        placed.add(k);
        order.push(entry);
      }
    }
    for (let i = order.length - 1; i >= 0; i--) this.toFront(order[i]);
  }

  /** Drops everything that has not started. */
  clear(): void {
    this.head = this.tail = null;
    this.queued.clear();
  }

  private pump(): void {
    while (this.running.size < this.limit && this.head) {
      const entry = this.head;
      this.unlink(entry);
      this.queued.delete(entry.key);
      this.running.add(entry.key);
      const done = () => {
        this.running.delete(entry.key);
        this.pump();
      };
      (entry.run ? entry.run() : this.runKey!(entry.key)).then(done, done);
    }
  }

  private toFront(entry: Entry): void {
    if (this.head === entry) return;
    this.unlink(entry);
    this.linkFront(entry);
  }

  private linkFront(entry: Entry): void {
    entry.prev = null;
    entry.next = this.head;
    if (this.head) this.head.prev = entry;
    else this.tail = entry;
    this.head = entry;
  }

  private linkBack(entry: Entry): void {
    entry.next = null;
    entry.prev = this.tail;
    if (this.tail) this.tail.next = entry;
    else this.head = entry;
    this.tail = entry;
  }

  private unlink(entry: Entry): void {
    if (entry.prev) entry.prev.next = entry.next;
    else this.head = entry.next;
    if (entry.next) entry.next.prev = entry.prev;
    else this.tail = entry.prev;
    entry.prev = entry.next = null;
  }
}
