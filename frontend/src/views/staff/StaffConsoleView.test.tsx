import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NativeAdminStatus } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { pressFromKeyboard } from '../../test/pressRemove';
import { native } from '../../test/fakeNative';
import StaffConsoleView from './StaffConsoleView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const page = 'https://account.zorvharbor.com/account/admin-devices?user_code=ADMN-4827';
const none = (state = 'disconnected', reason: string | null = null): NativeAdminStatus => ({
  state,
  enrollment: null,
  session: null,
  actor: null,
  device: null,
  request_id: null,
  reason,
});
const pending = (received: number): NativeAdminStatus => ({
  ...none('pending'),
  enrollment: {
    challenge_id: '7c9e6679-7425-40de-944b-e07fc1f90a11',
    user_code: 'ADMN-4827',
    verification_uri: page,
    expires_at: '2030-01-01T10:00:00Z',
    interval_seconds: 5,
    approvals_required: 2,
    approvals_received: received,
  },
});
const permissions = ['admin.audit', 'admin.identity'];
const approved: NativeAdminStatus = {
  ...none('approved'),
  session: {
    id: 's1',
    actor_id: 'staff-7',
    device_id: 'adm-dev-1',
    permissions,
    issued_at: '2030-01-01T09:00:00+00:00',
    expires_at: '2030-01-01T17:00:00Z',
    last_activity_at: '2030-01-01T09:30:00Z',
  },
  actor: { id: 'staff-7', display_name: 'Ada Lovelace', email: 'ada@example.test', permissions },
  device: { id: 'adm-dev-1', name: 'build-box', platform: 'linux', status: 'active', last_used_at: '2030-01-01T09:30:00Z' },
};

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const card = () => screen.getByRole('region', { name: 'Staff session' });
const alerts = () => screen.queryAllByRole('alert').map((a) => a.textContent);

async function mount() {
  render(
    <ConfirmProvider>
      <StaffConsoleView />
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

describe('StaffConsoleView', () => {
  it('enrols: opens the approval page, counts approvals at the asked pace, then shows the session', async () => {
    const polls = [pending(1), approved];
    native.answer({
      native_admin_status: none(),
      native_admin_enrollment_start: pending(0),
      native_admin_enrollment_poll: () => polls.shift(),
    });
    await mount();
    expect(within(card()).getByText('Not enrolled')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Enrol this desktop' }));
    await settle();
    expect(screen.getByLabelText('Staff user code').textContent).toBe('ADMN-4827');
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: page }]);
    expect(within(card()).getByText(/0 of 2 approvals/)).toBeTruthy();

    await act(() => vi.advanceTimersByTimeAsync(4999));
    expect(native.callsOf('native_admin_enrollment_poll')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(within(card()).getByText(/1 of 2 approvals/)).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(5000));

    expect(within(card()).getByText('Approved')).toBeTruthy();
    expect(within(card()).getByText('Ada Lovelace')).toBeTruthy();
    expect(within(card()).getByText(/build-box \(linux, active\)/)).toBeTruthy();
    expect(within(screen.getByLabelText('Permissions')).getAllByRole('listitem').map((li) => li.textContent)).toEqual(
      permissions,
    );
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(native.callsOf('native_admin_enrollment_poll')).toHaveLength(2);
  });

  it('refreshes, and disconnects once confirmed; a refused disconnect says why and keeps the session', async () => {
    native.answer({ native_admin_status: approved, native_admin_session_refresh: approved });
    let fail = true;
    native.on('native_admin_disconnect', () => {
      if (fail) throw 'Could not reach the QVX account service. Try again.';
      return none();
    });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await settle();
    expect(native.callsOf('native_admin_session_refresh')).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await settle();
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Disconnect' }));
    await settle();
    expect(alerts()).toContain('Could not reach the QVX account service. Try again.');
    expect(within(card()).getByText('Approved')).toBeTruthy();

    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await settle();
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Disconnect' }));
    await settle();
    expect(within(card()).getByText('Not enrolled')).toBeTruthy();
  });

  it('shows an ended enrolment with its reason', async () => {
    native.answer({ native_admin_status: pending(1), native_admin_enrollment_poll: none('denied', 'A reviewer refused it.') });
    await mount();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(within(card()).getByRole('status').textContent).toBe('EndedThe enrolment was denied. A reviewer refused it.');
    expect(screen.getByRole('button', { name: 'Enrol this desktop' })).toBeTruthy();
  });

  it('offers Disconnect beside a stored session that no longer reads', async () => {
    native.on('native_admin_status', () => {
      throw 'The native admin vault record is invalid.';
    });
    native.answer({ native_admin_disconnect: none() });
    await mount();
    expect(alerts()).toContain('The native admin vault record is invalid.');
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await settle();
    expect(native.callsOf('native_admin_disconnect')).toHaveLength(1);
  });
});

describe('the session buttons from the keyboard', () => {
  dropFocusOffDisabled();
  beforeEach(() => vi.useRealTimers());
  it.each([
    { what: 'Disconnect', from: approved, answer: { native_admin_disconnect: none() }, confirm: true, lands: 'Enrol this desktop' },
    { what: 'Enrol this desktop', from: none(), answer: { native_admin_enrollment_start: pending(0) }, confirm: false, lands: 'Open the approval page' },
    { what: 'Cancel enrolment', from: pending(0), answer: { native_admin_disconnect: none() }, confirm: false, lands: 'Enrol this desktop' },
  ])('$what, which goes away with its action, gives the focus to $lands in its place, not to the page', async ({ what, from, answer, confirm, lands }) => {
    native.answer({ native_admin_status: from, native_admin_enrollment_poll: from, ...answer });
    render(
      <ConfirmProvider>
        <StaffConsoleView />
      </ConfirmProvider>,
    );
    await pressFromKeyboard(await screen.findByRole('button', { name: what }), confirm ? what : undefined);
    await waitFor(() => expect(screen.queryByRole('button', { name: what })).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: lands })));
  });
});
