// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { keepUnsavedEdits, type UnsavedFile } from '../../lib/unsavedEdits';
import { native } from '../../test/fakeNative';
import { closeRequestedEvent, UnsavedEditsGuard } from './UnsavedEditsGuard';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

// A view holding unsaved text, as the IDE registers itself.
function keeper(initial: UnsavedFile[]) {
  let held = [...initial];
  const saved: UnsavedFile[] = [];
  const stop = keepUnsavedEdits({
    unsaved: (repoPath) => held.filter((f) => repoPath === undefined || f.repoPath === repoPath),
    save: async (files) => {
      saved.push(...files);
      held = held.filter((f) => !files.includes(f));
    },
    discard: (files) => {
      held = held.filter((f) => !files.includes(f));
    },
  });
  return { saved, held: () => held, stop };
}

/** Dispatches the page's close question; true when the page held the close back. */
function tryToLeave(): boolean {
  const e = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(e);
  return e.defaultPrevented;
}

let stops: (() => void)[] = [];
afterEach(() => {
  cleanup();
  stops.forEach((stop) => stop());
  stops = [];
  vi.restoreAllMocks();
});

describe('UnsavedEditsGuard', () => {
  it('lets the window close when nothing is unsaved', () => {
    render(<UnsavedEditsGuard />);
    stops.push(keeper([]).stop);
    expect(tryToLeave()).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('holds the close back over unsaved text, asks, and closes the window itself after Save or Discard', async () => {
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    render(<UnsavedEditsGuard />);
    const a = { repoPath: '/code/alpha', rel: 'src/a.ts' };
    const b = { repoPath: '/code/beta', rel: 'b.ts' };
    const k = keeper([a, b]);
    stops.push(k.stop);

    expect(tryToLeave()).toBe(true);
    let dialog = await screen.findByRole('dialog', { name: 'Save the changes to 2 files?' });
    expect(within(dialog).getByRole('list', { name: 'Unsaved files' }).textContent).toBe('alpha: src/a.tsbeta: b.ts');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(close).not.toHaveBeenCalled();
    expect(k.held()).toEqual([a, b]);

    expect(tryToLeave()).toBe(true);
    dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(close).toHaveBeenCalledTimes(1));
    expect(k.saved).toEqual([a, b]);
    // Saved, the close that follows goes through.
    expect(tryToLeave()).toBe(false);
  });

  it('asks when closing the window ends the program, and closes only once it may', async () => {
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    render(<UnsavedEditsGuard />);
    await waitFor(() => expect(native.listening(closeRequestedEvent)).toBe(true));
    const a = { repoPath: '/code/alpha', rel: 'README.md' };
    const k = keeper([a]);
    stops.push(k.stop);

    native.emit(closeRequestedEvent, null);
    let dialog = await screen.findByRole('dialog', { name: 'Save the changes to README.md?' });
    // Asked again while the question is open: still the one question.
    native.emit(closeRequestedEvent, null);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(close).not.toHaveBeenCalled();

    native.emit(closeRequestedEvent, null);
    dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(close).toHaveBeenCalledTimes(1));
    expect(k.held()).toEqual([]);

    // Nothing unsaved: it closes at once.
    native.emit(closeRequestedEvent, null);
    expect(close).toHaveBeenCalledTimes(2);
  });
});
