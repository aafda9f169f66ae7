// The repository's files as a tree: folders open on demand, one entry chosen at a time, and the
// file operations on it (new file, new folder, copy, move, delete into the quarantine folder).
// Every name typed goes to the native side, which confines it to the repository.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { ideApi, type DirEntry } from '../../api/ide';
import { Button, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useOnChange } from '../../lib/useOnChange';

/** Folders the IDE keeps for itself: never shown, never acted on. */
export const hiddenNames = new Set(['.qvx-trash', '.qvx']);

/** The folder an entry stands in ("" for the root). */
export function parentOf(rel: string): string {
  const cut = rel.lastIndexOf('/');
  return cut < 0 ? '' : rel.slice(0, cut);
}

type Op = 'new-file' | 'new-folder' | 'copy' | 'move';

const opLabels: Record<Op, string> = {
  'new-file': 'New file',
  'new-folder': 'New folder',
  copy: 'Copy to',
  move: 'Move to',
};

// The folders open in each repository's tree, kept above the view: leaving the IDE (for another
// tab or another repository) and coming back shows the tree as it was left.
const openFolders = new Map<string, ReadonlySet<string>>();

/** Forgets every tree's open folders (tests start from nothing). */
export function forgetOpenFolders(): void {
  openFolders.clear();
}

function Folder({
  repoPath,
  rel,
  depth,
  version,
  chosen,
  open,
  onToggle,
  onChoose,
  onOpenFile,
}: {
  repoPath: string;
  rel: string;
  depth: number;
  version: number;
  chosen: DirEntry | null;
  open: ReadonlySet<string>;
  onToggle: (rel: string) => void;
  onChoose: (entry: DirEntry) => void;
  onOpenFile: (rel: string) => void;
}) {
  const [entries, setEntries] = useState<DirEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    ideApi.browseDir(repoPath, rel).then(
      (listing) => live && setEntries(listing.entries.filter((e) => !hiddenNames.has(e.name))),
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [repoPath, rel, version]);
  if (error) return <ErrorText error={`The folder ${rel || '.'} could not be listed: ${error}`} />;
  if (!entries) return <Spinner small label={`Listing ${rel || 'the repository'}`} />;
  return (
    <ul className="ide-tree-list" role={depth === 0 ? 'tree' : 'group'} aria-label={depth === 0 ? 'Files' : undefined}>
      {entries.map((e) => (
        <li key={e.rel_path} role="treeitem" aria-expanded={e.is_dir ? open.has(e.rel_path) : undefined} aria-selected={chosen?.rel_path === e.rel_path}>
          <button
            type="button"
            className={`ide-tree-entry${chosen?.rel_path === e.rel_path ? ' ide-chosen' : ''}`}
            style={{ paddingLeft: `${depth * 12 + 4}px` }}
            onClick={() => {
              onChoose(e);
              if (e.is_dir) onToggle(e.rel_path);
              else onOpenFile(e.rel_path);
            }}
            title={e.rel_path}
          >
            <span className="ide-tree-mark" aria-hidden>
              {e.is_dir ? (open.has(e.rel_path) ? '▾' : '▸') : ' '}
            </span>
            {e.name}
          </button>
          {e.is_dir && open.has(e.rel_path) && (
            <Folder
              repoPath={repoPath}
              rel={e.rel_path}
              depth={depth + 1}
              version={version}
              chosen={chosen}
              open={open}
              onToggle={onToggle}
              onChoose={onChoose}
              onOpenFile={onOpenFile}
            />
          )}
        </li>
      ))}
    </ul>
  );
}

export function FileTree({
  repoPath,
  onOpenFile,
  onMoved,
  onDeleted,
  onRefactor,
}: {
  repoPath: string;
  onOpenFile: (rel: string) => void;
  /** A file or folder now lives elsewhere (tabs follow it). */
  onMoved: (from: string, to: string) => void;
  onDeleted: (rel: string) => void;
  /** Hands the chosen entry to the Refactor panel (move with imports, safe delete). */
  onRefactor?: (rel: string) => void;
}) {
  const [version, setVersion] = useState(0);
  const [chosen, setChosen] = useState<DirEntry | null>(null);
  const [open, setOpen] = useState<ReadonlySet<string>>(() => openFolders.get(repoPath) ?? new Set());
  useOnChange(repoPath, () => setOpen(openFolders.get(repoPath) ?? new Set()));
  const toggle = useCallback(
    (rel: string) =>
      setOpen((prev) => {
        const next = new Set(prev);
        if (next.has(rel)) next.delete(rel);
        else next.add(rel);
        openFolders.set(repoPath, next);
        return next;
      }),
    [repoPath],
  );
  const [op, setOp] = useState<Op | null>(null);
  const [name, setName] = useState('');
  const [done, setDone] = useState<string | null>(null);
  const action = useAction();
  const confirm = useConfirm();
  const refresh = useCallback(() => setVersion((v) => v + 1), []);

  // A delete or move from the keyboard takes the chosen entry's row away (and disables the buttons
  // that need one, the Delete pressed among them), and a move closes its form with the field the
  // focus was in: once the folders are listed again, the focus goes to the moved entry, or to the
  // entry now in the deleted one's place (else the one before, else its folder, else New file),
  // rather than to the page. The folders list themselves, so the tree's own drawing is watched.
  const treeRef = useRef<HTMLElement>(null);
  const newFileRef = useRef<HTMLButtonElement>(null);
  const landing = useRef<MutationObserver | null>(null);
  useEffect(() => () => landing.current?.disconnect(), []);
  const landWhenDrawn = (from: Element | null, find: () => HTMLElement | null | undefined) => {
    landing.current?.disconnect();
    landing.current = null;
    const root = treeRef.current;
    if (!from || !root) return;
    const tryLand = () => {
      const target = find();
      if (!target) return false;
      landing.current?.disconnect();
      landing.current = null;
      const a = document.activeElement;
      // Only a focus that was lost or is still on the control pressed; one moved elsewhere stays.
      if (!a || a === document.body || a === from || !a.isConnected || a.matches(':disabled')) target.focus();
      return true;
    };
    if (tryLand()) return;
    const watch = new MutationObserver(() => void tryLand());
    watch.observe(root, { subtree: true, childList: true });
    landing.current = watch;
  };
  const entryButton = (rel: string) =>
    [...(treeRef.current?.querySelectorAll<HTMLButtonElement>('button.ide-tree-entry') ?? [])].find((b) => b.title === rel) ?? null;
  const pressed = () => {
    const a = document.activeElement;
    return a && a !== document.body && treeRef.current?.contains(a) ? a : null;
  };

  const begin = (next: Op) => {
    setOp(next);
    setDone(null);
    action.setError(null);
    const base = chosen ? (chosen.is_dir ? chosen.rel_path : parentOf(chosen.rel_path)) : '';
    if (next === 'copy' || next === 'move') setName(chosen?.rel_path ?? '');
    else setName(base ? `${base}/` : '');
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const target = name.trim();
    if (!op || !target) return;
    const from = pressed();
    void action.run(async () => {
        if (op === 'new-file') {
          const made = await ideApi.createFile(repoPath, target, '', false);
          setDone(`Created ${made.rel_path}`);
          onOpenFile(made.rel_path);
        } else if (op === 'new-folder') {
          const made = await ideApi.createDirectory(repoPath, target);
          setDone(`Created folder ${made.rel_path}`);
        } else if (op === 'copy' && chosen) {
          const copied = await ideApi.copyFile(repoPath, chosen.rel_path, target);
          setDone(`Copied to ${copied.to_rel_path}`);
        } else if (op === 'move' && chosen) {
          const moved = await ideApi.movePath(repoPath, chosen.rel_path, target);
          setDone(`Moved to ${moved.to_rel_path}`);
          onMoved(moved.from_rel_path, moved.to_rel_path);
          setChosen(null);
          landWhenDrawn(from, () => entryButton(moved.to_rel_path) ?? (entryButton(moved.from_rel_path) ? null : (entryButton(parentOf(moved.to_rel_path)) ?? newFileRef.current)));
        }
        setOp(null);
        refresh();
    });
  };

  const remove = async () => {
    if (!chosen) return;
    const from = pressed();
    // Its row's place among its folder's rows, to land on what is there once it is listed again.
    const row = entryButton(chosen.rel_path)?.closest('li');
    const list = row?.parentElement ?? null;
    const at = list ? [...list.children].indexOf(row as Element) : -1;
    const yes = await confirm({
      title: `Delete ${chosen.rel_path}?`,
      message: `${chosen.is_dir ? 'The folder and everything in it' : 'The file'} moves to the repository's .qvx-trash folder, which Git ignores; nothing is erased.`,
      confirmLabel: 'Delete',
      danger: true,
    });
    if (!yes) return;
    await action.run(async () => {
      const gone = await ideApi.deletePath(repoPath, chosen.rel_path);
      setDone(`Moved ${gone.rel_path} to ${gone.quarantined_rel_path}`);
      onDeleted(gone.rel_path);
      setChosen(null);
      landWhenDrawn(from, () => {
        if (entryButton(gone.rel_path)) return null;
        const rows = list?.isConnected ? [...list.children] : [];
        const near = rows[Math.min(at, rows.length - 1)]?.querySelector<HTMLButtonElement>(':scope > button.ide-tree-entry');
        return near ?? entryButton(parentOf(gone.rel_path)) ?? newFileRef.current;
      });
      refresh();
    });
  };

  return (
    <section className="ide-tree" aria-label="File tree" ref={treeRef}>
      <div className="ide-toolbar" role="toolbar" aria-label="File operations">
        <Button small onClick={() => begin('new-file')} ref={newFileRef}>
          New file
        </Button>
        <Button small onClick={() => begin('new-folder')}>
          New folder
        </Button>
        <Button small disabled={!chosen || chosen.is_dir} onClick={() => begin('copy')} title="Copy the chosen file">
          Copy
        </Button>
        <Button small disabled={!chosen} onClick={() => begin('move')} title="Move or rename the chosen entry">
          Move
        </Button>
        <Button small variant="danger" disabled={!chosen} busy={action.busy && !op} onClick={() => void remove()} title="Move the chosen entry to .qvx-trash">
          Delete
        </Button>
        {onRefactor && (
          <Button small disabled={!chosen} onClick={() => chosen && onRefactor(chosen.rel_path)} title="Move with its imports updated, or delete only when nothing refers to it">
            Refactor
          </Button>
        )}
        <Button small variant="ghost" onClick={refresh} aria-label="Refresh the file tree">
          ↻
        </Button>
      </div>
      {op && (
        <form className="ide-form" onSubmit={submit} aria-label={opLabels[op]}>
          <input
            className="qm-input ide-grow ide-mono"
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder="src/new.ts"
            aria-label={`${opLabels[op]}: path in the repository`}
            autoFocus
          />
          <Button small type="submit" variant="primary" busy={action.busy} disabled={!name.trim()}>
            {op === 'new-file' || op === 'new-folder' ? 'Create' : op === 'copy' ? 'Copy' : 'Move'}
          </Button>
          <Button small variant="ghost" onClick={() => setOp(null)}>
            Cancel
          </Button>
        </form>
      )}
      <ErrorText error={action.error} />
      {done && (
        <p role="status" className="ide-muted ide-done">
          {done}
        </p>
      )}
      <div className="ide-tree-scroll">
        <Folder repoPath={repoPath} rel="" depth={0} version={version} chosen={chosen} open={open} onToggle={toggle} onChoose={setChosen} onOpenFile={onOpenFile} />
      </div>
    </section>
  );
}
