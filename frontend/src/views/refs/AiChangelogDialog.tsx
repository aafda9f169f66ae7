// A changelog entry for the commits between two references (two tags, or a tag and HEAD),
// written by the model from Git's log of that range, to copy into the project's changelog.
import { useId, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { ChangelogDraft } from '../../api/types';
import { Button, Dialog, Field } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from '../changes/AiErrorText';
import { CopyButton } from '../../components/CopyButton';
import { byLine } from '../history/AiCopy';
import '../changes/changes.css';

export const changelogStyles = [
  { id: 'keep-a-changelog', label: 'Keep a Changelog' },
  { id: 'conventional', label: 'By commit type' },
  { id: 'release-notes', label: 'Release notes voice' },
] as const;

export function AiChangelogDialog({
  repoPath,
  refs,
  from: initialFrom = '',
  to: initialTo = 'HEAD',
  onClose,
}: {
  repoPath: string;
  /** Names offered in the fields (tags, branches); any revision may be typed. */
  refs: string[];
  from?: string;
  to?: string;
  onClose: () => void;
}) {
  const [from, setFrom] = useState(initialFrom);
  const [to, setTo] = useState(initialTo);
  const [style, setStyle] = useState<string>('keep-a-changelog');
  const [draft, setDraft] = useState<ChangelogDraft | null>(null);
  const { running, error, run } = useAiAction<'write'>(repoPath);
  const listId = useId();

  const write = (e: FormEvent) => {
    e.preventDefault();
    if (!to.trim() || running) return;
    setDraft(null);
    void run('write', async (who, live) => {
      const d = await api.aiChangelog(repoPath, who, from.trim(), to.trim(), style);
      if (live()) setDraft(d);
    });
  };

  return (
    <Dialog title="Changelog with AI" onClose={onClose} wide>
      <form className="rf-ai-changelog" onSubmit={write} aria-label="Changelog range">
        <datalist id={listId}>
          {['HEAD', ...refs].map((r) => (
            <option key={r} value={r} />
          ))}
        </datalist>
        <Field label="From (older, left out)" hint="Blank: everything up to To.">
          <input className="qm-input rf-input-mono" value={from} onChange={(e) => setFrom(e.target.value)} list={listId} placeholder="v1.0.0" data-autofocus />
        </Field>
        <Field label="To (newer, included)">
          <input className="qm-input rf-input-mono" value={to} onChange={(e) => setTo(e.target.value)} list={listId} placeholder="HEAD" />
        </Field>
        <Field label="Style">
          <select className="qm-input" value={style} onChange={(e) => setStyle(e.target.value)}>
            {changelogStyles.map((s) => (
              <option key={s.id} value={s.id}>
                {s.label}
              </option>
            ))}
          </select>
        </Field>
        <div className="qm-dialog-footer">
          <Button type="submit" variant="primary" busy={running !== null} disabled={!to.trim()} title={to.trim() ? undefined : 'Name the newer end of the range.'}>
            Write changelog
          </Button>
          <Button onClick={onClose}>Close</Button>
        </div>
      </form>
      {running && (
        <div className="qm-ai-assist-waiting" role="status">
          Reading the log and writing the changelog…
        </div>
      )}
      <AiErrorText error={error} />
      {draft && (
        <section className="qm-ai-assist-result" aria-label="Changelog">
          <p className="qm-muted">
            {`${plural(draft.commit_count, 'commit')} in ${draft.tag_from.trim() ? `${draft.tag_from}..${draft.tag_to}` : draft.tag_to}`}
            {draft.commit_count === 0 && ': the range holds no commits, so the text has nothing to go on. Check the order of From and To.'}
          </p>
          <Field label="Changelog (Markdown)">
            <textarea className="qm-input" rows={12} readOnly value={draft.markdown} />
          </Field>
          <CopyButton text={draft.markdown} label="Copy changelog" />
          <span className="qm-ai-assist-by"> {byLine(draft.used_provider)}</span>
        </section>
      )}
    </Dialog>
  );
}
