// Subject-line help while the user types the commit message: one line in the commit style, a
// quick completion of what is typed (Ctrl+Space in the box), or a few ideas to pick from. A
// suggestion waits under the box until the user takes it (Tab in the box, or its button) or
// dismisses it (Escape); Alt+Down and Alt+Up in the box move through several ideas. Taking one
// replaces only the first line, the body stays.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { api } from '../../api/commands';
import { Button } from '../../components/ui';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from './AiErrorText';

type Action = 'subject' | 'complete' | 'ideas';

const WAITING: Record<Action, string> = {
  subject: 'Writing a subject line…',
  complete: 'Completing the line…',
  ideas: 'Collecting ideas…',
};

/** How many ideas to ask for; the command answers at most five. */
const IDEAS = 3;

/** The message with its first line replaced by `subject`. */
export function withSubject(message: string, subject: string): string {
  const nl = message.indexOf('\n');
  return nl < 0 ? subject : subject + message.slice(nl);
}

function typedSubject(message: string): string | null {
  const first = message.split('\n', 1)[0].trim();
  return first === '' ? null : first;
}

export function AiInlineSuggest({
  repoPath,
  stagedCount,
  message,
  onMessage,
  boxRef,
}: {
  repoPath: string;
  stagedCount: number;
  message: string;
  onMessage: (text: string) => void;
  /** The message box, whose Tab, Escape and Ctrl+Space this handles while it has a use for them. */
  boxRef: RefObject<HTMLTextAreaElement>;
}) {
  const { running, error, run } = useAiAction<Action>(repoPath);
  const [lines, setLines] = useState<string[] | null>(null);
  // Which of the lines Tab takes.
  const [pick, setPick] = useState(0);
  const [by, setBy] = useState('');

  useEffect(() => setLines(null), [repoPath]);

  const noStaged = stagedCount === 0 ? 'Stage the changes first: the AI reads the staged diff.' : undefined;

  const ask = (action: Action) => {
    if (noStaged || running) return;
    setLines(null);
    const partial = typedSubject(message);
    void run(action, async (who, live) => {
      let found: string[];
      let from: { provider: string; model?: string };
      if (action === 'subject') {
        const s = await api.aiCommitInline(repoPath, who, partial);
        found = [s.message];
        from = s;
      } else if (action === 'complete') {
        const s = await api.aiCommitInlineComplete(repoPath, who, partial);
        found = [s.message];
        from = s;
      } else {
        const list = await api.aiCommitInlineCompletions(repoPath, who, partial, IDEAS);
        found = list.suggestions.map((s) => s.message);
        from = list.suggestions[0] ?? who;
      }
      if (!live()) return;
      setLines(found.map((l) => l.trim()).filter((l) => l !== ''));
      setPick(0);
      setBy(from.model ? `By ${from.provider} · ${from.model}` : `By ${from.provider}`);
    });
  };

  const take = (line: string) => {
    onMessage(withSubject(message, line));
    setLines(null);
    boxRef.current?.focus();
  };

  // The box's keys, read through the latest render's state.
  const keys = useRef({ lines, pick, take, ask });
  keys.current = { lines, pick, take, ask };
  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const onKey = (e: KeyboardEvent) => {
      const { lines: shown, pick: at, take: use, ask: request } = keys.current;
      if (e.key === ' ' && e.ctrlKey && !e.altKey && !e.metaKey) {
        e.preventDefault();
        request('complete');
      } else if (e.key === 'Tab' && !e.shiftKey && !e.ctrlKey && !e.altKey && shown && shown.length > 0) {
        e.preventDefault();
        use(shown[Math.min(at, shown.length - 1)]);
      } else if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && e.altKey && shown && shown.length > 0) {
        e.preventDefault();
        const step = e.key === 'ArrowDown' ? 1 : -1;
        setPick((p) => (p + step + shown.length) % shown.length);
      } else if (e.key === 'Escape' && shown) {
        e.preventDefault();
        e.stopPropagation();
        setLines(null);
      }
    };
    box.addEventListener('keydown', onKey);
    return () => box.removeEventListener('keydown', onKey);
  }, [boxRef]);

  const button = (action: Action, label: string, hint: string) => (
    <Button small variant="ghost" busy={running === action} disabled={running !== null || noStaged !== undefined} title={noStaged ?? hint} onClick={() => ask(action)}>
      {label}
    </Button>
  );

  return (
    <div className="qm-ai-inline">
      <div className="qm-ai-inline-actions" role="group" aria-label="Subject line help">
        {button('subject', 'Suggest subject', 'One subject line in your commit style, continuing what you typed')}
        {button('complete', 'Complete line', 'Complete the subject you started (Ctrl+Space in the message box)')}
        {button('ideas', 'Ideas', `Up to ${IDEAS} different subject lines to pick from`)}
      </div>
      {running && (
        <div className="qm-ai-assist-waiting" role="status">
          {WAITING[running]}
        </div>
      )}
      <AiErrorText error={error} />
      {lines && lines.length === 0 && (
        <p className="qm-ai-assist-note" role="status">
          The model gave no usable line. Try again or write the subject yourself.
        </p>
      )}
      {lines && lines.length > 0 && (
        <section className="qm-ai-inline-result" aria-label="Subject suggestions">
          <div className="qm-ai-inline-ghost">
            <span className="qm-ai-inline-text">{lines[Math.min(pick, lines.length - 1)]}</span>
            <span className="qm-ai-assist-by">
              {' '}
              Tab to take it{lines.length > 1 ? `, Alt+↓ for the next of ${lines.length}` : ''}, Esc to dismiss · {by}
            </span>
          </div>
          <ul className="qm-ai-assist-list" aria-label="Suggested subjects">
            {lines.map((line, i) => (
              <li key={i}>
                <Button small onClick={() => take(line)} aria-label={`Use subject: ${line}`}>
                  Use
                </Button>{' '}
                <span>{line}</span>
              </li>
            ))}
          </ul>
          <Button small variant="ghost" onClick={() => setLines(null)}>
            Dismiss
          </Button>
        </section>
      )}
    </div>
  );
}
