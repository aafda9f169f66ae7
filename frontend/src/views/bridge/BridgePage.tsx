// Settings → Account, where the bridge's refusal sends the user of a local AI tool: whether the
// loopback bridge listens and where, which header carries each token and where in the keyring
// the token is kept (never the token itself), a warning while smoke mode hands out approvals
// without asking, when the current single-use approval runs out, and the request that waits,
// with what exactly it would do, to approve or deny.
import { useState } from 'react';
import { mcpBridgeApi } from '../../api/commands';
import type { McpSecurityStatus, McpTokenPlace } from '../../api/types';
import { CopyButton } from '../../components/CopyButton';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { fullDate } from '../../lib/format';
import { useNativeEvent } from '../../lib/events';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { ActionDetails } from './ActionDetails';
import './bridge.css';

function localTime(text: string): string {
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? text : fullDate(ms / 1000);
}

export function BridgePage() {
  const status = useAsync(() => mcpBridgeApi.securityStatus(), []);
  // A new request that waits, or one the prompt approved, changes what is shown.
  useNativeEvent('mcp::approval-required', () => void status.reload());
  const approval = useAction();
  // Denying sends nothing: the request is no longer offered here and lapses.
  const [denied, setDenied] = useState<string | null>(null);
  const s: McpSecurityStatus | undefined = status.data;
  const waiting = s?.pending_action && s.pending_action.id !== denied ? s.pending_action : null;

  const approve = (id: string) =>
    void approval.run(async () => {
      status.set(await mcpBridgeApi.approve(id));
    });

  return (
    <section className="settings-card">
      <h3 className="settings-h3">
        AI tool bridge
      </h3>
      {!s && !status.error && <Spinner label="Reading the bridge status" />}
      {s?.smoke_mode && (
        <div className="shell-banner shell-banner-error mcp-smoke-warning" role="alert">
          Smoke mode is on: the bridge writes its tokens and a standing approval to QVX_SMOKE_CAP_DIR, so local
          programs can change your repositories without asking you. Start Quillmoor without that variable to end it.
        </div>
      )}
      {s && (
        <dl className="settings-facts" aria-label="AI tool bridge">
          <dt>State</dt>
          <dd>
            {s.authenticated ? (
              <>
                <Badge tone="ok">Listening</Badge> on this computer only; local AI tools connect with the tokens below.
              </>
            ) : (
              <>
                <Badge>Not running</Badge> local AI tools cannot reach Quillmoor.
              </>
            )}
          </dd>
          <dt>Browser pages</dt>
          <dd>{s.browser_access ? 'allowed' : 'always refused'}</dd>
          <dt>Approval</dt>
          <dd>
            {s.approval_expires_at ? (
              `one request approved, until ${localTime(s.approval_expires_at)}`
            ) : (
              <span className="settings-muted">none live</span>
            )}
          </dd>
          <dt>Waiting</dt>
          <dd>{waiting ? waiting.summary : <span className="settings-muted">no request</span>}</dd>
        </dl>
      )}
      {s?.authenticated && s.address && <Connection address={s.address} tokens={s.tokens ?? []} />}
      {waiting && (
        <div className="mcp-waiting" aria-label="Waiting request">
          <p className="settings-muted">A local AI tool asks to run this; only exactly this request is let through, once:</p>
          <ActionDetails details={waiting.details} />
          <div className="settings-row">
            <Button small variant="danger" busy={approval.busy} onClick={() => approve(waiting.id)}>
              Approve this request
            </Button>
            <Button small variant="ghost" disabled={approval.busy} onClick={() => setDenied(waiting.id)}>
              Deny
            </Button>
          </div>
        </div>
      )}
      <ErrorText error={status.error} />
      <ErrorText error={approval.error} />
      <div className="settings-row">
        <Button small variant="ghost" busy={status.loading} onClick={() => void status.reload()}>
          Refresh bridge status
        </Button>
      </div>
    </section>
  );
}

const accessText: Record<McpTokenPlace['access'], { title: string; when: string }> = {
  read: { title: 'Read', when: 'on every request' },
  write: { title: 'Write', when: 'also on requests that change something' },
  approval: { title: 'Approval', when: 'also on a destructive request, once you approved it here (valid 60 seconds)' },
};

// A value as a shell word: as it is when nothing in it is special to the shell, else quoted.
function shellWord(value: string): string {
  return /^[A-Za-z0-9._\-/:@%+=,]+$/.test(value) ? value : `'${value.replace(/'/g, "'\\''")}'`;
}

/** The line that prints a token from the keyring. */
export function lookupLine(place: McpTokenPlace): string {
  return ['secret-tool', 'lookup', ...place.keyring_attributes.flatMap((a) => [a.name, shellWord(a.value)])].join(' ');
}

/**
 * A request the user can send as it stands: the repositories the bridge lists, with the read
 * token's header. The token itself is read from the keyring when the line runs, never written here.
 */
export function tryLine(url: string, read: McpTokenPlace): string {
  return `curl -H "${read.header} $(${lookupLine(read)})" ${url}/repos`;
}

/** What a local AI tool is set up with: the address, and for each token its header and keyring item. */
function Connection({ address, tokens }: { address: string; tokens: McpTokenPlace[] }) {
  const url = `http://${address}`;
  const read = tokens.find((t) => t.access === 'read');
  return (
    <div className="mcp-connection" aria-label="Connecting a local AI tool">
      <h4 className="settings-h3">Connecting a local AI tool</h4>
      <dl className="settings-facts">
        <dt>Address</dt>
        <dd>
          <span className="mono">{url}</span> <CopyButton text={url} name="Copy the address" />
        </dd>
        {read && (
          <>
            <dt>Try it</dt>
            <dd className="mcp-lookup" aria-label="A request to try">
              <span className="settings-muted">GET /repos lists the repositories the bridge sees:</span>{' '}
              <code className="mcp-lookup-line mcp-try-line">{tryLine(url, read)}</code> <CopyButton text={tryLine(url, read)} name="Copy the request" />
            </dd>
          </>
        )}
      </dl>
      <ul className="mcp-tokens" aria-label="Bridge tokens">
        {tokens.map((t) => {
          const line = lookupLine(t);
          const text = accessText[t.access] ?? { title: t.access, when: '' };
          return (
            <li key={t.access} aria-label={`${text.title} token`}>
              <div>
                <span className="settings-strong">{text.title}</span> <span className="settings-muted">{text.when}</span>
              </div>
              <div>
                Header <code>{`${t.header} <token>`}</code>
              </div>
              <div>
                Kept in the keyring as <code>{t.vault_item}</code>, with the attributes{' '}
                {t.keyring_attributes.map((a, i) => (
                  <span key={a.name}>
                    {i > 0 && ', '}
                    <code>{`${a.name}=${a.value}`}</code>
                  </span>
                ))}
              </div>
              <div className="mcp-lookup">
                <code className="mcp-lookup-line">{line}</code> <CopyButton text={line} name={`Copy the ${text.title.toLowerCase()} token lookup`} />
              </div>
            </li>
          );
        })}
      </ul>
      <p className="settings-muted">
        New tokens are made at every start of Quillmoor. They are never shown here: the lines above print them from your
        keyring.
      </p>
    </div>
  );
}
