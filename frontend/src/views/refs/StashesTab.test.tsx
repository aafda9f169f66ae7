// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StashEntry } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { fakeBackend, type FakeBackend } from './fakeIpc';
import { patchLineKind, stashMovedText } from './stashes';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { StashesTab } = await import('./StashesTab');

function entry(index: number, oid: string, message: string): StashEntry {
  return {
    index,
    message,
    oid,
    branch: 'main',
    branch_exists: true,
    timestamp: 1_700_000_000,
    files: 1,
    additions: 2,
    deletions: 1,
    parent_oid: 'p',
    stale: false,
  };
}

let stashes: StashEntry[];

beforeEach(() => {
  stashes = [entry(0, 'aaa', 'On main: newest'), entry(1, 'bbb', 'On main: older')];
  backend = fakeBackend({
    repo_stash_list: () => stashes,
    repo_stash_show: (a) => ({ entry: stashes[a.index as number], files: [], diff: '@@ -1 +1 @@\n-old\n+new' }),
    repo_stash_drop: () => null,
    repo_stash_pop: () => null,
    repo_stash_apply: () => null,
    repo_stash_push: () => null,
    repo_stash_to_branch: () => null,
    ai_stash_name: () => ({ candidates: ['wip-README-lib', '2026-03-01-README-lib', 'wip-2026-03-01', 'checkpoint'] }),
  });
});
afterEach(cleanup);

function renderTab() {
  return render(
    <ConfirmProvider>
      <StashesTab repoPath="/r" />
    </ConfirmProvider>,
  );
}

async function pick(message: string) {
  fireEvent.click(await screen.findByRole('button', { name: new RegExp(message) }));
  await screen.findByRole('heading', { name: message });
}

describe('patchLineKind', () => {
  it.each([
    ['diff --git a/x b/x', 'file'],
    ['--- a/x', 'file'],
    ['+++ b/x', 'file'],
    ['@@ -1,2 +1,2 @@', 'hunk'],
    ['+added', 'add'],
    ['-removed', 'del'],
    [' context', 'context'],
    ['', 'context'],
  ])('%j is a %s line', (line, kind) => {
    expect(patchLineKind(line)).toBe(kind);
  });
});

describe('StashesTab', () => {
  it('suggests names from the changed files and saves under the one picked', async () => {
    renderTab();
    fireEvent.click(screen.getByRole('button', { name: 'Suggest names' }));
    const names = await screen.findByRole('group', { name: 'Suggested names' });
    expect(within(names).getAllByRole('button').map((b) => b.textContent)).toEqual(['wip-README-lib', '2026-03-01-README-lib', 'wip-2026-03-01', 'checkpoint']);
    expect(backend.callsOf('ai_stash_name')).toEqual([{ repo: '/r' }]);
    fireEvent.click(within(names).getByRole('button', { name: '2026-03-01-README-lib' }));
    expect((screen.getByRole('textbox', { name: 'Stash message' }) as HTMLInputElement).value).toBe('2026-03-01-README-lib');
    fireEvent.click(screen.getByRole('button', { name: 'Stash changes' }));
    await waitFor(() => expect(backend.callsOf('repo_stash_push')).toHaveLength(1));
    expect(JSON.stringify(backend.callsOf('repo_stash_push')[0])).toContain('2026-03-01-README-lib');
  });

  it('drops only after a yes, and then the stash that was shown', async () => {
    renderTab();
    await pick('On main: older');
    fireEvent.click(screen.getByRole('button', { name: 'Drop…' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(backend.callsOf('repo_stash_drop')).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Drop…' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Drop' }));
    await waitFor(() => expect(backend.callsOf('repo_stash_drop')).toEqual([{ path: '/r', index: 1 }]));
    await screen.findByText('Dropped the stash.');
  });

  it.each([
    ['Pop', 'repo_stash_pop'],
    ['Apply', 'repo_stash_apply'],
  ])('refuses to %s when the list shifted since it was shown', async (label, cmd) => {
    renderTab();
    await pick('On main: older');
    // Something else saved a stash meanwhile: place 1 now holds what was at place 0.
    stashes = [entry(0, 'ccc', 'On main: new elsewhere'), entry(1, 'aaa', 'On main: newest'), entry(2, 'bbb', 'On main: older')];
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect((await screen.findByRole('alert')).textContent).toBe(stashMovedText);
    expect(backend.callsOf(cmd)).toEqual([]);
    await screen.findByText('On main: new elsewhere');
  });

  it('applies with the staged state when asked and keeps the stash', async () => {
    renderTab();
    await pick('On main: newest');
    fireEvent.click(screen.getByLabelText('Restore staged state too'));
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    await waitFor(() => expect(backend.callsOf('repo_stash_apply')).toEqual([{ path: '/r', index: 0, restoreIndex: true }]));
  });

  it.each([
    { typed: '', message: null },
    { typed: '  ', message: null },
    { typed: 'half done', message: 'half done' },
  ])('saves with message $message when $typed is typed', async ({ typed, message }) => {
    renderTab();
    await screen.findByText('On main: newest');
    fireEvent.change(screen.getByLabelText('Stash message'), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Stash changes' }));
    await waitFor(() =>
      expect(backend.callsOf('repo_stash_push')).toEqual([{ path: '/r', message, includeUntracked: true }]),
    );
  });

  it('turns a stash into a branch and shows its patch', async () => {
    renderTab();
    await pick('On main: newest');
    expect(screen.getByLabelText('Patch of the stash').textContent).toContain('+new');
    fireEvent.change(screen.getByLabelText('Branch name for this stash'), { target: { value: ' rescue ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Make branch' }));
    await waitFor(() =>
      expect(backend.callsOf('repo_stash_to_branch')).toEqual([{ path: '/r', index: 0, branch: 'rescue' }]),
    );
  });
});

describe('StashesTab from the keyboard', () => {
  // Each reading a new list, as each answer of the native side is.
  beforeEach(() => {
    backend.handlers.repo_stash_list = () => [...stashes];
  });

  // Pop and drop take the stash out of the list, apply leaves it; the details close either way.
  it.each([
    { press: 'Pop', gone: true, lands: 'On main: older' },
    { press: 'Apply', gone: false, lands: 'On main: newest' },
  ])('$press closes the details and lands on "$lands" in the list read again, not on the page', async ({ press, gone, lands }) => {
    if (gone) backend.handlers.repo_stash_pop = () => void (stashes = [entry(0, 'bbb', 'On main: older')]);
    renderTab();
    await pick('On main: newest');
    const button = screen.getAllByRole('button').find((b) => b.textContent?.trim().startsWith(press)) as HTMLButtonElement;
    button.focus();
    await userEvent.keyboard('{Enter}');
    const row = () => within(screen.getByRole('list', { name: 'Stash list' })).getByRole('button', { name: new RegExp(lands) });
    await waitFor(() => expect(document.activeElement).toBe(row()));
    expect(row().getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByRole('status').textContent).toMatch(gone ? /removed the stash/ : /stays in the list/);
  });

  it('lands on the message field once the last stash is dropped', async () => {
    stashes = [entry(0, 'aaa', 'On main: newest')];
    backend.handlers.repo_stash_drop = () => void (stashes = []);
    renderTab();
    await pick('On main: newest');
    screen.getByRole('button', { name: /^Drop/ }).focus();
    await userEvent.keyboard('{Enter}');
    const dialog = await screen.findByRole('dialog', { name: 'Drop this stash?' });
    within(dialog).getByRole('button', { name: 'Drop' }).focus();
    await userEvent.keyboard('{Enter}');
    await screen.findByText('No stashes');
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText('Stash message')));
  });
});
