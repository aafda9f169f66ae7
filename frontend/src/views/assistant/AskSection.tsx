// Ask: a question about this repository answered first from its own lines (no model asked),
// then, on Ask AI, by the AI provider picked here. Each answer's chips open the cited file at
// its line; the conversation keeps its newest turns.
import { useEffect, useState, type FormEvent } from 'react';
import { chosenAiChoice } from '../../api/aiAsk';
import { api } from '../../api/commands';
import { assistantApi, type CodeQaTurn } from '../../api/assistant';
import type { AiProviderDescriptor } from '../../api/types';
import { Button, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';

function Turn({ turn, onOpen }: { turn: CodeQaTurn; onOpen: (file: string, line: number) => void }) {
  return (
    <li className="as-turn">
      <p className="as-question">{turn.question}</p>
      <p className="as-answer">{turn.answer}</p>
      {turn.citations.length > 0 && (
        <div className="as-chips" aria-label="Citations">
          {turn.citations.map((c, i) => (
            <button key={`${c.file}:${c.line}:${i}`} type="button" className="as-chip as-mono" title={c.preview || undefined} onClick={() => onOpen(c.file, c.line)}>
              {c.file}:{c.line}
            </button>
          ))}
        </div>
      )}
      <p className="as-muted">{turn.mode === 'ai' ? `Answered by ${turn.used_provider ?? 'the AI'}` : "From the repository's own lines"}</p>
    </li>
  );
}

export function AskSection({ repoPath, onOpen }: { repoPath: string; onOpen: (file: string, line: number) => void }) {
  const [question, setQuestion] = useState('');
  const [turns, setTurns] = useState<CodeQaTurn[]>([]);
  const [providers, setProviders] = useState<AiProviderDescriptor[]>([]);
  const [provider, setProvider] = useState('');
  const action = useAction();

  useEffect(() => {
    let live = true;
    void Promise.all([api.aiProviders().catch(() => []), chosenAiChoice().catch(() => null)]).then(([list, choice]) => {
      if (!live) return;
      setProviders(list);
      setProvider(choice?.provider ?? list[0]?.id ?? '');
    });
    return () => {
      live = false;
    };
  }, []);

  const answer = (work: () => Promise<CodeQaTurn>) =>
    void action.run(async () => {
      const turn = await work();
      setTurns((await assistantApi.clampHistory([...turns, turn])).turns);
    });
  const ask = (e: FormEvent) => {
    e.preventDefault();
    answer(() => assistantApi.ask(repoPath, question));
  };
  const askAi = () => answer(() => assistantApi.askAi(repoPath, question, provider));

  return (
    <section className="as-section" aria-label="Ask">
      <h3 className="as-heading">Ask</h3>
      {turns.length > 0 && (
        <ol className="as-turns" aria-label="Conversation">
          {turns.map((t, i) => (
            <Turn key={`${t.generated_at}:${i}`} turn={t} onOpen={onOpen} />
          ))}
        </ol>
      )}
      <form className="as-row" onSubmit={ask} aria-label="Ask about this repository">
        <input className="qm-input as-grow" value={question} onChange={(e) => setQuestion(e.target.value)} placeholder="where is the auth token checked" aria-label="Question" />
        <Button small type="submit" disabled={!question.trim() || action.busy}>
          Ask
        </Button>
        <select className="qm-input" value={provider} onChange={(e) => setProvider(e.target.value)} aria-label="AI provider">
          {providers.map((p) => (
            <option key={p.id} value={p.id}>
              {p.display}
            </option>
          ))}
        </select>
        <Button small disabled={!question.trim() || !provider || action.busy} onClick={askAi}>
          Ask AI
        </Button>
      </form>
      {action.busy && <Spinner label="Looking for the answer" />}
      <ErrorText error={action.error} />
    </section>
  );
}
