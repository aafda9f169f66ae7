import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, SecurityEventSpoolStatus, StartupChecks } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import SettingsView from './SettingsView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const baseConfig = {
  roots: ['/code'],
  extra_paths: [],
  max_depth: 4,
  theme: 'dark',
  forge_hosts: [],
  telemetry_enabled: true,
} as unknown as AppConfig;

const known: StartupChecks = {
  git_version: 'git version 2.39.5',
  identity_name: 'Ada Lovelace',
  identity_email: 'ada@example.com',
  credential_helper: 'libsecret',
};

const upToDate: SecurityEventSpoolStatus = {
  pending: 0,
  capacity: 256,
  retrying: 0,
  overflow_dropped_total: 0,
  undelivered_dropped_total: 0,
  next_retry_at: null,
  last_delivery_at: null,
  last_error: null,
  available: true,
  summary: 'Security event delivery is up to date.',
};

function mount() {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <SettingsView section="general" />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
}

beforeEach(() => {
  native.reset();
  native.answer({
    load_config: baseConfig,
    discover_repos: [],
    repo_status: null,
    startup_checks: known,
    autostart_status: false,
    security_event_spool_status: upToDate,
    mcp_security_status: {
      authenticated: true,
      browser_access: false,
      generation: 1,
      approval_expires_at: null,
      pending_action: null,
      smoke_mode: false,
    },
  });
});

describe('autostart', () => {
  it('switches the entry on and shows the state the native side reports afterwards', async () => {
    let enabled = false;
    native.on('autostart_set', (args) => {
      enabled = args.enabled as boolean;
      return null;
    });
    native.on('autostart_status', () => enabled);
    mount();
    const toggle = await screen.findByRole('switch', { name: 'Start at sign-in' });
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('false'));
    await userEvent.click(toggle);
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('true'));
    expect(native.callsOf('autostart_set')).toEqual([{ enabled: true }]);
  });

  it('shows why the entry could not be written and keeps the old state', async () => {
    native.on('autostart_set', () => {
      throw 'Permission denied (os error 13)';
    });
    mount();
    const toggle = await screen.findByRole('switch', { name: 'Start at sign-in' });
    await userEvent.click(toggle);
    expect((await screen.findByRole('alert')).textContent).toBe('Permission denied (os error 13)');
    expect(toggle.getAttribute('aria-checked')).toBe('false');
  });
});

describe('usage statistics', () => {
  it('toggles the telemetry setting of the config and nothing else', async () => {
    native.answer({ save_config: null });
    mount();
    const toggle = await screen.findByRole('switch', { name: 'Send anonymous usage statistics' });
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    await userEvent.click(toggle);
    await waitFor(() => expect(native.callsOf('save_config')).toHaveLength(1));
    expect(native.callsOf('save_config')[0].cfg).toEqual({ ...baseConfig, telemetry_enabled: false });
  });

  it('sends the settings as they were read with each save, so another process’s keys stay', async () => {
    native.answer({ save_config: null });
    mount();
    const toggle = await screen.findByRole('switch', { name: 'Send anonymous usage statistics' });
    await userEvent.click(toggle);
    await waitFor(() => expect(native.callsOf('save_config')).toHaveLength(1));
    expect(native.callsOf('save_config')[0].base).toEqual(baseConfig);
    await userEvent.click(toggle);
    await waitFor(() => expect(native.callsOf('save_config')).toHaveLength(2));
    expect(native.callsOf('save_config')[1]).toEqual({
      cfg: { ...baseConfig, telemetry_enabled: true },
      base: { ...baseConfig, telemetry_enabled: false },
    });
  });

  it('says the choice was not saved when saving fails', async () => {
    native.on('save_config', () => {
      throw 'io error: Read-only file system';
    });
    mount();
    await userEvent.click(await screen.findByRole('switch', { name: 'Send anonymous usage statistics' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'io error: Read-only file system Your choice was not saved; try again.',
    );
  });
});

describe('git checks', () => {
  it('shows what Git knows and offers a change only on request', async () => {
    mount();
    const list = await screen.findByLabelText('Git checks');
    expect(within(list).getByText('git version 2.39.5')).toBeTruthy();
    expect(within(list).getByText('libsecret')).toBeTruthy();
    expect(within(list).getByText('Ada Lovelace')).toBeTruthy();
    expect(screen.queryByRole('form', { name: 'Git identity' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Change name or email' }));
    expect((screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement).value).toBe('Ada Lovelace');
  });

  it('asks for a missing identity, saves it and checks again', async () => {
    let checks: StartupChecks = { ...known, identity_name: null, identity_email: null };
    native.on('startup_checks', () => checks);
    native.on('git_global_identity_set', (args) => {
      checks = { ...known, identity_name: String(args.name).trim(), identity_email: String(args.email).trim() };
      return null;
    });
    mount();
    const form = await screen.findByRole('form', { name: 'Git identity' });
    expect(within(form).getByText('Git needs your name and email address to make commits.')).toBeTruthy();
    await userEvent.type(within(form).getByRole('textbox', { name: 'Name' }), ' Grace Hopper ');
    await userEvent.type(within(form).getByRole('textbox', { name: 'Email' }), 'grace@example.com');
    await userEvent.click(within(form).getByRole('button', { name: 'Save to Git' }));
    await waitFor(() => expect(screen.queryByRole('form', { name: 'Git identity' })).toBeNull());
    expect(native.callsOf('git_global_identity_set')).toEqual([{ name: ' Grace Hopper ', email: 'grace@example.com' }]);
    expect(within(screen.getByLabelText('Git checks')).getByText('Grace Hopper')).toBeTruthy();
    expect(native.callsOf('startup_checks')).toHaveLength(2);
  });

  it('shows the refusal text and keeps what was typed', async () => {
    native.answer({ startup_checks: { ...known, identity_email: null } });
    native.on('git_global_identity_set', () => {
      throw 'invalid argument: An email address needs an @.';
    });
    mount();
    const form = await screen.findByRole('form', { name: 'Git identity' });
    await userEvent.type(within(form).getByRole('textbox', { name: 'Email' }), 'ada.example.com');
    await userEvent.click(within(form).getByRole('button', { name: 'Save to Git' }));
    expect((await within(form).findByRole('alert')).textContent).toBe('invalid argument: An email address needs an @.');
    expect((within(form).getByRole('textbox', { name: 'Email' }) as HTMLInputElement).value).toBe('ada.example.com');
  });

  it('says what to do when Git is missing', async () => {
    native.answer({
      startup_checks: { git_version: null, identity_name: null, identity_email: null, credential_helper: null },
    });
    mount();
    expect((await screen.findByRole('status')).textContent).toBe(
      'Git was not found on this computer. Install Git, then check again.',
    );
    expect(screen.queryByRole('form', { name: 'Git identity' })).toBeNull();
    native.answer({ startup_checks: known });
    await userEvent.click(screen.getByRole('button', { name: 'Check again' }));
    expect(await screen.findByText('git version 2.39.5')).toBeTruthy();
  });
});

describe('security event reports', () => {
  it('shows the sentence and the counts the spool reports, and reads them again on Refresh', async () => {
    native.answer({
      security_event_spool_status: {
        ...upToDate,
        pending: 2,
        retrying: 1,
        next_retry_at: '2030-01-01T10:00:00Z',
        last_error: 'No registered QVX account device is available for security event delivery.',
        summary:
          '2 security event(s) are stored. Last delivery error: No registered QVX account device is available for security event delivery.',
      },
    });
    mount();
    expect(await screen.findByText(/^2 security event\(s\) are stored\. Last delivery error/)).toBeTruthy();
    const facts = screen.getByLabelText('Security event spool');
    expect(within(facts).getByText('2 of at most 256, 1 after a failed attempt')).toBeTruthy();
    expect(within(facts).getByText('never')).toBeTruthy();
    expect(
      within(facts).getByText('No registered QVX account device is available for security event delivery.'),
    ).toBeTruthy();
    expect(within(facts).queryByText('Lost')).toBeNull();

    native.answer({
      security_event_spool_status: {
        ...upToDate,
        undelivered_dropped_total: 3,
        summary:
          '0 security event(s) are stored for authenticated delivery. 3 event(s) were dropped without delivery because they were too old or the service refused them.',
      },
    });
    await userEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(await screen.findByText(/3 event\(s\) were dropped without delivery/)).toBeTruthy();
    expect(
      within(screen.getByLabelText('Security event spool')).getByText(
        '0 discarded when the spool was full, 3 dropped undelivered',
      ),
    ).toBeTruthy();
    expect(native.callsOf('security_event_spool_status')).toHaveLength(2);
  });

  it('shows only the sentence when the spool cannot be read, and the call failure when there is no answer', async () => {
    native.answer({
      security_event_spool_status: {
        ...upToDate,
        available: false,
        summary: 'Security event delivery status is temporarily unavailable. Local Git remains fully usable.',
      },
    });
    mount();
    expect(await screen.findByText(/temporarily unavailable/)).toBeTruthy();
    expect(screen.queryByLabelText('Security event spool')).toBeNull();

    native.on('security_event_spool_status', () => {
      throw 'Command security_event_spool_status not found';
    });
    await userEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Command security_event_spool_status not found');
  });
});
