// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConflictFile, ConflictVersions, MergeState } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { fails, fakeBackend, type FakeBackend } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../monaco/CodeView');
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { ConflictsTab } = await import('./ConflictsTab');
const { notifyRepoChanged } = await import('../../state/repoChanges');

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

// A conflict block as git writes it when merging feature/x into the checked-out branch.
const block = (ours: string, theirs: string) => `<<<<<<< HEAD\n${ours}=======\n${theirs}>>>>>>> feature/x\n`;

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
    // No branch is known (the status read fails here); the other side is named as git wrote it.
    fireEvent.click(await screen.findByRole('button', { name: 'Take topic' }));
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
    // The way out of the editor from the keyboard is said beside it.
    expect(screen.getByText('Tab indents in the result. Press Esc to move on to the button below it.')).toBeTruthy();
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

  it('leaves out git\'s hints that name the commands for the steps the bar has buttons for', async () => {
    state = { ...idle, cherry_picking: true, remaining_conflicts: 0 };
    files = [];
    backend.handlers.continue_op = () => ({
      stdout: '',
      stderr:
        'error: Committing is not possible because you have unmerged files.\n' +
        'hint: Fix them up in the work tree, and then use \'git add/rm <file>\'\n' +
        'hint: as appropriate to mark resolution and make a commit.\n' +
        'fatal: Exiting because of an unresolved conflict.',
      exit_code: 128,
      command: 'git cherry-pick --continue',
    });
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'Continue cherry-pick' }));
    const out = await screen.findByText(/Committing is not possible/);
    expect(out.textContent).toBe('error: Committing is not possible because you have unmerged files.\nfatal: Exiting because of an unresolved conflict.');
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

  it('names the two sides by branch and settles each conflict block by its own side', async () => {
    backend.handlers.repo_status = () => ({ branch: 'main', detached: false });
    versions = {
      ...versions,
      working: `start\n${block('one main\n', 'one x\n')}middle\n${block('two main\n', 'two x\n')}end\n`,
    };
    renderTab();
    expect(await screen.findByText('changed on both sides')).toBeTruthy();
    await openFile();
    await screen.findByRole('button', { name: 'Take feature/x' });
    expect(screen.getByRole('button', { name: 'Take main' })).toBeTruthy();
    expect(screen.queryByText(/Current branch|Incoming branch/)).toBeNull();

    // Each block is tinted by side, markers apart.
    const tints = within(screen.getByLabelText('Result: tinted lines')).getAllByRole('listitem').map((li) => li.textContent);
    expect(tints.slice(0, 4)).toEqual(['qm-conflict-marker 2-2', 'qm-conflict-ours 3-3', 'qm-conflict-marker 4-4', 'qm-conflict-theirs 5-5']);

    const blocks = screen.getByRole('list', { name: 'Conflict blocks' });
    expect(within(blocks).getByText('Conflict 2, lines 8–12')).toBeTruthy();
    fireEvent.click(within(blocks).getByRole('button', { name: 'Conflict 1: take feature/x' }));
    // What is left renumbers: the second block is now the first.
    fireEvent.click(within(blocks).getByRole('button', { name: 'Conflict 1: take main' }));
    expect((screen.getByLabelText('Result') as HTMLTextAreaElement).value).toBe('start\none x\nmiddle\ntwo main\nend\n');
    expect(screen.getByText('No conflict blocks are left in the result.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Save result and mark resolved' }));
    await waitFor(() =>
      expect(backend.callsOf('conflict_resolve_with_content')).toEqual([{ path: '/r', file: 'src/a.txt', content: 'start\none x\nmiddle\ntwo main\nend\n' }]),
    );
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('still asks before saving when a block was left unsettled', async () => {
    versions = { ...versions, working: 'a\n<<<<<<< HEAD\nx\n=======\ny\n>>>>>>> topic\nb\n<<<<<<< HEAD\nz\n=======\nw\n>>>>>>> topic\n' };
    renderTab();
    await openFile();
    fireEvent.click(await screen.findByRole('button', { name: 'Conflict 2: take both' }));
    expect((screen.getByLabelText('Result') as HTMLTextAreaElement).value).toBe('a\n<<<<<<< HEAD\nx\n=======\ny\n>>>>>>> topic\nb\nz\nw\n');
    fireEvent.click(screen.getByRole('button', { name: 'Save result and mark resolved' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText(/still holds/)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(backend.callsOf('conflict_resolve_with_content')).toEqual([]);
  });

  it('reads the state again when the repository changes elsewhere', async () => {
    renderTab();
    await screen.findByRole('button', { name: /src\/a\.txt/ });
    const before = backend.callsOf('merge_state').length;
    files = [];
    state = { ...state, remaining_conflicts: 0 };
    notifyRepoChanged('/other');
    notifyRepoChanged('/r/');
    expect(await screen.findByText('No conflicts')).toBeTruthy();
    expect(backend.callsOf('merge_state').length).toBe(before + 1);
  });
});

describe('ConflictsTab from the keyboard', () => {
  dropFocusOffDisabled();
  const conflicted = (path: string): ConflictFile => ({ path, stages: { base_oid: oid('1'), ours_oid: oid('2'), theirs_oid: oid('3') }, merge_kind: 'merge' });

  it.each([
    { what: 'a file before another', paths: ['src/a.txt', 'src/b.txt'], on: 'the next file', lands: /src\/b\.txt/ },
    { what: 'the last file of the list', paths: ['src/0.txt', 'src/a.txt'], on: 'the file before', lands: /src\/0\.txt/ },
    { what: 'the only file', paths: ['src/a.txt'], on: 'Continue', lands: 'Continue merge' },
  ])('a take pressed with Enter on $what closes the resolver and lands on $on, not on the page', async ({ paths, lands }) => {
    files = paths.map(conflicted);
    state = { ...state, remaining_conflicts: paths.length };
    backend.handlers.conflict_resolve_with = (a) => {
      files = files.filter((f) => f.path !== a?.file);
      state = { ...state, remaining_conflicts: files.length };
      return null;
    };
    renderTab();
    await openFile();
    const take = await screen.findByRole('button', { name: 'Take topic' });
    take.focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByLabelText('Result')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: lands })));
    expect(backend.callsOf('conflict_resolve_with')).toEqual([{ path: '/r', file: 'src/a.txt', source: 'theirs' }]);
  });
});

describe('AI help with a conflicted file', () => {
  const by = { provider: 'openai', model: 'gpt-test' };
  const ai = (extra: Record<string, (a: Record<string, unknown>) => unknown>) =>
    Object.assign(backend.handlers, { ai_default_provider_get: () => 'openai', ai_provider_model_get: () => 'gpt-test', ...extra });
  const resultText = () => (screen.getByLabelText('Result') as HTMLTextAreaElement).value;

  it('explains both sides, naming them as the tab does', async () => {
    ai({ ai_conflict_explain: () => ({ file: 'src/a.txt', ours_summary: 'Renames x.', theirs_summary: 'Removes x.', collision: 'Both touch x.', ...by }) });
    renderTab();
    await openFile();
    fireEvent.click(screen.getByRole('button', { name: 'Explain' }));
    const note = within(await screen.findByRole('region', { name: 'Explanation' }));
    expect(note.getByText('Removes x.').textContent).toBe('topic: Removes x.');
    expect(note.getByText('Both touch x.')).toBeTruthy();
    expect(backend.callsOf('ai_conflict_explain')).toEqual([{ input: { repo: '/r', file: 'src/a.txt', provider: 'openai', model: 'gpt-test' } }]);
  });

  it('puts a proposed merge into the result only when asked, saves nothing by itself, and can put the old text back', async () => {
    ai({
      ai_conflict_resolve: () => ({
        file: 'src/a.txt',
        merged_text: 'ours and theirs\n',
        diff_preview: '- ours\n+ ours and theirs',
        rationale: 'Keeps both intents.',
        confidence: 'high',
        ...by,
      }),
    });
    renderTab();
    await openFile();
    const before = resultText();
    fireEvent.click(screen.getByRole('button', { name: 'AI resolve' }));
    const proposal = within(await screen.findByRole('region', { name: 'Proposed merge' }));
    expect(proposal.getByText('high confidence')).toBeTruthy();
    expect(proposal.getByLabelText('Changes against our side').textContent).toBe('- ours\n+ ours and theirs');
    expect(resultText()).toBe(before);
    fireEvent.click(proposal.getByRole('button', { name: 'Put into the result' }));
    expect(resultText()).toBe('ours and theirs\n');
    expect(screen.getByLabelText('Result: tinted lines').textContent).toBe('');
    expect(backend.callsOf('conflict_resolve_with_content')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: "Put back the text before the AI's" }));
    expect(resultText()).toBe(before);
  });

  it('shows the refusal as the native side words it', async () => {
    ai({ ai_conflict_resolve: fails('AI returned no merged body; aborting (the in-place resolver still works)') });
    renderTab();
    await openFile();
    fireEvent.click(screen.getByRole('button', { name: 'AI resolve' }));
    expect((await screen.findByRole('alert')).textContent).toBe('AI returned no merged body; aborting (the in-place resolver still works)');
    expect(screen.getByRole('button', { name: 'AI resolve' })).toHaveProperty('disabled', false);
  });
});
