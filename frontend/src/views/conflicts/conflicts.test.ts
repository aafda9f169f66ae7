import { describe, expect, it } from 'vitest';
import { stoppedOp } from '../../api/refs';
import type { MergeState, RebaseStep } from '../../api/types';
import { conflictHunks, hasConflictMarkers, markerLabels, moveStep, planProblem, settleHunks, sideLabels, sidePhrase } from './conflicts';

const idle: MergeState = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };

function step(short: string, action = 'pick'): RebaseStep {
  return { oid: short.padEnd(40, '0'), short_oid: short, action, summary: `commit ${short}`, body: '' };
}

describe('stoppedOp', () => {
  it.each([
    [null, null],
    [idle, null],
    [{ ...idle, bisecting: true }, null],
    [{ ...idle, merging: true }, 'merge'],
    [{ ...idle, rebasing: true, merging: true }, 'rebase'],
    [{ ...idle, cherry_picking: true }, 'cherry-pick'],
    [{ ...idle, reverting: true }, 'revert'],
  ])('%j is %j', (state, op) => {
    expect(stoppedOp(state)).toBe(op);
  });
});

describe('hasConflictMarkers', () => {
  it.each([
    ['<<<<<<< HEAD\na\n=======\nb\n>>>>>>> topic\n', true],
    ['x\n<<<<<<<\na\n=======\nb\n>>>>>>>', true],
    ['a\nb\n', false],
    // A lone ruler of equals signs, or markers missing a part, is ordinary text.
    ['Title\n=======\n', false],
    ['<<<<<<< HEAD\na\n=======\nb\n', false],
    ['  <<<<<<< HEAD\n=======\n>>>>>>> x', false],
    ['<<<<<<<<< longer\n=======\n>>>>>>> x', false],
    // Git writes the markers of a CR LF file with CR LF.
    ['<<<<<<< HEAD\r\na\r\n=======\r\nb\r\n>>>>>>> topic\r\n', true],
  ])('%j: %s', (text, expected) => {
    expect(hasConflictMarkers(text)).toBe(expected);
  });
});

describe('sideLabels', () => {
  it('swaps the everyday meaning during a rebase', () => {
    expect(sideLabels('rebase')).toEqual({ ours: 'Base (rebasing onto)', theirs: 'Your commit' });
    expect(sideLabels('merge')).toEqual({ ours: 'Current branch', theirs: 'Incoming branch' });
    expect(sideLabels('cherry-pick').theirs).toBe('Picked commit');
  });

  it.each([
    ['merge', { branch: 'main', incoming: 'feature/x' }, { ours: 'main', theirs: 'feature/x' }],
    ['merge', { branch: null, incoming: 'feature/x' }, { ours: 'Current branch', theirs: 'feature/x' }],
    ['merge', { branch: 'main', incoming: 'main' }, { ours: 'main', theirs: 'Incoming branch' }],
    ['merge', { branch: 'main', incoming: '  ' }, { ours: 'main', theirs: 'Incoming branch' }],
    ['rebase', { branch: null, incoming: '1a2b3c4 (Fix the parser)' }, { ours: 'Base (rebasing onto)', theirs: 'Your commit 1a2b3c4' }],
    ['cherry-pick', { branch: 'main', incoming: '1a2b3c4 (Fix)' }, { ours: 'main', theirs: 'Picked commit 1a2b3c4' }],
    ['revert', { branch: 'main', incoming: 'parent of 1a2b3c4 (Fix)' }, { ours: 'main', theirs: 'Reverted commit 1a2b3c4' }],
  ] as const)('%s with %j', (op, names, expected) => {
    expect(sideLabels(op, names)).toEqual(expected);
  });

  it('lowers only the generic labels inside a sentence', () => {
    expect(sidePhrase('Incoming branch')).toBe('incoming branch');
    expect(sidePhrase('Your commit 1A2B3C4')).toBe('your commit 1A2B3C4');
    expect(sidePhrase('Feature/X')).toBe('Feature/X');
    expect(sidePhrase('Current branches')).toBe('Current branches');
  });
});

const twoHunks = [
  'head\n',
  '<<<<<<< HEAD\n',
  'one main\n',
  '=======\n',
  'one x\n',
  '>>>>>>> feature/x\n',
  'middle\n',
  '<<<<<<< HEAD\n',
  'two main\n',
  '||||||| base\n',
  'two base\n',
  '=======\n',
  'two x\n',
  'two x again\n',
  '>>>>>>> feature/x\n',
  'tail',
].join('');

describe('conflictHunks', () => {
  it('finds each block with its sides, lines and labels', () => {
    const hunks = conflictHunks(twoHunks);
    expect(hunks).toEqual([
      { startLine: 2, endLine: 6, baseLine: null, separatorLine: 4, ours: 'one main\n', base: null, theirs: 'one x\n', oursLabel: 'HEAD', theirsLabel: 'feature/x' },
      {
        startLine: 8,
        endLine: 15,
        baseLine: 10,
        separatorLine: 12,
        ours: 'two main\n',
        base: 'two base\n',
        theirs: 'two x\ntwo x again\n',
        oursLabel: 'HEAD',
        theirsLabel: 'feature/x',
      },
    ]);
    expect(markerLabels(twoHunks)).toEqual({ ours: 'HEAD', theirs: 'feature/x' });
  });

  it.each([
    ['no markers', 'a\nb\n', 0],
    ['a block never closed', '<<<<<<< HEAD\na\n=======\nb\n', 0],
    ['an unclosed block before a whole one', '<<<<<<< HEAD\na\n<<<<<<< HEAD\nb\n=======\nc\n>>>>>>> x\n', 1],
    ['a closing marker before the separator', '<<<<<<< HEAD\n>>>>>>> x\n=======\n', 0],
    ['an empty side', '<<<<<<< HEAD\n=======\nb\n>>>>>>> x', 1],
  ])('%s: %i blocks', (_name, text, count) => {
    expect(conflictHunks(text)).toHaveLength(count);
  });
});

describe('settleHunks', () => {
  it.each([
    ['theirs for the first, ours for the second', { 0: 'theirs', 1: 'ours' }, 'head\none x\nmiddle\ntwo main\ntail'],
    ['ours for the first, theirs for the second', { 0: 'ours', 1: 'theirs' }, 'head\none main\nmiddle\ntwo x\ntwo x again\ntail'],
    ['both sides of the first, ours first', { 0: 'both', 1: 'ours' }, 'head\none main\none x\nmiddle\ntwo main\ntail'],
  ] as const)('%s', (_name, choices, expected) => {
    const out = settleHunks(twoHunks, choices);
    expect(out).toBe(expected);
    expect(hasConflictMarkers(out)).toBe(false);
  });

  it('leaves an unsettled block whole, so saving still meets the marker check', () => {
    const out = settleHunks(twoHunks, { 0: 'theirs' });
    expect(hasConflictMarkers(out)).toBe(true);
    expect(conflictHunks(out).map((h) => h.theirs)).toEqual(['two x\ntwo x again\n']);
    expect(out.startsWith('head\none x\nmiddle\n<<<<<<< HEAD\n')).toBe(true);
    expect(settleHunks(twoHunks, {})).toBe(twoHunks);
  });

  it('keeps CR LF line ends', () => {
    const crlf = 'a\r\n<<<<<<< HEAD\r\nmine\r\n=======\r\nyours\r\n>>>>>>> x\r\nz\r\n';
    expect(settleHunks(crlf, { 0: 'theirs' })).toBe('a\r\nyours\r\nz\r\n');
  });
});

describe('planProblem', () => {
  it.each([
    [[], 'The plan is empty.'],
    [[step('a', 'drop'), step('b', 'drop')], 'Every commit is set to drop; keep at least one.'],
    [[step('a', 'squash'), step('b')], 'The first kept commit (a) cannot be a squash: there is no earlier commit to fold it into.'],
    [[step('a', 'drop'), step('b', 'fixup')], 'The first kept commit (b) cannot be a fixup: there is no earlier commit to fold it into.'],
    [[step('a'), step('b', 'squash'), step('c', 'drop')], null],
    [[step('a', 'edit'), step('b', 'fixup')], null],
  ])('%#', (plan, expected) => {
    expect(planProblem(plan)).toBe(expected);
  });
});

describe('moveStep', () => {
  const plan = [step('a'), step('b'), step('c')];
  it.each([
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [1, 1, ['a', 'b', 'c']],
    [0, -1, ['a', 'b', 'c']],
    [2, 3, ['a', 'b', 'c']],
  ])('from %i to %i', (from, to, order) => {
    expect(moveStep(plan, from, to).map((s) => s.short_oid)).toEqual(order);
    expect(plan.map((s) => s.short_oid)).toEqual(['a', 'b', 'c']);
  });
});
