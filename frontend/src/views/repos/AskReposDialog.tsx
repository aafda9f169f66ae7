// A question in plain words over every repository: the source lines that match it, and, when an
// AI provider is chosen, the model's answer with the lines it cites first. Asked about one
// repository, the model answers and cites that repository's files. A line opens its repository.
import { useRef, useState, type FormEvent } from 'react';
import { chosenAiAsk, resolveAiAsk } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { AiSearchNlHit, AiSearchNlResult, CitedAnswer } from '../../api/types';
import { Button, Dialog, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { AiErrorText } from '../changes/AiErrorText';
import { CitedAnswerView } from './CitedAnswerView';

export function AskReposDialog({
  onClose,
  onOpen,
  repos = [],
}: {
  onClose: () => void;
  onOpen: (repo: string) => void;
  /** The repositories a question may be narrowed to. */
  repos?: { path: string; name: string }[];
}) {
  const [query, setQuery] = useState('');
  // Empty: every repository (matching lines); a path: the model's cited answer about that one.
  const [scope, setScope] = useState('');
  const [cited, setCited] = useState<{ answer: CitedAnswer; name: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [answer, setAnswer] = useState<{ result: AiSearchNlResult; ai: boolean } | null>(null);
  const asked = useRef(0);

  const ask = async (e: FormEvent) => {
    e.preventDefault();
    if (!query.trim() || busy) return;
    const mine = ++asked.current;
    setBusy(true);
    setError(null);
    try {
      if (scope) {
        const one = repos.find((r) => r.path === scope);
        const answer = await api.aiQna(scope, query.trim(), await resolveAiAsk());
        if (mine === asked.current) {
          setAnswer(null);
          setCited({ answer, name: one?.name ?? scope });
        }
        return;
      }
      // With no provider chosen the search still finds the plain text matches.
      const who = (await chosenAiAsk()) ?? {};
      const result = await api.aiSearchNl(query.trim(), who);
      if (mine === asked.current) {
        setCited(null);
        setAnswer({ result, ai: 'provider' in who });
      }
    } catch (err) {
      if (mine === asked.current) setError(err);
    } finally {
      if (mine === asked.current) setBusy(false);
    }
  };

  const result = answer?.result;
  const hits = result?.ranked ?? [];
  return (
    <Dialog title="Ask across repositories" onClose={onClose} wide>
      <form className="ask-form" onSubmit={ask} aria-label="Question">
        <input
          className="qm-input ask-input"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          placeholder="Where do we read the proxy settings?"
          aria-label="Question"
          data-autofocus
        />
        <Button type="submit" variant="primary" busy={busy} disabled={!query.trim()}>
          Ask
        </Button>
      </form>
      {repos.length > 0 && (
        <label className="ask-scope">
          Ask about
          <select className="qm-input" value={scope} onChange={(e) => setScope(e.target.value)}>
            <option value="">Every repository (matching lines)</option>
            {repos.map((r) => (
              <option key={r.path} value={r.path}>
                {r.name} (answer with citations)
              </option>
            ))}
          </select>
        </label>
      )}
      {busy && (
        <p className="ask-muted" role="status">
          {scope ? 'The AI is reading the repository…' : 'Searching every repository…'}
        </p>
      )}
      {scope ? <AiErrorText error={error} /> : <ErrorText error={error} />}
      {cited && <CitedAnswerView cited={cited.answer} repoName={cited.name} onOpen={onOpen} />}
      {answer && result && (
        <section className="ask-answer" aria-label="Answer">
          {result.ai_explanation && <p className="ask-explanation">{result.ai_explanation}</p>}
          {result.note && <p className="ask-muted">{result.note}</p>}
          {!answer.ai && <p className="ask-muted">No AI provider is chosen (Settings → AI): these are plain text matches.</p>}
          {hits.length === 0 ? (
            <p className="ask-muted">Nothing in the repositories matches. Try other words.</p>
          ) : (
            <>
              <p className="ask-muted">{plural(result.literal_hits.length, 'matching line')}</p>
              <ol className="ask-hits" aria-label="Cited lines">
                {hits.slice(0, 50).map((h) => (
                  <Hit key={`${h.repo}\n${h.file}\n${h.line}`} hit={h} onOpen={() => onOpen(h.repo)} />
                ))}
              </ol>
            </>
          )}
        </section>
      )}
    </Dialog>
  );
}

function Hit({ hit, onOpen }: { hit: AiSearchNlHit; onOpen: () => void }) {
  return (
    <li className="ask-hit">
      <button type="button" className="ask-hit-where" onClick={onOpen} title={`Open ${hit.repo}`}>
        {`${hit.repo_name} › ${hit.file}:${hit.line}`}
      </button>
      <code className="ask-hit-line">{hit.preview}</code>
    </li>
  );
}
