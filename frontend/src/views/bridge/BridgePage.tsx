// Settings → Account, where the bridge's refusal sends the user of a local AI tool: whether the
// loopback bridge listens, a warning while smoke mode hands out approvals without asking, when
// the current single-use approval runs out, and the request that waits, with what exactly it
// would do, to approve or deny.
import { useState } from 'react';
import { mcpBridgeApi } from '../../api/commands';
import type { McpSecurityStatus } from '../../api/types';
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
                <Badge tone="ok">Listening</Badge> on this computer only; local AI tools need its capability tokens from
                your keyring.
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
