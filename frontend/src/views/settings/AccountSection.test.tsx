import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WebsiteAccountStatus } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { pressFromKeyboard } from '../../test/pressRemove';
import { native } from '../../test/fakeNative';
import { AccountSection } from './AccountSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const origin = 'https://account.zorvharbor.com';
const page = `${origin}/account/security-devices?user_code=WXYZ-2345`;

const disconnected = (error: string | null = null): WebsiteAccountStatus => ({
  configured: false,
  connected: false,
  origin,
  device: null,
  identity: null,
  account_state: null,
  developer_capability: false,
  authorization: null,
  error,
});
const pending = (state = 'pending', interval = 5, error: string | null = null): WebsiteAccountStatus => ({
  ...disconnected(error),
  authorization: { state, verification_uri: page, user_code: 'WXYZ-2345', expires_at: '2030-01-01T10:00:00Z', poll_interval_seconds: interval },
});
const device = { id: 'd1', name: 'QVX desktop', expires_at: '2030-03-01T00:00:00Z' };
const connected: WebsiteAccountStatus = {
  ...disconnected(),
  configured: true,
  connected: true,
  device,
  identity: { display_name: 'Ada Lovelace', email: 'ada@example.test' },
  account_state: 'active',
};

// Lets the fake native's answers and React's updates settle.
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const card = () => screen.getByRole('region', { name: 'Account status' });
const alerts = () => screen.queryAllByRole('alert').map((a) => a.textContent);

async function mount() {
  render(
    <ConfirmProvider>
      <AccountSection />
    </ConfirmProvider>,
  );
  await settle();
}

beforeEach(() => {
  native.reset();
  vi.useFakeTimers();
  native.answer({ 'plugin:shell|open': null });
});
afterEach(() => vi.useRealTimers());

describe('AccountSection', () => {
  it('connects: shows the code and page, opens the browser, polls at the asked pace until connected', async () => {
    const polls = [pending(), pending('slow_down', 10), connected];
    native.answer({
      website_account_status: disconnected(),
      website_account_authorization_start: pending(),
      website_account_authorization_poll: () => polls.shift(),
    });
    native.on('plugin:shell|open', () => {
      throw 'could not open the address: Operation not supported';
    });
    await mount();
    expect(within(card()).getByText('Not connected')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Connect this device' }));
    await settle();

    expect(screen.getByLabelText('User code').textContent).toBe('WXYZ-2345');
    expect(within(card()).getByText(page)).toBeTruthy();
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: page }]);
    const notOpened = 'could not open the address: Operation not supported. Open the address yourself.';
    expect(alerts()).toContain(notOpened);
    expect(within(card()).getByText(/Checking every 5 seconds/)).toBeTruthy();

    // One poll per interval, the interval as the service last asked.
    await act(() => vi.advanceTimersByTimeAsync(4999));
    expect(native.callsOf('website_account_authorization_poll')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(native.callsOf('website_account_authorization_poll')).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(within(card()).getByText(/asked to be checked less often: Checking every 10 seconds/)).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(9999));
    expect(native.callsOf('website_account_authorization_poll')).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(1));

    expect(within(card()).getByText('Connected')).toBeTruthy();
    expect(within(card()).getByText('Ada Lovelace')).toBeTruthy();
    expect(within(card()).getByText('ada@example.test')).toBeTruthy();
    expect(alerts()).not.toContain(notOpened);
    // Polling ends once connected.
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(native.callsOf('website_account_authorization_poll')).toHaveLength(3);
  });

  it.each([
    ['denied', 'The QVX account authorization was denied in the browser.'],
    ['expired', 'The QVX account authorization expired. Start again to connect this device.'],
  ])('a sign-in %s in the browser ends with its text and the connect button back', async (_, text) => {
    native.answer({ website_account_status: pending(), website_account_authorization_poll: disconnected(text) });
    await mount();  // a sign-in left waiting by an earlier run is polled again
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(alerts()).toContain(text);
    expect(screen.getByRole('button', { name: 'Connect this device' })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(native.callsOf('website_account_authorization_poll')).toHaveLength(1);
  });

  it('shows every failure: of the start, of opening the browser, of a poll (and polls on), and the record\'s own', async () => {
    native.answer({ website_account_status: disconnected() });
    native.on('website_account_authorization_start', () => {
      throw 'Could not reach the QVX account service. Try again.';
    });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Connect this device' }));
    await settle();
    expect(alerts()).toContain('Could not reach the QVX account service. Try again.');

    native.answer({ website_account_authorization_start: pending() });
    native.on('plugin:shell|open', () => {
      throw 'could not open the address: no program to open it';
    });
    let failing = true;
    native.on('website_account_authorization_poll', () => {
      if (failing) throw 'QVX account authorization polling failed: timed out';
      return pending('pending', 5, 'The service is under maintenance.');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Connect this device' }));
    await settle();
    expect(alerts()).toContain('could not open the address: no program to open it. Open the address yourself.');
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(alerts()).toContain('QVX account authorization polling failed: timed out');
    failing = false;
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(native.callsOf('website_account_authorization_poll')).toHaveLength(2);
    expect(alerts()).toContain('The service is under maintenance.');
    expect(alerts()).not.toContain('QVX account authorization polling failed: timed out');

    // Cancelling forgets the waiting sign-in.
    native.answer({ website_account_disconnect: disconnected() });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel sign-in' }));
    await settle();
    expect(native.callsOf('website_account_disconnect')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Connect this device' })).toBeTruthy();
  });

  it('disconnects a connected device after confirmation', async () => {
    native.answer({ website_account_status: connected, website_account_disconnect: disconnected() });
    await mount();
    expect(within(card()).getByText('Connected')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await settle();
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText(/revoked at the account service/)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Disconnect' }));
    await settle();
    expect(native.callsOf('website_account_disconnect')).toHaveLength(1);
    expect(within(card()).getByText('Not connected')).toBeTruthy();
  });

  it('a device the service did not confirm says why and can be checked again', async () => {
    let answer: WebsiteAccountStatus = {
      ...disconnected('Could not reach the QVX account service. Try again.'),
      configured: true,
      device,
    };
    native.answer({ website_account_status: () => answer });
    await mount();
    expect(within(card()).getByText('Not confirmed')).toBeTruthy();
    expect(alerts()).toContain('Could not reach the QVX account service. Try again.');
    expect(within(card()).getByText('QVX desktop')).toBeTruthy();
    answer = connected;
    fireEvent.click(screen.getByRole('button', { name: 'Check again' }));
    await settle();
    expect(within(card()).getByText('Connected')).toBeTruthy();
  });

  it('shows a status that could not be read at all', async () => {
    native.on('website_account_status', () => {
      throw 'QVX could not reach a Secret Service keyring such as GNOME Keyring or KWallet.';
    });
    await mount();
    expect(alerts()).toContain('QVX could not reach a Secret Service keyring such as GNOME Keyring or KWallet.');
  });
});

describe('the account buttons from the keyboard', () => {
  dropFocusOffDisabled();
  beforeEach(() => vi.useRealTimers());
  it.each([
    { what: 'Disconnect', from: connected, answer: { website_account_disconnect: disconnected() }, confirm: true, lands: 'Connect this device' },
    { what: 'Connect this device', from: disconnected(), answer: { website_account_authorization_start: pending() }, confirm: false, lands: 'Open the page again' },
    { what: 'Cancel sign-in', from: pending(), answer: { website_account_disconnect: disconnected() }, confirm: false, lands: 'Connect this device' },
  ])('$what, which goes away with its action, gives the focus to $lands in its place, not to the page', async ({ what, from, answer, confirm, lands }) => {
    native.answer({ website_account_status: from, website_account_authorization_poll: from, ...answer });
    render(
      <ConfirmProvider>
        <AccountSection />
      </ConfirmProvider>,
    );
    await pressFromKeyboard(await screen.findByRole('button', { name: what }), confirm ? what : undefined);
    await waitFor(() => expect(screen.queryByRole('button', { name: what })).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: lands })));
  });

  it('Disconnect this one, on the Security page that goes away with the connection, gives the focus to Connect this device', async () => {
    let now = connected;
    native.answer({
      website_account_status: () => now,
      website_account_security: {
        mfa: { enabled: true },
        email: { verified: true, verified_at: '2026-01-02T03:04:05Z' },
        current_device_id: 'd1',
        desktop_devices: [{ id: 'd1', name: 'QVX desktop', status: 'active', expires_at: '2030-03-01T00:00:00Z', last_used_at: null, revoked_at: null, current: true }],
        trusted_browsers: [],
      },
      website_account_disconnect: () => {
        now = disconnected();
        return {};
      },
    });
    render(
      <ConfirmProvider>
        <AccountSection />
      </ConfirmProvider>,
    );
    (await screen.findByRole('tab', { name: 'Security' })).focus();
    await userEvent.keyboard('{Enter}');
    (await screen.findByRole('button', { name: 'Disconnect this one' })).focus();
    await userEvent.keyboard('{Enter}');
    within(await screen.findByRole('dialog')).getByRole('button', { name: 'Disconnect' }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Disconnect this one' })).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Connect this device' })));
  });
});
