// The editor's AI answers: Explain selection (the code selected in the file in front) and Ask
// about the repository (answered from its index by meaning, built first when it has none). Each
// citation and each indexed hit opens its file at its line in the editor.
import { useState, type FormEvent } from 'react';
import { ideAiApi, type IdeAiAnswerResult } from '../../api/ideAi';
import { Button, ErrorText, Spinner } from '../../components/ui';
import type { EditorSelection } from '../../monaco/CodeView';
import { useAction } from '../../lib/useAction';

const sourceWords: Record<IdeAiAnswerResult['provider_source'], string> = {
  request: 'as asked',
  settings_default: 'your preferred provider',
  settings_round_robin: 'a configured provider',
};

function Answer({ result, onOpen }: { result: IdeAiAnswerResult; onOpen: (rel: string, line?: number) => void }) {
  return (
    <div role="region" aria-label="AI answer">
      <p className="ide-ai-answer">{result.answer}</p>
      {result.citations.length > 0 && (
        <ul className="ide-list" aria-label="Citations">
          {result.citations.map((c, i) => (
            <li key={`${c.rel_path}:${c.line ?? ''}:${i}`}>
              <button type="button" className="ide-link ide-mono" onClick={() => onOpen(c.rel_path, c.line ?? undefined)}>
                {c.rel_path}
                {c.line !== null && `:${c.line}`}
              </button>
              {c.label && <span className="ide-muted"> {c.label}</span>}
            </li>
          ))}
        </ul>
      )}
      {result.context_sources.length > 0 && (
        <details>
          <summary>Indexed context ({result.context_sources.length})</summary>
          <ul className="ide-list" aria-label="Indexed context">
            {result.context_sources.map((s) => (
              <li key={`${s.rel_path}:${s.line}`}>
                <button type="button" className="ide-link ide-mono" onClick={() => onOpen(s.rel_path, s.line)}>
                  {s.rel_path}:{s.line}
                </button>
                <span className="ide-muted"> score {s.score.toFixed(3)}</span>
              </li>
            ))}
          </ul>
        </details>
      )}
      <p className="ide-muted">
        {result.provider} · {result.model} ({sourceWords[result.provider_source]}
        {result.routed ? ', answered by another provider or model than chosen' : ''})
      </p>
    </div>
  );
}

export function AiPanel({
  repoPath,
  active,
  selection,
  onOpen,
}: {
  repoPath: string;
  /** The file in front, whose selection is explained. */
  active: string | null;
  selection: EditorSelection | null;
  onOpen: (rel: string, line?: number) => void;
}) {
  const [question, setQuestion] = useState('');
  const [result, setResult] = useState<IdeAiAnswerResult | null>(null);
  const action = useAction();
  const hasSelection = !!active && !!selection && selection.text.trim() !== '';

  const explain = () =>
    void action.run(async () => {
      if (!active || !selection) return;
      setResult(null);
      setResult(
        await ideAiApi.explainSelection({
          repo_path: repoPath,
          rel_path: active,
          range: { start_line: selection.startLine, start_column: selection.startColumn, end_line: selection.endLine, end_column: selection.endColumn },
          selected_text: selection.text,
        }),
      );
    });
  const ask = (e: FormEvent) => {
    e.preventDefault();
    void action.run(async () => {
      setResult(null);
      setResult(await ideAiApi.askRepoQuestion(repoPath, question));
    });
  };

  return (
    <div className="ide-ai">
      <div className="ide-form">
        <Button small disabled={!hasSelection || action.busy} onClick={explain}>
          Explain selection
        </Button>
        <span className="ide-muted">
          {hasSelection && selection ? `${active} ${selection.startLine}:${selection.startColumn} to ${selection.endLine}:${selection.endColumn}` : 'Select code in the editor to explain it.'}
        </span>
      </div>
      <form className="ide-form" onSubmit={ask} aria-label="Ask about the repository">
        <input className="qm-input ide-grow" value={question} onChange={(e) => setQuestion(e.target.value)} placeholder="A question about this repository" aria-label="Question" />
        <Button small type="submit" disabled={!question.trim() || action.busy}>
          Ask
        </Button>
      </form>
      {action.busy && <Spinner label="Waiting for the AI" />}
      <ErrorText error={action.error} />
      {result && <Answer result={result} onOpen={onOpen} />}
    </div>
  );
}
