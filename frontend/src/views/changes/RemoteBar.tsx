// Fetch, pull and push for one repository, with the run in progress shown while git works and
// the outcome in words afterwards (git's own text under Details). The first button follows the
// repository's state; a pull git cannot do alone (diverged branches) asks Merge or Rebase, and a
// push the remote rejects offers the pull it needs. A push first asks the push gate: a refusal is
// shown and nothing runs; a push that needs the user's yes runs only after the gate has recorded
// that yes. Its keys work wherever it is shown: the repository view shows one bar for all its tabs.
import { useRef, useState } from 'react';
import { HelpIcon } from '../../components/HelpIcon';
import {
  changesInTheWay,
  cleanGitText,
  checkPush,
  confirmPush,
  divergentPull,
  failureReason,
  pullWithEditsAside,
  pushRejectedBehind,
  remoteOutcome,
  rememberedPullMode,
  rememberPullMode,
  remotePlan,
  runRemote,
  savedForLater,
  type EditsAside,
  type GateVerdict,
  type PullMode,
  type RemoteOp,
  type RemoteOutcome,
} from '../../api/repo';
import type { RepoStatus } from '../../api/types';
import { Button, Dialog, Spinner, useConfirm } from '../../components/ui';
import { useBusyFocus } from '../../lib/busyFocus';
import { errorText } from '../../lib/format';
import { shortcuts, useShortcut, withKey } from '../../lib/shortcuts';

type Label = RemoteOp | 'publish';

const running: Record<Label | 'check', string> = {
  fetch: 'Fetching from every remote…',
  pull: 'Pulling…',
  push: 'Pushing…',
  publish: 'Publishing the branch…',
  check: 'Checking the push against the security policy…',
};

type Result = {
  op: Label;
  ok: boolean;
  text: string;
  command?: string;
  saved?: boolean;
  edits?: EditsAside;
  /** The mode a pull ran in. */
  pull?: PullMode | null;
};

/** What became of the edits set aside for a pull, in words. */
export function editsText(edits: EditsAside): string | null {
  switch (edits.kind) {
    case 'restored':
      return 'Your uncommitted edits were set aside for the pull and brought back.';
    case 'conflict':
      return `Your uncommitted edits were set aside for the pull; bringing them back conflicted with the pulled changes. Resolve the conflicts in the Conflicts tab; the edits are also kept as ${edits.stash} in the Stashes tab.`;
    case 'kept':
      return `Your uncommitted edits were set aside for the pull and are kept as ${edits.stash} in the Stashes tab: ${edits.text} Apply it there once the pull is done.`;
    default:
      return null;
  }
}

/** Asks before the user's uncommitted edits are set aside so that the pull can run. */
export function EditsInTheWayDialog({ onCancel, onConfirm }: { onCancel: () => void; onConfirm: () => void }) {
  return (
    <Dialog
      title="Set your edits aside for the pull?"
      onClose={onCancel}
      footer={
        <>
          <Button data-autofocus onClick={onCancel}>
            Cancel
          </Button>
          <Button variant="primary" onClick={onConfirm}>
            Set aside and pull
          </Button>
        </>
      }
    >
      <p>Your uncommitted changes are in the way of the pull.</p>
      <p className="qm-muted">
        They can be put in a stash of their own, the pull run, and then brought back onto the pulled branch. If they conflict with
        what was pulled, the conflicts are shown and the stash is kept, so nothing is lost.
      </p>
    </Dialog>
  );
}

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

/** Asks how to combine diverged branches; the answer can be kept for the repository. */
export function PullModeDialog({ onCancel, onChoose }: { onCancel: () => void; onChoose: (mode: PullMode, remember: boolean) => void }) {
  const [remember, setRemember] = useState(true);
  return (
    <Dialog
      title="Merge or rebase?"
      onClose={onCancel}
      footer={
        <>
          <Button data-autofocus onClick={onCancel}>
            Cancel
          </Button>
          <Button onClick={() => onChoose('merge', remember)}>Merge</Button>
          <Button variant="primary" onClick={() => onChoose('rebase', remember)}>
            Rebase
          </Button>
        </>
      }
    >
      <p>Your branch and its upstream both have new commits. How should Pull combine them?</p>
      <ul className="qm-pull-modes">
        <li>
          <strong>Merge</strong> keeps both histories as they are and adds a merge commit. <HelpIcon topic="merge" label="merge" />
        </li>
        <li>
          <strong>Rebase</strong> puts your commits on top of the upstream's, for a straight history.{' '}
          <HelpIcon topic="rebase" label="rebase" />
        </li>
      </ul>
      <label className="qm-check">
        <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} /> Remember for this repository
      </label>
    </Dialog>
  );
}

export function RemoteBar({
  repoPath,
  branch,
  status = null,
  onChanged,
}: {
  repoPath: string;
  /** The checked-out branch, which the gate's branch rules are checked for. */
  branch: string | null;
  /** The repository's state, which decides the first button; unknown: every action is offered. */
  status?: RepoStatus | null;
  /** Told after each run; views that listen for the repository's changes hear of it anyway. */
  onChanged?: () => void;
}) {
  const [busy, setBusy] = useState<Label | 'check' | null>(null);
  // The buttons are disabled while git runs: a press from the keyboard waits on the status line.
  const statusLine = useRef<HTMLDivElement>(null);
  const busyFocus = useBusyFocus(busy !== null, statusLine);
  const pressed = (work: () => unknown) => () => {
    busyFocus.start();
    void work();
  };
  const [result, setResult] = useState<Result | null>(null);
  const [gate, setGate] = useState<PendingGate | null>(null);
  const [askMode, setAskMode] = useState(false);
  // A pull refused because of uncommitted edits: the mode it ran in and git's refusal.
  const [inTheWay, setInTheWay] = useState<{ mode: PullMode | null; refusal: string } | null>(null);
  const [mode, setMode] = useState<PullMode | null>(() => rememberedPullMode(repoPath));
  const [modeFor, setModeFor] = useState(repoPath);
  const ask = useConfirm();
  if (modeFor !== repoPath) {
    setModeFor(repoPath);
    setMode(rememberedPullMode(repoPath));
  }
  const plan = remotePlan(status);
  const pushLabel: Label = plan.publish ? 'publish' : 'push';

  const run = async (op: RemoteOp, opts: { force?: boolean; pull?: PullMode | null } = {}, label: Label = op) => {
    setBusy(label);
    setResult(null);
    try {
      const out: RemoteOutcome = await runRemote(repoPath, op, opts);
      setResult({ op: label, ok: out.ok, text: out.text, command: out.command, pull: opts.pull ?? null });
      // A diverged pull git could not do alone: ask how, unless a way is already chosen.
      if (op === 'pull' && !out.ok && !opts.pull && divergentPull(out.text)) setAskMode(true);
      // Edits in the way of the pull: offer to set them aside and bring them back.
      else if (op === 'pull' && !out.ok && changesInTheWay(out.text)) setInTheWay({ mode: opts.pull ?? null, refusal: out.text });
    } catch (e) {
      const text = cleanGitText(errorText(e));
      setResult(savedForLater(text) ? { op: label, ok: true, text, saved: true } : { op: label, ok: false, text });
    } finally {
      setBusy(null);
      onChanged?.();
    }
  };

  const pull = (chosen: PullMode | null = mode) => run('pull', { pull: chosen });

  const pullAside = async () => {
    if (!inTheWay) return;
    const { mode: chosen, refusal } = inTheWay;
    setInTheWay(null);
    setBusy('pull');
    setResult(null);
    try {
      const { out, edits } = await pullWithEditsAside(repoPath, chosen, refusal);
      const o = remoteOutcome(out);
      setResult({ op: 'pull', ok: o.ok, text: o.text, command: o.command, edits });
    } catch (e) {
      setResult({ op: 'pull', ok: false, text: errorText(e) });
    } finally {
      setBusy(null);
      onChanged?.();
    }
  };

  const choose = (chosen: PullMode, remember: boolean) => {
    setAskMode(false);
    if (remember) {
      rememberPullMode(repoPath, chosen);
      setMode(chosen);
    }
    void pull(chosen);
  };

  const forgetMode = () => {
    rememberPullMode(repoPath, null);
    setMode(null);
  };

  const push = async (force: boolean) => {
    const label: Label = force ? 'push' : pushLabel;
    setBusy('check');
    setResult(null);
    let verdict: GateVerdict;
    try {
      verdict = await checkPush(repoPath, branch, force);
    } catch (e) {
      setBusy(null);
      setResult({ op: label, ok: false, text: errorText(e) });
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
    // A branch without upstream is pushed with one set ("-u <remote> <branch>"): that is Publish.
    await run('push', { force }, label);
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
      setResult({ op: force ? 'push' : pushLabel, ok: false, text: errorText(e) });
      return;
    }
    setBusy(null);
    // Only an "allowed" answer means the yes was recorded; anything else is shown, not pushed.
    if (verdict.kind === 'allow') await run('push', { force }, force ? 'push' : pushLabel);
    else setGate({ verdict, force });
  };

  const asking = askMode || inTheWay !== null;
  const idle = busy === null && !gate && !asking;
  useShortcut(shortcuts.fetch, () => void run('fetch'), idle && plan.canFetch);
  useShortcut(shortcuts.pull, () => void pull(), idle && !plan.pullBlocked);
  useShortcut(shortcuts.push, () => void push(false), idle && !plan.pushBlocked);

  const variant = (which: 'pull' | 'push' | 'publish') => (plan.primary === which ? 'primary' : 'default');
  const offerPullFirst = result && !result.ok && (result.op === 'push' || result.op === 'publish') && pushRejectedBehind(result.text);
  const offerModes = result && !result.ok && result.op === 'pull' && divergentPull(result.text);
  const offerAside = result && !result.ok && result.op === 'pull' && !result.edits && changesInTheWay(result.text);

  return (
    <div className="qm-remote-bar">
      <div className="qm-remote-actions" role="group" aria-label="Remote">
        <Button
          onClick={pressed(() => run('fetch'))}
          disabled={busy !== null || !plan.canFetch}
          busy={busy === 'fetch'}
          title={plan.canFetch ? withKey('Fetch from every remote', shortcuts.fetch) : plan.reason}
        >
          Fetch
        </Button>
        <Button
          variant={variant('pull')}
          onClick={pressed(() => pull())}
          disabled={busy !== null || !!plan.pullBlocked}
          busy={busy === 'pull'}
          title={plan.pullBlocked ?? withKey(mode ? `Pull (${mode})` : 'Pull', shortcuts.pull)}
        >
          Pull
        </Button>
        {plan.publish ? (
          <Button
            variant={variant('publish')}
            onClick={pressed(() => push(false))}
            disabled={busy !== null || !!plan.pushBlocked}
            busy={busy === 'publish' || (busy === 'check' && !gate)}
            title={plan.pushBlocked ?? withKey('Push the branch and track it on the remote', shortcuts.push)}
          >
            Publish
          </Button>
        ) : (
          <>
            <Button
              variant={status ? variant('push') : 'primary'}
              onClick={pressed(() => push(false))}
              disabled={busy !== null || !!plan.pushBlocked}
              busy={busy === 'push' || busy === 'check'}
              title={plan.pushBlocked ?? withKey('Push', shortcuts.push)}
            >
              Push
            </Button>
            <Button
              variant="ghost"
              onClick={pressed(() => push(true))}
              disabled={busy !== null || !!plan.pushBlocked}
              title={plan.pushBlocked ?? 'Push with --force-with-lease'}
            >
              Force push…
            </Button>
            <HelpIcon topic="force-push" label="force push" />
          </>
        )}
      </div>
      <div className="qm-remote-status" aria-live="polite" ref={statusLine} tabIndex={-1}>
        {plan.reason && !busy && !result && <div className="qm-remote-reason">{plan.reason}</div>}
        {mode && !busy && !result && !plan.pullBlocked && (
          <div className="qm-remote-mode">
            Pull {mode === 'rebase' ? 'rebases' : 'merges'} when the branches have diverged (remembered for this repository).{' '}
            <button type="button" className="qm-link" onClick={forgetMode}>
              Ask again
            </button>
          </div>
        )}
        {busy && (
          <span className="qm-remote-progress" role="status">
            <Spinner small label="" /> {running[busy]}
          </span>
        )}
        {/* While a question about the pull is open, its refusal does not show behind it. */}
        {result && !asking && (
          <div className={`qm-remote-result${result.ok ? ' qm-remote-ok' : ' qm-remote-failed'}`} role={result.ok ? 'status' : 'alert'}>
            <div className="qm-remote-result-head">
              <span>
                {result.saved
                  ? `${capital(result.op)} saved for later.`
                  : result.ok
                    ? `${capital(result.op)} finished.`
                    : `${capital(result.op)} failed. ${failureReason(result.op, result.text)}`}
              </span>
              <button type="button" className="qm-link" onClick={() => setResult(null)} aria-label="Dismiss the result">
                Dismiss
              </button>
            </div>
            {result.edits && editsText(result.edits) && (
              <p className={`qm-remote-edits${result.edits.kind === 'restored' ? '' : ' qm-remote-edits-kept'}`}>{editsText(result.edits)}</p>
            )}
            {offerPullFirst && (
              <div className="qm-remote-next">
                <Button small variant="primary" onClick={() => pull()} disabled={busy !== null}>
                  Pull first
                </Button>
              </div>
            )}
            {offerAside && (
              <div className="qm-remote-next">
                <Button
                  small
                  variant="primary"
                  onClick={() => setInTheWay({ mode: result.pull ?? null, refusal: result.text })}
                  disabled={busy !== null}
                >
                  Set my edits aside and pull
                </Button>
              </div>
            )}
            {offerModes && (
              <div className="qm-remote-next">
                <Button small onClick={() => choose('merge', false)} disabled={busy !== null}>
                  Merge
                </Button>
                <Button small onClick={() => choose('rebase', false)} disabled={busy !== null}>
                  Rebase
                </Button>
              </div>
            )}
            {result.saved || result.ok ? (
              <pre className="qm-remote-text">{result.text}</pre>
            ) : (
              <details className="qm-remote-details">
                <summary>Details</summary>
                <pre className="qm-remote-text">{result.text}</pre>
              </details>
            )}
          </div>
        )}
      </div>
      {gate && <GateDialog pending={gate} onCancel={() => setGate(null)} onConfirm={confirm} />}
      {askMode && <PullModeDialog onCancel={() => setAskMode(false)} onChoose={choose} />}
      {inTheWay && <EditsInTheWayDialog onCancel={() => setInTheWay(null)} onConfirm={() => void pullAside()} />}
    </div>
  );
}

function capital(s: string): string {
  return s.charAt(0).toUpperCase() + s.slice(1);
}
