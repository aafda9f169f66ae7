// The account's own pages once this device is connected: the profile (and its display name),
// privacy (the service's links, opened in the browser, and the telemetry preference, which also
// switches this installation's telemetry: off while the service is asked, on again only once it
// confirms), and security (MFA, e-mail, the desktop devices and trusted browsers; another device
// revoked from here, this one disconnected). Tasks of the account's web site open in the external
// browser at the address the native side checked. Service texts are shown as text.
import { useState } from 'react';
import { accountApi, api } from '../../api/commands';
import type { WebsiteAccountDeviceEntry, WebsiteAccountPrivacyProjection } from '../../api/types';
import { Badge, type BadgeTone, Button, ErrorText, Spinner, TabPanel, Tabs, Toggle, useConfirm } from '../../components/ui';
import { errorText, fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

const dateOf = (rfc3339: string | null) => {
  if (!rfc3339) return 'Never';
  const ms = Date.parse(rfc3339);
  return Number.isNaN(ms) ? rfc3339 : fullDate(Math.floor(ms / 1000));
};

const PAGES = [
  { id: 'center', label: 'Center' },
  { id: 'profile', label: 'Profile' },
  { id: 'privacy', label: 'Privacy' },
  { id: 'security', label: 'Security' },
  { id: 'developer', label: 'Developer' },
  { id: 'extensions', label: 'Extensions' },
];

// Opens an account task in the browser; once it opened, `then` refreshes what the task changes.
function useHandoff(then: () => void) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const open = async (action: 'security' | 'privacy') => {
    setError(null);
    setBusy(true);
    try {
      const handoff = await accountApi.handoff(action);
      await api.openUrl(handoff.url);
      then();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return { open, error, busy };
}

export function AccountPages({ onDisconnect }: { onDisconnect?: () => void }) {
  const [page, setPage] = useState('center');
  return (
    <section className="settings-card account-card" aria-label="Account pages">
      <Tabs tabs={PAGES} active={page} onChange={setPage} idPrefix="account-page" label="Account pages" />
      <TabPanel idPrefix="account-page" id={page}>
        {page === 'center' && <CenterPage />}
        {page === 'profile' && <ProfilePage />}
        {page === 'privacy' && <PrivacyPage />}
        {page === 'security' && <SecurityPage onDisconnect={onDisconnect} />}
        {page === 'developer' && <DeveloperPage />}
        {page === 'extensions' && <ExtensionsPage />}
      </TabPanel>
    </section>
  );
}

export function ProfilePage() {
  const profile = useAsync(() => accountApi.profile(), []);
  const action = useAction();
  const [name, setName] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const p = profile.data;
  const shown = name ?? p?.display_name ?? '';

  const rename = () =>
    action.run(async () => {
      setSaved(false);
      profile.set(await accountApi.profileUpdate(shown));
      setName(null);
      setSaved(true);
    });

  return (
    <div className="account-page" role="region" aria-label="Profile">
      {profile.loading && !p && <Spinner label="Loading the profile" />}
      <ErrorText error={profile.error} />
      {p && (
        <>
          <dl className="settings-facts" aria-label="Profile facts">
            <dt>E-mail</dt>
            <dd>
              {p.email} {p.email_verified && <Badge tone="ok">Verified</Badge>}
            </dd>
            <dt>Role</dt>
            <dd>{p.role}</dd>
            <dt>Last sign-in</dt>
            <dd>{dateOf(p.last_login_at)}</dd>
            <dt>Member since</dt>
            <dd>{dateOf(p.created_at)}</dd>
          </dl>
          <form
            className="settings-row"
            onSubmit={(e) => {
              e.preventDefault();
              void rename();
            }}
          >
            <label className="settings-label" htmlFor="account-display-name">
              Display name
            </label>
            <input
              id="account-display-name"
              value={shown}
              maxLength={200}
              onChange={(e) => {
                setName(e.target.value);
                setSaved(false);
              }}
            />
            <Button type="submit" variant="primary" busy={action.busy} disabled={shown === p.display_name}>
              Rename
            </Button>
          </form>
          <p className="settings-muted">Between 2 and 120 characters; spaces around it are dropped.</p>
          {saved && (
            <p className="settings-muted" role="status">
              Saved as {p.display_name}.
            </p>
          )}
        </>
      )}
      <ErrorText error={action.error} />
    </div>
  );
}

export function PrivacyPage() {
  const privacy = useAsync(() => accountApi.privacy(), []);
  const action = useAction();
  const handoff = useHandoff(() => void privacy.reload());
  const [openError, setOpenError] = useState<string | null>(null);
  // A change the service did not confirm leaves telemetry off on this device.
  const [unconfirmed, setUnconfirmed] = useState(false);
  const p = privacy.data;

  const open = (url: string) => {
    setOpenError(null);
    api.openUrl(url).catch((e) => setOpenError(errorText(e)));
  };

  const setTelemetry = async (on: boolean) => {
    const done = await action.run(async () => {
      privacy.set(await accountApi.privacyUpdate(on));
    });
    setUnconfirmed(!done);
  };

  return (
    <div className="account-page" role="region" aria-label="Privacy">
      {privacy.loading && !p && <Spinner label="Loading privacy" />}
      <ErrorText error={privacy.error} />
      {p && (
        <>
          <div className="settings-row">
            <Button variant="ghost" onClick={() => open(p.policy_url)}>
              Privacy policy
            </Button>
            <Button variant="ghost" onClick={() => open(p.terms_url)}>
              Terms
            </Button>
            <Button onClick={() => void handoff.open('privacy')} busy={handoff.busy}>
              Manage in the browser
            </Button>
          </div>
          <div className="settings-row">
            <Toggle
              label="Share anonymous telemetry"
              checked={p.telemetry.account_enabled && !unconfirmed}
              disabled={action.busy}
              onChange={(on) => void setTelemetry(on)}
            />
            <span>Share anonymous telemetry</span>
            {action.busy && <Spinner small label="Asking the account service" />}
          </div>
          {unconfirmed ? (
            <p className="settings-muted" role="status">
              <Badge tone="warn">Not confirmed</Badge> This installation sends no telemetry until the account service confirms a change.
            </p>
          ) : (
            <TelemetryState privacy={p} />
          )}
        </>
      )}
      <ErrorText error={openError} />
      <ErrorText error={handoff.error} />
      <ErrorText error={action.error} />
    </div>
  );
}

export function SecurityPage({ onDisconnect }: { onDisconnect?: () => void }) {
  const security = useAsync(() => accountApi.security(), []);
  const action = useAction();
  const confirm = useConfirm();
  const handoff = useHandoff(() => void security.reload());
  const s = security.data;

  const revoke = async (device: WebsiteAccountDeviceEntry) => {
    const yes = await confirm({
      title: `Revoke ${device.name}?`,
      message: 'That device is signed out of your account and must be connected again before it can use it.',
      confirmLabel: 'Revoke',
      danger: true,
    });
    // The row stays with its Revoke gone: the focus goes to the row's status line, which now says
    // the device was revoked and when, so the keyboard stays in its place and a screen reader reads
    // the outcome. The next device's Revoke would leave it unsaid and one Enter from a second one.
    if (yes)
      await action.run(async () => security.set(await accountApi.deviceRevoke(device.id)), {
        then: () => document.getElementById(statusId(device.id)),
      });
  };

  const disconnect = async () => {
    const yes = await confirm({
      title: 'Disconnect this device?',
      message: 'Its credential is revoked at the account service and removed from this computer. You can connect it again later.',
      confirmLabel: 'Disconnect',
      danger: true,
    });
    if (yes)
      await action.run(async () => {
        await accountApi.disconnect();
        onDisconnect?.();
      });
  };

  return (
    <div className="account-page" role="region" aria-label="Security">
      {security.loading && !s && <Spinner label="Loading security" />}
      <ErrorText error={security.error} />
      {s && (
        <>
          <dl className="settings-facts" aria-label="Sign-in protection">
            <dt>Two-step sign-in</dt>
            <dd>{s.mfa.enabled ? <Badge tone="ok">On</Badge> : <Badge tone="warn">Off</Badge>}</dd>
            <dt>E-mail</dt>
            <dd>{s.email.verified ? `Verified ${dateOf(s.email.verified_at)}` : 'Not verified'}</dd>
          </dl>
          <h3 className="settings-h3">Desktop devices</h3>
          <ul className="account-entries" aria-label="Desktop devices">
            {s.desktop_devices.map((d) => (
              <li key={d.id} className="settings-row">
                <span className="settings-strong">{d.name}</span>
                <EntryFacts entry={d} statusId={statusId(d.id)} />
                {d.current ? (
                  <>
                    <Badge tone="info">This device</Badge>
                    <Button small variant="danger" onClick={() => void disconnect()} disabled={action.busy}>
                      Disconnect this one
                    </Button>
                  </>
                ) : (
                  d.status === 'active' && (
                    <Button small variant="danger" onClick={() => void revoke(d)} disabled={action.busy}>
                      Revoke
                    </Button>
                  )
                )}
              </li>
            ))}
          </ul>
          <h3 className="settings-h3">Trusted browsers</h3>
          {s.trusted_browsers.length === 0 && <p className="settings-muted">No browser is trusted.</p>}
          <ul className="account-entries" aria-label="Trusted browsers">
            {s.trusted_browsers.map((b) => (
              <li key={b.id} className="settings-row">
                <span className="settings-strong">{b.name}</span>
                <EntryFacts entry={b} />
              </li>
            ))}
          </ul>
          <div className="settings-row">
            <Button onClick={() => void handoff.open('security')} busy={handoff.busy}>
              Manage in the browser
            </Button>
            {action.busy && <Spinner small label="Asking the account service" />}
          </div>
        </>
      )}
      <ErrorText error={handoff.error} />
      <ErrorText error={action.error} />
    </div>
  );
}

export function CenterPage() {
  const center = useAsync(() => accountApi.center(), []);
  const c = center.data;
  return (
    <div className="account-page" role="region" aria-label="Center">
      {center.loading && !c && <Spinner label="Loading the account" />}
      <ErrorText error={center.error} />
      {c && (
        <dl className="settings-facts" aria-label="Account center">
          <dt>Name</dt>
          <dd>{c.display_name}</dd>
          <dt>E-mail</dt>
          <dd>
            {c.email} {c.email_verified && <Badge tone="ok">Verified</Badge>}
          </dd>
          <dt>Role</dt>
          <dd>{c.role}</dd>
          <dt>Account</dt>
          <dd>{c.status}</dd>
          <dt>Staff console</dt>
          <dd>{c.can_open_admin ? 'Available' : 'Not available'}</dd>
        </dl>
      )}
    </div>
  );
}

export function DeveloperPage() {
  const developer = useAsync(() => accountApi.developer(), []);
  const d = developer.data;
  const app = d?.application;
  return (
    <div className="account-page" role="region" aria-label="Developer">
      {developer.loading && !d && <Spinner label="Loading the developer view" />}
      <ErrorText error={developer.error} />
      {d && (
        <>
          {app ? (
            <dl className="settings-facts" aria-label="Developer application">
              <dt>Application</dt>
              <dd>
                {app.display_name} <Badge tone={app.status === 'approved' ? 'ok' : 'neutral'}>{app.status}</Badge>
              </dd>
              {app.company_name && (
                <>
                  <dt>Company</dt>
                  <dd>{app.company_name}</dd>
                </>
              )}
              <dt>Applicant</dt>
              <dd>{app.identity_type === 'ai_agent' ? 'An AI agent' : 'A person'}</dd>
              {app.website_url && (
                <>
                  <dt>Web site</dt>
                  <dd className="account-address">{app.website_url}</dd>
                </>
              )}
              <dt>Submitted</dt>
              <dd>{dateOf(app.submitted_at)}</dd>
            </dl>
          ) : (
            <p className="settings-muted">You have not applied for developer access.</p>
          )}
          <dl className="settings-facts" aria-label="API access">
            <dt>API access</dt>
            <dd>{d.api_access.eligible ? <Badge tone="ok">Eligible</Badge> : <Badge>Not eligible</Badge>}</dd>
            <dt>Scope</dt>
            <dd>{d.api_access.scope}</dd>
            <dt>Active tokens</dt>
            <dd>{d.api_access.active_token_count}</dd>
            <dt>Active devices</dt>
            <dd>{d.api_access.active_device_count}</dd>
          </dl>
        </>
      )}
    </div>
  );
}

export function ExtensionsPage() {
  const extensions = useAsync(() => accountApi.extensions(), []);
  const x = extensions.data;
  return (
    <div className="account-page" role="region" aria-label="Extensions">
      {extensions.loading && !x && <Spinner label="Loading the extension program" />}
      <ErrorText error={extensions.error} />
      {x && (
        <>
          <p className="settings-muted">
            <Badge tone={x.program.submissions_open ? 'ok' : 'neutral'}>{x.program.submissions_open ? 'Open' : 'Closed'}</Badge>{' '}
            {x.program.submission_reason}
          </p>
          <h3 className="settings-h3">Your extension ideas</h3>
          {x.interests.length === 0 && <p className="settings-muted">You have not sent an extension idea.</p>}
          <ul className="account-entries" aria-label="Extension interests">
            {x.interests.map((i) => (
              <li key={i.id} className="settings-row">
                <span className="settings-strong">{i.name}</span>
                <Badge>{i.status}</Badge>
                <span className="settings-muted">
                  {i.extension_type} · {i.idea}
                </span>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

/** The id of a desktop device's status line, which takes the focus once the device is revoked. */
function statusId(deviceId: string): string {
  return `device-status-${deviceId}`;
}

function EntryFacts({ entry, statusId }: { entry: WebsiteAccountDeviceEntry; statusId?: string }) {
  const tone: BadgeTone = entry.status === 'active' ? 'ok' : entry.status === 'revoked' ? 'danger' : 'neutral';
  return (
    <>
      <Badge tone={tone}>{entry.status}</Badge>
      <span className="settings-muted" id={statusId} tabIndex={statusId && entry.status !== 'active' ? -1 : undefined}>
        {entry.revoked_at ? `Revoked ${dateOf(entry.revoked_at)}` : `Last used ${dateOf(entry.last_used_at)} · until ${dateOf(entry.expires_at)}`}
      </span>
    </>
  );
}

function TelemetryState({ privacy }: { privacy: WebsiteAccountPrivacyProjection }) {
  const t = privacy.telemetry;
  if (t.effective_enabled)
    return (
      <p className="settings-muted" role="status">
        <Badge tone="ok">Confirmed</Badge> Telemetry is on, never linked to your account.
      </p>
    );
  if (t.account_enabled && !t.server_intake_enabled)
    return (
      <p className="settings-muted" role="status">
        <Badge tone="warn">Not in effect</Badge> The account service takes no telemetry at present, so this installation sends none.
      </p>
    );
  return (
    <p className="settings-muted" role="status">
      <Badge>Off</Badge> This installation sends no telemetry.
    </p>
  );
}
