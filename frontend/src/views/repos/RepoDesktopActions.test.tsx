import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { RepoRow } from './RepoListView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

// Two rows as the list shows them; the second has a name with a space.
function mount() {
  const onOpen = vi.fn();
  render(
    <div role="list">
      <RepoRow entry={{ repo: { path: '/code/alpha', name: 'alpha', parent: '/code' } }} index={0} selected onOpen={onOpen} />
      <RepoRow
        entry={{ repo: { path: '/code/my beta', name: 'my beta', parent: '/code' } }}
        index={1}
        selected={false}
        onOpen={onOpen}
      />
    </div>,
  );
  return onOpen;
}

beforeEach(() => native.reset());

describe('repository row desktop actions', () => {
  it('opens a terminal or the file manager at that repository without opening it', async () => {
    native.answer({ open_in_shell: null, reveal_repo_file: null });
    const onOpen = mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Open terminal in my beta' }));
    await waitFor(() => expect(native.callsOf('open_in_shell')).toEqual([{ path: '/code/my beta' }]));
    await userEvent.click(screen.getByRole('button', { name: 'Show alpha in file manager' }));
    await waitFor(() => expect(native.callsOf('reveal_repo_file')).toEqual([{ path: '/code/alpha', file: '' }]));
    expect(onOpen).not.toHaveBeenCalled();
    // Only the selected row's actions are tab stops, as with the rows themselves.
    expect(screen.getByRole('button', { name: 'Open terminal in alpha' }).tabIndex).toBe(0);
    expect(screen.getByRole('button', { name: 'Open terminal in my beta' }).tabIndex).toBe(-1);
  });

  it('shows on the row why no terminal opened', async () => {
    const text = 'No terminal could be started. Install one of x-terminal-emulator, gnome-terminal, konsole or xterm.';
    native.on('open_in_shell', () => {
      throw text;
    });
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Open terminal in alpha' }));
    const row = screen.getByRole('button', { name: 'Open terminal in alpha' }).closest('[role="listitem"]') as HTMLElement;
    expect((await within(row).findByRole('alert')).textContent).toBe(text);
    // The next try clears the old failure.
    native.on('open_in_shell', () => null);
    await userEvent.click(within(row).getByRole('button', { name: 'Open terminal in alpha' }));
    await waitFor(() => expect(within(row).queryByRole('alert')).toBeNull());
  });
});
