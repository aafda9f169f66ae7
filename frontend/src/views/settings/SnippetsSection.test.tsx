import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { LibrarySnippet } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { parseTags, SnippetsSection } from './SnippetsSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

let snippets: LibrarySnippet[];

beforeEach(() => {
  native.reset();
  snippets = [{ id: 's1', title: 'Undo last commit', language: 'bash', body: 'git reset --soft HEAD~1', tags: ['git'], created_ts: 1000, updated_ts: 2000 }];
  native.answer({
    snippet_library_list: () => snippets,
    snippet_library_upsert: (a: Record<string, unknown>) => {
      const s = a.snippet as LibrarySnippet;
      const stored = { ...s, id: s.id || 'new-id', created_ts: s.id ? s.created_ts : 5000, updated_ts: 6000 };
      snippets = snippets.some((x) => x.id === stored.id) ? snippets.map((x) => (x.id === stored.id ? stored : x)) : [...snippets, stored];
      return stored;
    },
    snippet_library_remove: (a: Record<string, unknown>) => {
      snippets = snippets.filter((x) => x.id !== a.id);
      return null;
    },
    'plugin:clipboard-manager|write_text': null,
  });
});

function mount() {
  render(
    <ConfirmProvider>
      <SnippetsSection />
    </ConfirmProvider>,
  );
}

describe('parseTags', () => {
  it.each([
    ['git, shell', ['git', 'shell']],
    ['  a  b,,a ', ['a', 'b']],
    ['', []],
  ])('%j', (text, want) => expect(parseTags(text)).toEqual(want));
});

describe('SnippetsSection', () => {
  it('adds a snippet with an empty id and no tags, then edits one keeping its creation time', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Snippets' });
    await within(list).findByText('Undo last commit');
    const form = screen.getByRole('form', { name: 'Add a snippet' });
    await userEvent.type(within(form).getByLabelText('Title'), 'Status');
    await userEvent.type(within(form).getByLabelText('Text'), 'git status -sb');
    await userEvent.click(within(form).getByRole('button', { name: 'Add snippet' }));
    await within(list).findByText('Status');
    expect(native.callsOf('snippet_library_upsert')[0]).toEqual({
      snippet: { id: '', title: 'Status', language: '', body: 'git status -sb', tags: [], created_ts: 0, updated_ts: 0 },
    });
    expect((within(form).getByLabelText('Title') as HTMLInputElement).value).toBe('');

    await userEvent.click(screen.getByRole('button', { name: 'Edit Undo last commit' }));
    const edit = screen.getByRole('form', { name: 'Edit snippet' });
    expect((within(edit).getByLabelText('Tags') as HTMLInputElement).value).toBe('git');
    await userEvent.type(within(edit).getByLabelText('Tags'), ', undo');
    await userEvent.click(within(edit).getByRole('button', { name: 'Save snippet' }));
    await within(list).findByText('undo');
    expect(native.callsOf('snippet_library_upsert')[1].snippet).toMatchObject({ id: 's1', tags: ['git', 'undo'], created_ts: 1000 });
    expect(within(list).getAllByRole('listitem')).toHaveLength(2);
  });

  it('copies a snippet’s text and says when the clipboard refuses it', async () => {
    mount();
    await screen.findByText('Undo last commit');
    await userEvent.click(screen.getByRole('button', { name: 'Copy Undo last commit' }));
    expect(await screen.findByText('Copied Undo last commit.')).toBeTruthy();
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: 'git reset --soft HEAD~1' }]);

    native.on('plugin:clipboard-manager|write_text', () => {
      throw 'no clipboard owner';
    });
    await userEvent.click(screen.getByRole('button', { name: 'Copy Undo last commit' }));
    expect((await screen.findByRole('alert')).textContent).toContain('The clipboard refused the text (no clipboard owner)');
  });

  it('removes a snippet after asking, and shows a refused save with the typed text kept', async () => {
    mount();
    await screen.findByText('Undo last commit');
    await userEvent.click(screen.getByRole('button', { name: 'Remove Undo last commit' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Remove' }));
    await screen.findByText('No snippets yet.');
    expect(native.callsOf('snippet_library_remove')).toEqual([{ id: 's1' }]);

    native.on('snippet_library_upsert', () => {
      throw 'tags: expected an array';
    });
    const form = screen.getByRole('form', { name: 'Add a snippet' });
    await userEvent.type(within(form).getByLabelText('Title'), 'X');
    await userEvent.type(within(form).getByLabelText('Text'), 'y');
    await userEvent.click(within(form).getByRole('button', { name: 'Add snippet' }));
    expect(await screen.findByText('tags: expected an array')).toBeTruthy();
    expect((within(form).getByLabelText('Title') as HTMLInputElement).value).toBe('X');
  });

  it('shows why the library could not be read', async () => {
    native.on('snippet_library_list', () => {
      throw 'productivity.json could not be read';
    });
    mount();
    expect(await screen.findByText('productivity.json could not be read')).toBeTruthy();
    await waitFor(() => expect(screen.queryByText('Reading the snippets')).toBeNull());
  });
});

describe('SnippetsSection from the keyboard', () => {
  dropFocusOffDisabled();
  const two = () => [
    { id: 's1', title: 'Undo last commit', language: 'bash', body: 'git reset --soft HEAD~1', tags: [], created_ts: 1, updated_ts: 1 },
    { id: 's2', title: 'Amend', language: 'bash', body: 'git commit --amend', tags: [], created_ts: 2, updated_ts: 2 },
  ];

  it.each([
    { what: 'the first of two', list: two, gone: 'Undo last commit', lands: () => screen.getByRole('button', { name: 'Remove Amend' }) },
    { what: 'the last of two', list: two, gone: 'Amend', lands: () => screen.getByRole('button', { name: 'Remove Undo last commit' }) },
    { what: 'the only one', list: () => snippets, gone: 'Undo last commit', lands: () => within(screen.getByRole('form', { name: 'Add a snippet' })).getByLabelText('Title') },
  ])('removing $what with Enter lands on the next Remove or the form, not on the page', async ({ list, gone, lands }) => {
    snippets = list();
    mount();
    const button = await screen.findByRole('button', { name: `Remove ${gone}` });
    button.focus();
    await userEvent.keyboard('{Enter}');
    within(await screen.findByRole('dialog')).getByRole('button', { name: 'Remove' }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(button.isConnected).toBe(false));
    await waitFor(() => expect(document.activeElement).toBe(lands()));
  });
});
