import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NativeAdminActionGrant, NativeAdminOverview } from '../../api/types';
import { native } from '../../test/fakeNative';
import StaffSections from './StaffSections';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const deviceId = '0f8fad5b-d9cb-469f-a165-70867728950e';
const link = 'https://account.zorvharbor.com/account/admin-actions?user_code=ACTN-5519';
const overview = (active = true): NativeAdminOverview => ({
  capabilities: { request_id: 'r', capabilities: [] },
  identity: {
    request_id: 'r',
    generated_at: '2030-01-01T00:00:00Z',
    users: [
      {
        id: '42',
        name: 'Rowan Vale',
        email: 'rowan@example.test',
        role: 'customer',
        status: 'active',
        email_verified: true,
        last_login_at: null,
        resource_version: 5,
        containment: null,
        devices: [
          {
            id: deviceId,
            name: 'rowan-laptop',
            scopes: [],
            active,
            last_used_at: null,
            expires_at: null,
            revoked_at: active ? null : '2030-01-01T01:00:00Z',
            resource_version: 3,
          },
        ],
        admin_sessions: [],
      },
    ],
  },
  system_health: {
    request_id: 'r',
    generated_at: '2030-01-01T00:00:00Z',
    status: 'operational',
    checks: [{ id: 'q', label: 'Job queue', status: 'degraded', detail: '<b>slow</b>' }],
  },
  audit: null,
  security: null,
  firewall: null,
  extensions: null,
  catalog: null,
  commerce: null,
});
const grant = (state: string): NativeAdminActionGrant => ({
  request_id: 'r',
  id: '5d7c1b2a-9e8f-4a6b-8c1d-000000000100',
  action: 'security.device.revoke_one',
  resource_type: 'desktop_device',
  resource_id: deviceId,
  resource_version: 3,
  payload_digest: 'a'.repeat(64),
  state,
  reason: 'lost laptop',
  approvals_required: 1,
  approvals_received: state === 'pending' ? 0 : 1,
  user_code: state === 'pending' ? 'ACTN-5519' : null,
  verification_uri: state === 'pending' ? link : null,
  expires_at: '2030-01-01T00:10:00Z',
  result: state === 'consumed' ? { outcome: 'applied' } : null,
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const alerts = () => screen.queryAllByRole('alert').map((a) => a.textContent);

beforeEach(() => {
  native.reset();
  vi.useFakeTimers();
  native.answer({ 'plugin:shell|open': null });
});
afterEach(() => vi.useRealTimers());

describe('StaffSections', () => {
  it('revokes a device through a grant: the reason is required, the code shown, polled until carried out', async () => {
    const overviews = [overview(true), overview(false)];
    const states = ['approved', 'consumed'];
    native.answer({
      native_admin_overview: () => overviews.shift(),
      native_admin_action_start: grant('pending'),
      native_admin_action_status: () => grant(states.shift() ?? 'consumed'),
    });
    render(<StaffSections />);
    await settle();
    // A service text is shown as text, never as markup.
    expect(screen.getByText('<b>slow</b>')).toBeTruthy();
    fireEvent.click(within(screen.getByLabelText('Devices')).getByRole('button', { name: 'Revoke' }));
    const panel = screen.getByRole('region', { name: 'Revoke device rowan-laptop' });
    const ask = within(panel).getByRole('button', { name: 'Ask for approval' }) as HTMLButtonElement;
    expect(ask.disabled).toBe(true);
    fireEvent.change(within(panel).getByLabelText('Reason'), { target: { value: 'lost laptop' } });
    fireEvent.click(ask);
    await settle();
    expect(native.callsOf('native_admin_action_start')).toEqual([
      { input: { kind: 'revoke_device', reason: 'lost laptop', device_id: deviceId, resource_version: 3 } },
    ]);
    expect(within(panel).getByLabelText('Action user code').textContent).toBe('ACTN-5519');
    fireEvent.click(within(panel).getByRole('button', { name: 'Open the approval page' }));
    await settle();
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: link }]);

    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(native.callsOf('native_admin_action_status')[0]).toEqual({
      input: {
        grant_id: grant('pending').id,
        action: 'security.device.revoke_one',
        resource_type: 'desktop_device',
        resource_id: deviceId,
        resource_version: 3,
        payload_digest: 'a'.repeat(64),
      },
    });
    expect(within(panel).queryByLabelText('Action user code')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(within(panel).getByRole('status').textContent).toContain('Carried out by the service.');
    await settle();
    expect(within(screen.getByLabelText('Devices')).getByText('revoked')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(native.callsOf('native_admin_action_status')).toHaveLength(2);
  });

  it('shows the refusal of a start and of the overview as the command answers it', async () => {
    native.answer({ native_admin_overview: overview() });
    native.on('native_admin_action_start', () => {
      throw 'invalid argument: The native admin session is not approved for administrator operation access.';
    });
    render(<StaffSections />);
    await settle();
    fireEvent.click(within(screen.getByLabelText('Devices')).getByRole('button', { name: 'Revoke' }));
    fireEvent.change(screen.getByLabelText('Reason'), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ask for approval' }));
    await settle();
    expect(alerts()).toContain('invalid argument: The native admin session is not approved for administrator operation access.');
  });

  it('pages the audit search with the cursor the service gave', async () => {
    const event = (id: string, action: string) => ({
      event_id: id,
      occurred_at: '2030-01-01T00:00:00Z',
      actor_id: null,
      device_id: null,
      admin_session_id: null,
      permission: null,
      action,
      resource_type: null,
      resource_id: null,
      reason: null,
      request_id: 'r',
      idempotency_key_digest: null,
      before_digest: null,
      after_digest: null,
      result: 'succeeded',
    });
    native.answer({ native_admin_overview: overview() });
    native.on('native_admin_audit_search', (args: Record<string, unknown>) =>
      args.cursor
        ? { request_id: 'r', page: { items: [event('e2', 'catalog.publish')], next_cursor: null } }
        : { request_id: 'r', page: { items: [event('e1', 'security.device.revoke_one')], next_cursor: 'page-2' } },
    );
    render(<StaffSections />);
    await settle();
    fireEvent.click(screen.getByRole('tab', { name: 'Audit search' }));
    fireEvent.change(screen.getByLabelText('Audit search'), { target: { value: 'device' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'More' }));
    await settle();
    expect(native.callsOf('native_admin_audit_search')).toEqual([
      { query: 'device', cursor: null },
      { query: 'device', cursor: 'page-2' },
    ]);
    expect(screen.getByText('catalog.publish')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'More' })).toBeNull();
  });
});
