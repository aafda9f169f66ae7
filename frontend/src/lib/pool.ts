// Runs keyed jobs with at most `limit` at a time. A key is queued once; asking again for a
// queued key can move it to the front (the rows on screen go first).

export type Job<T> = () => Promise<T>;

interface Entry {
  key: string;
  run: () => Promise<void>;
}

export class KeyedPool {
  private queue: Entry[] = [];
  private running = new Set<string>();

  constructor(private readonly limit: number) {}

  get active(): number {
    return this.running.size;
  }

  get waiting(): number {
    return this.queue.length;
  }

  has(key: string): boolean {
    return this.running.has(key) || this.queue.some((e) => e.key === key);
  }

  /** Queues the job unless the key is already queued or running. */
  add<T>(key: string, job: Job<T>, opts: { front?: boolean } = {}): Promise<T> | null {
    if (this.running.has(key)) return null;
    const at = this.queue.findIndex((e) => e.key === key);
    if (at >= 0) {
      if (opts.front) this.queue.unshift(...this.queue.splice(at, 1));
      return null;
    }
    return new Promise<T>((resolve, reject) => {
      const entry: Entry = {
        key,
        run: () => job().then(resolve, reject),
      };
      if (opts.front) this.queue.unshift(entry);
      else this.queue.push(entry);
      this.pump();
    });
  }

  /** Moves queued keys to the front, keeping their given order. */
  prioritize(keys: string[]): void {
    const wanted = new Set(keys);
    const front: Entry[] = [];
    const rest: Entry[] = [];
    for (const e of this.queue) (wanted.has(e.key) ? front : rest).push(e);
    front.sort((a, b) => keys.indexOf(a.key) - keys.indexOf(b.key));
    this.queue = [...front, ...rest];
  }

  /** Drops everything that has not started. */
  clear(): void {
    this.queue = [];
  }

  private pump(): void {
    while (this.running.size < this.limit && this.queue.length > 0) {
      const entry = this.queue.shift()!;
      this.running.add(entry.key);
      entry.run().finally(() => {
        this.running.delete(entry.key);
        this.pump();
      });
    }
  }
}
