// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MergeState, RebaseStep } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { fakeBackend, fails, type FakeBackend } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { RebaseTab } = await import('./RebaseTab');

const idle: MergeState = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };

function step(short: string): RebaseStep {
  return { oid: short.repeat(40).slice(0, 40), short_oid: short, action: 'pick', summary: `commit ${short}`, body: `commit ${short}\n\nbody` };
}

let state: MergeState;

beforeEach(() => {
  state = idle;
  backend = fakeBackend({
    merge_state: () => state,
    interactive_rebase_plan: () => [step('a'), step('b'), step('c')],
    interactive_rebase_run: () => ({ stdout: 'Successfully rebased', stderr: '', exit_code: 0, command: 'git rebase --interactive main' }),
  });
});
afterEach(cleanup);

function renderTab() {
  return render(
    <ConfirmProvider>
      <RebaseTab repoPath="/r" />
    </ConfirmProvider>,
  );
}

async function planOnto(base: string) {
  fireEvent.change(await screen.findByLabelText('Base revision'), { target: { value: base } });
  fireEvent.click(screen.getByRole('button', { name: 'Plan commits' }));
  await screen.findByRole('list', { name: 'Rebase plan' });
}

function order() {
  return within(screen.getByRole('list', { name: 'Rebase plan' }))
    .getAllByRole('listitem')
    .map((li) => li.textContent?.match(/commit (\w)/)?.[1]);
}

describe('RebaseTab', () => {
  it('sends the edited plan: new order and actions, onto the base as planned', async () => {
    renderTab();
    await planOnto(' main ');
    expect(backend.callsOf('interactive_rebase_plan')).toEqual([{ path: '/r', base: 'main' }]);

    fireEvent.click(screen.getByRole('button', { name: 'Move c up' }));
    expect(order()).toEqual(['a', 'c', 'b']);
    fireEvent.keyDown(screen.getAllByRole('listitem')[0], { key: 'ArrowDown', altKey: true });
    expect(order()).toEqual(['c', 'a', 'b']);
    fireEvent.change(screen.getByLabelText('Action for a'), { target: { value: 'fixup' } });
    fireEvent.change(screen.getByLabelText('Action for b'), { target: { value: 'drop' } });

    fireEvent.click(screen.getByRole('button', { name: 'Run rebase' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Run rebase' }));
    await waitFor(() => expect(backend.callsOf('interactive_rebase_run').length).toBe(1));
    const sent = backend.callsOf('interactive_rebase_run')[0];
    expect(sent.base).toBe('main');
    expect((sent.plan as RebaseStep[]).map((s) => [s.short_oid, s.action])).toEqual([
      ['c', 'pick'],
      ['a', 'fixup'],
      ['b', 'drop'],
    ]);
    await screen.findByText('Rebase: done');
    expect(screen.queryByRole('list', { name: 'Rebase plan' })).toBeNull();
  });

  it('will not run a plan whose first kept commit folds into nothing', async () => {
    renderTab();
    await planOnto('main');
    fireEvent.change(screen.getByLabelText('Action for a'), { target: { value: 'squash' } });
    expect(screen.getByText(/cannot be a squash/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Run rebase' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Reset plan' }));
    expect((screen.getByRole('button', { name: 'Run rebase' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('shows a refused plan in the native words', async () => {
    backend.handlers.interactive_rebase_plan = fails("invalid argument: no commits between 'HEAD' and HEAD; nothing to rebase");
    renderTab();
    fireEvent.change(await screen.findByLabelText('Base revision'), { target: { value: 'HEAD' } });
    fireEvent.click(screen.getByRole('button', { name: 'Plan commits' }));
    expect((await screen.findByRole('alert')).textContent).toBe("invalid argument: no commits between 'HEAD' and HEAD; nothing to rebase");
  });

  it('keeps the plan and offers continue and abort when the rebase stops', async () => {
    backend.handlers.interactive_rebase_run = () => {
      state = { ...idle, rebasing: true, remaining_conflicts: 2 };
      return { stdout: '', stderr: 'CONFLICT (content): Merge conflict in a.txt', exit_code: 1, command: 'git rebase --interactive main' };
    };
    renderTab();
    await planOnto('main');
    fireEvent.click(screen.getByRole('button', { name: 'Run rebase' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Run rebase' }));
    expect((await screen.findByText(/Merge conflict in a.txt/)).closest('[role="alert"]')).toBeTruthy();
    await screen.findByRole('region', { name: 'Operation in progress' });
    expect((screen.getByRole('button', { name: 'Continue rebase' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/Resolve the conflicted files under Conflicts/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Plan commits' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('list', { name: 'Rebase plan' })).toBeTruthy();
  });
});
