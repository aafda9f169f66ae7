// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RefMap } from '../../api/types';
import { native } from '../../test/fakeNative';
import { commitInfo, graphRow } from './fixtures';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('../../monaco/DiffView');

const { default: HistoryView } = await import('./HistoryView');
const { watchRepoWrites } = await import('../../state/repoChanges');
watchRepoWrites();

const c2 = commitInfo('2222222222aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 'Second', ['1111111111bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb']);
const c1 = commitInfo('1111111111bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 'First');
const git = (stdout: string, exit_code = 0, stderr = '') => ({ stdout, stderr, exit_code, command: 'git branch' });

let refs: RefMap;

beforeEach(() => {
  native.reset();
  refs = { [c2.oid]: [{ name: 'main', kind: 'branch', is_head: true }, { name: 'HEAD', kind: 'head', is_head: true }] };
  native.answer({
    commit_graph_page: { rows: [graphRow(c2, { edges: [0] }), graphRow(c1, { incoming: true })], lanes: [], has_more: false, head_oid: c2.oid, has_remote: false },
    repo_refs: () => refs,
    commit_changes: [],
    repo_run_raw: git(''),
    repo_tag_create: null,
  });
});
afterEach(cleanup);

async function view() {
  render(<HistoryView repoPath="/r" />);
  await screen.findByText('First');
  return screen.getByRole('listbox', { name: 'Commit graph' });
}

const row = (summary: string) => within(screen.getByRole('listbox', { name: 'Commit graph' })).getByText(summary).closest('[data-oid]') as HTMLElement;

async function openMenuOn(summary: string) {
  fireEvent.contextMenu(row(summary), { clientX: 40, clientY: 60 });
  return screen.findByRole('menu');
}

describe('the history context menu', () => {
  it('opens on a right click for the row under the pointer, with focus on its first item', async () => {
    const list = await view();
    list.focus();
    const menu = await openMenuOn('First');
    expect(menu.getAttribute('aria-label')).toBe('Commit 1111111');
    expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual([
      'Branch from here…',
      'Tag here…',
      'Reword with AI…',
      'AI texts for several commits…',
      'Copy commit id',
    ]);
    expect(document.activeElement?.textContent).toBe('Branch from here…');
    // The clicked commit becomes the chosen one.
    expect(await screen.findByRole('region', { name: 'Commit 1111111' })).toBeTruthy();

    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Tag here…');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('Copy commit id');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(list);
  });

  it.each([
    { key: 'ContextMenu', shiftKey: false },
    { key: 'F10', shiftKey: true },
  ])('opens from the keyboard ($key, shift $shiftKey) for the selected commit', async ({ key, shiftKey }) => {
    const list = await view();
    await screen.findByRole('region', { name: 'Commit 2222222' });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    await screen.findByRole('region', { name: 'Commit 1111111' });
    fireEvent.keyDown(list, { key, shiftKey });
    expect((await screen.findByRole('menu')).getAttribute('aria-label')).toBe('Commit 1111111');
  });

  it('opens for the selected commit when the key reaches the list as a context-menu event', async () => {
    const list = await view();
    await screen.findByRole('region', { name: 'Commit 2222222' });
    fireEvent.contextMenu(list);
    expect((await screen.findByRole('menu')).getAttribute('aria-label')).toBe('Commit 2222222');
  });

  it('does not open from F10 alone', async () => {
    const list = await view();
    await screen.findByRole('region', { name: 'Commit 2222222' });
    fireEvent.keyDown(list, { key: 'F10' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('closes when the pointer goes down elsewhere', async () => {
    await view();
    await openMenuOn('Second');
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('branches from the commit, and the new label shows without the graph being read again', async () => {
    await view();
    const pages = native.callsOf('commit_graph_page').length;
    fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Branch from here…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Branch from 1111111' });
    expect(document.activeElement).toBe(within(dialog).getByLabelText('Branch name'));
    refs = { ...refs, [c1.oid]: [{ name: 'old-work', kind: 'branch', is_head: false }] };
    fireEvent.change(within(dialog).getByLabelText('Branch name'), { target: { value: ' old-work ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create branch' }));
    expect((await screen.findByText(/Created the branch/)).closest('[role="status"]')!.textContent).toContain('old-work at 1111111.');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(native.callsOf('repo_run_raw')).toEqual([{ path: '/r', args: ['branch', '--', 'old-work', c1.oid] }]);
    expect(native.callsOf('repo_checkout')).toEqual([]);
    // The write is heard: the labels are read again and the new branch is drawn on its commit.
    expect(await within(row('First')).findByText('old-work')).toBeTruthy();
    expect(native.callsOf('commit_graph_page').length).toBe(pages);
  });

  it('switches to the new branch when asked and says when edits were set aside', async () => {
    native.answer({ repo_checkout: { branch: 'old-work', tracking: null, stashed: 'Set aside before switching to old-work' } });
    await view();
    fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Branch from here…' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText('Branch name'), { target: { value: 'old-work' } });
    fireEvent.click(within(dialog).getByLabelText('Switch to it'));
    fireEvent.submit(within(dialog).getByRole('form'));
    const note = await screen.findByText(/Created the branch/);
    expect(note.textContent).toContain('Switched to it.');
    expect(note.textContent).toContain('set aside in the stash list as “Set aside before switching to old-work”');
    expect(native.callsOf('repo_checkout')).toEqual([{ path: '/r', branch: 'old-work', createIfMissing: false }]);
  });

  it('keeps the dialog open with git\'s words when the branch cannot be made', async () => {
    native.answer({ repo_run_raw: git('', 128, "fatal: a branch named 'main' already exists\n") });
    await view();
    fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Branch from here…' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText('Branch name'), { target: { value: 'main' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create branch' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe("fatal: a branch named 'main' already exists");
    expect((within(dialog).getByLabelText('Branch name') as HTMLInputElement).value).toBe('main');
  });

  it.each([
    { message: '', expected: { message: null, annotated: false } },
    { message: 'First release', expected: { message: 'First release', annotated: true } },
  ])('tags the commit (message "$message")', async ({ message, expected }) => {
    await view();
    fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Tag here…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Tag 1111111' });
    fireEvent.change(within(dialog).getByLabelText('Tag name'), { target: { value: 'v0.1' } });
    fireEvent.change(within(dialog).getByLabelText('Message'), { target: { value: message } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create tag' }));
    expect((await screen.findByText(/Tagged 1111111 as/)).textContent).toBe('Tagged 1111111 as v0.1.');
    expect(native.callsOf('repo_tag_create')).toEqual([{ path: '/r', name: 'v0.1', oidOrRevspec: c1.oid, ...expected, force: false }]);
  });

  it('shows why a tag was refused and keeps what was typed', async () => {
    native.on('repo_tag_create', () => {
      throw "failed to create tag: tag 'v0.1' already exists";
    });
    await view();
    fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Tag here…' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText('Tag name'), { target: { value: 'v0.1' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create tag' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe("failed to create tag: tag 'v0.1' already exists");
  });

  describe('copying the commit id', () => {
    const writeText = vi.fn();
    beforeEach(() => {
      writeText.mockReset();
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    });

    it('writes the full id through the page\'s clipboard', async () => {
      writeText.mockResolvedValue(undefined);
      await view();
      fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Copy commit id' }));
      expect(await screen.findByText('Copied the id of 1111111 to the clipboard.')).toBeTruthy();
      expect(writeText).toHaveBeenCalledWith(c1.oid);
      expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([]);
    });

    it('falls back to the window\'s clipboard when the page\'s is refused', async () => {
      writeText.mockRejectedValue(new DOMException('not allowed', 'NotAllowedError'));
      native.answer({ 'plugin:clipboard-manager|write_text': null });
      await view();
      fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Copy commit id' }));
      await screen.findByText('Copied the id of 1111111 to the clipboard.');
      expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: c1.oid }]);
    });

    it('shows the id to copy by hand when both clipboards refuse', async () => {
      writeText.mockRejectedValue(new DOMException('not allowed', 'NotAllowedError'));
      await view();
      fireEvent.click(within(await openMenuOn('First')).getByRole('menuitem', { name: 'Copy commit id' }));
      const alert = await screen.findByRole('alert');
      expect(alert.textContent).toContain(c1.oid);
    });
  });

  describe('linking to an issue', () => {
    const configuredOnly = (ids: string[]) => (a: Record<string, unknown>) => ({
      project: null,
      base_url: null,
      configured: ids.includes(String(a.provider)),
    });

    it('is offered only once a tracker is configured, asking again each time the menu opens', async () => {
      native.answer({ issue_tracker_status: configuredOnly([]) });
      await view();
      let menu = await openMenuOn('First');
      expect(within(menu).queryByRole('menuitem', { name: 'Link to issue…' })).toBeNull();
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
      native.answer({ issue_tracker_status: configuredOnly(['linear']) });
      menu = await openMenuOn('First');
      await within(menu).findByRole('menuitem', { name: 'Link to issue…' });
      expect(within(menu).getAllByRole('menuitem').at(-1)?.textContent).toBe('Link to issue…');
    });

    it('posts the link with the note on the chosen tracker and shows the comment', async () => {
      native.answer({
        issue_tracker_status: configuredOnly(['github-issues', 'linear']),
        github_link_commit: (a: Record<string, unknown>) => ({
          provider: 'github-issues',
          issue_id: a.issueId,
          commit: a.commit,
          comment: { id: '7', url: 'https://github.com/acme/web/issues/12#issuecomment-7' },
        }),
        'plugin:shell|open': null,
      });
      await view();
      const menu = await openMenuOn('First');
      fireEvent.click(await within(menu).findByRole('menuitem', { name: 'Link to issue…' }));
      const form = await screen.findByRole('form', { name: 'Link to issue' });
      const tracker = within(form).getByLabelText('Tracker') as HTMLSelectElement;
      expect([...tracker.options].map((o) => o.textContent)).toEqual(['GitHub', 'Linear']);
      const link = within(form).getByRole('button', { name: 'Link' }) as HTMLButtonElement;
      expect(link.disabled).toBe(true);
      fireEvent.change(within(form).getByLabelText('Issue'), { target: { value: ' #12 ' } });
      fireEvent.change(within(form).getByLabelText('Note'), { target: { value: 'Fixes the crash' } });
      fireEvent.click(link);
      const note = await screen.findByText(/Linked 1111111 to #12 on GitHub\./);
      expect(native.callsOf('github_link_commit')).toEqual([{ issueId: '#12', commit: c1.oid, note: 'Fixes the crash' }]);
      expect(screen.queryByRole('form', { name: 'Link to issue' })).toBeNull();
      fireEvent.click(within(note.closest('[role="status"]') as HTMLElement).getByRole('link', { name: 'Open the comment' }));
      expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://github.com/acme/web/issues/12#issuecomment-7' }]);
    });

    it('keeps the dialog open with the tracker’s words when the link fails, and sends no empty note', async () => {
      native.answer({ issue_tracker_status: configuredOnly(['linear']) });
      native.on('linear_link_commit', () => {
        throw 'linear commentCreate returned success=false';
      });
      await view();
      fireEvent.click(await within(await openMenuOn('First')).findByRole('menuitem', { name: 'Link to issue…' }));
      const form = await screen.findByRole('form', { name: 'Link to issue' });
      fireEvent.change(within(form).getByLabelText('Issue'), { target: { value: 'ENG-4' } });
      fireEvent.change(within(form).getByLabelText('Note'), { target: { value: '   ' } });
      fireEvent.click(within(form).getByRole('button', { name: 'Link' }));
      expect((await within(form).findByRole('alert')).textContent).toBe('linear commentCreate returned success=false');
      expect(native.callsOf('linear_link_commit')).toEqual([{ issueId: 'ENG-4', commit: c1.oid, note: null }]);
      expect((within(form).getByLabelText('Issue') as HTMLInputElement).value).toBe('ENG-4');
    });
  });

  it('reads the graph again when an outside change moves HEAD', async () => {
    await view();
    const pages = native.callsOf('commit_graph_page').length;
    const { notifyRepoChanged } = await import('../../state/repoChanges');
    refs = { [c1.oid]: [{ name: 'HEAD', kind: 'head', is_head: true }] };
    act(() => notifyRepoChanged('/r/'));
    await waitFor(() => expect(native.callsOf('commit_graph_page').length).toBe(pages + 1));
    // Another repository's change is not this view's business.
    act(() => notifyRepoChanged('/other'));
    await new Promise((r) => setTimeout(r, 20));
    expect(native.callsOf('commit_graph_page').length).toBe(pages + 1);
  });
});
