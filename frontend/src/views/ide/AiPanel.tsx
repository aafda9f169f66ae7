// The editor's AI: Explain selection (the code selected in the file in front) and Ask about the
// repository (answered from its index by meaning, built first when it has none); each citation
// and each indexed hit opens its file at its line. Refactor, Docblocks and Tests propose a patch
// for the selection, and a problem's Fix diagnostic one for that problem: per-file diffs, shown
// only.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import type { IdeDiagnostic } from '../../api/ide';
import { ideAiApi, type IdeAiAnswerResult, type IdeAiPatchProposal, type IdeAiSelectionReq } from '../../api/ideAi';
import { Button, ErrorText, Spinner } from '../../components/ui';
import type { EditorSelection } from '../../monaco/CodeView';
import { useAction } from '../../lib/useAction';
import { AiProposal } from './AiProposal';

/** A problem the Problems list asked to fix; a new key asks again. */
export interface FixRequest {
  diagnostic: IdeDiagnostic;
  key: number;
}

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
  fix,
  onOpen,
}: {
  repoPath: string;
  /** The file in front, whose selection is explained. */
  active: string | null;
  selection: EditorSelection | null;
  fix?: FixRequest | null;
  onOpen: (rel: string, line?: number) => void;
}) {
  const [question, setQuestion] = useState('');
  const [instruction, setInstruction] = useState('');
  const [result, setResult] = useState<IdeAiAnswerResult | null>(null);
  const [proposal, setProposal] = useState<IdeAiPatchProposal | null>(null);
  const action = useAction();
  const hasSelection = !!active && !!selection && selection.text.trim() !== '';

  const show = (work: () => Promise<IdeAiAnswerResult | IdeAiPatchProposal>) =>
    void action.run(async () => {
      setResult(null);
      setProposal(null);
      const got = await work();
      if ('answer' in got) setResult(got);
      else setProposal(got);
    });
  const selected = (): IdeAiSelectionReq | null =>
    active && selection
      ? {
          repo_path: repoPath,
          rel_path: active,
          range: { start_line: selection.startLine, start_column: selection.startColumn, end_line: selection.endLine, end_column: selection.endColumn },
          selected_text: selection.text,
        }
      : null;
  const onSelection = (work: (req: IdeAiSelectionReq) => Promise<IdeAiAnswerResult | IdeAiPatchProposal>) => () => {
    const req = selected();
    if (req) show(() => work(req));
  };
  const explain = onSelection(ideAiApi.explainSelection);
  const ask = (e: FormEvent) => {
    e.preventDefault();
    show(() => ideAiApi.askRepoQuestion(repoPath, question));
  };
  const refactor = (e: FormEvent) => {
    e.preventDefault();
    onSelection((req) => ideAiApi.refactorSelection({ ...req, instruction }))();
  };

  // A fix asked for from the Problems list runs once per request.
  const asked = useRef<number | null>(null);
  useEffect(() => {
    if (!fix || asked.current === fix.key) return;
    asked.current = fix.key;
    show(() => ideAiApi.fixDiagnostic(repoPath, fix.diagnostic));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fix, repoPath]);

  return (
    <div className="ide-ai">
      <div className="ide-form">
        <Button small disabled={!hasSelection || action.busy} onClick={explain}>
          Explain selection
        </Button>
        <Button small disabled={!hasSelection || action.busy} onClick={onSelection(ideAiApi.generateDocblocks)}>
          Docblocks
        </Button>
        <Button small disabled={!hasSelection || action.busy} onClick={onSelection(ideAiApi.generateTests)}>
          Tests
        </Button>
        <span className="ide-muted">
          {hasSelection && selection ? `${active} ${selection.startLine}:${selection.startColumn} to ${selection.endLine}:${selection.endColumn}` : 'Select code in the editor to explain it.'}
        </span>
      </div>
      <form className="ide-form" onSubmit={refactor} aria-label="Refactor the selection">
        <input className="qm-input ide-grow" value={instruction} onChange={(e) => setInstruction(e.target.value)} placeholder="How to refactor the selection" aria-label="Refactor instruction" />
        <Button small type="submit" disabled={!hasSelection || !instruction.trim() || action.busy}>
          Refactor
        </Button>
      </form>
      <form className="ide-form" onSubmit={ask} aria-label="Ask about the repository">
        <input className="qm-input ide-grow" value={question} onChange={(e) => setQuestion(e.target.value)} placeholder="A question about this repository" aria-label="Question" />
        <Button small type="submit" disabled={!question.trim() || action.busy}>
          Ask
        </Button>
      </form>
      {action.busy && <Spinner label="Waiting for the AI" />}
      <ErrorText error={action.error} />
      {result && <Answer result={result} onOpen={onOpen} />}
      {proposal && <AiProposal proposal={proposal} onOpen={onOpen} />}
    </div>
  );
}
