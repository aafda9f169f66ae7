// The staff console's session on this desktop: enrol it as a staff device (a code approved in the
// browser, the approvals counted, polled at the pace the service asks), then the approved session
// with who it acts for, the device, its permissions and expiry, renewed or ended from here. The
// service's reasons are shown as text; no token or secret ever reaches the page.
import { useEffect, useRef, useState } from 'react';
import { api, staffApi } from '../../api/commands';
import type { NativeAdminStatus } from '../../api/types';
import { Badge, Button, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { errorText, fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import StaffSections from './StaffSections';
import { announceAccountChange } from './staffVisibility';
import './staff.css';

const dateOf = (rfc3339: string) => {
  const ms = Date.parse(rfc3339);
  return Number.isNaN(ms) ? rfc3339 : fullDate(Math.floor(ms / 1000));
};

// What an ended state means for the staff member.
const ENDED: Record<string, string> = {
  expired: 'The enrolment expired before it was approved.',
  denied: 'The enrolment was denied.',
  revoked: 'The staff session was revoked.',
  mfa_reset: 'Multi-factor authentication was reset for this account.',
  device_mismatch: 'The service did not recognise this desktop as the enrolled device.',
};

export default function StaffConsoleView() {
  const status = useAsync(() => staffApi.status(), []);
  const action = useAction();
  const confirm = useConfirm();
  const [pollError, setPollError] = useState<string | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const [retry, setRetry] = useState(0);
  // The last ended state, kept on screen after the record it came with is gone.
  const [ended, setEnded] = useState<NativeAdminStatus | null>(null);
  const s = status.data;
  const waiting = s?.state === 'pending' ? s.enrollment : null;

  const show = (next: NativeAdminStatus) => {
    if (ENDED[next.state]) setEnded(next);
    else if (next.state !== 'disconnected') setEnded(null);
    status.set(next);
  };

  // One poll per interval the service asked for, for as long as the enrolment waits.
  useEffect(() => {
    if (!waiting) return;
    const timer = setTimeout(() => {
      staffApi.enrollmentPoll().then(
        (next) => {
          setPollError(null);
          show(next);
        },
        (e) => {
          setPollError(errorText(e));
          setRetry((n) => n + 1);
        },
      );
    }, Math.max(1, waiting.interval_seconds) * 1000);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s, retry]);

  const openPage = (url: string) => {
    setOpenError(null);
    api.openUrl(url).catch((e) => setOpenError(`${errorText(e)} Open the address yourself.`));
  };

  // Enrolling, cancelling and disconnecting each take away the button pressed: the focus goes to
  // the first button the session's card shows in its place (Enrol where Disconnect was).
  const view = useRef<HTMLDivElement>(null);
  const inPlace = { then: () => view.current?.querySelector<HTMLElement>('[aria-label="Staff session"] button:not(:disabled)') };

  const enrol = () =>
    action.run(async () => {
      setPollError(null);
      const next = await staffApi.enrollmentStart();
      show(next);
      if (next.enrollment) openPage(next.enrollment.verification_uri);
    }, inPlace);

  const leave = () =>
    action.run(async () => {
      setPollError(null);
      show(await staffApi.disconnect());
      announceAccountChange();
    }, inPlace);

  const disconnect = async () => {
    const yes = await confirm({
      title: 'Disconnect the staff session?',
      message: 'The session is ended at the service and removed from this desktop. Enrolling again needs new approvals.',
      confirmLabel: 'Disconnect',
      danger: true,
    });
    if (yes) await leave();
  };

  const refresh = () => action.run(async () => show(await staffApi.refresh()));

  return (
    <div className="staff-view" aria-labelledby="staff-title" ref={view}>
      <h1 id="staff-title" className="staff-h1">
        Staff console
      </h1>
      <p className="staff-muted">
        Enrol this desktop as a staff device of the QVX service. The session stays in the desktop keyring; the service
        checks every right on every request.
      </p>
      {status.loading && !s && <Spinner label="Checking the staff session" />}
      {status.error && (
        <section className="staff-card" aria-label="Staff session">
          <ErrorText error={status.error} />
          <div className="staff-row">
            <Button onClick={() => void status.reload()}>Check again</Button>
            <Button variant="danger" onClick={() => void leave()} busy={action.busy}>
              Disconnect
            </Button>
          </div>
        </section>
      )}
      {s && !status.error && (
        <section className="staff-card" aria-label="Staff session">
          {s.state === 'approved' && s.session && s.actor && s.device ? (
            <>
              <div className="staff-row">
                <Badge tone="ok">Approved</Badge>
                <span className="staff-strong">{s.actor.display_name}</span>
                <span className="staff-muted">{s.actor.email}</span>
              </div>
              <dl className="staff-facts" aria-label="Session">
                <dt>Device</dt>
                <dd>
                  {s.device.name} ({s.device.platform}, {s.device.status})
                </dd>
                <dt>Session until</dt>
                <dd>{dateOf(s.session.expires_at)}</dd>
                <dt>Last activity</dt>
                <dd>{dateOf(s.session.last_activity_at)}</dd>
                <dt>Permissions</dt>
                <dd>
                  <ul className="staff-permissions" aria-label="Permissions">
                    {s.session.permissions.map((p) => (
                      <li key={p}>
                        <code>{p}</code>
                      </li>
                    ))}
                  </ul>
                </dd>
              </dl>
              <div className="staff-row">
                <Button onClick={() => void refresh()} busy={action.busy}>
                  Refresh
                </Button>
                <Button variant="danger" onClick={() => void disconnect()} disabled={action.busy}>
                  Disconnect
                </Button>
              </div>
              <p className="staff-muted">
                A disconnect needs the service: while it cannot be reached the session stays here. Disconnecting the
                account in Settings removes it too.
              </p>
            </>
          ) : waiting ? (
            <>
              <div className="staff-row">
                <Badge tone="info">Waiting for approval</Badge>
                <Spinner small label="" />
                <span className="staff-muted" aria-live="polite">
                  {waiting.approvals_received} of {waiting.approvals_required} approvals. Checking every{' '}
                  {waiting.interval_seconds} seconds until {dateOf(waiting.expires_at)}.
                </span>
              </div>
              <p className="staff-muted">Approve this desktop in the browser with the code:</p>
              <div className="staff-user-code" aria-label="Staff user code">
                {waiting.user_code}
              </div>
              <p className="staff-muted">
                The page: <span className="staff-address">{waiting.verification_uri}</span>
              </p>
              <div className="staff-row">
                <Button onClick={() => openPage(waiting.verification_uri)}>Open the approval page</Button>
                <Button onClick={() => void leave()} disabled={action.busy}>
                  Cancel enrolment
                </Button>
              </div>
            </>
          ) : (
            <>
              {ended ? (
                <div className="staff-row" role="status">
                  <Badge tone="warn">Ended</Badge>
                  <span>
                    {ENDED[ended.state]}
                    {ended.reason ? ` ${ended.reason}` : ''}
                  </span>
                </div>
              ) : (
                <div className="staff-row">
                  <Badge>Not enrolled</Badge>
                  <span className="staff-muted">This desktop holds no staff session.</span>
                </div>
              )}
              <div className="staff-row">
                <Button variant="primary" onClick={() => void enrol()} busy={action.busy}>
                  Enrol this desktop
                </Button>
              </div>
            </>
          )}
          <ErrorText error={pollError} />
          <ErrorText error={openError} />
        </section>
      )}
      <ErrorText error={action.error} />
      {s?.state === 'approved' && !status.error && <StaffSections />}
    </div>
  );
}
