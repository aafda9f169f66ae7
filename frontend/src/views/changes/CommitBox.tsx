// The commit message and the commit itself, or the amendment of the last commit. While a merge,
// cherry-pick or revert waits for its commit, the box starts from the message git prepared.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { api } from '../../api/commands';
import type { StoppedOp } from '../../api/refs';
import { readMergeMessage } from '../../api/repo';
import { Button, ErrorText } from '../../components/ui';
import { AiCommitAssist } from './AiCommitAssist';
import { AiInlineSuggest } from './AiInlineSuggest';
import { useBusyFocus } from '../../lib/busyFocus';
import { errorText } from '../../lib/format';
import { shortcuts, useShortcut, withKey } from '../../lib/shortcuts';
import { useOnChange } from '../../lib/useOnChange';

export function CommitBox({
  repoPath,
  stagedCount,
  hasHead,
  op = null,
  conflicts = 0,
  onCommitted,
}: {
  repoPath: string;
  stagedCount: number;
  /** False before the first commit, when there is nothing to amend. */
  hasHead: boolean;
  /** The operation stopped half-way, if any. */
  op?: StoppedOp | null;
  /** Files still in conflict. */
  conflicts?: number;
  onCommitted: (oid: string) => void;
}) {
  const [message, setMessage] = useState('');
  const [amend, setAmend] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  // The message git prepared, as put into the box, so it goes again with its operation when
  // the user has not changed it.
  const prepared = useRef<string | null>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  // The Commit button pressed from the keyboard is disabled while it commits and after, the message
  // being cleared: the focus goes back to the message box for the next commit.
  const noStatus = useRef<HTMLElement>(null);
  const busyFocus = useBusyFocus(busy, noStatus, box);

  // Another repository starts an empty box; the first render keeps what is typed already.
  useOnChange(repoPath, () => {
    setMessage('');
    setAmend(false);
    setError(null);
    setDone(null);
    prepared.current = null;
  });

  const takesMessage = op === 'merge' || op === 'cherry-pick' || op === 'revert';
  useEffect(() => {
    if (!takesMessage) {
      const left = prepared.current;
      prepared.current = null;
      if (left !== null) setMessage((m) => (m === left ? '' : m));
      return;
    }
    let live = true;
    void readMergeMessage(repoPath).then((text) => {
      if (!live || !text) return;
      setMessage((m) => {
        if (m.trim() !== '') return m;
        prepared.current = text;
        return text;
      });
    });
    return () => {
      live = false;
    };
  }, [repoPath, takesMessage]);

  const empty = message.trim() === '';
  // A merge may be committed with nothing staged: its result is the commit.
  const nothing = !amend && stagedCount === 0 && op !== 'merge';
  const why =
    op === 'rebase'
      ? 'A rebase is in progress: continue or abort it above.'
      : op && conflicts > 0
        ? 'Resolve the conflicts first (Conflicts tab).'
        : empty
          ? 'Write a commit message first.'
          : nothing
            ? 'Stage the changes to commit first.'
            : undefined;
  const blocked = busy || why !== undefined;

  const toggleAmend = async (on: boolean) => {
    setAmend(on);
    if (!on || message.trim() !== '') return;
    // Start from the last commit's summary, which the user usually keeps.
    try {
      const [last] = await api.log(repoPath, 1);
      if (last) setMessage((m) => (m.trim() === '' ? last.summary : m));
    } catch {
      // Nothing to prefill; the user writes the message.
    }
  };

  const commit = async () => {
    if (blocked) return;
    busyFocus.start();
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      const oid = amend ? await api.amend(repoPath, message) : await api.commit(repoPath, message);
      setDone(`${amend ? 'Amended' : 'Committed'} ${oid.slice(0, 7)}.`);
      setMessage('');
      prepared.current = null;
      setAmend(false);
      onCommitted(oid);
    } catch (e) {
      // The message stays, so nothing the user wrote is lost.
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  // Ctrl+Enter commits from anywhere in the view, the message box included.
  useShortcut(shortcuts.commit, () => void commit(), !blocked);
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    // Inside the box the key must never fall through to a new line, even while committing is blocked.
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey) && blocked) e.preventDefault();
  };

  const label = amend
    ? 'Amend'
    : op === 'merge'
      ? 'Commit merge'
      : stagedCount > 0
        ? `Commit ${stagedCount} file${stagedCount === 1 ? '' : 's'}`
        : 'Commit';

  return (
    <div className="qm-commit-box">
      <textarea
        ref={box}
        className="qm-input qm-commit-message"
        value={message}
        onChange={(e) => setMessage(e.target.value)}
        onKeyDown={onKeyDown}
        placeholder="Commit message (Ctrl+Enter to commit)"
        aria-label="Commit message"
        rows={3}
      />
      <AiInlineSuggest repoPath={repoPath} stagedCount={stagedCount} message={message} onMessage={setMessage} boxRef={box} />
      <AiCommitAssist repoPath={repoPath} stagedCount={stagedCount} message={message} onMessage={setMessage} />
      <div className="qm-commit-actions">
        <label className="qm-check">
          <input type="checkbox" checked={amend} disabled={!hasHead || op !== null} onChange={(e) => void toggleAmend(e.target.checked)} />{' '}
          Amend the last commit
        </label>
        <Button variant="primary" onClick={commit} disabled={blocked} busy={busy} title={why ?? withKey(label, shortcuts.commit)}>
          {label}
        </Button>
      </div>
      <ErrorText error={error} />
      {done && (
        <div className="qm-commit-done" role="status">
          {done}
        </div>
      )}
    </div>
  );
}
