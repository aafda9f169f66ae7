import { afterEach, describe, expect, it, vi } from 'vitest';
import { isRepoWrite, notifyRepoChanged, onRepoChanged, samePath } from './repoChanges';

describe('repository change notices', () => {
  const stops: (() => void)[] = [];
  afterEach(() => stops.splice(0).forEach((s) => s()));

  it('tells every listener until it stops listening', () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = onRepoChanged(a);
    stops.push(onRepoChanged(b));
    notifyRepoChanged('/r');
    stopA();
    notifyRepoChanged('/s');
    expect(a.mock.calls).toEqual([['/r']]);
    expect(b.mock.calls).toEqual([['/r'], ['/s']]);
  });

  it('counts writes, not reads', () => {
    expect(['repo_checkout', 'repo_stash_pop', 'continue_op', 'ide_git_apply_hunk_action'].every((c) => isRepoWrite(c))).toBe(true);
    expect(['repo_status', 'repo_log', 'merge_state', 'repo_branches'].some((c) => isRepoWrite(c))).toBe(false);
    // Raw command lines count by what they do: listing reads, creating or deleting writes.
    const raw = (...args: string[]) => isRepoWrite('repo_run_raw', { path: '/r', args });
    expect(raw('branch', '--merged', 'HEAD', '--format=%(refname)')).toBe(false);
    expect(raw('branch', '--no-color', '--format=%(refname:short)', '--points-at', 'MERGE_HEAD')).toBe(false);
    expect(raw('log', '-1')).toBe(false);
    expect(raw('branch', '--', 'topic', 'abc123')).toBe(true);
    expect(raw('branch', '-D', '--', 'topic')).toBe(true);
    expect(raw('merge', '--no-edit', '@{upstream}')).toBe(true);
  });

  it('compares paths without trailing slashes', () => {
    expect(samePath('/a/b/', '/a/b')).toBe(true);
    expect(samePath('/a/b', '/a/bc')).toBe(false);
  });
});
