import { describe, expect, it } from 'vitest';
import { KeyedPool } from './pool';

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('KeyedPool', () => {
  it('never runs more than its limit and starts the next job when one ends', async () => {
    const pool = new KeyedPool(2);
    const gates = new Map<string, ReturnType<typeof deferred<void>>>();
    const started: string[] = [];
    for (const k of ['a', 'b', 'c', 'd']) {
      const g = deferred();
      gates.set(k, g);
      // The caller sees each job's own outcome; a failure here is expected.
      pool
        .add(k, () => {
          started.push(k);
          return g.promise;
        })
        ?.catch(() => undefined);
    }
    expect(started).toEqual(['a', 'b']);
    expect(pool.active).toBe(2);
    gates.get('b')!.reject('fails');
    await tick();
    expect(started).toEqual(['a', 'b', 'c']);
    expect(pool.active).toBe(2);
  });

  it('queues a key once, and a repeated request can only move it forward', async () => {
    const pool = new KeyedPool(1);
    const hold = deferred();
    pool.add('busy', () => hold.promise);
    const order: string[] = [];
    const job = (k: string) => async () => void order.push(k);
    expect(pool.add('x', job('x'))).not.toBeNull();
    expect(pool.add('y', job('y'))).not.toBeNull();
    expect(pool.add('y', job('y-again'), { front: true })).toBeNull();
    expect(pool.add('busy', job('busy-again'))).toBeNull();
    expect(pool.waiting).toBe(2);
    hold.resolve();
    await tick();
    await tick();
    expect(order).toEqual(['y', 'x']);
  });

  it('runs its own job for keys queued without one, in the same order as jobs of their own', async () => {
    const ran: string[] = [];
    const hold = deferred();
    const pool = new KeyedPool(1, async (k) => void ran.push(k));
    pool.add('busy', () => hold.promise);
    expect(pool.enqueueKey('x')).toBe(true);
    pool.enqueue('own', async () => void ran.push('own job'));
    expect(pool.enqueueKey('y')).toBe(true);
    expect(pool.enqueueKey('y', true)).toBe(false);
    expect(pool.enqueueKey('busy')).toBe(false);
    hold.resolve();
    for (let i = 0; i < 6; i++) await tick();
    expect(ran).toEqual(['y', 'x', 'own job']);
    expect(() => new KeyedPool(1).enqueueKey('z')).toThrow();
  });

  it('prioritize moves the named keys to the front in the given order; clear drops what waits', async () => {
    const pool = new KeyedPool(1);
    const hold = deferred();
    pool.add('busy', () => hold.promise);
    const order: string[] = [];
    for (const k of ['a', 'b', 'c', 'd']) pool.add(k, async () => void order.push(k));
    pool.prioritize(['d', 'b', 'zzz']);
    hold.resolve();
    await new Promise((r) => setTimeout(r, 5));
    expect(order).toEqual(['d', 'b', 'a', 'c']);

    const hold2 = deferred();
    pool.add('busy2', () => hold2.promise);
    pool.add('late', async () => void order.push('late'));
    pool.clear();
    hold2.resolve();
    await tick();
    expect(order).not.toContain('late');
  });
});

describe('KeyedPool with many keys waiting', () => {
  it('starts jobs in the order a plain list would give, through adds, moves to the front and prioritize', async () => {
    // A reference queue kept as a plain array, compared with the pool's order of starting after
    // a run of mixed operations on a few thousand keys.
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pool = new KeyedPool(1);
    const hold = deferred();
    pool.add('hold', () => hold.promise);
    const started: string[] = [];
    const model: string[] = [];
    const key = () => `k${random(3000)}`;
    for (let step = 0; step < 6000; step++) {
      const op = random(10);
      if (op < 6) {
        const k = key();
        const front = op === 0;
        const queued = pool.add(k, async () => void started.push(k), { front });
        const at = model.indexOf(k);
        expect(queued === null).toBe(at >= 0);
        if (at < 0) front ? model.unshift(k) : model.push(k);
        else if (front) model.unshift(...model.splice(at, 1));
      } else {
        const keys = Array.from({ length: 1 + random(20) }, key);
        if (op === 9 && keys.length > 1) keys.push(keys[0]);  // a key named twice
        pool.prioritize(keys);
        const wanted = [...new Set(keys)].filter((k) => model.includes(k));
        for (let i = wanted.length - 1; i >= 0; i--) model.unshift(...model.splice(model.indexOf(wanted[i]), 1));
      }
      expect(pool.waiting).toBe(model.length);
    }
    expect(pool.has(model[0])).toBe(true);
    hold.resolve();
    await new Promise((r) => setTimeout(r, 50));
    expect(started).toEqual(model);
    expect(pool.waiting).toBe(0);
  });
});
