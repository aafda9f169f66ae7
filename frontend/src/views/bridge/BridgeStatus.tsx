// Settings → Account: whether the loopback bridge for local AI tools is running, when the current
// single-use approval runs out, and which tool request waits for approval — approved here too,
// since the bridge's refusal sends the tool's user to this page.
import { mcpBridgeApi } from '../../api/commands';
import type { McpSecurityStatus } from '../../api/types';
import { Button, ErrorText, Spinner } from '../../components/ui';
import { fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useNativeEvent } from '../../lib/events';

function localTime(text: string): string {
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? text : fullDate(ms / 1000);
}

export function BridgeStatus() {
  const status = useAsync(() => mcpBridgeApi.securityStatus(), []);
  // A new request that waits, or one the prompt approved, changes what is shown.
  useNativeEvent('mcp::approval-required', () => void status.reload());
  const approval = useAction();
  const s: McpSecurityStatus | undefined = status.data;
  const approve = (id: string) =>
    void approval.run(async () => {
      await mcpBridgeApi.approve(id);
      await status.reload();
    });
  return (
    <>
      <h3 className="settings-h3">AI tool bridge</h3>
      {!s && !status.error && <Spinner label="Reading the bridge status" />}
      {s && (
        <dl className="settings-facts" aria-label="AI tool bridge">
          <dt>State</dt>
          <dd>
            {s.authenticated
              ? 'Listening on this computer only; local AI tools need its capability tokens from your keyring.'
              : 'Not running: local AI tools cannot reach Quillmoor.'}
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
          <dd>
            {s.pending_action ? (
              <>
                {s.pending_action.summary}{' '}
                <Button small variant="danger" busy={approval.busy} onClick={() => approve(s.pending_action!.id)}>
                  Approve this request
                </Button>
              </>
            ) : (
              <span className="settings-muted">no request</span>
            )}
          </dd>
        </dl>
      )}
      <ErrorText error={status.error} />
      <ErrorText error={approval.error} />
      <div className="settings-row">
        <Button small variant="ghost" busy={status.loading} onClick={() => void status.reload()}>
          Refresh bridge status
        </Button>
      </div>
    </>
  );
}
