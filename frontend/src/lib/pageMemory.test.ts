import { afterEach, describe, expect, it, vi } from 'vitest';
import { releaseMemoryWhenIdle } from './pageMemory';

type Host = { __qmReleaseMemory?: () => void; requestIdleCallback?: (fn: () => void) => number };
const host = globalThis as unknown as Host;

afterEach(() => {
  delete host.__qmReleaseMemory;
  vi.unstubAllGlobals();
});

describe('releaseMemoryWhenIdle', () => {
  it('asks the process once the page is idle, once for requests made while one waits', () => {
    const idle: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (fn: () => void) => idle.push(fn));
    const release = vi.fn();
    host.__qmReleaseMemory = release;
    releaseMemoryWhenIdle();
    releaseMemoryWhenIdle();
    expect(release).not.toHaveBeenCalled();
    expect(idle).toHaveLength(1);
    idle[0]();
    expect(release).toHaveBeenCalledTimes(1);
    // A later drain asks again.
    releaseMemoryWhenIdle();
    expect(idle).toHaveLength(2);
    idle[1]();
    expect(release).toHaveBeenCalledTimes(2);
  });

  it('does nothing in a process that offers no release', () => {
    const idle = vi.fn();
    vi.stubGlobal('requestIdleCallback', idle);
    releaseMemoryWhenIdle();
    expect(idle).not.toHaveBeenCalled();
  });
});
