import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NativeAdminActionGrant } from '../../api/types';
import { native } from '../../test/fakeNative';
import StaffActionPanel from './StaffActionPanel';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const uuid = '7c9e6679-7425-40de-944b-e07fc1f90a11';
const link = 'https://account.zorvharbor.com/account/admin-actions?user_code=ACTN-5519';
const grant = (state: string, over: Partial<NativeAdminActionGrant> = {}): NativeAdminActionGrant => ({
  request_id: 'r',
  id: '5d7c1b2a-9e8f-4a6b-8c1d-000000000100',
  action: 'some.action',
  resource_type: 'user',
  resource_id: '42',
  resource_version: 5,
  payload_digest: 'b'.repeat(64),
  state,
  reason: 'asked',
  approvals_required: 2,
  approvals_received: state === 'pending' ? 0 : 2,
  user_code: state === 'pending' ? 'ACTN-5519' : null,
  verification_uri: state === 'pending' ? link : null,
  expires_at: '2030-01-01T00:10:00Z',
  result: state === 'consumed' ? { outcome: 'applied' } : null,
  ...over,
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const panel = () => screen.getByRole('region', { name: 'Act' });
const alerts = () => within(panel()).queryAllByRole('alert').map((a) => a.textContent);
const user = { user_id: '42', resource_version: 5 };
const submission = { submission_id: '12', resource_version: 4 };

// What a staff member types: a field's label and its value ("check" ticks a box).
type Fill = Record<string, string>;
function fill(values: Fill) {
  for (const [label, value] of Object.entries(values)) {
    const field = within(panel()).getByLabelText(label) as HTMLInputElement;
    if (field.type === 'checkbox') fireEvent.click(field);
    else fireEvent.change(field, { target: { value } });
  }
}
function mount(kind: string, fixed: Record<string, string | number>) {
  render(<StaffActionPanel title="Act" kind={kind} fixed={fixed} />);
}
const ask = () => within(panel()).getByRole('button', { name: 'Ask for approval' });

beforeEach(() => {
  native.reset();
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2030-01-01T00:00:00Z'));
  native.answer({ 'plugin:shell|open': null });
});
afterEach(() => vi.useRealTimers());

describe('StaffActionPanel', () => {
  // Each kind: the record's values, what is typed, the input the command receives, and how the
  // service ends its grant.
  const later = '2030-01-05T12:30';
  const rows: { kind: string; fixed: Record<string, string | number>; typed: Fill; sent: object; ends: string; shown: string }[] =
    [
      {
        kind: 'update_user_status',
        fixed: user,
        typed: { 'New status': 'suspended' },
        sent: { ...user, status: 'suspended' },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'contain_account',
        fixed: user,
        typed: { 'Reason shown to the user': 'Unusual sign-ins' },
        sent: { ...user, public_reason: 'Unusual sign-ins' },
        ends: 'denied',
        shown: 'The action was denied.',
      },
      {
        kind: 'restore_account',
        fixed: user,
        typed: { 'Reason shown to the user': 'Cleared', 'Internal note': 'ticket 7' },
        sent: { ...user, public_reason: 'Cleared', internal_note: 'ticket 7' },
        ends: 'expired',
        shown: 'The grant expired before it was approved.',
      },
      {
        kind: 'grant_temporary_permission',
        fixed: { session_id: uuid, resource_version: 2 },
        typed: { Permission: 'admin.audit', 'Scope type': 'global', Scope: '*', 'Minutes (5 to 1440)': '90' },
        sent: { session_id: uuid, resource_version: 2, permission: 'admin.audit', scope_type: 'global', scope_id: '*', duration_minutes: 90 },
        ends: 'revoked',
        shown: 'The grant was revoked.',
      },
      {
        kind: 'grant_financial_or_permanent_permission',
        fixed: user,
        typed: { Permission: 'admin.finance', 'Scope type': 'org', Scope: 'org:7', Permanent: 'check' },
        sent: { ...user, permission: 'admin.finance', scope_type: 'org', scope_id: 'org:7', permanent: true },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'grant_financial_or_permanent_permission',
        fixed: user,
        typed: {
          Permission: 'admin.settings',
          'Scope type': 'global',
          Scope: '*',
          'Only for the admin session (optional)': uuid,
          'Minutes (5 to 525600, unless permanent)': '525600',
        },
        sent: {
          ...user,
          permission: 'admin.settings',
          scope_type: 'global',
          scope_id: '*',
          native_admin_session_id: uuid,
          permanent: false,
          duration_minutes: 525600,
        },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'revoke_permission',
        fixed: { grant_id: uuid, resource_version: 1 },
        typed: {},
        sent: { grant_id: uuid, resource_version: 1 },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'run_alert_drill',
        fixed: {},
        typed: { Note: 'quarterly drill' },
        sent: { note: 'quarterly drill' },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'retry_extension_pipeline',
        fixed: submission,
        typed: {},
        sent: submission,
        ends: 'denied',
        shown: 'The action was denied.',
      },
      {
        kind: 'grant_extension_review_exception',
        fixed: submission,
        typed: { 'Exception code': 'large_bundle', Justification: 'Vendored parser', 'Expires (optional)': later },
        sent: {
          ...submission,
          code: 'large_bundle',
          justification: 'Vendored parser',
          expires_at: new Date(later).toISOString(),
        },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'revoke_extension_review_exception',
        fixed: { exception_id: '3', resource_version: 1 },
        typed: {},
        sent: { exception_id: '3', resource_version: 1 },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'revoke_extension_version',
        fixed: { resource_version: 1 },
        typed: { 'Extension version identifier': uuid, 'Reason code': 'malware' },
        sent: { resource_version: 1, version_id: uuid, reason_code: 'malware' },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
      {
        kind: 'revoke_extension_listing',
        fixed: { listing_id: '7', resource_version: 2 },
        typed: { 'Reason code': 'policy_violation' },
        sent: { listing_id: '7', resource_version: 2, reason_code: 'policy_violation' },
        ends: 'consumed',
        shown: 'Carried out by the service.',
      },
    ];

  it.each(rows)('$kind: sends the typed fields with the reason, shows the code and follows the grant', async (row) => {
    const states = ['pending', row.ends];
    native.answer({
      native_admin_action_start: grant('pending'),
      native_admin_action_status: () => grant(states.shift() ?? row.ends),
    });
    mount(row.kind, row.fixed);
    fill(row.typed);
    fireEvent.change(within(panel()).getByLabelText('Reason'), { target: { value: ' per ticket 88 ' } });
    expect(alerts()).toEqual([]);
    fireEvent.click(ask());
    await settle();
    expect(native.callsOf('native_admin_action_start')).toEqual([
      { input: { kind: row.kind, reason: ' per ticket 88 ', ...row.sent } },
    ]);
    expect(within(panel()).getByLabelText('Action user code').textContent).toBe('ACTN-5519');
    expect(within(panel()).getByText(link)).toBeTruthy();
    expect(within(panel()).getByRole('status').textContent).toContain('0 of 2 approvals');

    await act(() => vi.advanceTimersByTimeAsync(2000));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(within(panel()).getByRole('status').textContent).toContain(row.shown);
    expect(within(panel()).queryByLabelText('Action user code')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(native.callsOf('native_admin_action_status')).toEqual([
      {
        input: {
          grant_id: grant('pending').id,
          action: 'some.action',
          resource_type: 'user',
          resource_id: '42',
          resource_version: 5,
          payload_digest: 'b'.repeat(64),
        },
      },
      expect.anything(),
    ]);
  });

  // A value the command would refuse: its text is shown beside the field and nothing is sent.
  const long = (n: number) => 'x'.repeat(n);
  const refusals: { kind: string; typed: Fill; field: string; text: string }[] = [
    { kind: 'update_user_status', typed: {}, field: 'New status', text: 'The native admin account status is invalid.' },
    {
      kind: 'contain_account',
      typed: { 'Reason shown to the user': '   ' },
      field: 'Reason shown to the user',
      text: 'Native admin public containment reason must be between 1 and 500 characters.',
    },
    {
      kind: 'contain_account',
      typed: { 'Reason shown to the user': 'ok', 'Internal note': long(2001) },
      field: 'Internal note',
      text: 'Native admin internal containment note must be between 1 and 2000 characters.',
    },
    {
      kind: 'restore_account',
      typed: { 'Reason shown to the user': 'line\u0007bell' },
      field: 'Reason shown to the user',
      text: 'Native admin public restoration reason must be between 1 and 500 characters.',
    },
    ...['4', '1441', '60.5', ''].map((minutes) => ({
      kind: 'grant_temporary_permission',
      typed: { Permission: 'admin.audit', 'Scope type': 'global', Scope: '*', 'Minutes (5 to 1440)': minutes },
      field: 'Minutes (5 to 1440)',
      text: 'Temporary admin access must last between 5 and 1440 minutes.',
    })),
    ...['Global', '9x', long(81)].map((scope) => ({
      kind: 'grant_temporary_permission',
      typed: { Permission: 'admin.audit', 'Scope type': scope, Scope: '*', 'Minutes (5 to 1440)': '5' },
      field: 'Scope type',
      text: 'The native admin permission scope is invalid.',
    })),
    {
      kind: 'grant_temporary_permission',
      typed: { Permission: 'admin.audit', 'Scope type': 'org', Scope: 'org 7', 'Minutes (5 to 1440)': '5' },
      field: 'Scope',
      text: 'The native admin permission scope is invalid.',
    },
    {
      kind: 'grant_temporary_permission',
      typed: { 'Scope type': 'org', Scope: 'org', 'Minutes (5 to 1440)': '5' },
      field: 'Permission',
      text: 'The native admin permission is invalid.',
    },
    ...(
      [
        { Permanent: 'check', 'Minutes (5 to 525600, unless permanent)': '60' },
        { 'Minutes (5 to 525600, unless permanent)': '' },
        { 'Minutes (5 to 525600, unless permanent)': '525601' },
        { 'Minutes (5 to 525600, unless permanent)': '4' },
      ] as Fill[]
    ).map((typed) => ({
      kind: 'grant_financial_or_permanent_permission',
      typed: { Permission: 'admin.finance', 'Scope type': 'global', Scope: '*', ...typed },
      field: 'Minutes (5 to 525600, unless permanent)',
      text: 'The permanent or financial admin access duration is invalid.',
    })),
    {
      kind: 'grant_financial_or_permanent_permission',
      typed: {
        Permission: 'admin.finance',
        'Scope type': 'global',
        Scope: '*',
        Permanent: 'check',
        'Only for the admin session (optional)': uuid.toUpperCase(),
      },
      field: 'Only for the admin session (optional)',
      text: 'The native admin session identifier is invalid.',
    },
    { kind: 'run_alert_drill', typed: { Note: long(256) }, field: 'Note', text: 'Native admin alert drill note must be between 1 and 255 characters.' },
    {
      kind: 'grant_extension_review_exception',
      typed: { 'Exception code': long(121), Justification: 'j' },
      field: 'Exception code',
      text: 'Native admin extension exception code must be between 1 and 120 characters.',
    },
    {
      kind: 'grant_extension_review_exception',
      typed: { 'Exception code': 'c', Justification: '' },
      field: 'Justification',
      text: 'Native admin extension exception justification must be between 1 and 2000 characters.',
    },
    {
      kind: 'grant_extension_review_exception',
      typed: { 'Exception code': 'c', Justification: 'j', 'Expires (optional)': '2029-12-30T12:00' },
      field: 'Expires (optional)',
      text: 'The native admin exception expiry must be in the future.',
    },
    ...['Malware', '_spam', 'bad-code', long(121)].map((code) => ({
      kind: 'revoke_extension_listing',
      typed: { 'Reason code': code },
      field: 'Reason code',
      text: 'The native admin revocation reason code is invalid.',
    })),
    {
      kind: 'revoke_extension_version',
      typed: { 'Extension version identifier': uuid.replace('7c9e', '7C9E'), 'Reason code': 'abuse' },
      field: 'Extension version identifier',
      text: 'The native admin extension version identifier is invalid.',
    },
    {
      kind: 'revoke_extension_version',
      typed: { 'Extension version identifier': `{${uuid}}`, 'Reason code': 'abuse' },
      field: 'Extension version identifier',
      text: 'The native admin extension version identifier is invalid.',
    },
  ];

  it.each(refusals)('$kind: "$field" refused before sending with "$text"', async (row) => {
    native.answer({ native_admin_action_start: grant('pending') });
    mount(row.kind, {});
    fill(row.typed);
    fireEvent.change(within(panel()).getByLabelText('Reason'), { target: { value: 'why' } });
    fireEvent.click(ask());
    await settle();
    expect(native.callsOf('native_admin_action_start')).toEqual([]);
    const field = within(panel()).getByLabelText(row.field).closest('label')!;
    expect(within(field).getByRole('alert').textContent).toBe(row.text);
    // Only that field is refused.
    expect(alerts()).toEqual([row.text]);
  });

  it('checks a field once it is edited, and counts characters rather than UTF-16 units', async () => {
    mount('run_alert_drill', {});
    expect(alerts()).toEqual([]);
    expect((ask() as HTMLButtonElement).disabled).toBe(true);
    fill({ Note: ' ' });
    expect(alerts()).toEqual(['Native admin alert drill note must be between 1 and 255 characters.']);
    fill({ Note: 'drill' });
    fireEvent.change(within(panel()).getByLabelText('Reason'), { target: { value: long(256) } });
    expect(alerts()).toEqual(['Native admin operation reason must be between 1 and 255 characters.']);
    // Characters, not UTF-16 units, are counted: 255 emoji pass.
    fireEvent.change(within(panel()).getByLabelText('Reason'), { target: { value: '\u{1F512}'.repeat(255) } });
    expect(alerts()).toEqual([]);
  });

  it('shows every refusal the command answers, keeps the form, and one of a poll while it keeps following', async () => {
    const texts = [
      'invalid argument: The native admin session is not approved for administrator operation access.',
      'invalid argument: An approved native admin session is required.',
      'The native admin action grant does not match the requested operation.',
      'The native admin action grant response is invalid.',
      'The device changed. (stale_resource)',
      'The native admin credential belongs to a different QVX installation.',
    ];
    let refuse = [...texts];
    native.on('native_admin_action_start', () => {
      const next = refuse.shift();
      if (next) throw next;
      return grant('pending');
    });
    mount('run_alert_drill', {});
    fill({ Note: 'drill' });
    fireEvent.change(within(panel()).getByLabelText('Reason'), { target: { value: 'why' } });
    for (const text of texts) {
      fireEvent.click(ask());
      await settle();
      expect(alerts()).toEqual([text]);
    }
    fireEvent.click(ask());
    await settle();
    expect(alerts()).toEqual([]);
    refuse = [];

    let fail = true;
    native.on('native_admin_action_status', () => {
      if (fail) throw 'Native admin service returned HTTP 502 Bad Gateway.';
      return grant('consumed');
    });
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(alerts()).toEqual(['Native admin service returned HTTP 502 Bad Gateway.']);
    expect(within(panel()).getByLabelText('Action user code')).toBeTruthy();
    fail = false;
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(alerts()).toEqual([]);
    expect(within(panel()).getByRole('status').textContent).toContain('Carried out by the service.');
  });
});
