// The last seven days across every repository: the commits counted and listed on this computer,
// and, when an AI provider is chosen, the model's short update written from them. When the model
// fails the local summary still comes, with a note saying why the AI text is missing.
import { useRef, useState } from 'react';
import { chosenAiAsk } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { WeeklySummary } from '../../api/types';
import { Button, Dialog, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { useOptionalApp } from '../../state/app';
import { CopyButton } from '../../components/CopyButton';
import './aiRepos.css';

export function WeeklySummaryDialog({ onClose }: { onClose: () => void }) {
  const app = useOptionalApp();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [summary, setSummary] = useState<{ result: WeeklySummary; ai: boolean } | null>(null);
  const asked = useRef(0);

  const write = async () => {
    const mine = ++asked.current;
    setBusy(true);
    setError(null);
    try {
      // With no provider chosen the local summary is the whole answer.
      const who = (await chosenAiAsk()) ?? {};
      const result = await api.aiWeeklySummary(who);
      if (mine === asked.current) setSummary({ result, ai: 'provider' in who });
    } catch (e) {
      if (mine === asked.current) setError(e);
    } finally {
      if (mine === asked.current) setBusy(false);
    }
  };

  const result = summary?.result;
  const settingsLink = app && (
    <Button small variant="ghost" onClick={() => app.navigate({ view: 'settings', section: 'ai' })}>
      Open Settings → AI
    </Button>
  );
  return (
    <Dialog
      title="Weekly summary"
      onClose={onClose}
      wide
      footer={
        <>
          {result && <CopyButton text={result.markdown} label="Copy the summary" />}
          <Button onClick={onClose}>Close</Button>
        </>
      }
    >
      <div className="weekly">
        <p className="ask-muted">What you committed in the last seven days, across every repository in the list.</p>
        <div>
          <Button variant="primary" busy={busy} onClick={() => void write()} data-autofocus>
            {summary ? 'Write it again' : 'Write the summary'}
          </Button>
        </div>
        {busy && (
          <p className="ask-muted" role="status">
            Reading the week's commits…
          </p>
        )}
        <ErrorText error={error} />
        {summary && result && (
          <section className="weekly-result" aria-label="Summary">
            <p className="weekly-counts">
              {result.commit_count === 0
                ? 'No commits in the last seven days.'
                : `${plural(result.commit_count, 'commit')} in ${plural(result.repos_touched.length, 'repository', 'repositories')}: ${result.repos_touched.join(', ')}`}
            </p>
            {result.note && (
              <div className="weekly-note" role="note">
                <strong>{result.note}</strong>
                <span> The summary below was made on this computer. Check the provider in Settings → AI, then write it again.</span>
                {settingsLink}
              </div>
            )}
            {!summary.ai && (
              <p className="ask-muted">
                No AI provider is chosen, so this is the plain list.{' '}
                {settingsLink}
              </p>
            )}
            <pre className="weekly-text" aria-label="Summary text">
              {result.markdown}
            </pre>
            {result.used_provider && <p className="ask-muted">{`Written by ${result.used_provider} from your commit subjects · check it before sending`}</p>}
          </section>
        )}
      </div>
    </Dialog>
  );
}
