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
    permission_requests: [],
    permission_grants: [],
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

describe('StaffSections actions', () => {
  const sessionId = '3f2504e0-4f89-41d3-9a0c-0305e82c3301';
  const permissionGrantId = '9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d';
  const withRecords = (): NativeAdminOverview => {
    const o = overview();
    const rowan = o.identity!.users[0];
    rowan.admin_sessions = [
      {
        id: sessionId,
        device_id: null,
        permissions: ['admin.audit'],
        issued_at: null,
        last_activity_at: null,
        access_expires_at: null,
        revoked_at: null,
        resource_version: 6,
      },
    ];
    const iris = {
      ...rowan,
      id: '43',
      name: 'Iris Moss',
      resource_version: 9,
      devices: [],
      admin_sessions: [],
      containment: { id: 'c1', status: 'active', public_reason: 'Unusual sign-ins', activated_at: null },
    };
    o.identity!.users.push(iris);
    o.identity!.permission_grants = [
      {
        id: permissionGrantId,
        user_id: '43',
        user_name: 'Iris Moss',
        session_id: null,
        permission: 'admin.finance',
        scope_type: 'global',
        scope_id: '*',
        effective_at: null,
        expires_at: null,
        revoked_at: null,
        revoked_by: null,
        resource_version: 2,
      },
    ];
    o.security = { request_id: 'r', page: { items: [], next_cursor: null } };
    o.firewall = { stats: { active_bans: 0, monitored_offenders: 0, events_24h: 0, enabled_rules: 1, allowlist_entries: 0 } };
    return o;
  };
  const submission = {
    id: '12',
    extension_id: 'ext-3',
    listing_id: '7',
    publisher_id: 'pub-1',
    publisher: 'Harbor Tools',
    name: 'Lint Lantern',
    version: '1.4.0',
    attempt: 1,
    status: 'pending',
    source_url: null,
    source_path: null,
    source_revision: '9c1e2f',
    pipeline_status: 'failed',
    submitted_at: '2030-01-01T00:00:00Z',
    resource_version: 4,
    listing_resource_version: 2,
    version_resource_version: 8,
  };
  const detail = {
    request_id: 'r',
    generated_at: '2030-01-01T00:00:00Z',
    submission,
    source: { url: 'https://code.example.test/lantern', path: '/', revision: '9c1e2f', minimum_qvx_version: '3.0.0', maximum_qvx_version: null },
    capabilities: [],
    pipeline_runs: [],
    review: null,
    exceptions: [
      { id: '31', code: 'large_bundle', justification: 'vendored', grantor: null, expires_at: null, revoked_at: null, resource_version: 3 },
      { id: '32', code: 'old', justification: 'gone', grantor: null, expires_at: null, revoked_at: '2030-01-01T00:00:00Z', resource_version: 1 },
    ],
    allowed_actions: [
      'extension.pipeline.retry',
      'extension.review_exception.grant',
      'extension.review_exception.revoke',
      'extension.version.revoke',
      'extension.listing.revoke',
    ],
  };

  // Where a staff member starts each action, the form that opens, what they type, and the
  // record's values the input carries.
  const rows: { where: string; button: string; tab?: string; title: string; typed: Record<string, string>; sent: object }[] = [
    {
      where: 'Actions for Rowan Vale',
      button: 'Change status',
      title: 'Change the status of Rowan Vale',
      typed: { 'New status': 'closed' },
      sent: { kind: 'update_user_status', user_id: '42', resource_version: 5, status: 'closed' },
    },
    {
      where: 'Actions for Rowan Vale',
      button: 'Contain',
      title: 'Contain Rowan Vale',
      typed: { 'Reason shown to the user': 'Locked for review' },
      sent: { kind: 'contain_account', user_id: '42', resource_version: 5 },
    },
    {
      where: 'Actions for Iris Moss',
      button: 'Restore',
      title: 'Restore Iris Moss',
      typed: { 'Reason shown to the user': 'Cleared' },
      sent: { kind: 'restore_account', user_id: '43', resource_version: 9 },
    },
    {
      where: 'Actions for Iris Moss',
      button: 'Grant permission',
      title: 'Grant a permission to Iris Moss',
      typed: { Permission: 'admin.content', 'Scope type': 'global', Scope: '*', Permanent: 'check' },
      sent: { kind: 'grant_financial_or_permanent_permission', user_id: '43', resource_version: 9, permanent: true },
    },
    {
      where: 'Admin sessions',
      button: 'Grant temporary access',
      title: `Grant temporary access to session ${sessionId}`,
      typed: { Permission: 'admin.security', 'Scope type': 'global', Scope: '*', 'Minutes (5 to 1440)': '30' },
      sent: { kind: 'grant_temporary_permission', session_id: sessionId, resource_version: 6 },
    },
    {
      where: 'Permission grants',
      button: 'Revoke',
      title: 'Revoke admin.finance of Iris Moss',
      typed: {},
      sent: { kind: 'revoke_permission', grant_id: permissionGrantId, resource_version: 2 },
    },
    {
      where: 'Security',
      button: 'Run an alert drill',
      title: 'Run an alert drill',
      typed: { Note: 'drill' },
      sent: { kind: 'run_alert_drill', note: 'drill' },
    },
    {
      tab: 'Extension review',
      where: 'Allowed actions',
      button: 'Run the pipeline again',
      title: 'Run the pipeline again',
      typed: {},
      sent: { kind: 'retry_extension_pipeline', submission_id: '12', resource_version: 4 },
    },
    {
      tab: 'Extension review',
      where: 'Allowed actions',
      button: 'Grant a review exception',
      title: 'Grant a review exception',
      typed: { 'Exception code': 'c', Justification: 'j' },
      sent: { kind: 'grant_extension_review_exception', submission_id: '12', resource_version: 4 },
    },
    {
      tab: 'Extension review',
      where: 'Allowed actions',
      button: 'Revoke this version',
      title: 'Revoke this version',
      typed: { 'Extension version identifier': sessionId, 'Reason code': 'malware' },
      sent: { kind: 'revoke_extension_version', version_id: sessionId, resource_version: 8 },
    },
    {
      tab: 'Extension review',
      where: 'Allowed actions',
      button: 'Revoke the listing',
      title: 'Revoke the listing',
      typed: { 'Reason code': 'malware' },
      sent: { kind: 'revoke_extension_listing', listing_id: '7', resource_version: 2 },
    },
    {
      tab: 'Extension review',
      where: 'Exceptions',
      button: 'Revoke',
      title: 'Revoke the exception large_bundle',
      typed: {},
      sent: { kind: 'revoke_extension_review_exception', exception_id: '31', resource_version: 3 },
    },
  ];

  it.each(rows)('$button in "$where" acts on its record', async (row) => {
    native.answer({
      native_admin_overview: withRecords(),
      native_admin_extension_submissions: { request_id: 'r', page: { items: [submission], next_cursor: null } },
      native_admin_extension_submission: detail,
      native_admin_action_start: grant('pending'),
    });
    render(<StaffSections />);
    await settle();
    if (row.tab) {
      fireEvent.click(screen.getByRole('tab', { name: row.tab }));
      await settle();
      fireEvent.click(screen.getByRole('button', { name: 'Review' }));
      await settle();
    }
    fireEvent.click(within(screen.getByLabelText(row.where)).getByRole('button', { name: row.button }));
    const panel = screen.getByRole('region', { name: row.title });
    for (const [label, value] of Object.entries(row.typed)) {
      const field = within(panel).getByLabelText(label) as HTMLInputElement;
      if (field.type === 'checkbox') fireEvent.click(field);
      else fireEvent.change(field, { target: { value } });
    }
    fireEvent.change(within(panel).getByLabelText('Reason'), { target: { value: 'ticket 9' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Ask for approval' }));
    await settle();
    expect(native.callsOf('native_admin_action_start')).toHaveLength(1);
    expect(native.callsOf('native_admin_action_start')[0].input).toMatchObject({ ...row.sent, reason: 'ticket 9' });
    expect(within(panel).getByLabelText('Action user code').textContent).toBe('ACTN-5519');
  });

  it('offers no revoke on what is already revoked, and only the actions the service allows', async () => {
    const o = withRecords();
    o.identity!.permission_grants[0].revoked_at = '2030-01-01T00:00:00Z';
    native.answer({
      native_admin_overview: o,
      native_admin_extension_submissions: { request_id: 'r', page: { items: [submission], next_cursor: null } },
      native_admin_extension_submission: { ...detail, allowed_actions: ['extension.listing.revoke'] },
    });
    render(<StaffSections />);
    await settle();
    expect(within(screen.getByLabelText('Permission grants')).queryByRole('button')).toBeNull();
    expect(within(screen.getByLabelText('Actions for Iris Moss')).queryByRole('button', { name: 'Contain' })).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Extension review' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Review' }));
    await settle();
    expect(within(screen.getByLabelText('Allowed actions')).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Revoke the listing',
    ]);
    expect(within(screen.getByLabelText('Exceptions')).queryByRole('button')).toBeNull();
  });
});
