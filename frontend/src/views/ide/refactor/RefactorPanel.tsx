// The IDE's project-wide edits in one panel: rename of the identifier under the cursor (F2 in the
// editor) with its matches per file, its usages (each opens its line), the rename-symbol, move
// (with "Update imports") and safe-delete refactor previews, and a box for an AI patch pasted as
// a unified diff. Every change is previewed first; Apply sends the reviewed preview back, and the
// native side refuses it when the files changed since.
import { useEffect, useState, type FormEvent } from 'react';
import { refactorApi, type IdeRefactorFindUsagesResult, type IdeRefactorPreview, type IdeRenamePreview } from '../../../api/ideRefactor';
import { Badge, Button, ErrorText, Spinner } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { noRenameReason } from '../languageCoverage';
import { PreviewView, withoutFiles } from './PreviewView';
import './refactor.css';

export type RefactorMode = 'rename' | 'usages' | 'move' | 'delete' | 'patch';

/** What the editor or the file tree asks the panel for; a new `key` asks again. */
export interface RefactorRequest {
  mode: RefactorMode;
  rel: string;
  line?: number;
  column?: number;
  symbol?: string;
  key: number;
}

const modes: { id: RefactorMode; label: string }[] = [
  { id: 'rename', label: 'Rename' },
  { id: 'usages', label: 'Usages' },
  { id: 'move', label: 'Move' },
  { id: 'delete', label: 'Safe delete' },
  { id: 'patch', label: 'AI patch' },
];

function RenameMatches({ preview, onOpen }: { preview: IdeRenamePreview; onOpen: (rel: string, line: number) => void }) {
  // The file asked about first, then the others: a match there is only the same text.
  const files = [...preview.files.filter((f) => f.rel_path === preview.rel_path), ...preview.files.filter((f) => f.rel_path !== preview.rel_path)];
  const others = files.filter((f) => f.rel_path !== preview.rel_path);
  return (
    <div role="region" aria-label="Rename preview">
      <p className="ide-muted">
        {preview.symbol} → {preview.new_name}: {plural(preview.total_matches, 'match', 'matches')} in {plural(preview.files.length, 'file')}
        {preview.truncated && ', more than shown, so Apply is off'}.
      </p>
      {others.length > 0 && (
        <p className="ide-refactor-warning" role="note">
          Rename matches by text: {plural(others.reduce((n, f) => n + f.match_count, 0), 'match', 'matches')} in{' '}
          {plural(others.length, 'other file')} may name something else. Apply renames them all; Refactor preview lets you leave files out.
        </p>
      )}
      <ul className="ide-list">
        {files.map((f) => (
          <li key={f.rel_path} className={f.rel_path === preview.rel_path ? undefined : 'ide-refactor-other'}>
            <div className="ide-refactor-file">
              <span className="ide-mono">{f.rel_path}</span>
              <span className="ide-muted">{plural(f.match_count, 'match', 'matches')}</span>
              {f.rel_path !== preview.rel_path && <Badge tone="warn">other file</Badge>}
            </div>
            {f.matches.map((m) => (
              <div key={`${m.line_number}:${m.column}`} className="ide-match">
                <button type="button" className="ide-link ide-mono" onClick={() => onOpen(f.rel_path, m.line_number)}>
                  {m.line_number}:{m.column}
                </button>{' '}
                <span className="ide-mono ide-line">{m.line_text}</span>
              </div>
            ))}
          </li>
        ))}
      </ul>
    </div>
  );
}

function UsageList({ found, onOpen }: { found: IdeRefactorFindUsagesResult; onOpen: (rel: string, line: number) => void }) {
  return (
    <div role="region" aria-label="Usages">
      <p className="ide-muted">
        {plural(found.total_references, 'usage')} of {found.symbol} in {plural(new Set(found.references.map((r) => r.rel_path)).size, 'file')}.
      </p>
      {found.notes.map((n) => (
        <p key={n} className="ide-muted">
          {n}
        </p>
      ))}
      <ul className="ide-list">
        {found.references.map((r) => (
          <li key={`${r.rel_path}:${r.line}:${r.column}`} className="ide-match">
            <button type="button" className="ide-link ide-mono" onClick={() => onOpen(r.rel_path, r.line)}>
              {r.rel_path}:{r.line}:{r.column}
            </button>
            <div className="ide-mono ide-line">{r.line_text}</div>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function RefactorPanel({
  repoPath,
  request,
  onOpen,
  onChanged,
}: {
  repoPath: string;
  request: RefactorRequest | null;
  onOpen: (rel: string, line: number) => void;
  /** After an apply: files rewritten, and a move or delete (tabs follow or close). */
  onChanged: (change: { rewritten: string[]; moved?: { from: string; to: string }; deleted?: string }) => void;
}) {
  const [mode, setMode] = useState<RefactorMode>(request?.mode ?? 'rename');
  const [newName, setNewName] = useState(request?.symbol ?? '');
  const [target, setTarget] = useState('');
  const [updateImports, setUpdateImports] = useState(true);
  const [patch, setPatch] = useState('');
  const [rename, setRename] = useState<IdeRenamePreview | null>(null);
  const [usages, setUsages] = useState<IdeRefactorFindUsagesResult | null>(null);
  const [preview, setPreviewState] = useState<IdeRefactorPreview | null>(null);
  const [leftOut, setLeftOut] = useState<ReadonlySet<string>>(new Set());
  const setPreview = (next: IdeRefactorPreview | null) => {
    setPreviewState(next);
    setLeftOut(new Set());
  };
  const leaveOut = (rel: string, out: boolean) =>
    setLeftOut((prev) => {
      const next = new Set(prev);
      if (out) next.add(rel);
      else next.delete(rel);
      return next;
    });
  const [done, setDone] = useState<string | null>(null);
  const action = useAction();
  const at = request && request.line && request.column ? { rel: request.rel, line: request.line, column: request.column } : null;

  const clear = () => {
    setRename(null);
    setUsages(null);
    setPreview(null);
    setDone(null);
    action.setError(null);
  };

  useEffect(() => {
    if (!request) return;
    setMode(request.mode);
    setNewName(request.symbol ?? '');
    setTarget(request.mode === 'move' ? request.rel : '');
    setRename(null);
    setUsages(null);
    setPreview(null);
    setDone(null);
    if (request.mode === 'usages' && request.line && request.column && !noRenameReason(request.rel)) {
      void action.run(async () => setUsages(await refactorApi.findUsages(repoPath, request.rel, request.line!, request.column!)));
    }
    // A new request starts afresh; the action is stable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request, repoPath]);

  const previewRename = (e: FormEvent) => {
    e.preventDefault();
    if (!at) return;
    void action.run(async () => {
      clear();
      setRename(await refactorApi.renamePreview(repoPath, at.rel, at.line, at.column, newName));
    });
  };
  const previewRenameSymbol = () =>
    void action.run(async () => {
      if (!at) return;
      clear();
      setPreview(await refactorApi.renameSymbolPreview(repoPath, at.rel, at.line, at.column, newName));
    });
  const applyRename = () =>
    void action.run(async () => {
      if (!rename || !at) return;
      const result = await refactorApi.renameApply(repoPath, at.rel, at.line, at.column, newName, rename.total_matches);
      setRename(null);
      setDone(`Renamed ${result.preview.symbol} to ${result.preview.new_name}: ${plural(result.total_replacements, 'match', 'matches')} in ${plural(result.changed_files.length, 'file')}.`);
      onChanged({ rewritten: result.changed_files.map((f) => f.rel_path) });
    });
  const previewMove = (e: FormEvent) => {
    e.preventDefault();
    if (!request) return;
    void action.run(async () => {
      clear();
      setPreview(await refactorApi.movePreview(repoPath, request.rel, target.trim(), updateImports));
    });
  };
  const previewDelete = () =>
    void action.run(async () => {
      if (!request) return;
      clear();
      setPreview(await refactorApi.safeDeletePreview(repoPath, request.rel));
    });
  const previewPatch = (e: FormEvent) => {
    e.preventDefault();
    void action.run(async () => {
      clear();
      setPreview(await refactorApi.aiPatchPreview(repoPath, patch));
    });
  };
  const applyPreview = () =>
    void action.run(async () => {
      if (!preview) return;
      const result = await refactorApi.apply(repoPath, withoutFiles(preview, leftOut));
      setPreview(null);
      setDone(result.message ?? 'Applied.');
      const rewritten = result.changed_files.filter((f) => f.bytes_written !== null).map((f) => f.rel_path);
      if (result.kind === 'move_file' && result.preview.rel_path && result.preview.target_rel_path)
        onChanged({ rewritten, moved: { from: result.preview.rel_path, to: result.preview.target_rel_path } });
      else if (result.kind === 'safe_delete' && result.preview.rel_path) onChanged({ rewritten, deleted: result.preview.rel_path });
      else onChanged({ rewritten });
    });

  const needsCursor = (mode === 'rename' || mode === 'usages') && !at;
  // F2 in a file the index does not read says so at once, rather than leaving an idle form.
  const unsupported = (mode === 'rename' || mode === 'usages') && at ? noRenameReason(at.rel) : null;
  const needsPath = (mode === 'move' || mode === 'delete') && !request;
  return (
    <section className="ide-panel" aria-label="Refactor">
      <div className="ide-form" role="group" aria-label="Refactor kind">
        {modes.map((m) => (
          <Button key={m.id} small variant={mode === m.id ? 'primary' : 'ghost'} aria-pressed={mode === m.id} onClick={() => { setMode(m.id); clear(); }}>
            {m.label}
          </Button>
        ))}
      </div>
      {needsCursor && <p className="ide-muted">Put the cursor on an identifier in the editor and press F2 (rename) or Shift+F12 (usages).</p>}
      {needsPath && <p className="ide-muted">Choose a file or folder in the tree and press Refactor.</p>}
      {unsupported && (
        <p className="ide-muted" role="note">
          {unsupported}
        </p>
      )}
      {mode === 'rename' && at && !unsupported && (
        <form className="ide-form" onSubmit={previewRename} aria-label="Rename">
          <span className="ide-mono ide-muted">
            {request?.symbol ?? ''} at {at.rel}:{at.line}:{at.column}
          </span>
          <input className="qm-input ide-grow ide-mono" value={newName} onChange={(e) => setNewName(e.target.value)} aria-label="New name" autoFocus />
          <Button small type="submit" disabled={!newName.trim() || action.busy}>
            Preview
          </Button>
          <Button small disabled={!newName.trim() || action.busy} onClick={previewRenameSymbol}>
            Refactor preview
          </Button>
          {rename && (
            <Button small variant="danger" busy={action.busy} disabled={rename.truncated || rename.total_matches === 0} onClick={applyRename}>
              Apply
            </Button>
          )}
        </form>
      )}
      {mode === 'move' && request && (
        <form className="ide-form" onSubmit={previewMove} aria-label="Move">
          <span className="ide-mono ide-muted">{request.rel} to</span>
          <input className="qm-input ide-grow ide-mono" value={target} onChange={(e) => setTarget(e.target.value)} aria-label="Destination path" />
          <label className="ide-muted">
            <input type="checkbox" checked={updateImports} onChange={(e) => setUpdateImports(e.target.checked)} /> Update imports
          </label>
          <Button small type="submit" disabled={!target.trim() || action.busy}>
            Preview
          </Button>
        </form>
      )}
      {mode === 'delete' && request && (
        <div className="ide-form" role="group" aria-label="Safe delete">
          <span className="ide-mono ide-grow">{request.rel}</span>
          <Button small disabled={action.busy} onClick={previewDelete}>
            Preview
          </Button>
        </div>
      )}
      {mode === 'patch' && (
        <form className="ide-refactor-patch" onSubmit={previewPatch} aria-label="AI patch">
          <textarea
            className="qm-input ide-mono"
            rows={6}
            value={patch}
            onChange={(e) => setPatch(e.target.value)}
            placeholder="Paste a unified diff, or an assistant's answer holding one"
            aria-label="Patch text"
          />
          <Button small type="submit" disabled={!patch.trim() || action.busy}>
            Preview
          </Button>
        </form>
      )}
      {action.busy && <Spinner small label="Working on the repository" />}
      <ErrorText error={action.error} />
      {done && (
        <p role="status" className="ide-muted">
          {done}
        </p>
      )}
      {mode === 'rename' && rename && <RenameMatches preview={rename} onOpen={onOpen} />}
      {mode === 'usages' && usages && <UsageList found={usages} onOpen={onOpen} />}
      {preview && <PreviewView preview={preview} busy={action.busy} onApply={applyPreview} onOpen={onOpen} leftOut={leftOut} onLeaveOut={leaveOut} />}
    </section>
  );
}
