// This device's sign-in to the account service: whether it is connected (the service confirms
// on every look), the one-time code to approve in the browser while a sign-in waits (polled at
// the pace the service asks for, and resumed after a restart), and the disconnect. No token or
// secret ever reaches the page: the status record carries none.
import { useEffect, useRef, useState } from 'react';
import { accountApi, api } from '../../api/commands';
import type { WebsiteAccountStatus } from '../../api/types';
import { Badge, Button, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { errorText, fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { BridgePage } from '../bridge/BridgePage';
import { AccountPages } from './AccountPages';
import { CreateAccount } from './CreateAccount';
import { announceAccountChange } from '../staff/staffVisibility';

const dateOf = (rfc3339: string) => {
  const ms = Date.parse(rfc3339);
  return Number.isNaN(ms) ? rfc3339 : fullDate(Math.floor(ms / 1000));
};

export function AccountSection() {
  const status = useAsync(() => accountApi.status(), []);
  const action = useAction();
  const confirm = useConfirm();
  const [pollError, setPollError] = useState<string | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  // Bumped after a failed poll, so that the next one is still made.
  const [retry, setRetry] = useState(0);
  const [creating, setCreating] = useState(false);
  const s = status.data;
  const waiting = s?.authorization ?? null;

  // Views that follow the account (the staff console's place in the navigation) look again once
  // this device connects or leaves.
  const connectedSeen = useRef<boolean | undefined>(undefined);
  useEffect(() => {
    if (s === undefined) return;
    if (connectedSeen.current !== undefined && connectedSeen.current !== s.connected) announceAccountChange();
    connectedSeen.current = s.connected;
  }, [s]);

  // One poll per interval the service asked for, for as long as a sign-in waits.
  useEffect(() => {
    if (!waiting) return;
    const timer = setTimeout(() => {
      accountApi.authorizationPoll().then(
        (next) => {
          setPollError(null);
          // The page is of no more use once the sign-in has ended.
          if (!next.authorization) setOpenError(null);
          status.set(next);
        },
        (e) => {
          setPollError(errorText(e));
          setRetry((n) => n + 1);
        },
      );
    }, Math.max(1, waiting.poll_interval_seconds) * 1000);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s, retry]);

  const openPage = (url: string) => {
    setOpenError(null);
    api.openUrl(url).catch((e) => {
      const text = errorText(e);
      setOpenError(`${text}${/[.!?]$/.test(text) ? '' : '.'} Open the address yourself.`);
    });
  };

  // Connecting, cancelling and disconnecting each take away the button pressed: the focus goes to
  // the first of the buttons shown in their place (Connect where Disconnect was).
  const buttons = useRef<HTMLDivElement>(null);
  const inPlace = { then: () => buttons.current?.querySelector<HTMLElement>('button:not(:disabled)') };

  const connect = () =>
    action.run(async () => {
      setPollError(null);
      const next = await accountApi.authorizationStart();
      status.set(next);
      if (next.authorization) openPage(next.authorization.verification_uri);
    }, inPlace);

  const leave = () =>
    action.run(async () => {
      setPollError(null);
      setOpenError(null);
      status.set(await accountApi.disconnect());
    }, inPlace);

  const disconnect = async () => {
    const yes = await confirm({
      title: 'Disconnect this device?',
      message: 'Its credential is revoked at the account service and removed from this computer. You can connect it again later.',
      confirmLabel: 'Disconnect',
      danger: true,
    });
    if (yes) await leave();
  };

  const recheck = () => action.run(() => status.reload());

  // Disconnected from the Security page, which goes away with the connection and takes the focus
  // along: it goes to the first button of the card once the status read again says so.
  const leftPages = useRef(false);
  const disconnectedThere = () => {
    leftPages.current = true;
    void status.reload();
  };
  useEffect(() => {
    if (!leftPages.current || !s || s.connected) return;
    leftPages.current = false;
    const a = document.activeElement;
    if (!a || a === document.body || !a.isConnected) inPlace.then()?.focus();
  }, [s]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <div className="settings-section" aria-labelledby="account-title">
      <h2 id="account-title" className="settings-h2">
        Account
      </h2>
      <p className="settings-muted">
        Connect this installation to your QVX account. Security events are reported through it, and the hosted ZorvAI service uses it.
      </p>
      {status.loading && !s && <Spinner label="Checking the account" />}
      <ErrorText error={status.error} />
      {s && (
        <section className="settings-card account-card" aria-label="Account status">
          {s.connected ? (
            <Connected status={s} />
          ) : s.configured ? (
            <>
              <div className="settings-row">
                <Badge tone="warn">Not confirmed</Badge>
                <span className="settings-muted">This device is signed in, but the account service did not confirm it just now.</span>
              </div>
              {s.device && <DeviceFacts status={s} />}
            </>
          ) : waiting ? (
            <div className="account-waiting">
              <div className="settings-row">
                <Badge tone="info">Waiting for approval</Badge>
                <Spinner small label="" />
                <span className="settings-muted" aria-live="polite">
                  {waiting.state === 'slow_down' ? 'The service asked to be checked less often: ' : ''}
                  Checking every {waiting.poll_interval_seconds} seconds until {dateOf(waiting.expires_at)}.
                </span>
              </div>
              <p className="settings-muted">Approve this device in your browser with the code:</p>
              <div className="account-user-code" aria-label="User code">
                {waiting.user_code}
              </div>
              <p className="settings-muted">
                The page: <span className="account-address">{waiting.verification_uri}</span>
              </p>
            </div>
          ) : (
            <div className="settings-row">
              <Badge>Not connected</Badge>
              <span className="settings-muted">This device is not signed in to an account.</span>
            </div>
          )}
          <ErrorText error={s.error} />
          <ErrorText error={pollError} />
          <ErrorText error={openError} />
          <div className="settings-row" ref={buttons}>
            {s.configured && (
              <>
                <Button onClick={() => void recheck()} busy={status.loading}>
                  Check again
                </Button>
                <Button variant="danger" onClick={() => void disconnect()} disabled={action.busy}>
                  Disconnect
                </Button>
              </>
            )}
            {!s.configured && waiting && (
              <>
                <Button onClick={() => openPage(waiting.verification_uri)}>Open the page again</Button>
                <Button onClick={() => void leave()} disabled={action.busy}>
                  Cancel sign-in
                </Button>
              </>
            )}
            {!s.configured && !waiting && (
              <>
                <Button variant="primary" onClick={() => void connect()} busy={action.busy}>
                  Connect this device
                </Button>
                {!creating && <Button onClick={() => setCreating(true)}>Create account</Button>}
              </>
            )}
          </div>
        </section>
      )}
      <ErrorText error={action.error} />
      {s && !s.configured && !waiting && creating && <CreateAccount onClose={() => setCreating(false)} />}
      {s?.connected && <AccountPages onDisconnect={disconnectedThere} />}
      <BridgePage />
    </div>
  );
}

function DeviceFacts({ status }: { status: WebsiteAccountStatus }) {
  return (
    <dl className="settings-facts" aria-label="This device">
      <dt>Device</dt>
      <dd>{status.device!.name}</dd>
      <dt>Signed in until</dt>
      <dd>{dateOf(status.device!.expires_at)}</dd>
    </dl>
  );
}

function Connected({ status }: { status: WebsiteAccountStatus }) {
  return (
    <>
      <div className="settings-row">
        <Badge tone="ok">Connected</Badge>
        <span className="settings-strong">{status.identity?.display_name}</span>
        {status.identity?.email && <span className="settings-muted">{status.identity.email}</span>}
      </div>
      <dl className="settings-facts" aria-label="Account">
        <dt>Account</dt>
        <dd>{status.account_state}</dd>
        <dt>Developer features</dt>
        <dd>{status.developer_capability ? 'Available' : 'Not available'}</dd>
        {status.device && (
          <>
            <dt>Device</dt>
            <dd>{status.device.name}</dd>
            <dt>Signed in until</dt>
            <dd>{dateOf(status.device.expires_at)}</dd>
          </>
        )}
      </dl>
    </>
  );
}
