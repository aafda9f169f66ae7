// One staff action: the kind's own fields and a required reason, each checked as the command
// would before anything is sent, then the service's grant. The desktop never carries the action
// out: it shows the grant's code and approval page and follows the grant until it is consumed,
// denied, expired or revoked. Every text is shown as text.
import { useEffect, useState } from 'react';
import { api, staffApi } from '../../api/commands';
import type { NativeAdminActionGrant } from '../../api/types';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { ACTION_FIELDS, type ActionField, REASON, actionInput, fieldProblems } from './staffActionKinds';

const ENDED: Record<string, string> = {
  consumed: 'Carried out by the service.',
  denied: 'The action was denied.',
  expired: 'The grant expired before it was approved.',
  revoked: 'The grant was revoked.',
};
const POLL_MS = 2000;

export default function StaffActionPanel({
  title,
  kind,
  fixed,
  onDone,
}: {
  title: string;
  kind: string;
  /** The resource the record names: its identifier and the version last read. */
  fixed: Record<string, string | number>;
  onDone?: () => void;
}) {
  const fields = ACTION_FIELDS[kind] ?? [];
  const [values, setValues] = useState<Record<string, string>>({});
  // Fields whose check is shown: those edited, and all of them once sending was tried.
  const [touched, setTouched] = useState<Set<string>>(new Set());
  const [tried, setTried] = useState(false);
  const [grant, setGrant] = useState<NativeAdminActionGrant | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Follows a grant the service has not decided yet.
  useEffect(() => {
    if (!grant || ENDED[grant.state]) return;
    const timer = setTimeout(() => {
      staffApi
        .actionStatus({
          grant_id: grant.id,
          action: grant.action,
          resource_type: grant.resource_type,
          resource_id: grant.resource_id,
          resource_version: grant.resource_version,
          payload_digest: grant.payload_digest,
        })
        .then(
          (next) => {
            setError(null);
            setGrant(next);
            if (next.state === 'consumed') onDone?.();
          },
          (e) => {
            setError(errorText(e));
            setGrant({ ...grant });
          },
        );
    }, POLL_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [grant]);

  const problems = fieldProblems(kind, values);
  const set = (key: string, value: string) => {
    setValues({ ...values, [key]: value });
    setTouched(new Set(touched).add(key));
  };

  const start = async () => {
    setTried(true);
    if (Object.keys(problems).length > 0) return;
    setBusy(true);
    setError(null);
    try {
      setGrant(await staffApi.actionStart(actionInput(kind, fixed, values)));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const open = (url: string) =>
    api.openUrl(url).catch((e) => setError(`${errorText(e)} Open the address yourself.`));

  return (
    <section className="staff-card" aria-label={title}>
      <h3 className="staff-h3">{title}</h3>
      {!grant && (
        <form
          className="staff-form"
          onSubmit={(e) => {
            e.preventDefault();
            void start();
          }}
        >
          {[...fields, REASON].map((f) => (
            <FieldInput
              key={f.key}
              field={f}
              value={values[f.key] ?? ''}
              onChange={(v) => set(f.key, v)}
              problem={tried || touched.has(f.key) ? problems[f.key] : undefined}
            />
          ))}
          <div className="staff-row">
            <Button variant="primary" type="submit" busy={busy} disabled={!(values.reason ?? '').trim()}>
              Ask for approval
            </Button>
          </div>
        </form>
      )}
      {grant && (
        <div className="staff-grant" aria-label="Action grant">
          <div className="staff-row" role="status">
            <Badge tone={grant.state === 'consumed' ? 'ok' : ENDED[grant.state] ? 'warn' : 'info'}>{grant.state}</Badge>
            <span>
              {ENDED[grant.state] ??
                `${grant.approvals_received} of ${grant.approvals_required} approvals. Checking every ${POLL_MS / 1000} seconds.`}
            </span>
            {!ENDED[grant.state] && <Spinner small label="" />}
          </div>
          {grant.user_code && (
            <>
              <p className="staff-muted">Approve the action at the service with the code:</p>
              <div className="staff-user-code" aria-label="Action user code">
                {grant.user_code}
              </div>
            </>
          )}
          {grant.verification_uri && (
            <>
              <p className="staff-muted">
                The page: <span className="staff-address">{grant.verification_uri}</span>
              </p>
              <Button onClick={() => void open(grant.verification_uri!)}>Open the approval page</Button>
            </>
          )}
        </div>
      )}
      <ErrorText error={error} />
    </section>
  );
}

function FieldInput({
  field: f,
  value,
  onChange,
  problem,
}: {
  field: ActionField;
  value: string;
  onChange: (value: string) => void;
  problem?: string;
}) {
  if (f.kind === 'flag')
    return (
      <label className="staff-field staff-flag">
        <input
          type="checkbox"
          checked={value === 'true'}
          onChange={(e) => onChange(e.target.checked ? 'true' : '')}
          aria-label={f.label}
        />
        <span>{f.label}</span>
      </label>
    );
  return (
    <label className="staff-field">
      <span>{f.label}</span>
      {f.kind === 'choice' ? (
        <select value={value} onChange={(e) => onChange(e.target.value)} aria-label={f.label}>
          <option value="">Choose</option>
          {f.choices?.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      ) : (
        <input
          type={f.kind === 'datetime' ? 'datetime-local' : 'text'}
          value={value}
          placeholder={f.placeholder}
          inputMode={f.kind === 'number' ? 'numeric' : undefined}
          onChange={(e) => onChange(e.target.value)}
          aria-label={f.label}
          aria-invalid={problem ? true : undefined}
          required={f.key === 'reason'}
        />
      )}
      <ErrorText error={problem} />
    </label>
  );
}
