// The command tutor: a Git command line read back in plain English, with its safety verdict and
// the concepts it touches; each concept's help icon shows its explainer.
import { useState } from 'react';
import { tutorApi, type TutorExplanation } from '../../api/access';
import { HelpIcon } from '../../components/HelpIcon';
import { Badge, Button, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';

export function CommandTutor() {
  const [command, setCommand] = useState('');
  const [answer, setAnswer] = useState<TutorExplanation | null>(null);
  const { busy, error, run } = useAction();
  return (
    <>
      <h2 className="settings-h2">Command tutor</h2>
      <form
        aria-label="Command tutor"
        className="settings-row settings-wrap"
        onSubmit={(e) => {
          e.preventDefault();
          void run(async () => setAnswer(await tutorApi.explain(command)));
        }}
      >
        <Field label="Git command">
          <input aria-label="Git command" value={command} onChange={(e) => setCommand(e.target.value)} />
        </Field>
        <Button type="submit" disabled={busy}>
          Explain
        </Button>
      </form>
      <ErrorText error={error} />
      {answer && (
        <div role="region" aria-label="Tutor answer">
          <p>
            <code>{answer.command}</code> {answer.plain_english}{' '}
            <Badge tone={answer.safe_to_run ? 'ok' : 'danger'}>{answer.mode_hint}</Badge>
          </p>
          {answer.citations.length > 0 && (
            <ul aria-label="Concepts">
              {answer.citations.map((c) => (
                <li key={c.id}>
                  <strong>{c.topic}</strong>: {c.headline} <HelpIcon topic={c.id} label={c.topic} />
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </>
  );
}
