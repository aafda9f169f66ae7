import { describe, expect, it } from 'vitest';
import { stoppedOp } from '../../api/refs';
import type { MergeState, RebaseStep } from '../../api/types';
import { hasConflictMarkers, moveStep, planProblem, sideLabels } from './conflicts';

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
