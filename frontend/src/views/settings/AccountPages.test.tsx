import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { WebsiteAccountPrivacyProjection, WebsiteAccountProfileProjection, WebsiteAccountSecurityProjection } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { pressFromKeyboard } from '../../test/pressRemove';
import { AccountPages } from './AccountPages';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const origin = 'https://account.zorvharbor.com';
const profile: WebsiteAccountProfileProjection = {
  display_name: 'Ada Lovelace',
  email: 'ada@example.test',
  status: 'active',
  role: 'customer',
  email_verified: true,
  email_verified_at: '2026-01-02T03:04:05Z',
  last_login_at: null,
  created_at: '2025-06-01T10:00:00Z',
  updated_at: '2026-12-01T10:00:00Z',
};
const privacy = (account: boolean, intake = true): WebsiteAccountPrivacyProjection => ({
  policy_url: `${origin}/privacy`,
  terms_url: `${origin}/terms`,
  telemetry: {
    account_enabled: account,
    server_intake_enabled: intake,
    effective_enabled: account && intake,
    identity_linkage: 'none',
    desktop_opt_out_supported: true,
  },
});
const me = '0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b10';
const other = '5d1c7a3e-2b4f-4c6d-8e9a-0f1b2c3d4e5f';
const entry = (id: string, name: string, status: string) => ({
  id,
  name,
  status,
  expires_at: '2027-03-01T00:00:00Z',
  last_used_at: '2026-12-20T08:00:00Z',
  revoked_at: status === 'revoked' ? '2026-12-28T00:00:00Z' : null,
});
const security = (otherStatus: string): WebsiteAccountSecurityProjection => ({
  mfa: { enabled: true },
  email: { verified: true, verified_at: '2026-01-02T03:04:05Z' },
  current_device_id: me,
  desktop_devices: [
    { ...entry(me, 'QVX desktop', 'active'), current: true },
    { ...entry(other, 'Old laptop', otherStatus), current: false },
  ],
  trusted_browsers: [entry('b-1', 'Browser on this desk', 'active')],
});
const handoff = (action: string, path: string) => ({
  action,
  url: `${origin}${path}`,
  path,
  open_in: 'external_browser',
  requires_authentication: true,
  requires_mfa: true,
  requires_trusted_browser: true,
  refresh_sections: [action],
});
const retry =
  'Local telemetry is disabled, but the QVX account preference was not confirmed by the server and still needs retry. The QVX account service timed out. Try again.';

const settle = () => act(async () => {});
const alerts = () => screen.queryAllByRole('alert').map((a) => a.textContent);
const telemetry = () => screen.getByRole('switch', { name: 'Share anonymous telemetry' });

beforeEach(() => {
  native.reset();
  native.answer({
    website_account_profile: profile,
    website_account_privacy: privacy(true),
    website_account_security: security('active'),
    website_account_center: {
      id: 'acct-1',
      display_name: 'Ada Lovelace',
      email: 'ada@example.test',
      status: 'active',
      role: 'customer',
      email_verified: true,
      can_open_admin: false,
      sections: { profile: '', security: '', developer: '', privacy: '', extensions: '' },
    },
    'plugin:shell|open': null,
  });
});

describe('AccountPages', () => {
  it('renames in Profile and shows the name the service saved', async () => {
    native.on('website_account_profile_update', (args) => ({ ...profile, display_name: String(args.displayName).trim() }));
    render(<ConfirmProvider><AccountPages /></ConfirmProvider>);
    fireEvent.click(screen.getByRole('tab', { name: 'Profile' }));
    await settle();
    expect(screen.getByText('ada@example.test')).toBeTruthy();
    expect(screen.getByText('Never')).toBeTruthy();
    const input = screen.getByLabelText('Display name') as HTMLInputElement;
    expect(input.value).toBe('Ada Lovelace');
    fireEvent.change(input, { target: { value: '  Grace Hopper ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    await settle();
    expect(native.callsOf('website_account_profile_update')).toEqual([{ displayName: '  Grace Hopper ' }]);
    expect(input.value).toBe('Grace Hopper');
    expect(screen.getByRole('status').textContent).toBe('Saved as Grace Hopper.');
  });

  it('opens on the Center; Developer and Extensions show their views or why they could not load', async () => {
    const refused = 'QVX account response was invalid: the developer projection did not match contract v1.';
    native.on('website_account_developer', () => {
      throw refused;
    });
    native.answer({
      website_account_extensions: {
        program: { intake_enabled: true, runtime_ready: false, submissions_open: false, submission_reason: 'Not yet open.' },
        interests: [],
      },
    });
    render(
      <ConfirmProvider>
        <AccountPages />
      </ConfirmProvider>,
    );
    await settle();
    expect(screen.getByRole('region', { name: 'Center' }).textContent).toContain('customer');
    fireEvent.click(screen.getByRole('tab', { name: 'Developer' }));
    await settle();
    expect(alerts()).toContain(refused);
    fireEvent.click(screen.getByRole('tab', { name: 'Extensions' }));
    await settle();
    expect(screen.getByText(/Not yet open\./)).toBeTruthy();
    expect(screen.getByText('You have not sent an extension idea.')).toBeTruthy();
  });

  it('shows the rule text the native side answers for a bad name, and a view that did not load', async () => {
    const rule = 'invalid argument: Display name must be between 2 and 120 characters without control characters.';
    native.on('website_account_profile_update', () => {
      throw rule;
    });
    render(<ConfirmProvider><AccountPages /></ConfirmProvider>);
    fireEvent.click(screen.getByRole('tab', { name: 'Profile' }));
    await settle();
    fireEvent.change(screen.getByLabelText('Display name'), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    await settle();
    expect(alerts()).toContain(rule);
  });

  it('turns telemetry off and on in Privacy, says whether it is in effect, and opens links in the browser', async () => {
    const answers = [privacy(false), privacy(true, false)];
    native.on('website_account_privacy_update', () => answers.shift());
    render(<ConfirmProvider><AccountPages /></ConfirmProvider>);
    fireEvent.click(screen.getByRole('tab', { name: 'Privacy' }));
    await settle();
    expect(screen.getByText(/Telemetry is on/)).toBeTruthy();
    expect(telemetry().getAttribute('aria-checked')).toBe('true');

    fireEvent.click(telemetry());
    await settle();
    expect(native.callsOf('website_account_privacy_update')).toEqual([{ telemetryEnabled: false }]);
    expect(telemetry().getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText('This installation sends no telemetry.')).toBeTruthy();

    fireEvent.click(telemetry());
    await settle();
    expect(screen.getByText(/takes no telemetry at present/)).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Privacy policy' }));
    await settle();
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: `${origin}/privacy` }]);
  });

  it('an unconfirmed change shows the retry text and the switch off', async () => {
    native.on('website_account_privacy_update', () => {
      throw retry;
    });
    render(<ConfirmProvider><AccountPages /></ConfirmProvider>);
    fireEvent.click(screen.getByRole('tab', { name: 'Privacy' }));
    await settle();
    fireEvent.click(telemetry());
    await settle();
    expect(alerts()).toContain(retry);
    expect(telemetry().getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText(/sends no telemetry until the account service confirms/)).toBeTruthy();
  });

  it('Security lists devices and browsers, revokes the other device once confirmed, and disconnects this one', async () => {
    native.answer({ website_account_device_revoke: security('revoked'), website_account_disconnect: {} });
    const onDisconnect = vi.fn();
    render(
      <ConfirmProvider>
        <AccountPages onDisconnect={onDisconnect} />
      </ConfirmProvider>,
    );
    fireEvent.click(screen.getByRole('tab', { name: 'Security' }));
    await settle();
    const devices = screen.getByRole('list', { name: 'Desktop devices' });
    expect(devices.textContent).toContain('Old laptop');
    expect(screen.getByRole('list', { name: 'Trusted browsers' }).textContent).toContain('Browser on this desk');
    // This device offers no revocation, only the disconnect.
    expect(screen.getAllByRole('button', { name: 'Revoke' })).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Revoke' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await settle();
    expect(native.callsOf('website_account_device_revoke')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Revoke' }));
    await settle();
    fireEvent.click(screen.getByRole('dialog').querySelector('button.qm-btn-danger')!);
    await settle();
    expect(native.callsOf('website_account_device_revoke')).toEqual([{ deviceId: other }]);
    expect(devices.textContent).toContain('revoked');
    expect(screen.queryAllByRole('button', { name: 'Revoke' })).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: 'Disconnect this one' }));
    await settle();
    fireEvent.click(screen.getByRole('dialog').querySelector('button.qm-btn-danger')!);
    await settle();
    expect(native.callsOf('website_account_disconnect')).toHaveLength(1);
    expect(onDisconnect).toHaveBeenCalled();
  });

  it('manage in the browser opens the checked address, refreshes the page, and shows why it could not', async () => {
    native.answer({ website_account_handoff: handoff('security', '/account/security-devices') });
    render(<ConfirmProvider><AccountPages /></ConfirmProvider>);
    fireEvent.click(screen.getByRole('tab', { name: 'Security' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Manage in the browser' }));
    await settle();
    expect(native.callsOf('website_account_handoff')).toEqual([{ action: 'security' }]);
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: `${origin}/account/security-devices` }]);
    expect(native.callsOf('website_account_security')).toHaveLength(2);

    const refused = 'QVX account response was invalid: the handoff projection did not match contract v1.';
    native.on('website_account_handoff', () => {
      throw refused;
    });
    fireEvent.click(screen.getByRole('tab', { name: 'Privacy' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Manage in the browser' }));
    await settle();
    expect(alerts()).toContain(refused);
    expect(native.callsOf('plugin:shell|open')).toHaveLength(1);
  });
});

describe('revoking another device from the keyboard', () => {
  dropFocusOffDisabled();
  it('lands on the revoked row’s status line, out of the Tab order, rather than the page or the next device’s Revoke', async () => {
    const spare = { ...entry('7e2a', 'Spare desktop', 'active'), current: false };
    const before = security('active');
    native.answer({
      website_account_security: { ...before, desktop_devices: [...before.desktop_devices, spare] },
      website_account_device_revoke: () => {
        const after = security('revoked');
        return { ...after, desktop_devices: [...after.desktop_devices, spare] };
      },
    });
    render(
      <ConfirmProvider>
        <AccountPages />
      </ConfirmProvider>,
    );
    fireEvent.click(screen.getByRole('tab', { name: 'Security' }));
    const devices = await screen.findByRole('list', { name: 'Desktop devices' });
    const row = within(devices).getByText('Old laptop').closest('li')!;
    const revoke = within(row).getByRole('button', { name: 'Revoke' });
    await pressFromKeyboard(revoke, 'Revoke');
    await waitFor(() => expect(revoke.isConnected).toBe(false));
    await waitFor(() => expect(document.activeElement?.textContent).toMatch(/^Revoked /));
    expect(row.contains(document.activeElement)).toBe(true);
    expect((document.activeElement as HTMLElement).tabIndex).toBe(-1);
    // The spare device keeps its Revoke, untouched by the focus.
    expect(within(devices).getByText('Spare desktop').closest('li')!.querySelector('button')!.textContent).toBe('Revoke');
  });
});
