// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RemoteInfo, TagInfo } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { fakeBackend, fails, type FakeBackend } from './fakeIpc';
import { dropFocusOffDisabled } from '../../test/dropFocus';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { TagsTab, messageSubject } = await import('./TagsTab');
const { defaultRemote } = await import('../../api/refs');

const tag: TagInfo = {
  name: 'v1.0',
  oid: 'a'.repeat(40),
  target_oid: 'b'.repeat(40),
  is_annotated: true,
  message: 'First release',
  tagger_name: 'Ann',
  tagger_email: 'ann@example.test',
  tagger_timestamp: 1_700_000_000,
  last_commit_summary: 'Ship it',
};

function remotes(...names: string[]): RemoteInfo[] {
  return names.map((name) => ({ name, url: `/srv/${name}.git`, host: '' }));
}

function withRemotes(list: RemoteInfo[]) {
  backend.handlers.repo_status = () => ({ remotes: list });
}

const pushed = { stdout: '', stderr: 'To /srv/origin.git\n * [new tag] v1.0 -> v1.0', exit_code: 0, command: 'git push origin refs/tags/v1.0' };

beforeEach(() => {
  backend = fakeBackend({
    repo_tags_list: () => [tag],
    repo_tag_create: () => null,
    repo_tag_delete: () => null,
    repo_tag_push: () => pushed,
    repo_tag_delete_remote: () => ({ ...pushed, command: 'git push upstream :refs/tags/v1.0' }),
  });
  withRemotes(remotes('origin'));
});
afterEach(cleanup);

function renderTab() {
  return render(
    <ConfirmProvider>
      <TagsTab repoPath="/r" />
    </ConfirmProvider>,
  );
}

describe('defaultRemote', () => {
  it.each([
    [['upstream', 'origin'], 'origin'],
    [['upstream', 'fork'], 'upstream'],
    [[], null],
  ])('of %j is %j', (names, expected) => {
    expect(defaultRemote(remotes(...names))).toBe(expected);
  });
});

describe('TagsTab', () => {
  it.each([
    {
      what: 'a light tag at HEAD',
      fill: { name: ' v2 ', rev: '', annotated: false, message: '' },
      args: { path: '/r', name: 'v2', oidOrRevspec: null, message: null, annotated: false, force: false },
    },
    {
      what: 'an annotated tag on a chosen commit',
      fill: { name: 'v3', rev: ' abc123 ', annotated: true, message: 'Third' },
      args: { path: '/r', name: 'v3', oidOrRevspec: 'abc123', message: 'Third', annotated: true, force: false },
    },
  ])('creates $what', async ({ fill, args }) => {
    renderTab();
    await screen.findByText('v1.0');
    fireEvent.change(screen.getByLabelText('Tag name'), { target: { value: fill.name } });
    fireEvent.change(screen.getByLabelText('Commit to tag (blank for the current one)'), { target: { value: fill.rev } });
    if (fill.annotated) {
      fireEvent.click(screen.getByLabelText('Annotated'));
      fireEvent.change(screen.getByLabelText('Tag message'), { target: { value: fill.message } });
    }
    fireEvent.click(screen.getByRole('button', { name: 'Create tag' }));
    await waitFor(() => expect(backend.callsOf('repo_tag_create')).toEqual([args]));
    await waitFor(() => expect(backend.callsOf('repo_tags_list').length).toBe(2));
  });

  it('shows a failed push as a failure with git’s own words', async () => {
    backend.handlers.repo_tag_push = () => ({ stdout: '', stderr: "fatal: 'origin' does not appear to be a git repository", exit_code: 128, command: 'git push origin refs/tags/v1.0' });
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'Push v1.0 to origin' }));
    const out = await screen.findByRole('alert');
    expect(out.textContent).toContain('failed (exit code 128)');
    expect(out.textContent).toContain("'origin' does not appear to be a git repository");
    expect(backend.callsOf('repo_tag_push')).toEqual([{ path: '/r', remote: 'origin', name: 'v1.0' }]);
  });

  it('shows the push gate’s refusal as the error', async () => {
    backend.handlers.repo_tag_push = fails('Pushes from this repository are blocked: it is read-only.');
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'Push all tags' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Pushes from this repository are blocked: it is read-only.');
    expect(backend.callsOf('repo_tag_push')).toEqual([{ path: '/r', remote: 'origin', name: '' }]);
  });

  it('names each row\'s buttons starting with the text they show', async () => {
    withRemotes(remotes('origin'));
    renderTab();
    const row = (await screen.findByText('v1.0')).closest('[role="listitem"]') as HTMLElement;
    const buttons = within(row).getAllByRole('button');
    expect(buttons.length).toBeGreaterThanOrEqual(3);
    for (const b of buttons) {
      const shown = (b.textContent ?? '').replace(/…$/, '').trim();
      expect(b.getAttribute('aria-label')?.startsWith(shown), `${b.getAttribute('aria-label')} / ${shown}`).toBe(true);
    }
    expect(within(row).getByRole('button', { name: 'Delete on origin: v1.0' }).textContent).toBe('Delete on origin…');
  });

  it('deletes on the chosen remote only after a yes', async () => {
    withRemotes(remotes('origin', 'upstream'));
    renderTab();
    fireEvent.change(await screen.findByLabelText('Remote for tags'), { target: { value: 'upstream' } });
    fireEvent.click(screen.getByRole('button', { name: 'Delete on upstream: v1.0' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    expect(backend.callsOf('repo_tag_delete_remote')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete on upstream: v1.0' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete on remote' }));
    await waitFor(() => expect(backend.callsOf('repo_tag_delete_remote')).toEqual([{ path: '/r', remote: 'upstream', name: 'v1.0' }]));
    expect(backend.callsOf('repo_tag_delete')).toEqual([]);
  });

  it('offers no remote action in a repository without remotes', async () => {
    withRemotes([]);
    renderTab();
    await screen.findByText('v1.0');
    await waitFor(() => expect(backend.callsOf('repo_status').length).toBe(1));
    expect(screen.queryByRole('button', { name: /Push/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Delete v1.0' })).toBeTruthy();
  });

  it('draws only the rows in view of a thousand tags, and a filter finds one beyond them', async () => {
    const many = Array.from({ length: 1008 }, (_, i) => ({
      ...tag,
      name: `v0.${1008 - i}`,
      message: `Release 0.${1008 - i}\n\nNotes.\n-----BEGIN PGP SIGNATURE-----\nQQQQ\n-----END PGP SIGNATURE-----`,
    }));
    backend.handlers.repo_tags_list = () => many;
    renderTab();
    const list = await screen.findByRole('list', { name: 'Tag list' });
    const drawn = within(list).getAllByRole('listitem');
    expect(drawn.length).toBeGreaterThan(5);
    expect(drawn.length).toBeLessThan(40);
    expect(drawn[0].textContent).toContain('v0.1008');
    // A row shows the message's first line; the whole message is its tooltip.
    expect(drawn[0].textContent).toContain('Release 0.1008 · Ship it');
    expect(drawn[0].textContent).not.toContain('PGP');
    fireEvent.change(screen.getByLabelText('Filter tags'), { target: { value: 'v0.3' } });
    await waitFor(() => expect(within(list).getAllByRole('listitem')[0].textContent).toContain('v0.3'));
    fireEvent.change(screen.getByLabelText('Filter tags'), { target: { value: 'v0.12' } });
    await waitFor(() => expect(within(list).getAllByRole('listitem').map((r) => r.getAttribute('data-tag'))).toEqual(['v0.129', 'v0.128', 'v0.127', 'v0.126', 'v0.125', 'v0.124', 'v0.123', 'v0.122', 'v0.121', 'v0.120', 'v0.12']));
  });
});

describe('messageSubject', () => {
  it.each([
    [null, null],
    ['', null],
    ['  \n\t', null],
    ['One line', 'One line'],
    ['  Subject  \n\nBody\n-----BEGIN PGP SIGNATURE-----', 'Subject'],
  ])('of %j is %j', (message, subject) => {
    expect(messageSubject(message)).toBe(subject);
  });
});

describe('TagsTab from the keyboard', () => {
  dropFocusOffDisabled();

  it.each([
    { what: 'done', answer: () => pushed, role: 'status' },
    { what: 'refused by git', answer: () => ({ ...pushed, stderr: "fatal: 'origin' does not appear to be a git repository", exit_code: 128 }), role: 'alert' },
  ])('a push pressed with Enter ($what) is read out and gives the focus back to its button, which was disabled meanwhile', async ({ answer, role }) => {
    let finish: () => void = () => {};
    backend.handlers.repo_tag_push = () => new Promise((go) => (finish = () => go(answer())));
    renderTab();
    const push = await screen.findByRole('button', { name: 'Push v1.0 to origin' });
    push.focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect((push as HTMLButtonElement).disabled).toBe(true));
    expect(document.activeElement).toBe(document.body);
    finish();
    expect((await screen.findByRole(role, { name: 'Push v1.0 to origin' })).textContent).toContain('Push v1.0 to origin');
    await waitFor(() => expect(document.activeElement).toBe(push));
  });

  // The native side deletes the tag, and the list read next no longer holds it.
  it.each([
    { what: 'a tag between others', names: ['v3', 'v2', 'v1'], gone: 'v2', lands: 'v1' },
    { what: 'the last tag of the list', names: ['v3', 'v2', 'v1'], gone: 'v1', lands: 'v2' },
    { what: 'the only tag', names: ['v1'], gone: 'v1', lands: null },
  ])('deleting $what with Enter lands on the row in its place, not on the page', async ({ names, gone, lands }) => {
    let shown = names.map((name) => ({ ...tag, name }));
    backend.handlers.repo_tags_list = () => [...shown];
    backend.handlers.repo_tag_delete = (args) => void (shown = shown.filter((t) => t.name !== args?.name));
    renderTab();
    (await screen.findByRole('button', { name: `Delete ${gone}` })).focus();
    await userEvent.keyboard('{Enter}');
    const dialog = await screen.findByRole('dialog', { name: `Delete the tag ${gone}?` });
    within(dialog).getByRole('button', { name: 'Delete' }).focus();
    await userEvent.keyboard('{Enter}');
    await screen.findByText(`Deleted the tag ${gone}.`);
    await waitFor(() => expect(screen.queryByRole('button', { name: `Delete ${gone}` })).toBeNull());
    const target = () => (lands ? (screen.getByText(lands).closest('[role="listitem"]') as HTMLElement) : screen.getByLabelText('Tag name'));
    await waitFor(() => expect(document.activeElement).toBe(target()));
    expect(backend.callsOf('repo_tag_delete')).toEqual([{ path: '/r', name: gone }]);
  });

  it('a delete that fails keeps the row and gives the focus back to its button', async () => {
    backend.handlers.repo_tag_delete = fails("error: tag 'v1.0' not found.");
    renderTab();
    const del = await screen.findByRole('button', { name: 'Delete v1.0' });
    del.focus();
    await userEvent.keyboard('{Enter}');
    within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete' }).focus();
    await userEvent.keyboard('{Enter}');
    expect((await screen.findByRole('alert')).textContent).toContain('not found');
    await waitFor(() => expect(document.activeElement).toBe(del));
  });
});
