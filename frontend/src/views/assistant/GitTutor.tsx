// The Git tutor: a command line read in plain English as it is typed; Explain adds the verdict on
// running it as written and the Git concepts it touches.
import { useEffect, useState, type FormEvent } from 'react';
import { assistantApi, type CommandExplanation, type TutorAnswer } from '../../api/assistant';
import { Badge, Button, ErrorText } from '../../components/ui';
import { useAction } from '../../lib/useAction';

export function GitTutor() {
  const [command, setCommand] = useState('');
  const [reading, setReading] = useState<CommandExplanation | null>(null);
  const [answer, setAnswer] = useState<TutorAnswer | null>(null);
  const [readError, setReadError] = useState<string | null>(null);
  const action = useAction();

  useEffect(() => {
    let live = true;
    setAnswer(null);
    if (!command.trim()) {
      setReading(null);
      return;
    }
    assistantApi.tutorExplain(command).then(
      (r) => live && (setReading(r), setReadError(null)),
      (e) => live && setReadError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [command]);

  const explain = (e: FormEvent) => {
    e.preventDefault();
    void action.run(async () => setAnswer(await assistantApi.tutorWithCitations(command)));
  };

  return (
    <section className="as-section" aria-label="Git tutor">
      <h3 className="as-heading">Git tutor</h3>
      <form className="as-row" onSubmit={explain} aria-label="Explain a git command">
        <input className="qm-input as-grow as-mono" value={command} onChange={(e) => setCommand(e.target.value)} placeholder="git rebase -i HEAD~3" aria-label="Git command" />
        <Button small type="submit" busy={action.busy} disabled={!command.trim()}>
          Explain
        </Button>
      </form>
      <ErrorText error={readError ?? action.error} />
      {reading && !answer && <p className="as-answer">{reading.plain_english}</p>}
      {answer && (
        <div role="region" aria-label="Tutor verdict">
          <p className="as-answer">{answer.plain_english}</p>
          <p>
            <Badge tone={answer.destructive ? 'danger' : 'ok'}>{answer.destructive ? 'destructive' : 'safe'}</Badge> {answer.mode_hint}
          </p>
          {answer.citations.length > 0 && (
            <ul className="as-concepts" aria-label="Concepts">
              {answer.citations.map((c) => (
                <li key={c.id}>
                  <strong>{c.topic}</strong>: {c.headline}
                  <p className="as-muted">{c.plain_english}</p>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
