// The commit message and the commit itself, or the amendment of the last commit.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { api } from '../../api/commands';
import { Button, ErrorText } from '../../components/ui';
import { errorText } from '../../lib/format';

export function CommitBox({
  repoPath,
  stagedCount,
  hasHead,
  onCommitted,
}: {
  repoPath: string;
  stagedCount: number;
  /** False before the first commit, when there is nothing to amend. */
  hasHead: boolean;
  onCommitted: (oid: string) => void;
}) {
  const [message, setMessage] = useState('');
  const [amend, setAmend] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);

  useEffect(() => {
    setMessage('');
    setAmend(false);
    setError(null);
    setDone(null);
  }, [repoPath]);

  const empty = message.trim() === '';
  const blocked = empty || busy || (!amend && stagedCount === 0);
  const why = empty ? 'Write a commit message first.' : !amend && stagedCount === 0 ? 'Stage the changes to commit first.' : undefined;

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
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      const oid = amend ? await api.amend(repoPath, message) : await api.commit(repoPath, message);
      setDone(`${amend ? 'Amended' : 'Committed'} ${oid.slice(0, 7)}.`);
      setMessage('');
      setAmend(false);
      onCommitted(oid);
    } catch (e) {
      // The message stays, so nothing the user wrote is lost.
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void commit();
    }
  };

  return (
    <div className="qm-commit-box">
      <textarea
        className="qm-input qm-commit-message"
        value={message}
        onChange={(e) => setMessage(e.target.value)}
        onKeyDown={onKeyDown}
        placeholder="Commit message (Ctrl+Enter to commit)"
        aria-label="Commit message"
        rows={3}
      />
      <div className="qm-commit-actions">
        <label className="qm-check">
          <input type="checkbox" checked={amend} disabled={!hasHead} onChange={(e) => void toggleAmend(e.target.checked)} /> Amend
          the last commit
        </label>
        <Button variant="primary" onClick={commit} disabled={blocked} busy={busy} title={why}>
          {amend ? 'Amend' : stagedCount > 0 ? `Commit ${stagedCount} file${stagedCount === 1 ? '' : 's'}` : 'Commit'}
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
