// A repository's files as a reader meets them: the files changed last and the ones opened most,
// one chosen file with its outline, its committed text and the notes left on its lines, the
// diagram sources kept in the repository, the repository's sticky notes, and its web address to
// hand on. Opening a file counts it for the suggestions.
import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { filesApi } from '../../api/commands';
import type { FileAnnotation, OutlineEntry, ReadingPrefs, RepoFileView } from '../../api/types';
import { Button, EmptyState, ErrorText } from '../../components/ui';
import { relativeTime } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync, type AsyncState } from '../../lib/useAsync';
import { CopyButton } from '../../components/CopyButton';
import { copyText } from '../../lib/clipboard';
import { LoadError, Panel } from './parts';
import { StickiesSection } from './StickiesSection';
import './files.css';

const RECENT_LIMIT = 15;
const SUGGEST_LIMIT = 8;
export const SCALE_MIN = 0.5;
export const SCALE_MAX = 4;
const SCALE_STEP = 0.25;

/** A line number as typed: NaN unless a whole number from 1 up. */
export function lineNumber(text: string): number {
  const t = text.trim();
  return /^\d+$/.test(t) && Number(t) >= 1 && Number(t) <= 0xffffffff ? Number(t) : NaN;
}

function ago(ms: number): string {
  return ms > 0 ? relativeTime(Math.floor(ms / 1000)) : '';
}

/** The repository's web address copied; what was copied, or why not, is said beside it. */
function CopyLink({ repoPath }: { repoPath: string }) {
  const action = useAction();
  const [copied, setCopied] = useState<string | null>(null);
  const copy = () =>
    void action.run(async () => {
      setCopied(null);
      const url = await filesApi.dragOutUrl(repoPath);
      await copyText(url);
      setCopied(url);
    });
  return (
    <div className="fl-link">
      <Button small busy={action.busy} onClick={copy} title="Copy the browser address of this repository's remote (without any user name or token)">
        Copy link
      </Button>
      {copied && (
        <span role="status" className="fl-muted">
          Copied <span className="fl-mono">{copied}</span>
        </span>
      )}
      <ErrorText error={action.error ? `The link could not be copied: ${action.error.replace(/\.$/, '')}.` : null} />
    </div>
  );
}

/**
 * A path that wraps only after a "/", never inside a name; a name wider than the list is cut with
 * an ellipsis, and shown whole while its button has the keyboard's focus (the title alone serves
 * only the pointer).
 */
export function PathText({ path }: { path: string }) {
  const parts = path.split('/');
  return (
    <span className="fl-path" title={path}>
      {parts.map((p, i) => (
        <span key={i} className="fl-path-part">
          {i < parts.length - 1 ? `${p}/` : p}
        </span>
      ))}
    </span>
  );
}

function FileList({
  label,
  items,
  chosen,
  onOpen,
  detail,
}: {
  label: string;
  items: { rel_path: string }[];
  chosen: string | null;
  onOpen: (rel: string) => void;
  detail: (index: number) => ReactNode;
}) {
  const id = useId();
  // A button is named by the path it shows; what stands beside it (when it was opened, how often)
  // is its description, so the same file in the recent and the suggested list is told apart.
  return (
    <ul className="fl-list" aria-label={label}>
      {items.map((f, i) => (
        <li key={f.rel_path} className={`fl-row${f.rel_path === chosen ? ' fl-chosen' : ''}`}>
          <button
            type="button"
            className="fl-file fl-mono"
            data-path={f.rel_path}
            onClick={() => onOpen(f.rel_path)}
            // Given outright: the parts of the path are boxes of their own, which some readers
            // would read with a pause after each "/".
            aria-label={f.rel_path}
            aria-describedby={`${id}-${i}`}
            aria-current={f.rel_path === chosen ? 'true' : undefined}
          >
            <PathText path={f.rel_path} />
          </button>
          <span className="fl-muted fl-detail" id={`${id}-${i}`}>
            {detail(i)}
          </span>
        </li>
      ))}
    </ul>
  );
}

/** A file another view asked to show at a line; a new `n` asks again. */
export interface FileAt {
  file: string;
  line: number;
  n: number;
}

export function FilesTab({ repoPath, openAt = null }: { repoPath: string; openAt?: FileAt | null }) {
  const recent = useAsync(() => filesApi.recentFiles([repoPath], RECENT_LIMIT), [repoPath]);
  const suggested = useAsync(() => filesApi.smartFileSuggest(repoPath, SUGGEST_LIMIT), [repoPath]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
  const touch = useAction();

  const open = async (rel: string) => {
    if (rel !== openAt?.file) setAt(null);
    setChosen(rel);
    await touch.run(() => filesApi.smartFileTouch(repoPath, rel));
    await suggested.reload();
  };
  const [at, setAt] = useState<number | null>(null);
  useEffect(() => {
    if (!openAt) return;
    setAt(openAt.line);
    void open(openAt.file);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openAt]);
  const openTyped = (e: FormEvent) => {
    e.preventDefault();
    const rel = typed.trim().replace(/^\/+/, '');
    if (rel) void open(rel);
  };

  return (
    <div className="fl-view">
      <CopyLink repoPath={repoPath} />
      <div className="fl-columns">
        <div className="fl-side">
          <Panel title="Recent files" busy={recent.loading} count={recent.data?.length}>
            <LoadError what="the recent files" state={recent} />
            {recent.data &&
              (recent.data.length === 0 ? (
                <EmptyState title="No files" />
              ) : (
                <FileList label="Recent files" items={recent.data} chosen={chosen} onOpen={(rel) => void open(rel)} detail={(i) => ago(recent.data![i].ts)} />
              ))}
          </Panel>
          <Panel title="Suggested files" busy={suggested.loading || touch.busy} count={suggested.data?.length}>
            <LoadError what="the suggestions" state={suggested} />
            <ErrorText error={touch.error ? `The file could not be counted for the suggestions: ${touch.error.replace(/\.$/, '')}.` : null} />
            {suggested.data &&
              (suggested.data.length === 0 ? (
                <EmptyState title="No suggestions yet">Files opened here are suggested by how often and how lately they were opened.</EmptyState>
              ) : (
                <FileList
                  label="Suggested files"
                  items={suggested.data}
                  chosen={chosen}
                  onOpen={(rel) => void open(rel)}
                  detail={(i) => {
                    const s = suggested.data![i];
                    return `opened ${s.touches}× ${ago(s.last_ts)}`.trim();
                  }}
                />
              ))}
            <form className="fl-form" onSubmit={openTyped} aria-label="Open a file">
              <input className="qm-input fl-grow fl-mono" value={typed} onChange={(e) => setTyped(e.target.value)} placeholder="src/main.cpp" aria-label="File path" />
              <Button small type="submit" disabled={!typed.trim()}>
                Open
              </Button>
            </form>
          </Panel>
        </div>
        <div className="fl-main">
          {chosen ? (
            <FileSection key={chosen} repoPath={repoPath} file={chosen} at={at} />
          ) : (
            <EmptyState title="No file chosen">Open a recent or suggested file to see its outline, its text and its notes.</EmptyState>
          )}
        </div>
      </div>
      <div className="fl-columns fl-lower">
        <DiagramsSection repoPath={repoPath} />
        <StickiesSection repoPath={repoPath} />
      </div>
    </div>
  );
}

/** The reading layout: read once, each change stored and the stored value shown. */
function useReadingPrefs() {
  const prefs = useAsync(() => filesApi.readingPrefs(), []);
  const action = useAction();
  const set = (next: ReadingPrefs) =>
    void action.run(async () => {
      prefs.set(await filesApi.readingPrefsSet(next));
    });
  return { prefs, busy: action.busy, error: action.error, set };
}

function ReadingControls({ reading }: { reading: ReturnType<typeof useReadingPrefs> }) {
  const p = reading.prefs.data;
  if (!p) return <LoadError what="the reading layout" state={reading.prefs} />;
  const step = (d: number) => reading.set({ ...p, scale: Math.min(SCALE_MAX, Math.max(SCALE_MIN, Math.round((p.scale + d) * 100) / 100)) });
  return (
    <div className="fl-reading" role="group" aria-label="Reading layout">
      <Button small disabled={reading.busy || p.scale <= SCALE_MIN} onClick={() => step(-SCALE_STEP)} aria-label="Smaller text">
        A−
      </Button>
      <span className="fl-muted" aria-label="Text size">
        {Math.round(p.scale * 100)}%
      </span>
      <Button small disabled={reading.busy || p.scale >= SCALE_MAX} onClick={() => step(SCALE_STEP)} aria-label="Larger text">
        A+
      </Button>
      <label className="fl-muted">
        <input type="checkbox" checked={p.two_column} disabled={reading.busy} onChange={(e) => reading.set({ ...p, two_column: e.target.checked })} /> Two columns
      </label>
      <ErrorText error={reading.error ? `The reading layout could not be stored: ${reading.error.replace(/\.$/, '')}.` : null} />
    </div>
  );
}

function FileSection({ repoPath, file, at }: { repoPath: string; file: string; at: number | null }) {
  const outline = useAsync(() => filesApi.outline(repoPath, file), [repoPath, file]);
  const view = useAsync(() => filesApi.viewFile(repoPath, file), [repoPath, file]);
  const notes = useAsync(() => filesApi.annotationList(repoPath, file), [repoPath, file]);
  const reading = useReadingPrefs();
  const prefs = reading.prefs.data ?? { scale: 1, two_column: false };
  const [line, setLine] = useState('');
  const layout = { fontSize: `${prefs.scale}em` };
  const cls = prefs.two_column ? ' fl-two-column' : '';

  return (
    <Panel title={file} busy={outline.loading || view.loading || notes.loading || reading.busy} actions={<ReadingControls reading={reading} />}>
      <div className="fl-file-body">
        <div className={`fl-reader${cls}`} style={layout}>
          <h4 className="fl-sub">Outline</h4>
          <LoadError what="the outline" state={outline} />
          {outline.data && <OutlineList entries={outline.data} onPick={(n) => setLine(String(n))} />}
          <h4 className="fl-sub">Text</h4>
          <LoadError what="the file" state={view} />
          {view.data && <FileBody view={view.data} notes={notes.data ?? []} at={at} />}
        </div>
        <AnnotationsPanel repoPath={repoPath} file={file} notes={notes} line={line} setLine={setLine} />
      </div>
    </Panel>
  );
}

function OutlineList({ entries, onPick }: { entries: OutlineEntry[]; onPick: (line: number) => void }) {
  if (entries.length === 0) return <p className="fl-muted">No declarations found in this file.</p>;
  return (
    <ol className="fl-outline" aria-label="Outline">
      {entries.map((e, i) => (
        <li key={`${e.line}:${i}`}>
          <button type="button" className="fl-file" onClick={() => onPick(e.line)} title="Note something on this line">
            <span className="fl-kind">{e.kind}</span> <span className="fl-mono">{e.name || '(anonymous)'}</span> <span className="fl-muted">line {e.line}</span>
          </button>
        </li>
      ))}
    </ol>
  );
}

/** Why a file that is not text shows none. */
export function noTextReason(view: RepoFileView): string | null {
  if (view.kind === 'binary') return `This file is not text (${view.reason}).`;
  if (view.kind === 'too_large') return `This file is too large to show (${view.size} bytes).`;
  if (view.kind === 'image') return 'This file is an image.';
  return null;
}

function FileBody({ view, notes, at }: { view: RepoFileView; notes: FileAnnotation[]; at: number | null }) {
  if (view.kind !== 'text')
    return (
      <p className="fl-muted" role="note">
        {noTextReason(view)}
      </p>
    );
  return (
    <>
      <FileText text={view.content} notes={notes} at={at} />
      {view.truncated && (
        <p className="fl-muted" role="note">
          Only the start of the file is shown.
        </p>
      )}
    </>
  );
}

function FileText({ text, notes, at }: { text: string; notes: FileAnnotation[]; at: number | null }) {
  const noted = new Set(notes.map((n) => n.line));
  const lines = text.split('\n');
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  const shown = useRef<HTMLDivElement | null>(null);
  useEffect(() => shown.current?.scrollIntoView?.({ block: 'center' }), [at, text]);
  return (
    <pre className="fl-text" aria-label="File text">
      {lines.map((l, i) => (
        <div
          key={i}
          ref={at === i + 1 ? shown : undefined}
          aria-current={at === i + 1 ? 'location' : undefined}
          className={[noted.has(i + 1) ? 'fl-noted' : '', at === i + 1 ? 'fl-at' : ''].join(' ').trim() || undefined}
        >
          <span className="fl-lineno">{i + 1}</span>
          {l}
        </div>
      ))}
    </pre>
  );
}

function AnnotationsPanel({
  repoPath,
  file,
  notes,
  line,
  setLine,
}: {
  repoPath: string;
  file: string;
  notes: AsyncState<FileAnnotation[]>;
  line: string;
  setLine: (v: string) => void;
}) {
  const action = useAction();
  // A removed note takes its row along: the next note's Remove, else the line field for a new one.
  const focus = useRowFocus('.fl-notes');
  const [body, setBody] = useState('');
  const n = lineNumber(line);
  const lineBad = line.trim() !== '' && Number.isNaN(n);
  const change = async (work: () => Promise<unknown>) => {
    const ok = await action.run(work);
    await notes.reload();
    return ok;
  };
  const remove = async (id: string) => {
    const pressed = focus.note();
    await change(() => filesApi.annotationRemove(id));
    focus.settle(pressed);
  };
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (Number.isNaN(n) || !body.trim()) return;
    if (await change(() => filesApi.annotationAdd(repoPath, file, n, body.trim()))) {
      setBody('');
      setLine('');
    }
  };
  return (
    <div className="fl-notes">
      <h4 className="fl-sub">Notes on lines</h4>
      <LoadError what="the notes" state={notes} />
      <form className="fl-form" onSubmit={(e) => void submit(e)} aria-label="Add a line note">
        <input className="qm-input fl-narrow" value={line} onChange={(e) => setLine(e.target.value)} placeholder="line" aria-label="Note line" inputMode="numeric" />
        <input className="qm-input fl-grow" value={body} onChange={(e) => setBody(e.target.value)} placeholder="What to remember about this line" aria-label="Note text" />
        <Button small type="submit" variant="primary" disabled={Number.isNaN(n) || !body.trim() || action.busy}>
          Add note
        </Button>
      </form>
      <ErrorText error={lineBad ? 'The line must be a whole number from 1 up.' : action.error ? `The note could not be changed: ${action.error.replace(/\.$/, '')}.` : null} />
      {notes.data &&
        (notes.data.length === 0 ? (
          <p className="fl-muted">No notes on this file.</p>
        ) : (
          <ul className="fl-list" aria-label="Line notes">
            {[...notes.data]
              .sort((a, b) => a.line - b.line)
              .map((a) => (
                <li key={a.id} className="fl-row">
                  <span className="fl-lineno">{a.line}</span>
                  <span className="fl-grow fl-pre">{a.body}</span>
                  <Button small variant="ghost" disabled={action.busy} aria-label={`Remove note on line ${a.line}`} onClick={() => void remove(a.id)}>
                    Remove
                  </Button>
                </li>
              ))}
          </ul>
        ))}
    </div>
  );
}

function DiagramsSection({ repoPath }: { repoPath: string }) {
  const plantuml = useAsync(() => filesApi.plantumlSources(repoPath), [repoPath]);
  const graphviz = useAsync(() => filesApi.graphvizSources(repoPath), [repoPath]);
  const all = [...(plantuml.data ?? []), ...(graphviz.data ?? [])];
  const done = plantuml.data !== undefined && graphviz.data !== undefined;
  const reload = () => {
    void plantuml.reload();
    void graphviz.reload();
  };
  return (
    <Panel
      title="Diagram sources"
      busy={plantuml.loading || graphviz.loading}
      count={all.length}
      actions={
        <Button small onClick={reload} disabled={plantuml.loading || graphviz.loading}>
          Look again
        </Button>
      }
    >
      <LoadError what="the PlantUML sources" state={plantuml} />
      <LoadError what="the Graphviz sources" state={graphviz} />
      {done && all.length === 0 && <EmptyState title="No diagram sources">PlantUML and Graphviz files, and fenced blocks of either in text files, are listed here.</EmptyState>}
      {all.length > 0 && (
        <ul className="fl-list" aria-label="Diagram sources">
          {all.map((d, i) => (
            <li key={`${d.kind}:${d.file}:${i}`} className="fl-diagram">
              <div className="fl-row">
                <span className="fl-kind">{d.kind === 'plantuml' ? 'PlantUML' : d.kind === 'graphviz' ? 'Graphviz' : d.kind}</span>
                <span className="fl-grow fl-mono">{d.file}</span>
                <CopyButton text={d.source} name={`Copy the ${d.kind} source of ${d.file}`} />
              </div>
              <pre className="fl-text fl-source">{d.source}</pre>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}
