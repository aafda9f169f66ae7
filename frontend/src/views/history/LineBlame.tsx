// Who changed one line: the author, commit and summary behind a chosen line of a file, and the same
// answer in a light-hearted tone with a ready-made question about a regression to copy into an AI
// chat. Both read the file as it stands in the working tree, not at the revision on screen.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { uxApi } from '../../api/commands';
import type { UxBlameEaster, UxBlameLine } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { CopyButton } from '../../components/CopyButton';
import { useOnChange } from '../../lib/useOnChange';

/** A commit id of only zeros: the line is not committed yet. */
export const uncommitted = (oid: string) => /^0+$/.test(oid);

type Answer = { kind: 'line'; blame: UxBlameLine } | { kind: 'easter'; easter: UxBlameEaster };

export function LineBlame({
  repoPath,
  file,
  line,
  onLine,
  onSelectOid,
}: {
  repoPath: string;
  file: string;
  /** The chosen line, 1-based; null before one is chosen. */
  line: number | null;
  onLine: (line: number | null) => void;
  onSelectOid: (oid: string) => void;
}) {
  const [text, setText] = useState(line === null ? '' : String(line));
  const [busy, setBusy] = useState<Answer['kind'] | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [answer, setAnswer] = useState<Answer | null>(null);
  const asked = useRef(0);

  // A line chosen in the blame below replaces what was typed.
  useOnChange(line, () => setText(line === null ? '' : String(line)));
  useEffect(() => {
    ++asked.current;
    setAnswer(null);
    setError(null);
    setBusy(null);
  }, [repoPath, file]);

  const n = /^\s*\d+\s*$/.test(text) ? Number(text) : NaN;
  const why = text.trim() === '' ? 'Type a line number or choose a line below.' : !(n >= 1) ? 'Line numbers start at 1.' : undefined;

  const ask = async (kind: Answer['kind']) => {
    if (why) return;
    const mine = ++asked.current;
    onLine(n);
    setBusy(kind);
    setError(null);
    setAnswer(null);
    try {
      const a: Answer =
        kind === 'line'
          ? { kind, blame: await uxApi.blameAtLine(repoPath, file, n) }
          : { kind, easter: await uxApi.blameDevEaster(repoPath, file, n) };
      if (mine === asked.current) setAnswer(a);
    } catch (e) {
      if (mine === asked.current) setError(e);
    } finally {
      if (mine === asked.current) setBusy(null);
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void ask('line');
  };

  return (
    <div className="qm-line-blame">
      <form className="qm-line-blame-form" aria-label="Who changed a line" onSubmit={submit}>
        <label className="qm-line-blame-field">
          <span>Line</span>
          <input
            className="qm-input qm-line-blame-input"
            inputMode="numeric"
            value={text}
            onChange={(e) => setText(e.target.value)}
            aria-label="Line number"
            placeholder="42"
          />
        </label>
        <Button small type="submit" busy={busy === 'line'} disabled={busy !== null || why !== undefined} title={why ?? 'The last commit that changed this line of the working tree'}>
          Who changed this line?
        </Button>
        <Button small variant="ghost" busy={busy === 'easter'} disabled={busy !== null || why !== undefined} title={why ?? 'The same answer, light-hearted, with a question for an AI chat'} onClick={() => void ask('easter')}>
          Blame it, kindly
        </Button>
        <span className="qm-muted qm-line-blame-hint">of the file as it stands in the working tree</span>
      </form>
      {busy && (
        <p className="qm-muted" role="status">
          Asking git who changed line {n}…
        </p>
      )}
      <ErrorText error={error} />
      {answer?.kind === 'line' && <BlameAnswer blame={answer.blame} onSelectOid={onSelectOid} />}
      {answer?.kind === 'easter' && <EasterAnswer easter={answer.easter} onSelectOid={onSelectOid} />}
    </div>
  );
}

function CommitLink({ oid, onSelectOid }: { oid: string; onSelectOid: (oid: string) => void }) {
  if (uncommitted(oid)) return <span className="qm-muted">not committed yet</span>;
  return (
    <button type="button" className="qm-link qm-commit-oid" title={`Show commit ${oid}`} onClick={() => onSelectOid(oid)}>
      {oid.slice(0, 7)}
    </button>
  );
}

function BlameAnswer({ blame, onSelectOid }: { blame: UxBlameLine; onSelectOid: (oid: string) => void }) {
  return (
    <section className="qm-line-blame-answer" aria-label={`Who changed line ${blame.line_no}`}>
      <dl className="qm-line-blame-facts">
        <dt>Author</dt>
        <dd>{blame.author}</dd>
        <dt>Commit</dt>
        <dd>
          <CommitLink oid={blame.commit} onSelectOid={onSelectOid} />
        </dd>
        {blame.date && (
          <>
            <dt>Date</dt>
            <dd>{blame.date}</dd>
          </>
        )}
        <dt>Summary</dt>
        <dd>{blame.summary}</dd>
      </dl>
      <code className="qm-line-blame-content">
        {blame.line_no}: {blame.content}
      </code>
    </section>
  );
}

function EasterAnswer({ easter, onSelectOid }: { easter: UxBlameEaster; onSelectOid: (oid: string) => void }) {
  return (
    <section className="qm-line-blame-answer" aria-label="Light-hearted blame">
      <p className="qm-line-blame-joke">{easter.joke}</p>
      <p className="qm-muted">
        Culprit: {easter.culprit} · <CommitLink oid={easter.commit} onSelectOid={onSelectOid} />
      </p>
      <label className="qm-line-blame-field qm-line-blame-prompt">
        <span>A question for an AI chat</span>
        <textarea className="qm-input" readOnly rows={3} value={easter.seed_prompt} aria-label="Question for an AI chat" />
      </label>
      <CopyButton text={easter.seed_prompt} label="Copy the question" />
    </section>
  );
}
