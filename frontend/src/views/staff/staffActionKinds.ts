// Every staff action kind the console can ask a grant for, with the fields a staff member fills
// in and the checks the desktop applies to them before anything is sent. The checks give the very
// texts the start command answers for the same value, so the form says early what the command
// would refuse; the command checks everything again, and whatever it answers is shown as well.
// The resource an action works on (its identifier and version) comes from the record the action
// was chosen on, never from typing, except where no record names it.

export type FieldKind = 'text' | 'number' | 'choice' | 'flag' | 'datetime';

export interface ActionField {
  key: string;
  label: string;
  kind?: FieldKind;
  choices?: readonly string[];
  /** Left out of the input when blank (its check decides whether blank passes). */
  optional?: boolean;
  placeholder?: string;
  /** The command's text for a value it would refuse, or null when the value passes. */
  check?: (value: string, form: Record<string, string>) => string | null;
}

export const PERMISSIONS = [
  'admin.audit',
  'admin.catalog',
  'admin.commerce.read',
  'admin.commerce.refund',
  'admin.content',
  'admin.credentials',
  'admin.extensions',
  'admin.finance',
  'admin.identity',
  'admin.security',
  'admin.settings',
] as const;
// Money, credentials and settings are only ever granted through the financial or permanent path.
const APPROVAL_PATH_ONLY = new Set(['admin.commerce.refund', 'admin.credentials', 'admin.finance', 'admin.settings']);
export const TEMPORARY_PERMISSIONS = PERMISSIONS.filter((p) => !APPROVAL_PATH_ONLY.has(p));

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

/** Trimmed, 1 to `max` characters, no control character. */
export function bounded(max: number, label: string) {
  return (v: string) => {
    const t = v.trim();
    const chars = [...t].length;
    return chars >= 1 && chars <= max && !CONTROL.test(t) ? null : `Native admin ${label} must be between 1 and ${max} characters.`;
  };
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const U64_MAX = 18446744073709551615n;

export const uuid = (label: string) => (v: string) => (UUID.test(v) ? null : `The native admin ${label} is invalid.`);

/** The one writing of a number from 1 to 2^64 - 1: no sign, no leading zero, no blank. */
export const decimal = (label: string) => (v: string) =>
  /^[1-9][0-9]*$/.test(v) && BigInt(v) <= U64_MAX ? null : `The native admin ${label} is invalid.`;

/** A check that lets a blank value pass: the field may be left out. */
const orBlank = (check: (v: string) => string | null) => (v: string) => (v.trim() === '' ? null : check(v));

/** One of a closed list, chosen rather than typed; anything else is refused with `message`. */
const choice = (key: string, label: string, choices: readonly string[], message: string): ActionField => ({
  key,
  label,
  kind: 'choice',
  choices,
  check: (v) => (choices.includes(v) ? null : message),
});

const wholeIn = (v: string, low: number, high: number) => /^[0-9]+$/.test(v) && Number(v) >= low && Number(v) <= high;

const SCOPE = 'The native admin permission scope is invalid.';
const scopeType = (v: string) => (/^[a-z][a-z0-9_.-]{0,79}$/.test(v) ? null : SCOPE);
const scopeId = (v: string) => (/^[A-Za-z0-9*_.:-]{1,120}$/.test(v) ? null : SCOPE);

const reasonCode = (v: string) =>
  /^[a-z][a-z0-9_]{0,119}$/.test(v) ? null : 'The native admin revocation reason code is invalid.';

const FINANCIAL_DURATION = 'The permanent or financial admin access duration is invalid.';

/** The moment a date-and-time field names, in this desktop's time zone; NaN when it names none. */
export const momentOf = (local: string) => (local ? new Date(local).getTime() : NaN);

const expiry = (v: string) => {
  const at = momentOf(v);
  if (Number.isNaN(at)) return 'The native admin exception expiry is invalid.';
  return at > Date.now() ? null : 'The native admin exception expiry must be in the future.';
};

export const REASON: ActionField = { key: 'reason', label: 'Reason', check: bounded(255, 'operation reason') };

const scopeFields: ActionField[] = [
  { key: 'scope_type', label: 'Scope type', placeholder: 'global', check: scopeType },
  { key: 'scope_id', label: 'Scope', placeholder: '*', check: scopeId },
];
const reviewNotes: ActionField[] = [{ key: 'notes', label: 'Review notes', check: bounded(2000, 'extension review notes') }];
const revocationCode: ActionField = {
  key: 'reason_code',
  label: 'Reason code',
  placeholder: 'policy_violation',
  check: reasonCode,
};

// What a containment or a restoration tells the user, and what it keeps for staff.
const accountReasons = (what: 'containment' | 'restoration'): ActionField[] => [
  { key: 'public_reason', label: 'Reason shown to the user', check: bounded(500, `public ${what} reason`) },
  { key: 'internal_note', label: 'Internal note', optional: true, check: orBlank(bounded(2000, `internal ${what} note`)) },
];

/** The fields of each kind besides the reason and the resource its record gives. */
export const ACTION_FIELDS: Record<string, ActionField[]> = {
  update_user_status: [
    choice('status', 'New status', ['active', 'suspended', 'closed'], 'The native admin account status is invalid.'),
  ],
  revoke_device: [],
  revoke_admin_session: [],
  transition_incident: [
    choice(
      'transition',
      'Transition',
      ['acknowledge', 'resolve', 'false_positive'],
      'The native admin incident transition is invalid.',
    ),
    { key: 'note', label: 'Note', check: bounded(1000, 'incident note') },
  ],
  contain_account: accountReasons('containment'),
  restore_account: accountReasons('restoration'),
  grant_temporary_permission: [
    {
      key: 'permission',
      label: 'Permission',
      kind: 'choice',
      choices: TEMPORARY_PERMISSIONS,
      check: (v) =>
        !(PERMISSIONS as readonly string[]).includes(v)
          ? 'The native admin permission is invalid.'
          : APPROVAL_PATH_ONLY.has(v)
            ? 'This native admin permission requires the financial or permanent approval path.'
            : null,
    },
    ...scopeFields,
    {
      key: 'duration_minutes',
      label: 'Minutes (5 to 1440)',
      kind: 'number',
      check: (v) => (wholeIn(v, 5, 1440) ? null : 'Temporary admin access must last between 5 and 1440 minutes.'),
    },
  ],
  grant_financial_or_permanent_permission: [
    choice('permission', 'Permission', PERMISSIONS, 'The native admin permission is invalid.'),
    ...scopeFields,
    {
      key: 'native_admin_session_id',
      label: 'Only for the admin session (optional)',
      optional: true,
      check: orBlank(uuid('session identifier')),
    },
    { key: 'permanent', label: 'Permanent', kind: 'flag' },
    {
      key: 'duration_minutes',
      label: 'Minutes (5 to 525600, unless permanent)',
      kind: 'number',
      optional: true,
      check: (v, form) =>
        form.permanent === 'true'
          ? v.trim() === ''
            ? null
            : FINANCIAL_DURATION
          : wholeIn(v, 5, 525600)
            ? null
            : FINANCIAL_DURATION,
    },
  ],
  revoke_permission: [],
  run_alert_drill: [{ key: 'note', label: 'Note', check: bounded(255, 'alert drill note') }],
  retry_extension_pipeline: [],
  request_extension_changes: reviewNotes,
  reject_extension_submission: reviewNotes,
  approve_publish_extension: reviewNotes,
  grant_extension_review_exception: [
    { key: 'code', label: 'Exception code', check: bounded(120, 'extension exception code') },
    { key: 'justification', label: 'Justification', check: bounded(2000, 'extension exception justification') },
    { key: 'expires_at', label: 'Expires (optional)', kind: 'datetime', optional: true, check: orBlank(expiry) },
  ],
  revoke_extension_review_exception: [],
  // The submission names the version's number but not its identifier: it is typed in.
  revoke_extension_version: [
    {
      key: 'version_id',
      label: 'Extension version identifier',
      placeholder: '00000000-0000-4000-8000-000000000000',
      check: uuid('extension version identifier'),
    },
    revocationCode,
  ],
  revoke_extension_listing: [revocationCode],
  publish_catalog: [],
};

/** The text the command would answer for each field it would refuse; empty when all pass. */
export function fieldProblems(kind: string, values: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const f of [...(ACTION_FIELDS[kind] ?? []), REASON]) {
    const problem = f.check?.(values[f.key] ?? '', values);
    if (problem) out[f.key] = problem;
  }
  return out;
}

/** The command's input: the record's fixed values, then each filled field in its JSON type. */
export function actionInput(
  kind: string,
  fixed: Record<string, string | number>,
  values: Record<string, string>,
): { kind: string; reason: string } & Record<string, string | number | boolean> {
  const input: { kind: string; reason: string } & Record<string, string | number | boolean> = {
    kind,
    reason: values.reason ?? '',
    ...fixed,
  };
  for (const f of ACTION_FIELDS[kind] ?? []) {
    const v = values[f.key] ?? '';
    if (f.kind === 'flag') input[f.key] = v === 'true';
    else if (f.optional && v.trim() === '') continue;
    else if (f.kind === 'number') input[f.key] = Number(v);
    else if (f.kind === 'datetime') input[f.key] = new Date(momentOf(v)).toISOString();
    else input[f.key] = v;
  }
  return input;
}
