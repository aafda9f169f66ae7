// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import type { RebaseTodo } from '../../api/types';
import { native } from '../../test/fakeNative';
import { moved, RebasePlanner } from './RebasePlanner';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
const BASE = 'b'.repeat(40);
const entry = (n: number, message: string) => ({
  action: 'pick' as const,
  oid: String(n).repeat(40),
  short_oid: String(n).repeat(7),
  message,
  author: 'Ann',
});
const todo: RebaseTodo = { base: BASE, entries: [entry(1, 'one'), entry(2, 'two'), entry(3, 'three')] };

function rows() {
  return within(screen.getByRole('list', { name: 'Rebase plan' })).getAllByRole('listitem');
}

beforeEach(() => native.reset());
afterEach(cleanup);

describe('RebasePlanner', () => {
  it('moves entries in a list and leaves it alone out of range', () => {
    expect(moved([1, 2, 3], 0, 2)).toEqual([2, 3, 1]);
    expect(moved([1, 2, 3], 2, 0)).toEqual([3, 1, 2]);
    expect(moved([1, 2, 3], 1, 5)).toEqual([1, 2, 3]);
  });

  it('reorders by dragging, squashes by action, applies the plan and shows git output', async () => {
    native.answer({
      viz_rebase_todo: todo,
      viz_rebase_apply: { ok: true, stdout: '', stderr: 'Successfully rebased and updated refs/heads/main.', command: `git rebase -i ${BASE}` },
    });
    render(<RebasePlanner repoPath={REPO} />);
    fireEvent.change(screen.getByLabelText('Rebase base'), { target: { value: 'main~3' } });
    fireEvent.click(screen.getByRole('button', { name: 'Propose plan' }));
    await waitFor(() => expect(rows()).toHaveLength(3));
    expect(native.callsOf('viz_rebase_todo')).toEqual([{ path: REPO, base: 'main~3' }]);

    // "three" dragged onto "one" goes first.
    fireEvent.dragStart(rows()[2]);
    fireEvent.dragOver(rows()[0]);
    fireEvent.drop(rows()[0]);
    expect(rows().map((r) => r.dataset.oid?.[0])).toEqual(['3', '1', '2']);
    fireEvent.change(screen.getByLabelText('Action for 2222222'), { target: { value: 'squash' } });
    fireEvent.click(screen.getByRole('button', { name: 'Move 1111111 down' }));
    fireEvent.change(screen.getByLabelText('Action for 1111111'), { target: { value: 'drop' } });

    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    const output = await screen.findByRole('status', { name: 'Rebase output' });
    expect(output.textContent).toContain(`git rebase -i ${BASE}`);
    expect(output.textContent).toContain('Successfully rebased');
    expect(native.callsOf('viz_rebase_apply')).toEqual([
      {
        req: {
          path: REPO,
          base: BASE,
          entries: [
            { action: 'pick', oid: '3'.repeat(40) },
            { action: 'squash', oid: '2'.repeat(40) },
            { action: 'drop', oid: '1'.repeat(40) },
          ],
        },
      },
    ]);
    // The plan is proposed afresh after the run.
    await waitFor(() => expect(native.callsOf('viz_rebase_todo')).toHaveLength(2));
  });

  it('shows a failed rebase as failed and every refusal text', async () => {
    native.answer({
      viz_rebase_todo: todo,
      viz_rebase_apply: { ok: false, stdout: 'CONFLICT (content): Merge conflict in f', stderr: 'error: could not apply 2222222', command: `git rebase -i ${BASE}` },
    });
    render(<RebasePlanner repoPath={REPO} />);
    fireEvent.click(screen.getByRole('button', { name: 'Propose plan' }));
    await waitFor(() => expect(rows()).toHaveLength(3));
    fireEvent.click(screen.getByRole('button', { name: /Apply/ }));
    const output = await screen.findByRole('status', { name: 'Rebase output' });
    expect(output.textContent).toContain('failed');
    expect(output.textContent).toContain('could not apply 2222222');

    native.on('viz_rebase_apply', () => {
      throw 'invalid argument: the plan leaves out 1 commit(s) of the range; mark them drop';
    });
    fireEvent.click(screen.getByRole('button', { name: /Apply/ }));
    expect(await screen.findByText(/leaves out 1 commit\(s\) of the range/)).toBeTruthy();

    native.on('viz_rebase_todo', () => {
      throw "invalid argument: cannot resolve base 'nope': revspec 'nope' not found";
    });
    fireEvent.change(screen.getByLabelText('Rebase base'), { target: { value: 'nope' } });
    fireEvent.click(screen.getByRole('button', { name: 'Propose plan' }));
    expect(await screen.findByText(/cannot resolve base 'nope'/)).toBeTruthy();
    expect(screen.queryByRole('list', { name: 'Rebase plan' })).toBeNull();
  });
});
