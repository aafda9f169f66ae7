// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocLink, JournalEntry, NoteBookmark, RepoLauncher, TodoItem } from '../../api/types';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { lineOf, NotesTab, todayText } from './NotesTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';

// A small notes store like the native one: ids grow, removing an unknown id fails.
let todos: TodoItem[];
let journal: JournalEntry[];
let links: DocLink[];
let bookmarks: NoteBookmark[];
let launchers: RepoLauncher[];
let pins: string[];
let nextId: number;

function removeFrom<T extends { id: number }>(list: T[], what: string) {
  return ({ id }: Record<string, unknown>) => {
    const at = list.findIndex((x) => x.id === id);
    if (at < 0) throw `${what} id ${id} not found`;
    list.splice(at, 1);
    return null;
  };
}

beforeEach(() => {
  native.reset();
  nextId = 10;
  todos = [
    { id: 1, text: 'write the release notes', done: false, created: '1700000000' },
    { id: 2, text: 'tidy the build', done: true, created: '1700000000' },
  ];
  journal = [{ id: 1, date: '2026-12-01', text: 'chose the parser', created: '1700000000' }];
  links = [{ id: 1, label: 'Design', url: 'https://docs.example/design', created: '1' }];
  bookmarks = [{ id: 1, kind: 'file', target: 'src/main.cpp', line: 40, note: 'entry point', created: '1' }];
  launchers = [{ id: 1, label: 'CI', url: 'https://ci.example/{repo}/{branch}' }];
  pins = ['README.md'];
  native.answer({
    todo_list: () => [...todos],
    todo_add: ({ text }: Record<string, unknown>) => {
      if (!String(text).trim()) throw 'text is empty';
      const t = { id: nextId++, text: String(text), done: false, created: '1700000000' };
      todos.push(t);
      return t;
    },
    todo_toggle: ({ id }: Record<string, unknown>) => {
      const t = todos.find((x) => x.id === id);
      if (!t) throw `todo id ${id} not found`;
      t.done = !t.done;
      return t.done;
    },
    todo_remove: removeFrom(todos, 'todo'),
    journal_list: () => [...journal].sort((a, b) => (a.date < b.date ? 1 : -1)),
    journal_add: ({ date, text }: Record<string, unknown>) => {
      const j = { id: nextId++, date: String(date), text: String(text), created: '1' };
      journal.push(j);
      return j;
    },
    journal_remove: removeFrom(journal, 'journal'),
    doc_link_list: () => [...links],
    doc_link_add: ({ label, url }: Record<string, unknown>) => {
      const l = { id: nextId++, label: String(label), url: String(url), created: '1' };
      links.push(l);
      return l;
    },
    doc_link_remove: removeFrom(links, 'link'),
    productivity_bookmark_list: () => [...bookmarks],
    productivity_bookmark_add: (a: Record<string, unknown>) => {
      const b = { id: nextId++, kind: String(a.kind), target: String(a.target), line: a.line as number | null, note: String(a.note), created: '1' };
      bookmarks.push(b);
      return b;
    },
    productivity_bookmark_remove: removeFrom(bookmarks, 'bookmark'),
    launcher_list: () => [...launchers],
    launcher_add: ({ label, url }: Record<string, unknown>) => {
      const l = { id: nextId++, label: String(label), url: String(url) };
      launchers.push(l);
      return l;
    },
    launcher_remove: removeFrom(launchers, 'launcher'),
    launcher_url_resolve: ({ urlTemplate }: Record<string, unknown>) => String(urlTemplate).replace('{repo}', 'alpha').replace('{branch}', 'main'),
    'plugin:shell|open': null,
    productivity_pin_list: () => [...pins],
    productivity_pin_toggle: ({ file }: Record<string, unknown>) => {
      const f = String(file);
      if (pins.includes(f)) pins = pins.filter((p) => p !== f);
      else pins.push(f);
      return pins.includes(f);
    },
  });
});
afterEach(cleanup);

const section = (name: string) => screen.getByRole('region', { name });

async function mount() {
  render(<NotesTab repoPath={REPO} />);
  await screen.findByText('write the release notes');
  await screen.findByText('README.md');
}

it('reads every list of the repository it shows, under the path exactly as given, and shows what is stored', async () => {
  await mount();
  for (const cmd of ['todo_list', 'journal_list', 'doc_link_list', 'productivity_bookmark_list', 'launcher_list', 'productivity_pin_list']) {
    expect(native.callsOf(cmd)).toEqual([{ repo: REPO }]);
  }
  expect(within(section('Todos')).getByText('1 open')).toBeTruthy();
  expect(within(section('Journal')).getByText('chose the parser')).toBeTruthy();
  expect(within(section('Bookmarks')).getByText('src/main.cpp:40')).toBeTruthy();
  expect(within(section('Launchers')).getByText('https://ci.example/{repo}/{branch}')).toBeTruthy();
});

describe('todos', () => {
  it('adds a trimmed todo, toggles and removes by id, and shows the list as stored after each change', async () => {
    await mount();
    const box = within(section('Todos'));
    const add = box.getByRole('button', { name: 'Add todo' }) as HTMLButtonElement;
    fireEvent.change(box.getByLabelText('New todo'), { target: { value: '   ' } });
    expect(add.disabled).toBe(true);
    fireEvent.change(box.getByLabelText('New todo'), { target: { value: '  ship it  ' } });
    fireEvent.click(add);
    await box.findByText('ship it');
    expect(native.callsOf('todo_add')).toEqual([{ repo: REPO, text: 'ship it' }]);
    expect((box.getByLabelText('New todo') as HTMLInputElement).value).toBe('');
    expect(box.getByText('2 open')).toBeTruthy();

    fireEvent.click(box.getByRole('checkbox', { name: /write the release notes/ }));
    await box.findByText('1 open');
    expect(native.callsOf('todo_toggle')).toEqual([{ repo: REPO, id: 1 }]);

    fireEvent.click(box.getByRole('button', { name: 'Remove todo tidy the build' }));
    await waitFor(() => expect(box.queryByText('tidy the build')).toBeNull());
    expect(native.callsOf('todo_remove')).toEqual([{ repo: REPO, id: 2 }]);
  });

  it('keeps the typed text when adding fails and shows why; a change that fails still re-reads the list', async () => {
    await mount();
    native.on('todo_add', () => {
      throw 'notes file is locked by another program';
    });
    const box = within(section('Todos'));
    fireEvent.change(box.getByLabelText('New todo'), { target: { value: 'ship it' } });
    fireEvent.click(box.getByRole('button', { name: 'Add todo' }));
    expect((await box.findByRole('alert')).textContent).toBe('The todo could not be changed: notes file is locked by another program.');
    expect((box.getByLabelText('New todo') as HTMLInputElement).value).toBe('ship it');

    // Removed elsewhere meanwhile: the failure is shown and the row goes away with the re-read.
    todos.splice(0, 1);
    fireEvent.click(box.getByRole('button', { name: 'Remove todo write the release notes' }));
    expect((await box.findByRole('alert')).textContent).toBe('The todo could not be changed: todo id 1 not found.');
    await waitFor(() => expect(box.queryByText('write the release notes')).toBeNull());
  });

  it('says a list that cannot be read and reads it again on Try again', async () => {
    let fail = true;
    native.on('todo_list', () => {
      if (fail) throw 'damaged notes file; the damaged notes file was moved aside to /cfg/repo-1.json.invalid';
      return todos;
    });
    render(<NotesTab repoPath={REPO} />);
    const box = within(await screen.findByRole('region', { name: 'Todos' }));
    expect((await box.findByRole('alert')).textContent).toBe(
      'The todos could not be read: damaged notes file; the damaged notes file was moved aside to /cfg/repo-1.json.invalid. Press Try again.',
    );
    fail = false;
    fireEvent.click(box.getByRole('button', { name: 'Try again' }));
    await box.findByText('write the release notes');
    expect(box.queryByRole('alert')).toBeNull();
  });
});

describe('journal', () => {
  it('files an entry under today by default or under the picked day, newest day first', async () => {
    await mount();
    const box = within(section('Journal'));
    expect((box.getByLabelText('Day of the entry') as HTMLInputElement).value).toBe(todayText());
    fireEvent.change(box.getByLabelText('Day of the entry'), { target: { value: '2026-12-17' } });
    fireEvent.change(box.getByLabelText('Journal entry'), { target: { value: 'merged the parser' } });
    fireEvent.click(box.getByRole('button', { name: 'Add entry' }));
    await box.findByText('merged the parser');
    expect(native.callsOf('journal_add')).toEqual([{ repo: REPO, date: '2026-12-17', text: 'merged the parser' }]);
    const rows = within(box.getByRole('list', { name: 'Journal' })).getAllByRole('listitem');
    expect(rows.map((r) => r.textContent)).toEqual([expect.stringContaining('2026-12-17'), expect.stringContaining('2026-12-01')]);

    fireEvent.click(box.getByRole('button', { name: 'Remove journal entry of 2026-12-01' }));
    await waitFor(() => expect(box.queryByText('chose the parser')).toBeNull());
    expect(native.callsOf('journal_remove')).toEqual([{ repo: REPO, id: 1 }]);
  });

  it('pads the default day', () => {
    expect(todayText(new Date(2026, 0, 5))).toBe('2026-01-05');
  });
});

describe('links and launchers', () => {
  it('adds a link and opens it as stored', async () => {
    await mount();
    const box = within(section('Links'));
    fireEvent.change(box.getByLabelText('Link label'), { target: { value: 'Runbook' } });
    fireEvent.change(box.getByLabelText('Link address'), { target: { value: ' https://docs.example/run ' } });
    fireEvent.click(box.getByRole('button', { name: 'Add link' }));
    await box.findByText('Runbook');
    expect(native.callsOf('doc_link_add')).toEqual([{ repo: REPO, label: 'Runbook', url: 'https://docs.example/run' }]);
    fireEvent.click(box.getByRole('button', { name: 'Open link Design' }));
    await waitFor(() => expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://docs.example/design' }]));
    fireEvent.click(box.getByRole('button', { name: 'Remove link Design' }));
    await waitFor(() => expect(box.queryByText('Design')).toBeNull());
    expect(native.callsOf('doc_link_remove')).toEqual([{ repo: REPO, id: 1 }]);
  });

  it('opens a launcher at the address filled in for this repository, never the raw template', async () => {
    await mount();
    const box = within(section('Launchers'));
    fireEvent.click(box.getByRole('button', { name: 'Open launcher CI' }));
    await waitFor(() => expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://ci.example/alpha/main' }]));
    expect(native.callsOf('launcher_url_resolve')).toEqual([{ urlTemplate: 'https://ci.example/{repo}/{branch}', repoPath: REPO }]);
  });

  it.each([
    ['the address cannot be made', 'launcher_url_resolve', 'The address could not be opened: no configuration folder.'],
    ['no browser opens it', 'plugin:shell|open', 'The address could not be opened: no browser. Copy https://ci.example/alpha/main into a browser instead.'],
  ])('says so when %s', async (_, cmd, shown) => {
    await mount();
    native.on(cmd, () => {
      throw cmd === 'plugin:shell|open' ? 'no browser' : 'no configuration folder';
    });
    const box = within(section('Launchers'));
    fireEvent.click(box.getByRole('button', { name: 'Open launcher CI' }));
    expect((await box.findByRole('alert')).textContent).toBe(shown);
  });

  it('adds and removes a launcher', async () => {
    await mount();
    const box = within(section('Launchers'));
    fireEvent.change(box.getByLabelText('Launcher label'), { target: { value: 'Board' } });
    fireEvent.change(box.getByLabelText('Launcher address'), { target: { value: 'https://board.example/{repo}' } });
    fireEvent.click(box.getByRole('button', { name: 'Add launcher' }));
    await box.findByText('Board');
    expect(native.callsOf('launcher_add')).toEqual([{ repo: REPO, label: 'Board', url: 'https://board.example/{repo}' }]);
    fireEvent.click(box.getByRole('button', { name: 'Remove launcher CI' }));
    await waitFor(() => expect(box.queryByText('CI')).toBeNull());
    expect(native.callsOf('launcher_remove')).toEqual([{ repo: REPO, id: 1 }]);
  });
});

describe('bookmarks', () => {
  it.each([
    ['file', '12', 12],
    ['file', '', null],
    ['commit', '', null],
  ])('a %s bookmark with line "%s" is sent with line %s', async (kind, line, sent) => {
    await mount();
    const box = within(section('Bookmarks'));
    fireEvent.change(box.getByLabelText('Bookmark kind'), { target: { value: kind } });
    fireEvent.change(box.getByLabelText('Bookmark target'), { target: { value: 'abc123' } });
    if (kind !== 'commit') fireEvent.change(box.getByLabelText('Bookmark line'), { target: { value: line } });
    else expect(box.queryByLabelText('Bookmark line')).toBeNull();
    fireEvent.change(box.getByLabelText('Bookmark note'), { target: { value: 'look here' } });
    fireEvent.click(box.getByRole('button', { name: 'Add bookmark' }));
    await waitFor(() => expect(native.callsOf('productivity_bookmark_add')).toEqual([{ repo: REPO, kind, target: 'abc123', line: sent, note: 'look here' }]));
  });

  it('refuses a line that is not a whole number from 1 up before sending anything', async () => {
    await mount();
    const box = within(section('Bookmarks'));
    fireEvent.change(box.getByLabelText('Bookmark target'), { target: { value: 'src/a.ts' } });
    fireEvent.change(box.getByLabelText('Bookmark line'), { target: { value: '-3' } });
    expect((box.getByRole('button', { name: 'Add bookmark' }) as HTMLButtonElement).disabled).toBe(true);
    expect(box.getByRole('alert').textContent).toBe('The line must be a whole number from 1 up, or empty.');
    expect(native.callsOf('productivity_bookmark_add')).toEqual([]);
  });

  it.each([
    ['', null],
    [' 7 ', 7],
    ['0', NaN],
    ['1.5', NaN],
    ['4294967296', NaN],
  ])('line %j reads as %s', (text, value) => {
    expect(lineOf(text)).toEqual(value);
  });
});

describe('pinned files', () => {
  it('pins a new file and unpins a shown one through the one toggle', async () => {
    await mount();
    const box = within(section('Pinned files'));
    fireEvent.change(box.getByLabelText('File to pin'), { target: { value: 'src/app.ts' } });
    fireEvent.click(box.getByRole('button', { name: 'Pin' }));
    await box.findByText('src/app.ts');
    fireEvent.click(box.getByRole('button', { name: 'Unpin README.md' }));
    await waitFor(() => expect(box.queryByText('README.md')).toBeNull());
    expect(native.callsOf('productivity_pin_toggle')).toEqual([
      { repo: REPO, file: 'src/app.ts' },
      { repo: REPO, file: 'README.md' },
    ]);
  });

  it('will not "pin" a file that is pinned already, which would unpin it', async () => {
    await mount();
    const box = within(section('Pinned files'));
    fireEvent.change(box.getByLabelText('File to pin'), { target: { value: ' README.md ' } });
    expect((box.getByRole('button', { name: 'Pin' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(box.getByRole('form', { name: 'Pin a file' }));
    expect(native.callsOf('productivity_pin_toggle')).toEqual([]);
  });
});

describe('from the keyboard', () => {
  dropFocusOffDisabled();

  it.each([
    { what: 'the first todo', list: 'Todos', press: 'Remove todo write the release notes', lands: () => within(section('Todos')).getByRole('button', { name: 'Remove todo tidy the build' }) },
    { what: 'the last todo', list: 'Todos', press: 'Remove todo tidy the build', lands: () => within(section('Todos')).getByRole('button', { name: 'Remove todo write the release notes' }) },
    { what: 'the only journal entry', list: 'Journal', press: 'Remove journal entry of 2026-12-01', lands: () => within(section('Journal')).getByLabelText('Day of the entry') },
    { what: 'the only pin', list: 'Pinned files', press: 'Unpin README.md', lands: () => within(section('Pinned files')).getByLabelText('File to pin') },
  ])('removing $what with Enter lands in its list, not on the page', async ({ list, press, lands }) => {
    await mount();
    const button = within(section(list)).getByRole('button', { name: press });
    button.focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(button.isConnected).toBe(false));
    await waitFor(() => expect(document.activeElement).toBe(lands()));
  });

  it('a todo ticked with Space gets the focus back on its box, disabled meanwhile', async () => {
    await mount();
    const box = within(section('Todos')).getByRole('checkbox', { name: /write the release notes/ });
    box.focus();
    await userEvent.keyboard(' ');
    await within(section('Todos')).findByText('All done.');
    await waitFor(() => expect(document.activeElement).toBe(within(section('Todos')).getByRole('checkbox', { name: /write the release notes/ })));
  });

  it('Add todo pressed with Enter leaves the focus in the emptied field, its button disabled now', async () => {
    await mount();
    const todos = within(section('Todos'));
    await userEvent.type(todos.getByLabelText('New todo'), 'ship it');
    todos.getByRole('button', { name: 'Add todo' }).focus();
    await userEvent.keyboard('{Enter}');
    await todos.findByText('ship it');
    await waitFor(() => expect(document.activeElement).toBe(todos.getByLabelText('New todo')));
  });

  it('a remove that fails keeps the row and gives the focus back to its button', async () => {
    native.answer({ todo_remove: () => { throw 'the notes file is locked'; } });
    await mount();
    const button = within(section('Todos')).getByRole('button', { name: 'Remove todo tidy the build' });
    button.focus();
    await userEvent.keyboard('{Enter}');
    await within(section('Todos')).findByText(/the notes file is locked/);
    await waitFor(() => expect(document.activeElement).toBe(button));
  });
});
