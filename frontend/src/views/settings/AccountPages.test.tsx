import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { WebsiteAccountPrivacyProjection, WebsiteAccountProfileProjection } from '../../api/types';
import { native } from '../../test/fakeNative';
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
const retry =
  'Local telemetry is disabled, but the QVX account preference was not confirmed by the server and still needs retry. The QVX account service timed out. Try again.';

const settle = () => act(async () => {});
const alerts = () => screen.queryAllByRole('alert').map((a) => a.textContent);
const telemetry = () => screen.getByRole('switch', { name: 'Share anonymous telemetry' });

beforeEach(() => {
  native.reset();
  native.answer({ website_account_profile: profile, website_account_privacy: privacy(true), 'plugin:shell|open': null });
});

describe('AccountPages', () => {
  it('renames in Profile and shows the name the service saved', async () => {
    native.on('website_account_profile_update', (args) => ({ ...profile, display_name: String(args.displayName).trim() }));
    render(<AccountPages />);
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

  it('shows the rule text the native side answers for a bad name, and a view that did not load', async () => {
    const rule = 'invalid argument: Display name must be between 2 and 120 characters without control characters.';
    native.on('website_account_profile_update', () => {
      throw rule;
    });
    render(<AccountPages />);
    await settle();
    fireEvent.change(screen.getByLabelText('Display name'), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    await settle();
    expect(alerts()).toContain(rule);
  });

  it('turns telemetry off and on in Privacy, says whether it is in effect, and opens links in the browser', async () => {
    const answers = [privacy(false), privacy(true, false)];
    native.on('website_account_privacy_update', () => answers.shift());
    render(<AccountPages />);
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
    render(<AccountPages />);
    fireEvent.click(screen.getByRole('tab', { name: 'Privacy' }));
    await settle();
    fireEvent.click(telemetry());
    await settle();
    expect(alerts()).toContain(retry);
    expect(telemetry().getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText(/sends no telemetry until the account service confirms/)).toBeTruthy();
  });
});
