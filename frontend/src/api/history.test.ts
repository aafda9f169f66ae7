import { beforeEach, describe, expect, it, vi } from 'vitest';
import { commitInfo, graphRow } from '../views/history/fixtures';
import type { CommitFileChange, CommitGraphPage, RefMap } from './types';

const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let reply: (cmd: string, args: Record<string, unknown>) => unknown = () => null;
vi.mock('../ipc', () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    return reply(cmd, args);
  },
  listen: async () => async () => {},
}));

const { commitFileSides, emptyGraph, graphOutdated, labelsOnCommits, loadNextPage } = await import('./history');

beforeEach(() => {
  calls.length = 0;
});

const row = (oid: string) => graphRow(commitInfo(oid));

describe('graph paging', () => {
  it('continues each page from where the previous one left its rows and lanes', async () => {
    const pages: CommitGraphPage[] = [
      { rows: [row('a'), row('b')], lanes: ['c', 'x'], has_more: true, head_oid: 'a', has_remote: false },
      { rows: [row('c')], lanes: [], has_more: false, head_oid: 'a', has_remote: false },
    ];
    reply = () => pages.shift();
    const first = await loadNextPage('/r', emptyGraph, true, 2);
    const second = await loadNextPage('/r', first, true, 2);
    expect(calls.map((c) => c.args)).toEqual([
      { path: '/r', all: true, skip: 0, limit: 2, lanes: [] },
      { path: '/r', all: true, skip: 2, limit: 2, lanes: ['c', 'x'] },
    ]);
    expect(second.rows.map((r) => r.oid)).toEqual(['a', 'b', 'c']);
    expect(second.hasMore).toBe(false);
    expect(second.headOid).toBe('a');
  });
});

function change(status: string, path: string, extra: Partial<CommitFileChange> = {}): CommitFileChange {
  return { path, old_path: null, status, additions: 1, deletions: 1, binary: false, ...extra };
}

describe('the two sides of a file in a commit', () => {
  beforeEach(() => {
    reply = (_cmd, args) => `${String(args.file)}@${String(args.revspec)}`;
  });

  it.each([
    ['a modified file reads both revisions', change('modified', 'f'), ['p1'], { original: 'f@p1', modified: 'f@c' }, 2],
    ['an added file has no before', change('added', 'f'), ['p1'], { original: '', modified: 'f@c' }, 1],
    ['a deleted file has no after', change('deleted', 'f'), ['p1'], { original: 'f@p1', modified: '' }, 1],
    ['a rename reads the old name from the parent', change('renamed', 'new', { old_path: 'old' }), ['p1'], { original: 'old@p1', modified: 'new@c' }, 2],
    ['a root commit has no parent to read', change('added', 'f'), [], { original: '', modified: 'f@c' }, 1],
    ['a merge compares with its first parent', change('modified', 'f'), ['p1', 'p2'], { original: 'f@p1', modified: 'f@c' }, 2],
  ])('%s', async (_name, ch, parents, sides, reads) => {
    const got = await commitFileSides('/r', { oid: 'c', parents }, ch);
    expect(got).toEqual({ ...sides, binary: false });
    expect(calls.filter((c) => c.cmd === 'file_at_revision')).toHaveLength(reads);
  });

  it('reads nothing for a binary file', async () => {
    const got = await commitFileSides('/r', { oid: 'c', parents: ['p'] }, change('modified', 'img.png', { binary: true }));
    expect(got.binary).toBe(true);
    expect(calls).toHaveLength(0);
  });
});

describe('whether a change of labels makes the drawn graph outdated', () => {
  const head = { name: 'HEAD', kind: 'head', is_head: true };
  const branch = (name: string) => ({ name, kind: 'branch', is_head: false });
  const tag = (name: string) => ({ name, kind: 'tag', is_head: false });
  // Commits a (the tip), b and c are drawn; d is not.
  const rows = [{ oid: 'a' }, { oid: 'b' }, { oid: 'c' }];
  const before: RefMap = { a: [head, branch('main')], c: [branch('old')] };

  it.each<{ name: string; after: RefMap; current: boolean; every: boolean }>([
    { name: 'nothing changed', after: before, current: false, every: false },
    { name: 'a branch added on a drawn commit', after: { ...before, b: [branch('new')] }, current: false, every: false },
    { name: 'a tag added beside a branch', after: { ...before, c: [branch('old'), tag('v1')] }, current: false, every: false },
    { name: 'HEAD moved (a commit, a switch, a reset)', after: { d: [head, branch('main')], c: [branch('old')] }, current: true, every: true },
    { name: 'the only label of a commit deleted', after: { a: [head, branch('main')] }, current: false, every: true },
    { name: 'a branch on a commit not drawn (fetched, or beyond the pages read)', after: { ...before, d: [branch('origin/x')] }, current: false, every: true },
  ])('$name: current branch $current, every branch $every', ({ after, current, every }) => {
    expect(graphOutdated(before, after, rows, false)).toBe(current);
    expect(graphOutdated(before, after, rows, true)).toBe(every);
  });
});

describe('labels on commits', () => {
  const tag = (name: string, oid: string, target: string, annotated: boolean) =>
    ({ name, oid, target_oid: target, is_annotated: annotated, message: null, tagger_name: null, tagger_email: null, tagger_timestamp: null, last_commit_summary: null });

  it('moves annotated tags from their tag object to the commit, in the order of kinds', () => {
    const refs = {
      c1: [
        { name: 'main', kind: 'branch', is_head: false },
        { name: 'origin/main', kind: 'remote', is_head: false },
      ],
      t1: [{ name: 'v1', kind: 'tag', is_head: false }],
      c2: [{ name: 'light', kind: 'tag', is_head: false }],
    };
    const out = labelsOnCommits(refs, [tag('v1', 't1', 'c1', true), tag('light', 'c2', 'c2', false)]);
    expect(out).toEqual({
      c1: [
        { name: 'main', kind: 'branch', is_head: false },
        { name: 'v1', kind: 'tag', is_head: false },
        { name: 'origin/main', kind: 'remote', is_head: false },
      ],
      c2: [{ name: 'light', kind: 'tag', is_head: false }],
    });
  });
});
