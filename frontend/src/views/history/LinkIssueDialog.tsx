// Links one commit to an issue of a configured tracker: a comment naming the commit (and the note,
// when one is given) is posted on the issue; nothing is kept on this side.
import { useState, type FormEvent } from 'react';
import { integrationsApi, trackers, type CommitLinkResult, type TrackerId, type TrackerInfo } from '../../api/integrations';
import type { CommitInfo } from '../../api/types';
import { Button, Dialog, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';

export function LinkIssueDialog({
  commit,
  configured,
  onLinked,
  onClose,
}: {
  commit: CommitInfo;
  /** The trackers with a token stored, in the page's order. */
  configured: TrackerId[];
  onLinked: (tracker: TrackerInfo, result: CommitLinkResult) => void;
  onClose: () => void;
}) {
  const offered = trackers.filter((t) => configured.includes(t.id));
  const [trackerId, setTrackerId] = useState<TrackerId>(offered[0]?.id ?? 'github-issues');
  const tracker = offered.find((t) => t.id === trackerId) ?? offered[0];
  const [issueId, setIssueId] = useState('');
  const [note, setNote] = useState('');
  const act = useAction();
  const ready = tracker !== undefined && issueId.trim() !== '';
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!ready || act.busy) return;
    void act.run(async () => {
      const result = await integrationsApi.linkCommit(tracker, issueId.trim(), commit.oid, note.trim() === '' ? null : note);
      onLinked(tracker, result);
    });
  };
  return (
    <Dialog title={`Link ${commit.short_oid} to an issue`} onClose={onClose}>
      <form className="qm-commit-form" onSubmit={submit} aria-label="Link to issue">
        <p className="qm-muted qm-commit-form-subject">{commit.summary}</p>
        <Field label="Tracker">
          <select className="qm-input" value={tracker?.id ?? ''} onChange={(e) => setTrackerId(e.target.value as TrackerId)}>
            {offered.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Issue" hint={tracker ? `For example ${tracker.issueExample}.` : undefined}>
          <input className="qm-input" value={issueId} onChange={(e) => setIssueId(e.target.value)} spellCheck={false} data-autofocus />
        </Field>
        <Field label="Note" hint="Optional: added below the line that names the commit.">
          <textarea className="qm-input" rows={3} value={note} onChange={(e) => setNote(e.target.value)} />
        </Field>
        <ErrorText error={act.error} />
        <div className="qm-dialog-footer">
          <Button onClick={onClose}>Cancel</Button>
          <Button type="submit" variant="primary" disabled={!ready} busy={act.busy}>
            Link
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
