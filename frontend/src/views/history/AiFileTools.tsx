// AI help for one file (or one of the repository's changed files, picked here): a review of the
// file as it stands in the working tree, unit tests proposed for it, doc comments for a piece of
// its code, and better names for an identifier in that code. The AI only proposes; a proposed
// test is written where the user says, and code with doc comments over the file (a backup kept),
// only when asked.
import { useEffect, useRef, useState } from 'react';
import { findingTone } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { AiReviewFileResult, DocCommentResult, DocCommentStyle, RenameResult, TestGenResult } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, TabPanel, Tabs } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from '../changes/AiErrorText';
import { CopyButton } from '../../components/CopyButton';
import { byLine } from './AiCopy';
import { ApplyDocComments, authoringApi, ChangedFilePicker, WriteTest } from './AuthoringWrites';
import './aiFileTools.css';
import '../changes/changes.css';

type Tool = 'review' | 'tests' | 'docs' | 'rename';

const TOOLS: { id: Tool; label: string }[] = [
  { id: 'review', label: 'Review' },
  { id: 'tests', label: 'Tests' },
  { id: 'docs', label: 'Doc comments' },
  { id: 'rename', label: 'Rename' },
];

const WAITING: Record<Tool, string> = {
  review: 'Reviewing the file…',
  tests: 'Writing tests…',
  docs: 'Writing doc comments…',
  rename: 'Looking for better names…',
};

const STYLES: { id: '' | DocCommentStyle; label: string }[] = [
  { id: '', label: "The language's own" },
  { id: 'rustdoc', label: 'rustdoc' },
  { id: 'jsdoc', label: 'JSDoc' },
  { id: 'pydoc', label: 'Python docstrings' },
  { id: 'godoc', label: 'Go doc' },
];

type Result =
  | { kind: 'review'; review: AiReviewFileResult }
  | { kind: 'tests'; tests: TestGenResult }
  | { kind: 'docs'; docs: DocCommentResult }
  | { kind: 'rename'; rename: RenameResult };

export function AiFileTools({
  repoPath,
  file: shownFile,
  revspec,
}: {
  repoPath: string;
  /** The file, relative to the repository. */
  file: string;
  /** The revision whose text fills the code box of the doc comment and rename tools. */
  revspec: string;
}) {
  const [picked, setPicked] = useState<string | null>(null);
  useEffect(() => setPicked(null), [shownFile]);
  const file = picked ?? shownFile;
  const resetKey = `${repoPath}\n${file}`;
  const { running, error, run } = useAiAction<Tool>(resetKey);
  const [tool, setTool] = useState<Tool>('review');
  const [results, setResults] = useState<Partial<Record<Tool, Result>>>({});
  const [styleGuide, setStyleGuide] = useState(false);
  const [framework, setFramework] = useState('');
  const [docStyle, setDocStyle] = useState<'' | DocCommentStyle>('');
  const [symbol, setSymbol] = useState('');
  const [code, setCode] = useState<{ text: string; loading: boolean; error: unknown }>({ text: '', loading: false, error: null });
  const codeAsked = useRef<string | null>(null);

  useEffect(() => {
    setResults({});
    setCode({ text: '', loading: false, error: null });
    codeAsked.current = null;
  }, [resetKey]);

  // The doc comment and rename tools work on a piece of code; it starts as the whole file.
  const needsCode = tool === 'docs' || tool === 'rename';
  useEffect(() => {
    if (!needsCode || codeAsked.current === resetKey) return;
    codeAsked.current = resetKey;
    let live = true;
    setCode({ text: '', loading: true, error: null });
    // A picked changed file is read as it stands in the working tree.
    (picked !== null ? authoringApi.readFile(repoPath, file).then((r) => r.content) : api.fileAtRevision(repoPath, file, revspec)).then(
      (text) => live && setCode({ text, loading: false, error: null }),
      (e) => live && setCode({ text: '', loading: false, error: e }),
    );
    return () => {
      live = false;
    };
  }, [needsCode, resetKey, repoPath, file, revspec, picked]);

  const ask = (which: Tool) =>
    run(which, async (who, live) => {
      setResults((r) => ({ ...r, [which]: undefined }));
      let next: Result;
      if (which === 'review') next = { kind: 'review', review: await api.aiReviewFile(repoPath, who, file, styleGuide) };
      else if (which === 'tests') next = { kind: 'tests', tests: await api.aiTestGenerate(repoPath, who, file, framework) };
      else if (which === 'docs')
        next = { kind: 'docs', docs: await api.aiDocCommentGenerate(repoPath, who, code.text, docStyle || undefined) };
      else next = { kind: 'rename', rename: await api.aiRenameSuggest(repoPath, who, code.text, symbol.trim()) };
      if (live()) setResults((r) => ({ ...r, [which]: next }));
    });

  const noCode = code.text.trim() === '' ? 'Put the code to work on in the box first.' : undefined;
  const why: Record<Tool, string | undefined> = {
    review: undefined,
    tests: undefined,
    docs: noCode,
    rename: noCode ?? (symbol.trim() === '' ? 'Name the identifier to rename first.' : undefined),
  };
  const actionLabel: Record<Tool, string> = {
    review: 'Review the file',
    tests: 'Write tests',
    docs: 'Write doc comments',
    rename: 'Suggest names',
  };
  const idPrefix = 'qm-ai-file';
  const result = results[tool];

  return (
    <section className="qm-ai-file" aria-label={`AI tools for ${file}`}>
      <ChangedFilePicker repoPath={repoPath} file={file} onPick={(rel) => setPicked(rel === shownFile ? null : rel)} />
      {picked !== null && <p className="qm-ai-assist-note">{`Working on ${picked} as it is in the working tree.`}</p>}
      <Tabs tabs={TOOLS} active={tool} onChange={(id) => setTool(id as Tool)} label="AI tools" idPrefix={idPrefix} />
      <TabPanel idPrefix={idPrefix} id={tool}>
        <div className="qm-ai-file-body">
          {tool === 'review' && (
            <label className="qm-ai-file-check">
              <input type="checkbox" checked={styleGuide} onChange={(e) => setStyleGuide(e.target.checked)} />
              Follow the repository's style guide
            </label>
          )}
          {(tool === 'review' || tool === 'tests') && (
            <p className="qm-ai-assist-note">The model reads {file} as it is in the working tree now.</p>
          )}
          {tool === 'tests' && (
            <Field label="Test framework" hint="Leave blank to let the file's extension choose.">
              <input className="qm-input" value={framework} onChange={(e) => setFramework(e.target.value)} placeholder="vitest, pytest, gtest…" />
            </Field>
          )}
          {needsCode && (
            <>
              {code.loading ? (
                <Spinner label="Loading the file's text" />
              ) : (
                <Field label="Code" hint={`Starts as ${file} at ${revspec.slice(0, 7)}; cut it down to the part you mean.`}>
                  <textarea className="qm-input qm-ai-file-code" rows={10} value={code.text} onChange={(e) => setCode({ text: e.target.value, loading: false, error: null })} spellCheck={false} />
                </Field>
              )}
              {code.error !== null && (
                <ErrorText error={`The file's text could not be loaded: ${errorText(code.error)}. Paste the code into the box instead.`} />
              )}
            </>
          )}
          {tool === 'docs' && (
            <Field label="Comment style">
              <select className="qm-input" value={docStyle} onChange={(e) => setDocStyle(e.target.value as '' | DocCommentStyle)}>
                {STYLES.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.label}
                  </option>
                ))}
              </select>
            </Field>
          )}
          {tool === 'rename' && (
            <Field label="Identifier to rename">
              <input className="qm-input" value={symbol} onChange={(e) => setSymbol(e.target.value)} spellCheck={false} />
            </Field>
          )}
          <div className="qm-ai-file-actions">
            <Button
              variant="primary"
              small
              busy={running === tool}
              disabled={running !== null || why[tool] !== undefined}
              title={why[tool]}
              onClick={() => void ask(tool)}
            >
              {actionLabel[tool]}
            </Button>
          </div>
          {running && (
            <div className="qm-ai-assist-waiting" role="status">
              {WAITING[running]}
            </div>
          )}
          <AiErrorText error={error} />
          {result && (
            <section className="qm-ai-file-result" aria-label="AI answer">
              <ResultView result={result} />
              <span className="qm-ai-assist-by">{by(result)}</span>
            </section>
          )}
          {result?.kind === 'tests' && (
            <WriteTest key={result.tests.suggested_test_path} repoPath={repoPath} suggested={result.tests.suggested_test_path} content={result.tests.test_code} />
          )}
          {result?.kind === 'docs' && <ApplyDocComments key={file} repoPath={repoPath} file={file} annotated={result.docs.annotated_snippet} />}
        </div>
      </TabPanel>
    </section>
  );
}

function by(result: Result): string {
  if (result.kind === 'review') return `${byLine(result.review.provider, result.review.model)} · check each finding yourself`;
  return 'Written by the AI · check it before using it';
}

function ResultView({ result }: { result: Result }) {
  switch (result.kind) {
    case 'review': {
      const { findings, markdown } = result.review;
      return (
        <>
          {findings.length === 0 ? (
            <p className="qm-ai-assist-note">No problems found.</p>
          ) : (
            <ul className="qm-ai-assist-list" aria-label="Findings">
              {findings.map((f, i) => (
                <li key={i}>
                  <Badge tone={findingTone(f.severity)}>{f.severity}</Badge>{' '}
                  {f.line ? <span className="qm-ai-file-line">{`line ${f.line}`}</span> : null} {f.message}
                  {f.suggestion && <pre className="qm-ai-assist-text">{f.suggestion}</pre>}
                </li>
              ))}
            </ul>
          )}
          {markdown.trim() !== '' && (
            <details className="qm-ai-file-details">
              <summary>The whole review</summary>
              <pre className="qm-ai-assist-text">{markdown}</pre>
            </details>
          )}
        </>
      );
    }
    case 'tests': {
      const t = result.tests;
      return (
        <>
          <p className="qm-ai-assist-note">
            Proposed for <code>{t.suggested_test_path}</code>
            {t.framework_hint && ` (${t.framework_hint})`}. Nothing was saved: copy the code, or write it to a file below.
          </p>
          {t.note && <p className="qm-ai-assist-note">{t.note}</p>}
          <pre className="qm-ai-assist-text qm-ai-file-code" aria-label="Proposed test">
            {t.test_code}
          </pre>
          <div className="qm-ai-file-actions">
            <CopyButton text={t.test_code} label="Copy the test" />
            <CopyButton text={t.suggested_test_path} label="Copy the path" />
          </div>
        </>
      );
    }
    case 'docs': {
      const d = result.docs;
      return (
        <>
          <pre className="qm-ai-assist-text qm-ai-file-code" aria-label="Code with doc comments">
            {d.annotated_snippet}
          </pre>
          <div className="qm-ai-file-actions">
            <CopyButton text={d.annotated_snippet} label="Copy the code" />
          </div>
        </>
      );
    }
    case 'rename': {
      const r = result.rename;
      if (r.suggestions.length === 0)
        return <p className="qm-ai-assist-note">{`The model gave no names for ${r.original}. Try again with more of the code around it.`}</p>;
      return (
        <>
          <ol className="qm-ai-assist-list" aria-label={`Names for ${r.original}`}>
            {r.suggestions.map((s, i) => (
              <li key={i}>
                <code>{s}</code> <CopyButton text={s} name={`Copy ${s}`} />
              </li>
            ))}
          </ol>
          {r.diff_preview && (
            <>
              <p className="qm-ai-assist-note">{`Renaming to ${r.suggestions[0]} changes these lines (nothing is renamed from here):`}</p>
              <pre className="qm-ai-assist-text qm-ai-file-code" aria-label="Rename preview">
                {r.diff_preview}
              </pre>
            </>
          )}
        </>
      );
    }
  }
}
