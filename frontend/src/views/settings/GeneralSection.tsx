// General: starting at sign-in, usage statistics, how the reports of security events stand, and
// whether Git is usable — its version, the credential helper and
// the global name and e-mail address commits are made with, which can be entered here when Git
// does not know them.
import { useState, type FormEvent } from 'react';
import { api, servicesApi } from '../../api/commands';
import type { SecurityEventSpoolStatus, StartupChecks } from '../../api/types';
import { Button, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { errorText, fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useApp } from '../../state/app';

export function GeneralSection() {
  return (
    <div className="settings-section">
      <h2 className="settings-h2">General</h2>
      <AutostartRow />
      <TelemetryRow />
      <SecurityEventReports />
      <GitChecks />
    </div>
  );
}

function AutostartRow() {
  const status = useAsync(() => api.autostartStatus(), []);
  const { busy, error, run } = useAction();
  return (
    <div>
      <div className="settings-row">
        {status.data === undefined && !status.error ? (
          <Spinner small />
        ) : (
          <Toggle
            label="Start at sign-in"
            checked={status.data ?? false}
            disabled={busy || status.data === undefined}
            onChange={(on) =>
              void run(async () => {
                await api.autostartSet(on);
                status.set(await api.autostartStatus());
              })
            }
          />
        )}
        <span>Start at sign-in, in the tray only</span>
      </div>
      <ErrorText error={status.error ?? error} />
    </div>
  );
}

function TelemetryRow() {
  const { config, saveConfig } = useApp();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!config) return null;
  return (
    <div>
      <div className="settings-row">
        <Toggle
          label="Send anonymous usage statistics"
          checked={config.telemetry_enabled}
          disabled={busy}
          onChange={(on) => {
            setBusy(true);
            setError(null);
            saveConfig({ ...config, telemetry_enabled: on })
              .catch((e) => setError(`${errorText(e)} Your choice was not saved; try again.`))
              .finally(() => setBusy(false));
          }}
        />
        <span>
          Send anonymous usage statistics{' '}
          <span className="settings-muted">(no repository names, paths or code)</span>
        </span>
      </div>
      <ErrorText error={error} />
    </div>
  );
}

/** A UTC time text of the spool as a local date and time. */
function spoolTime(text: string): string {
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? text : fullDate(ms / 1000);
}

function SecurityEventReports() {
  const status = useAsync(() => servicesApi.securityEventSpoolStatus(), []);
  const s: SecurityEventSpoolStatus | undefined = status.data;
  return (
    <>
      <h3 className="settings-h3">Security event reports</h3>
      {!s && !status.error && <Spinner label="Reading the security event spool" />}
      {s && (
        <>
          <p className="settings-spool-summary">{s.summary}</p>
          {s.available && (
            <dl className="settings-facts" aria-label="Security event spool">
              <dt>Waiting</dt>
              <dd>
                {s.pending} of at most {s.capacity}
                {s.retrying > 0 && `, ${s.retrying} after a failed attempt`}
              </dd>
              {s.next_retry_at && (
                <>
                  <dt>Next attempt</dt>
                  <dd>{spoolTime(s.next_retry_at)}</dd>
                </>
              )}
              <dt>Last delivered</dt>
              <dd>{s.last_delivery_at ? spoolTime(s.last_delivery_at) : <span className="settings-muted">never</span>}</dd>
              {s.last_error && (
                <>
                  <dt>Last error</dt>
                  <dd>{s.last_error}</dd>
                </>
              )}
              {s.overflow_dropped_total + s.undelivered_dropped_total > 0 && (
                <>
                  <dt>Lost</dt>
                  <dd>
                    {s.overflow_dropped_total} discarded when the spool was full, {s.undelivered_dropped_total} dropped
                    undelivered
                  </dd>
                </>
              )}
            </dl>
          )}
        </>
      )}
      <ErrorText error={status.error} />
      <div className="settings-row">
        <Button small variant="ghost" busy={status.loading} onClick={() => void status.reload()}>
          Refresh
        </Button>
      </div>
    </>
  );
}

function GitChecks() {
  const checks = useAsync(() => api.startupChecks(), []);
  const [editing, setEditing] = useState(false);
  const c = checks.data;
  return (
    <>
      <h3 className="settings-h3">Git</h3>
      {!c ? (
        checks.error ? <ErrorText error={checks.error} /> : <Spinner label="Checking Git" />
      ) : c.git_version === null ? (
        <div className="settings-card" role="status">
          <p>Git was not found on this computer. Install Git, then check again.</p>
        </div>
      ) : (
        <>
          <dl className="settings-facts" aria-label="Git checks">
            <dt>Version</dt>
            <dd className="mono">{c.git_version}</dd>
            <dt>Credential helper</dt>
            <dd>{c.credential_helper ?? <span className="settings-muted">none</span>}</dd>
            <dt>Name</dt>
            <dd>{c.identity_name ?? <span className="settings-muted">not set</span>}</dd>
            <dt>Email</dt>
            <dd>{c.identity_email ?? <span className="settings-muted">not set</span>}</dd>
          </dl>
          {editing || c.identity_name === null || c.identity_email === null ? (
            <IdentityForm
              checks={c}
              onSaved={async () => {
                setEditing(false);
                await checks.reload();
              }}
            />
          ) : (
            <div className="settings-row">
              <Button small onClick={() => setEditing(true)}>
                Change name or email
              </Button>
            </div>
          )}
        </>
      )}
      <div className="settings-row">
        <Button small variant="ghost" busy={checks.loading} onClick={() => void checks.reload()}>
          Check again
        </Button>
      </div>
    </>
  );
}

function IdentityForm({ checks, onSaved }: { checks: StartupChecks; onSaved: () => Promise<void> }) {
  const [name, setName] = useState(checks.identity_name ?? '');
  const [email, setEmail] = useState(checks.identity_email ?? '');
  const { busy, error, run } = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void run(async () => {
      await api.gitGlobalIdentitySet(name, email);
      await onSaved();
    });
  };
  return (
    <form className="settings-form" aria-label="Git identity" onSubmit={submit}>
      {(checks.identity_name === null || checks.identity_email === null) && (
        <p className="settings-muted">Git needs your name and email address to make commits.</p>
      )}
      <Field label="Name">
        <input value={name} onChange={(e) => setName(e.target.value)} autoComplete="name" />
      </Field>
      <Field label="Email">
        <input value={email} onChange={(e) => setEmail(e.target.value)} autoComplete="email" />
      </Field>
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={busy}>
          Save to Git
        </Button>
      </div>
      <ErrorText error={error} />
    </form>
  );
}
