import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ModeFlags, StreamDeckButton, WidgetRepoRow } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { DeskSection, moved } from './DeskSection';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { pressFromKeyboard, removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

let bar: string[];
let deck: StreamDeckButton[];
let modes: ModeFlags;
let rows: WidgetRepoRow[];

beforeEach(() => {
  native.reset();
  bar = ['fetch-all', 'open-terminal'];
  deck = [{ id: 'b1', label: 'Fetch', command_id: 'fetch-all', icon: null }];
  modes = { mini_mode_on: false, pip_status_on: true, widget_mode_on: false, widget_repos: ['/code/alpha'] };
  rows = [{ repo_path: '/code/alpha', branch: 'main', dirty: 2, ahead: 0, behind: 0 }];
  native.answer({
    touch_bar_get: () => bar,
    touch_bar_set: (a: Record<string, unknown>) => (bar = a.items as string[]),
    stream_deck_list: () => deck,
    stream_deck_upsert: (a: Record<string, unknown>) => {
      const b = a.button as StreamDeckButton;
      const stored = { ...b, id: b.id || 'new-id' };
      deck = deck.some((x) => x.id === stored.id) ? deck.map((x) => (x.id === stored.id ? stored : x)) : [...deck, stored];
      return stored;
    },
    stream_deck_remove: (a: Record<string, unknown>) => {
      deck = deck.filter((x) => x.id !== a.id);
      return null;
    },
    stream_deck_export: () => JSON.stringify(deck, null, 2),
    window_modes_get: () => modes,
    window_modes_set: (a: Record<string, unknown>) => (modes = a.flags as ModeFlags),
    widget_snapshot: () => rows,
  });
});

function mount() {
  render(
    <ConfirmProvider>
      <DeskSection />
    </ConfirmProvider>,
  );
}

describe('moved', () => {
  it.each([
    [1, -1, ['b', 'a', 'c']],
    [1, 1, ['a', 'c', 'b']],
    [0, -1, ['a', 'b', 'c']],
    [2, 1, ['a', 'b', 'c']],
  ])('moves index %i by %i', (i, by, want) => {
    expect(moved(['a', 'b', 'c'], i, by)).toEqual(want);
  });
});

describe('touch bar', () => {
  it('adds, reorders and removes buttons, storing the whole list each time', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Touch bar buttons' });
    await within(list).findByText('fetch-all');
    await userEvent.type(screen.getByRole('textbox', { name: 'Touch bar button' }), ' commit {Enter}');
    await within(list).findByText('commit');
    await userEvent.click(screen.getByRole('button', { name: 'Move commit up' }));
    await waitFor(() => expect(bar).toEqual(['fetch-all', 'commit', 'open-terminal']));
    await userEvent.click(screen.getByRole('button', { name: 'Remove fetch-all' }));
    await waitFor(() => expect(within(list).queryByText('fetch-all')).toBeNull());
    expect(native.callsOf('touch_bar_set').map((a) => a.items)).toEqual([
      ['fetch-all', 'open-terminal', 'commit'],
      ['fetch-all', 'commit', 'open-terminal'],
      ['commit', 'open-terminal'],
    ]);
    expect((screen.getByRole('button', { name: 'Move commit up' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows a refused save and keeps the typed text', async () => {
    native.on('touch_bar_set', () => {
      throw 'could not save productivity.json: disk full';
    });
    mount();
    await within(await screen.findByRole('list', { name: 'Touch bar buttons' })).findByText('fetch-all');
    await userEvent.type(screen.getByRole('textbox', { name: 'Touch bar button' }), 'push{Enter}');
    expect(await screen.findByText('could not save productivity.json: disk full')).toBeTruthy();
    expect((screen.getByRole('textbox', { name: 'Touch bar button' }) as HTMLInputElement).value).toBe('push');
  });
});

describe('deck buttons', () => {
  it('adds a button with an empty id, edits it in place and removes it after asking', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Deck buttons' });
    await within(list).findByText('Fetch');
    const form = screen.getByRole('form', { name: 'Add a deck button' });
    await userEvent.type(within(form).getByLabelText('Button label'), 'Push');
    await userEvent.type(within(form).getByLabelText('Command'), 'push-all');
    await userEvent.click(within(form).getByRole('button', { name: 'Add deck button' }));
    await within(list).findByText('Push');
    expect(native.callsOf('stream_deck_upsert')[0]).toEqual({ button: { id: '', label: 'Push', command_id: 'push-all', icon: null } });

    await userEvent.click(screen.getByRole('button', { name: 'Edit Push' }));
    const edit = screen.getByRole('form', { name: 'Edit deck button' });
    await userEvent.type(within(edit).getByLabelText('Icon'), 'arrow-up');
    await userEvent.click(within(edit).getByRole('button', { name: 'Save button' }));
    await within(list).findByText(/icon arrow-up/);
    expect(native.callsOf('stream_deck_upsert')[1]).toEqual({ button: { id: 'new-id', label: 'Push', command_id: 'push-all', icon: 'arrow-up' } });
    expect(within(list).getAllByRole('listitem')).toHaveLength(2);

    await userEvent.click(screen.getByRole('button', { name: 'Remove Fetch' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(within(list).queryByText('Fetch')).toBeNull());
    expect(native.callsOf('stream_deck_remove')).toEqual([{ id: 'b1' }]);
  });

  it('shows the exported text, and an export failure', async () => {
    mount();
    await screen.findByText('Fetch');
    await userEvent.click(screen.getByRole('button', { name: 'Export deck' }));
    const text = (await screen.findByRole('textbox', { name: 'Exported deck' })) as HTMLTextAreaElement;
    expect(JSON.parse(text.value)).toEqual(deck);
    expect(text.readOnly).toBe(true);

    native.on('stream_deck_export', () => {
      throw 'JSON error: bad text';
    });
    await userEvent.click(screen.getByRole('button', { name: 'Export deck' }));
    expect(await screen.findByText('JSON error: bad text')).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Exported deck' })).toBeNull();
  });
});

describe('window modes and the widget', () => {
  it('stores a switched mode with the other flags kept and refreshes the widget when its repositories change', async () => {
    mount();
    const floating = await screen.findByRole('switch', { name: 'Floating status' });
    expect(floating.getAttribute('aria-checked')).toBe('true');
    await userEvent.click(screen.getByRole('switch', { name: 'Mini mode' }));
    await waitFor(() => expect(screen.getByRole('switch', { name: 'Mini mode' }).getAttribute('aria-checked')).toBe('true'));
    expect(native.callsOf('window_modes_set')[0]).toEqual({
      flags: { mini_mode_on: true, pip_status_on: true, widget_mode_on: false, widget_repos: ['/code/alpha'] },
    });

    const widget = screen.getByRole('region', { name: 'Widget snapshot' });
    await within(widget).findByText('2 changed paths · 0 ahead · 0 behind');
    const before = native.callsOf('widget_snapshot').length;
    rows = [...rows, { repo_path: '/code/beta', branch: null, dirty: 0, ahead: 1, behind: 3 }];
    await userEvent.type(screen.getByRole('textbox', { name: 'Widget repository' }), '/code/beta{Enter}');
    await within(widget).findByText('/code/beta');
    expect(within(widget).getByText('no branch')).toBeTruthy();
    expect(within(widget).getByText('clean · 1 ahead · 3 behind')).toBeTruthy();
    expect(native.callsOf('widget_snapshot').length).toBe(before + 1);
    expect(modes.widget_repos).toEqual(['/code/alpha', '/code/beta']);
  });

  it('shows a refused row its own error and the rows beside it as they are', async () => {
    const refusal = 'git error: /code/beta/untracked/n/.git/HEAD is not a regular file but a named pipe. git status would wait on it';
    rows = [
      { repo_path: '/code/beta', branch: 'main', dirty: 0, ahead: 0, behind: 0, error: refusal },
      ...rows,
    ];
    mount();
    const list = await screen.findByRole('list', { name: 'Widget rows' });
    const [refused, readable] = await within(list).findAllByRole('listitem');
    expect(within(refused).getByText('/code/beta')).toBeTruthy();
    expect(within(refused).getByRole('alert').textContent).toBe(refusal);
    expect(within(refused).queryByText(/ahead/)).toBeNull();
    expect(within(readable).getByText('2 changed paths · 0 ahead · 0 behind')).toBeTruthy();
    expect(within(readable).queryByRole('alert')).toBeNull();
  });

  it('shows why the modes or the widget could not be read', async () => {
    native.on('window_modes_get', () => {
      throw 'productivity.json could not be read: permission denied';
    });
    native.on('widget_snapshot', () => {
      throw 'git: not a repository';
    });
    mount();
    expect(await screen.findByText('productivity.json could not be read: permission denied')).toBeTruthy();
    expect(await screen.findByText('git: not a repository')).toBeTruthy();
    expect(screen.queryByRole('switch', { name: 'Mini mode' })).toBeNull();
  });
});

describe('removing a desk row from the keyboard', () => {
  dropFocusOffDisabled();
  const form = (name: string, field: string) => () => within(screen.getByRole('form', { name })).getByLabelText(field);
  it.each([
    { what: 'the first touch bar button', gone: 'Remove fetch-all', lands: () => screen.getByRole('button', { name: 'Remove open-terminal' }) },
    { what: 'the last touch bar button', gone: 'Remove open-terminal', lands: () => screen.getByRole('button', { name: 'Remove fetch-all' }) },
    { what: 'the only deck button', gone: 'Remove Fetch', confirm: 'Remove', lands: form('Add a deck button', 'Button label') },
    { what: 'the only widget repository', gone: 'Remove /code/alpha from the widget', lands: form('Add a widget repository', 'Widget repository') },
  ])('removing $what lands on the next Remove or the field to add one, not on the page', async ({ gone, confirm, lands }) => {
    mount();
    await removeLandsOn(await screen.findByRole('button', { name: gone }), lands, confirm);
  });

  it.each([
    { what: 'up, still movable up', start: ['fetch-all', 'push', 'terminal'], press: 'Move terminal up', order: ['fetch-all', 'terminal', 'push'], lands: 'Move terminal up' },
    { what: 'up to the top', start: ['push', 'fetch-all', 'terminal'], press: 'Move fetch-all up', order: ['fetch-all', 'push', 'terminal'], lands: 'Move fetch-all down' },
    { what: 'down to the end', start: ['fetch-all', 'push', 'terminal'], press: 'Move push down', order: ['fetch-all', 'terminal', 'push'], lands: 'Move push up' },
  ])('moving a touch bar button $what keeps the keyboard on it in its new place', async ({ start, press, order, lands }) => {
    bar = start;
    mount();
    const list = await screen.findByRole('list', { name: 'Touch bar buttons' });
    await pressFromKeyboard(await within(list).findByRole('button', { name: press }));
    await waitFor(() => expect(within(list).getAllByRole('listitem').map((li) => li.textContent?.replace(/UpDownRemove$/, ''))).toEqual(order));
    await waitFor(() => expect(document.activeElement).toBe(within(list).getByRole('button', { name: lands })));
  });

  it('removing the only touch bar button lands on the field to add one', async () => {
    bar = ['fetch-all'];
    mount();
    await removeLandsOn(await screen.findByRole('button', { name: 'Remove fetch-all' }), form('Add a touch bar button', 'Touch bar button'));
  });
});
