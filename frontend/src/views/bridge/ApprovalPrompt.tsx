// The app-wide prompt for a destructive request of a local AI tool: the bridge held it back and
// raised the window; the user approves exactly that request (the tool then sends it again within
// a minute) or denies it (nothing is sent, and the request lapses).
import { useEffect, useState } from 'react';
import { mcpBridgeApi } from '../../api/commands';
import type { McpApprovalRequired, McpPendingAction } from '../../api/types';
import { Button, Dialog, ErrorText } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { errorText } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { ActionDetails } from './ActionDetails';
import './bridge.css';

export default function ApprovalPrompt() {
  const [pending, setPending] = useState<McpPendingAction | null>(null);
  const [path, setPath] = useState<string | null>(null);
  const [lookupError, setLookupError] = useState<string | null>(null);
  const [approved, setApproved] = useState<string | null>(null);
  const { busy, error, setError, run } = useAction();

  // The event carries no id: the id is read from the status, so only a request that still waits
  // can be approved.
  const readPending = async (announced?: McpApprovalRequired) => {
    try {
      const status = await mcpBridgeApi.securityStatus();
      setLookupError(null);
      if (status.pending_action) {
        setPending(status.pending_action);
        // A newer request may have replaced the announced one: its path is shown only beside its own summary.
        setPath(
          announced &&
            announced.summary === status.pending_action.summary &&
            JSON.stringify(announced.details) === JSON.stringify(status.pending_action.details)
            ? announced.path
            : null,
        );
        setApproved(null);
        setError(null);
      } else if (announced) {
        setLookupError('The AI tool request is no longer waiting. Ask the tool to send it again.');
      }
    } catch (e) {
      if (announced) setLookupError(`The waiting AI tool request could not be read: ${errorText(e)}`);
    }
  };
  useEffect(() => void readPending(), []);
  useNativeEvent<McpApprovalRequired>('mcp::approval-required', (p) => void readPending(p));

  const close = () => {
    setPending(null);
    setPath(null);
    setApproved(null);
    setLookupError(null);
  };

  if (lookupError && !pending)
    return (
      <div className="shell-banner shell-banner-error" role="alert" id="mcp-approval-error">
        <span>{lookupError}</span>
        <Button small variant="ghost" onClick={close}>
          Dismiss
        </Button>
      </div>
    );
  if (!pending) return null;

  const approve = () =>
    void run(async () => {
      await mcpBridgeApi.approve(pending.id);
      setApproved(pending.summary);
    });

  return (
    <Dialog
      title="Approve an AI tool request"
      onClose={close}
      footer={
        approved ? (
          <Button onClick={close} data-autofocus>
            Close
          </Button>
        ) : (
          <>
            <Button variant="ghost" onClick={close} disabled={busy}>
              Deny
            </Button>
            <Button variant="danger" busy={busy} onClick={approve}>
              Approve
            </Button>
          </>
        )
      }
    >
      <div className="mcp-approval" id="mcp-approval">
        {approved ? (
          <p role="status">
            Approved: <strong>{approved}</strong>. The tool may send this exact request once, within the next minute.
          </p>
        ) : (
          <>
            <p>A local AI tool wants to run a request that changes your repositories or settings:</p>
            <p className="mcp-approval-summary">{pending.summary}</p>
            {path && <p className="mcp-approval-path">{path}</p>}
            <ActionDetails details={pending.details} />
            <p className="mcp-approval-hint">
              Only this request, with exactly this content, is let through once. Deny if you did not ask a tool for it.
            </p>
          </>
        )}
        <ErrorText error={error} />
      </div>
    </Dialog>
  );
}
