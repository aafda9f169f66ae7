// AI texts for several commits of the history at once: new messages proposed for up to 50 of
// them (shown beside the current ones, to copy), or release notes written from their subjects.
// Nothing in the repository changes here.
import { useState } from 'react';
import { joinMessage } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { BulkRewordProposals, CommitInfo, PrReleaseNotes } from '../../api/types';
import { Button, Dialog, Field } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from '../changes/AiErrorText';
import { CopyButton } from '../../components/CopyButton';
import { byLine } from './AiCopy';
import '../changes/changes.css';

/** The most commits one request may reword. */
export const BULK_LIMIT = 50;

export const noteStyles = [
  { id: 'user-facing', label: 'For users' },
  { id: 'developer', label: 'For developers' },
  { id: 'marketing', label: 'Announcement' },
] as const;

type Action = 'reword' | 'notes';
type Result = { kind: 'reword'; set: BulkRewordProposals } | { kind: 'notes'; notes: PrReleaseNotes };

export function AiCommitsDialog({
  repoPath,
  commits,
  initial,
  onClose,
}: {
  repoPath: string;
  /** The commits offered, newest first. */
  commits: CommitInfo[];
  /** Ticked when the dialog opens. */
  initial: string[];
  onClose: () => void;
}) {
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(initial.slice(0, BULK_LIMIT)));
  const [style, setStyle] = useState<string>('user-facing');
  const [result, setResult] = useState<Result | null>(null);
  const { running, error, run } = useAiAction<Action>(repoPath);

  // Requests follow the history's order, whatever order the boxes were ticked in.
  const chosen = commits.filter((c) => ticked.has(c.oid));
  const full = ticked.size >= BULK_LIMIT;

  const toggle = (oid: string, on: boolean) =>
    setTicked((s) => {
      const next = new Set(s);
      if (on && next.size < BULK_LIMIT) next.add(oid);
      else next.delete(oid);
      return next;
    });

  const go = (action: Action) => {
    setResult(null);
    return run(action, async (who, live) => {
      let next: Result;
      if (action === 'reword') {
        next = { kind: 'reword', set: await api.aiCommitBulkReword(repoPath, who, chosen.map((c) => c.oid)) };
      } else {
        const items = chosen.map((c) => ({ title: c.summary }));
        next = { kind: 'notes', notes: await api.aiPrReleaseNotes(repoPath, who, items, style) };
      }
      if (live()) setResult(next);
    });
  };

  const none = chosen.length === 0 ? 'Tick at least one commit.' : undefined;
  const bySubject = new Map(commits.map((c) => [c.oid, c]));

  return (
    <Dialog title="AI texts for commits" onClose={onClose} wide>
      <p className="qm-muted">
        {`${plural(chosen.length, 'commit')} ticked (at most ${BULK_LIMIT} at once).`}
        {full && ' The limit is reached: untick one to tick another.'}
      </p>
      <ul className="qm-ai-commit-picks" aria-label="Commits to use">
        {commits.map((c) => (
          <li key={c.oid}>
            <label className="qm-check">
              <input
                type="checkbox"
                checked={ticked.has(c.oid)}
                disabled={!ticked.has(c.oid) && full}
                onChange={(e) => toggle(c.oid, e.target.checked)}
              />{' '}
              <code>{c.short_oid}</code> {c.summary}
            </label>
          </li>
        ))}
      </ul>
      <div className="qm-ai-assist-actions" role="group" aria-label="AI texts">
        <Button busy={running === 'reword'} disabled={running !== null || none !== undefined} title={none} onClick={() => void go('reword')}>
          Propose new messages
        </Button>
        <label className="qm-check">
          Notes for{' '}
          <select className="qm-input" value={style} onChange={(e) => setStyle(e.target.value)} aria-label="Release notes style">
            {noteStyles.map((s) => (
              <option key={s.id} value={s.id}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
        <Button busy={running === 'notes'} disabled={running !== null || none !== undefined} title={none} onClick={() => void go('notes')}>
          Write release notes
        </Button>
      </div>
      {running && (
        <div className="qm-ai-assist-waiting" role="status">
          {running === 'reword' ? `Writing ${plural(chosen.length, 'message')}, one after another…` : 'Writing release notes…'}
        </div>
      )}
      <AiErrorText error={error} />
      {result?.kind === 'reword' && (
        <section className="qm-ai-assist-result" aria-label="Proposed messages">
          <ol className="qm-ai-assist-list">
            {result.set.proposals.map((p) => {
              const text = joinMessage(p.proposed_subject, p.proposed_body);
              const short = bySubject.get(p.oid)?.short_oid ?? p.oid.slice(0, 7);
              return (
                <li key={p.oid} aria-label={`Proposal for ${short}`}>
                  <div className="qm-muted">
                    <code>{short}</code> now: {p.original_subject}
                  </div>
                  <pre className="qm-ai-assist-text">{text}</pre>
                  <CopyButton text={text} name={`Copy the message for ${short}`} />
                </li>
              );
            })}
          </ol>
          <p className="qm-ai-assist-note">
            Older commits keep their messages until you reword them yourself (for example in an interactive rebase); copy what you want to use.
          </p>
          <span className="qm-ai-assist-by">{byLine(result.set.provider, result.set.model)}</span>
        </section>
      )}
      {result?.kind === 'notes' && (
        <section className="qm-ai-assist-result" aria-label="Release notes">
          <Field label="Release notes (Markdown)">
            <textarea className="qm-input" rows={10} readOnly value={result.notes.markdown} />
          </Field>
          <CopyButton text={result.notes.markdown} label="Copy notes" />
          <span className="qm-ai-assist-by"> {byLine(result.notes.provider, result.notes.model)}</span>
        </section>
      )}
      <div className="qm-dialog-footer">
        <Button onClick={onClose}>Close</Button>
      </div>
    </Dialog>
  );
}
