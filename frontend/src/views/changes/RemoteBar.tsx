// Fetch, pull and push for one repository, with the run in progress shown while git works and
// git's own words afterwards. A push first asks the push gate: a refusal is shown and nothing
// runs; a push that needs the user's yes runs only after the gate has recorded that yes.
import { useState } from 'react';
import { checkPush, confirmPush, runRemote, savedForLater, type GateVerdict, type RemoteOp, type RemoteOutcome } from '../../api/repo';
import { Button, Dialog, Spinner, useConfirm } from '../../components/ui';
import { errorText } from '../../lib/format';

const running: Record<RemoteOp | 'check', string> = {
  fetch: 'Fetching from every remote…',
  pull: 'Pulling…',
  push: 'Pushing…',
  check: 'Checking the push against the security policy…',
};

type Result = { op: RemoteOp; ok: boolean; text: string; command?: string; saved?: boolean };

type PendingGate = { verdict: Exclude<GateVerdict, { kind: 'allow' }>; force: boolean };

export function GateDialog({
  pending,
  onCancel,
  onConfirm,
}: {
  pending: PendingGate;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const v = pending.verdict;
  const canConfirm = v.kind === 'confirm';
  const title =
    v.kind === 'refused' ? 'Push refused' : v.kind === 'second-factor' ? 'Push needs a second factor' : 'Confirm this push';
  return (
    <Dialog
      title={title}
      onClose={onCancel}
      footer={
        canConfirm ? (
          <>
            <Button data-autofocus onClick={onCancel}>
              Cancel
            </Button>
            <Button variant="danger" onClick={onConfirm}>
              {v.findings.length > 0 ? 'Push anyway' : pending.force ? 'Force push' : 'Push'}
            </Button>
          </>
        ) : (
          <Button data-autofocus onClick={onCancel}>
            Close
          </Button>
        )
      }
    >
      <ul className="qm-gate-reasons">
        {v.reasons.map((r) => (
          <li key={r}>{r}</li>
        ))}
      </ul>
      {v.kind === 'confirm' && v.findings.length > 0 && (
        <table className="qm-gate-findings">
          <caption>Possible secrets in the outgoing changes</caption>
          <thead>
            <tr>
              <th scope="col">File</th>
              <th scope="col">Line</th>
              <th scope="col">Kind</th>
              <th scope="col">Severity</th>
            </tr>
          </thead>
          <tbody>
            {v.findings.map((f, i) => (
              <tr key={i}>
                <td className="qm-path">{String(f.file ?? '')}</td>
                <td>{String(f.line ?? '')}</td>
                <td>{String(f.pattern ?? '')}</td>
                <td>{String(f.severity ?? '')}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {v.kind === 'second-factor' && (
        <p className="qm-muted">
          This window cannot hold the second-factor challenge, so the push cannot be confirmed here.
        </p>
      )}
      {canConfirm && <p className="qm-muted">Your yes allows the next push of this repository only, within two minutes.</p>}
    </Dialog>
  );
}

export function RemoteBar({
  repoPath,
  branch,
  onChanged,
}: {
  repoPath: string;
  /** The checked-out branch, which the gate's branch rules are checked for. */
  branch: string | null;
  onChanged: () => void;
}) {
  const [busy, setBusy] = useState<RemoteOp | 'check' | null>(null);
  const [result, setResult] = useState<Result | null>(null);
  const [gate, setGate] = useState<PendingGate | null>(null);
  const ask = useConfirm();

  const run = async (op: RemoteOp, opts: { force?: boolean } = {}) => {
    setBusy(op);
    setResult(null);
    try {
      const out: RemoteOutcome = await runRemote(repoPath, op, opts);
      setResult({ op, ok: out.ok, text: out.text, command: out.command });
    } catch (e) {
      const text = errorText(e);
      setResult(savedForLater(text) ? { op, ok: true, text, saved: true } : { op, ok: false, text });
    } finally {
      setBusy(null);
      onChanged();
    }
  };

  const push = async (force: boolean) => {
    setBusy('check');
    setResult(null);
    let verdict: GateVerdict;
    try {
      verdict = await checkPush(repoPath, branch, force);
    } catch (e) {
      setBusy(null);
      setResult({ op: 'push', ok: false, text: errorText(e) });
      return;
    }
    setBusy(null);
    if (verdict.kind !== 'allow') {
      setGate({ verdict, force });
      return;
    }
    // Where the policy asks nothing, a force push still gets the user's own yes first.
    if (
      force &&
      !(await ask({
        title: 'Force push?',
        message: 'The remote branch will be replaced by yours, unless someone else has pushed to it since your last fetch.',
        confirmLabel: 'Force push',
        danger: true,
      }))
    )
      return;
    await run('push', { force });
  };

  const confirm = async () => {
    if (!gate) return;
    const { force } = gate;
    setGate(null);
    setBusy('check');
    let verdict: GateVerdict;
    try {
      verdict = await confirmPush(repoPath, branch, force);
    } catch (e) {
      setBusy(null);
      setResult({ op: 'push', ok: false, text: errorText(e) });
      return;
    }
    setBusy(null);
    // Only an "allowed" answer means the yes was recorded; anything else is shown, not pushed.
    if (verdict.kind === 'allow') await run('push', { force });
    else setGate({ verdict, force });
  };

  return (
    <div className="qm-remote-bar">
      <div className="qm-remote-actions" role="group" aria-label="Remote">
        <Button onClick={() => run('fetch')} disabled={busy !== null} busy={busy === 'fetch'}>
          Fetch
        </Button>
        <Button onClick={() => run('pull')} disabled={busy !== null} busy={busy === 'pull'}>
          Pull
        </Button>
        <Button variant="primary" onClick={() => push(false)} disabled={busy !== null} busy={busy === 'push' || busy === 'check'}>
          Push
        </Button>
        <Button variant="ghost" onClick={() => push(true)} disabled={busy !== null} title="Push with --force-with-lease">
          Force push…
        </Button>
      </div>
      <div className="qm-remote-status" aria-live="polite">
        {busy && (
          <span className="qm-remote-progress" role="status">
            <Spinner small label="" /> {running[busy]}
          </span>
        )}
        {result && (
          <div className={`qm-remote-result${result.ok ? ' qm-remote-ok' : ' qm-remote-failed'}`} role={result.ok ? 'status' : 'alert'}>
            <div className="qm-remote-result-head">
              {result.saved
                ? `${capital(result.op)} saved for later.`
                : result.ok
                  ? `${capital(result.op)} finished.`
                  : `${capital(result.op)} failed.`}
              <button type="button" className="qm-link" onClick={() => setResult(null)} aria-label="Dismiss the result">
                Dismiss
              </button>
            </div>
            <pre className="qm-remote-text">{result.text}</pre>
          </div>
        )}
      </div>
      {gate && <GateDialog pending={gate} onCancel={() => setGate(null)} onConfirm={confirm} />}
    </div>
  );
}

function capital(s: string): string {
  return s.charAt(0).toUpperCase() + s.slice(1);
}
