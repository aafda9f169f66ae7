// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HotkeySlot } from '../../api/types';
import { native } from '../../test/fakeNative';
import { HotkeySlotsDialog, useRepoHotkeys } from './HotkeySlots';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const repos = [
  { path: '/code/alpha', name: 'alpha' },
  { path: '/code/beta', name: 'beta' },
];

let slots: HotkeySlot[];

beforeEach(() => {
  native.reset();
  slots = [{ slot: 1, repo_path: '/code/alpha' }];
  native.answer({
    prod_hotkey_slots_list: () => [...slots],
    prod_hotkey_slot_set: ({ req }: Record<string, unknown>) => {
      const { slot, repo_path } = req as HotkeySlot;
      slots = [...slots.filter((s) => s.slot !== slot), { slot, repo_path }];
      return [...slots];
    },
    prod_hotkey_slot_clear: ({ slot }: Record<string, unknown>) => {
      slots = slots.filter((s) => s.slot !== slot);
      return [...slots];
    },
  });
});
afterEach(cleanup);

const picker = (slot: number) => screen.getByLabelText(`Repository on Alt+${slot}`) as HTMLSelectElement;

describe('assigning slots', () => {
  it('shows the stored slots and assigns or frees a slot with the answer of the command', async () => {
    render(<HotkeySlotsDialog repos={repos} onClose={() => undefined} />);
    await waitFor(() => expect(picker(1).value).toBe('/code/alpha'));
    expect(picker(2).value).toBe('');

    fireEvent.change(picker(2), { target: { value: '/code/beta' } });
    await waitFor(() => expect(picker(2).value).toBe('/code/beta'));
    expect(native.callsOf('prod_hotkey_slot_set')).toEqual([{ req: { slot: 2, repo_path: '/code/beta' } }]);

    fireEvent.change(picker(1), { target: { value: '' } });
    await waitFor(() => expect(picker(1).value).toBe(''));
    expect(native.callsOf('prod_hotkey_slot_clear')).toEqual([{ slot: 1 }]);
  });

  it('keeps a slot on a folder the list does not show, and shows a refused change with the old value kept', async () => {
    slots = [{ slot: 4, repo_path: '/elsewhere/old' }];
    native.on('prod_hotkey_slot_set', () => {
      throw 'slot 4 out of range (1..=9)';
    });
    render(<HotkeySlotsDialog repos={repos} onClose={() => undefined} />);
    await waitFor(() => expect(picker(4).value).toBe('/elsewhere/old'));
    fireEvent.change(picker(4), { target: { value: '/code/beta' } });
    expect((await screen.findByRole('alert')).textContent).toBe('Alt+4 could not be changed: slot 4 out of range (1..=9). Pick the repository again.');
    expect(picker(4).value).toBe('/elsewhere/old');
  });

  it('says when the slots cannot be read', async () => {
    native.on('prod_hotkey_slots_list', () => {
      throw 'navigation.json: expected value at line 1';
    });
    render(<HotkeySlotsDialog repos={repos} onClose={() => undefined} />);
    expect((await screen.findByRole('alert')).textContent).toBe(
      'The hotkeys could not be read: navigation.json: expected value at line 1. Close this dialog and open it again.',
    );
    expect(screen.queryByLabelText('Repository on Alt+1')).toBeNull();
  });
});

describe('jumping with the keys', () => {
  function Keys({ onOpen, onMessage }: { onOpen: (p: string) => void; onMessage: (t: string) => void }) {
    useRepoHotkeys(onOpen, onMessage);
    return <input aria-label="somewhere to type" />;
  }

  it.each([
    ['an assigned slot opens its repository', () => '/code/beta', { open: '/code/beta' }],
    ['a free slot says how to assign one', () => null, { message: 'No repository is on Alt+3. Assign one with Hotkeys… in the repository list.' }],
    [
      'a failure says what to do',
      () => {
        throw 'navigation store locked';
      },
      { message: 'Alt+3 could not be read: navigation store locked. Try the key again.' },
    ],
  ])('%s', async (_, resolve, expected) => {
    native.on('prod_hotkey_resolve', resolve);
    const onOpen = vi.fn();
    const onMessage = vi.fn();
    render(<Keys onOpen={onOpen} onMessage={onMessage} />);
    // Works while typing in a field too: the key carries a modifier.
    fireEvent.keyDown(screen.getByLabelText('somewhere to type'), { key: '3', altKey: true });
    await waitFor(() => expect(onOpen.mock.calls.length + onMessage.mock.calls.length).toBe(1));
    expect(native.callsOf('prod_hotkey_resolve')).toEqual([{ slot: 3 }]);
    if ('open' in expected) expect(onOpen).toHaveBeenCalledWith(expected.open);
    else expect(onMessage).toHaveBeenCalledWith(expected.message);
  });

  it('leaves the repository tab keys (Ctrl+digit) and plain digits alone', async () => {
    native.on('prod_hotkey_resolve', () => '/code/beta');
    render(<Keys onOpen={vi.fn()} onMessage={vi.fn()} />);
    fireEvent.keyDown(window, { key: '3', ctrlKey: true });
    fireEvent.keyDown(window, { key: '3' });
    fireEvent.keyDown(window, { key: '0', altKey: true });
    await new Promise((r) => setTimeout(r, 10));
    expect(native.callsOf('prod_hotkey_resolve')).toEqual([]);
  });
});
