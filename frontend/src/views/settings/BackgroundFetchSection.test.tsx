import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig } from '../../api/types';
import { AppProvider } from '../../state/app';
import { native } from '../../test/fakeNative';
import { BackgroundFetchSection } from './BackgroundFetchSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = (over: Partial<AppConfig> = {}) =>
  ({ roots: [], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [], auto_fetch: false,
     auto_fetch_interval_secs: 0, ...over }) as AppConfig;

function mount() {
  render(
    <AppProvider>
      <BackgroundFetchSection />
    </AppProvider>,
  );
}

const saved = () => native.callsOf('save_config').map((c) => {
  const cfg = c.cfg as AppConfig;
  return [cfg.auto_fetch, cfg.auto_fetch_interval_secs];
});

beforeEach(() => {
  native.reset();
  native.answer({ load_config: config(), save_config: null });
});

describe('background fetch', () => {
  it('turns on with a quarter-hour period and saves a new period', async () => {
    mount();
    const toggle = await screen.findByRole('switch', { name: 'Fetch in the background' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText('Off: repositories are fetched only when you ask.')).toBeTruthy();
    expect(screen.queryByRole('combobox')).toBeNull();

    await userEvent.click(toggle);
    await waitFor(() => expect(saved()).toEqual([[true, 900]]));
    const period = await screen.findByRole('combobox', { name: 'How often' });
    expect(screen.getByText(/fetched every 15 minutes/)).toBeTruthy();

    await userEvent.selectOptions(period, 'every 60 minutes');
    await waitFor(() => expect(saved()).toEqual([[true, 900], [true, 3600]]));
  });

  it('counts an interval without the switch as off, and keeps the period when turned off', async () => {
    native.answer({ load_config: config({ auto_fetch: false, auto_fetch_interval_secs: 90 }) });
    mount();
    const toggle = await screen.findByRole('switch', { name: 'Fetch in the background' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    await userEvent.click(toggle);
    await waitFor(() => expect(saved()).toEqual([[true, 90]]));
    // A period set by hand is offered as it stands.
    expect(await screen.findByRole('option', { name: 'every 90 seconds' })).toBeTruthy();
    await userEvent.click(screen.getByRole('switch', { name: 'Fetch in the background' }));
    await waitFor(() => expect(saved()).toEqual([[true, 90], [false, 90]]));
  });

  it('says when the setting was not saved', async () => {
    native.on('save_config', () => {
      throw 'io error: Permission denied (os error 13)';
    });
    mount();
    await userEvent.click(await screen.findByRole('switch', { name: 'Fetch in the background' }));
    expect(
      await screen.findByText('io error: Permission denied (os error 13) The setting was not saved; try again.'),
    ).toBeTruthy();
  });
});
