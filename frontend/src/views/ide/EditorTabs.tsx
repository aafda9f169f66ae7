// The open files, one tab each: the text in the code editor, saved (the Save button, Ctrl+S; all
// of them with Ctrl+Shift+S) the way the file is stored, each save kept as a snapshot in the local
// history; the file's Git status with Stage, Unstage and Discard, and its local history beside it
// with any snapshot shown against the text. A file that is not UTF-8 text is shown read-only.
import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { ideApi, type IdeGitFileStatus, type IdeLocalHistorySnapshot } from '../../api/ide';
import { Badge, Button, EmptyState, ErrorText, Spinner, useConfirm, type BadgeTone } from '../../components/ui';
import { CodeView, type CodeViewProps, type EditorSelection } from '../../monaco/CodeView';
import { DiffView } from '../../monaco/DiffView';
import { plural } from '../../lib/format';
import { shortcuts, useShortcut, withKey } from '../../lib/shortcuts';
import { useAction } from '../../lib/useAction';
import { editorIntelFor } from './editorIntel';
import type { RepoIntel } from './languageClient';
import { isDirty, readForEditing, saveOpenFile, type OpenFile } from './session';

const statusTone: Record<IdeGitFileStatus['status'], BadgeTone> = {
  clean: 'ok',
  staged: 'accent',
  unstaged: 'warn',
  staged_and_unstaged: 'warn',
  conflicted: 'danger',
  untracked: 'info',
  ignored: 'neutral',
};

export function statusText(s: IdeGitFileStatus): string {
  if (s.status === 'staged_and_unstaged') return 'staged and unstaged';
  if (s.status === 'clean' || s.status === 'untracked' || s.status === 'ignored' || s.status === 'conflicted') return s.status;
  return `${s.status} (index ${s.index_status}, working tree ${s.worktree_status})`;
}

/** "2024-05-01 12:00:03" from an RFC 3339 time, in the viewer's zone. */
export function snapshotTime(created: string): string {
  const d = new Date(created);
  if (Number.isNaN(d.getTime())) return created;
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

function HistoryPanel({ repoPath, file, version }: { repoPath: string; file: OpenFile; version: number }) {
  const [list, setList] = useState<IdeLocalHistorySnapshot[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [shown, setShown] = useState<{ id: string; content: string } | null>(null);
  const read = useAction();
  useEffect(() => {
    let live = true;
    setError(null);
    ideApi.historyList(repoPath, file.rel).then(
      (l) => live && setList(l),
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [repoPath, file.rel, version]);
  const open = (id: string) =>
    void read.run(async () => {
      const got = await ideApi.historyRead(id);
      setShown({ id, content: got.content });
    });
  return (
    <section className="ide-history" aria-label={`Local history of ${file.rel}`}>
      <h4 className="ide-heading">
        History
        {list && <span className="ide-count">{list.length}</span>}
      </h4>
      <ErrorText error={error ? `The local history could not be read: ${error}` : read.error} />
      {!list && !error && <Spinner small label="Reading the local history" />}
      {list && list.length === 0 && <p className="ide-muted">No snapshots yet: each save keeps one.</p>}
      {list && list.length > 0 && (
        <ol className="ide-list" aria-label="Snapshots, newest first">
          {list.map((s) => (
            <li key={s.id}>
              <button type="button" className={`ide-link${shown?.id === s.id ? ' ide-chosen' : ''}`} onClick={() => open(s.id)}>
                {snapshotTime(s.created_at)}
              </button>
              <span className="ide-muted"> {s.byte_len} bytes</span>
            </li>
          ))}
        </ol>
      )}
      {shown && (
        <div className="ide-history-diff">
          <p className="ide-muted">The snapshot (left) against the text in the editor (right).</p>
          <DiffView original={shown.content} modified={file.text ?? ''} path={file.rel} label={`Snapshot of ${file.rel} against the editor`} inline />
        </div>
      )}
    </section>
  );
}

export function EditorTabs({
  repoPath,
  files,
  active,
  onActivate,
  onClose,
  onChange,
  intel,
  onOpen,
  onRefactor,
  decorate,
  onSelection,
}: {
  repoPath: string;
  files: OpenFile[];
  active: string | null;
  onActivate: (rel: string) => void;
  onClose: (rel: string) => void;
  onChange: (rel: string, change: Partial<OpenFile>) => void;
  /** The repository's code intelligence; each editor gets its file's. */
  intel: RepoIntel;
  /** Opens a file at a line (a definition elsewhere). */
  onOpen: (rel: string, line: number) => void;
  /** F2 (rename) or Shift+F12 (usages) at the cursor. */
  onRefactor?: (rel: string, mode: 'rename' | 'usages', line: number, column: number, symbol: string) => void;
  /** What other tools show beside a file's text (the debugger's breakpoints and paused line). */
  decorate?: (rel: string) => Pick<CodeViewProps, 'gutter' | 'highlights'>;
  /** The selection of a file's editor as it changes. */
  onSelection?: (rel: string, selection: EditorSelection) => void;
}) {
  const file = files.find((f) => f.rel === active) ?? null;
  const editorIntel = useMemo(
    () => (active ? editorIntelFor(intel, active, (rel, line) => onOpen(rel, line), onRefactor && ((mode, line, column, symbol) => onRefactor(active, mode, line, column, symbol))) : undefined),
    [intel, active, onOpen, onRefactor],
  );
  const action = useAction();
  const confirm = useConfirm();
  const [historyVersion, setHistoryVersion] = useState(0);
  const [showHistory, setShowHistory] = useState(false);
  const [saved, setSaved] = useState<string | null>(null);

  const editable = (f: OpenFile | null): f is OpenFile => !!f && f.text !== null && !f.problem && !f.readOnly;
  const save = () =>
    void action.run(async () => {
      if (!editable(file)) return;
      const bytes = await saveOpenFile(repoPath, file.rel);
      setHistoryVersion((v) => v + 1);
      setSaved(`Saved ${bytes} bytes`);
    });
  const saveAll = () =>
    void action.run(async () => {
      const changed = files.filter((f) => editable(f) && isDirty(f));
      for (const f of changed) await saveOpenFile(repoPath, f.rel);
      setHistoryVersion((v) => v + 1);
      if (changed.length > 0) setSaved(`Saved ${plural(changed.length, 'file')}`);
    });
  // Also from inside the editor, which leaves these keys to the page.
  useShortcut(shortcuts.save, save, !action.busy);
  useShortcut(shortcuts.saveAll, saveAll, !action.busy);

  if (files.length === 0 || !file) {
    return <EmptyState title="No file open">Choose a file in the tree, or create one with New file.</EmptyState>;
  }
  const dirty = isDirty(file);

  const git = (kind: 'stage' | 'unstage' | 'discard') =>
    void action.run(async () => {
      setSaved(null);
      if (kind === 'discard') {
        const yes = await confirm({
          title: `Discard changes to ${file.rel}?`,
          message: 'The working-tree changes of this file are replaced by its staged version. This cannot be undone here; a snapshot of the editor text is kept first.',
          confirmLabel: 'Discard',
          danger: true,
        });
        if (!yes) return;
        if (file.text !== null) await ideApi.snapshot(repoPath, file.rel, file.text);
        setHistoryVersion((v) => v + 1);
      }
      const run = kind === 'stage' ? ideApi.gitStage : kind === 'unstage' ? ideApi.gitUnstage : ideApi.gitDiscard;
      const result = await run(repoPath, file.rel);
      const change: Partial<OpenFile> = { status: result.status };
      if (kind === 'discard') Object.assign(change, await readForEditing(repoPath, file.rel));
      onChange(file.rel, change);
    });

  // The arrows move along the tabs and open the file; Delete closes the focused tab.
  const onTabKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const at = (e.target as HTMLElement).dataset?.rel;
    const i = files.findIndex((f) => f.rel === at);
    if (i < 0) return;
    let next = -1;
    if (e.key === 'ArrowRight') next = (i + 1) % files.length;
    else if (e.key === 'ArrowLeft') next = (i - 1 + files.length) % files.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = files.length - 1;
    else if (e.key === 'Delete') {
      e.preventDefault();
      onClose(files[i].rel);
      return;
    }
    if (next < 0) return;
    e.preventDefault();
    onActivate(files[next].rel);
    const strip = e.currentTarget;
    const rel = files[next].rel;
    setTimeout(() => [...strip.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) => t.dataset.rel === rel)?.focus());
  };

  return (
    <section className="ide-editor" aria-label="Editor">
      <div className="ide-tabs" role="tablist" aria-label="Open files" onKeyDown={onTabKey}>
        {files.map((f) => (
          <span key={f.rel} className={`ide-tab${f.rel === active ? ' ide-tab-active' : ''}`}>
            <button
              type="button"
              role="tab"
              aria-selected={f.rel === active}
              tabIndex={f.rel === active ? 0 : -1}
              aria-keyshortcuts="Delete"
              className="ide-tab-name"
              onClick={() => onActivate(f.rel)}
              title={f.rel}
              data-rel={f.rel}
            >
              {f.rel.split('/').pop()}
              {isDirty(f) && <span aria-label="unsaved"> •</span>}
            </button>
            {/* The strip holds only tabs; from the keyboard Delete closes the focused one. */}
            <button type="button" className="ide-tab-close" aria-label={`Close ${f.rel}`} aria-hidden="true" tabIndex={-1} onClick={() => onClose(f.rel)}>
              ×
            </button>
          </span>
        ))}
      </div>
      <div className="ide-toolbar" role="toolbar" aria-label={`Actions on ${file.rel}`}>
        <span className="ide-mono ide-path">{file.rel}</span>
        <Button small variant="primary" disabled={!editable(file)} busy={action.busy} onClick={save} title={withKey('Save', shortcuts.save)}>
          Save
        </Button>
        <Button small disabled={action.busy} onClick={() => git('stage')}>
          Stage
        </Button>
        <Button small disabled={action.busy} onClick={() => git('unstage')}>
          Unstage
        </Button>
        <Button small variant="danger" disabled={action.busy} onClick={() => git('discard')}>
          Discard
        </Button>
        <Button small variant={showHistory ? 'primary' : 'ghost'} aria-pressed={showHistory} onClick={() => setShowHistory((v) => !v)}>
          History
        </Button>
        {file.status && (
          <Badge tone={statusTone[file.status.status]} title={file.status.raw || 'no changes'}>
            <span aria-label="Git status">{statusText(file.status)}</span>
          </Badge>
        )}
        {dirty && <Badge tone="warn">unsaved</Badge>}
        {file.readOnly && <Badge tone="info">read-only</Badge>}
      </div>
      {file.readOnly && (
        <p className="ide-muted ide-note" role="note">
          {file.readOnly}
        </p>
      )}
      <ErrorText error={action.error} />
      {saved && !dirty && (
        <p role="status" className="ide-muted">
          {saved}
        </p>
      )}
      <div className={`ide-editor-body${showHistory ? ' ide-with-history' : ''}`}>
        <div className="ide-code">
          {file.problem ? (
            <EmptyState title="This file cannot be edited here">{file.problem}</EmptyState>
          ) : file.text === null ? (
            <Spinner label={`Reading ${file.rel}`} />
          ) : (
            <CodeView
              key={file.rel}
              value={file.text}
              onChange={(text) => onChange(file.rel, { text })}
              path={file.rel}
              label={`Editor for ${file.rel}`}
              reveal={file.reveal ?? null}
              intel={editorIntel}
              onSelection={onSelection && ((range) => onSelection(file.rel, range))}
              readOnly={!!file.readOnly}
              keepModel
              {...decorate?.(file.rel)}
            />
          )}
        </div>
        {showHistory && <HistoryPanel repoPath={repoPath} file={file} version={historyVersion} />}
      </div>
    </section>
  );
}
