// The command tutor: a Git command line read back in plain English, with its safety verdict and
// the concepts it touches; each concept's help icon shows its explainer.
import { useState } from 'react';
import { textsApi, tutorApi, type InlineExplainer, type TutorExplanation } from '../../api/access';
import { Badge, Button, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';

/** A help icon that shows the explainer of `topic` when pressed. */
export function HelpIcon({ topic, label }: { topic: string; label: string }) {
  const [shown, setShown] = useState<InlineExplainer | null | undefined>(undefined);
  const { error, run } = useAction();
  return (
    <span className="settings-help">
      <Button
        small
        variant="ghost"
        aria-label={`Explain ${label}`}
        aria-expanded={shown !== undefined}
        onClick={() => (shown !== undefined ? setShown(undefined) : void run(async () => setShown(await textsApi.explainer(topic))))}
      >
        ?
      </Button>
      {shown !== undefined && (
        <span role="note" className="settings-help-text">
          {shown ? (
            <>
              <strong>{shown.topic}</strong>
              {shown.destructive && <Badge tone="danger">Can lose work</Badge>} {shown.plain_english}
              {shown.cli_equivalent && (
                <>
                  {' '}
                  <code>{shown.cli_equivalent}</code>
                </>
              )}
            </>
          ) : (
            'No explanation for this yet.'
          )}
        </span>
      )}
      <ErrorText error={error} />
    </span>
  );
}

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
