// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConflictFile, ConflictVersions, MergeState } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { fakeBackend, type FakeBackend } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { ConflictsTab } = await import('./ConflictsTab');

const oid = (c: string) => c.repeat(40);
const idle: MergeState = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };

let state: MergeState;
let files: ConflictFile[];
let versions: ConflictVersions;

beforeEach(() => {
  state = { ...idle, merging: true, remaining_conflicts: 1 };
  files = [{ path: 'src/a.txt', stages: { base_oid: oid('1'), ours_oid: oid('2'), theirs_oid: oid('3') }, merge_kind: 'merge' }];
  versions = { base: 'base\n', ours: 'ours\n', theirs: 'theirs\n', working: '<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> topic\n', binary: false };
  backend = fakeBackend({
    merge_state: () => state,
    conflict_files: () => files,
    conflict_versions: () => versions,
    conflict_resolve_with: () => {
      files = [];
      state = { ...state, remaining_conflicts: 0 };
      return null;
    },
    conflict_resolve_with_content: () => {
      files = [];
      state = { ...state, remaining_conflicts: 0 };
      return null;
    },
    continue_op: (a) => ({ stdout: '', stderr: '', exit_code: 0, command: `git ${a.op} --continue` }),
    abort_op: (a) => ({ stdout: '', stderr: '', exit_code: 0, command: `git ${a.op} --abort` }),
  });
});
afterEach(cleanup);

function renderTab() {
  return render(
    <ConfirmProvider>
      <ConflictsTab repoPath="/r" />
    </ConfirmProvider>,
  );
}

async function openFile() {
  fireEvent.click(await screen.findByRole('button', { name: /src\/a\.txt/ }));
  await screen.findByLabelText('Result');
}

describe('ConflictsTab', () => {
  it('resolves with a whole version and then allows continuing', async () => {
    renderTab();
    expect((await screen.findByRole('button', { name: 'Continue merge' }) as HTMLButtonElement).disabled).toBe(true);
    await openFile();
    fireEvent.click(screen.getByRole('button', { name: 'Take incoming branch' }));
    await waitFor(() => expect(backend.callsOf('conflict_resolve_with')).toEqual([{ path: '/r', file: 'src/a.txt', source: 'theirs' }]));
    await waitFor(() => expect((screen.getByRole('button', { name: 'Continue merge' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'Continue merge' }));
    await waitFor(() => expect(backend.callsOf('continue_op')).toEqual([{ path: '/r', op: 'merge' }]));
  });

  it('offers no version that does not exist', async () => {
    versions = { ...versions, base: null };
    files = [{ ...files[0], stages: { ...files[0].stages, base_oid: null } }];
    renderTab();
    await openFile();
    expect((screen.getByRole('button', { name: 'Take common ancestor' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('added on both sides')).toBeTruthy();
  });

  it('asks before saving a text that still holds conflict markers', async () => {
    renderTab();
    await openFile();
    fireEvent.click(screen.getByRole('button', { name: 'Save result and mark resolved' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    expect(backend.callsOf('conflict_resolve_with_content')).toEqual([]);

    fireEvent.change(screen.getByLabelText('Result'), { target: { value: 'ours\ntheirs\n' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save result and mark resolved' }));
    await waitFor(() =>
      expect(backend.callsOf('conflict_resolve_with_content')).toEqual([{ path: '/r', file: 'src/a.txt', content: 'ours\ntheirs\n' }]),
    );
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('continues the rebase, not the merge, when a rebase stopped on a merge commit', async () => {
    state = { ...idle, rebasing: true, merging: true, remaining_conflicts: 0 };
    files = [];
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'Continue rebase' }));
    await waitFor(() => expect(backend.callsOf('continue_op')).toEqual([{ path: '/r', op: 'rebase' }]));
  });

  it('aborts only after a yes and shows git’s refusal', async () => {
    backend.handlers.abort_op = () => ({ stdout: '', stderr: 'fatal: There is no merge to abort (MERGE_HEAD missing).', exit_code: 128, command: 'git merge --abort' });
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'Abort merge…' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Abort merge' }));
    const out = await screen.findByText(/There is no merge to abort/);
    expect(out.closest('[role="alert"]')).toBeTruthy();
    expect(backend.callsOf('abort_op')).toEqual([{ path: '/r', op: 'merge' }]);
  });

  it('shows binary files without an editor', async () => {
    versions = { ...versions, binary: true };
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: /src\/a\.txt/ }));
    await screen.findByText(/This file is binary/);
    expect(screen.queryByLabelText('Result')).toBeNull();
  });
});
