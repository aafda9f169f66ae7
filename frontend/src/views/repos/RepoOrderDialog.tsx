// The user's own order of a workspace's repositories: moved with the Up and Down buttons (or the
// arrow keys on a row's handle, or by dragging a row), kept in the workspace once saved, and
// shown by the sort "My order".
import { useState, type DragEvent, type KeyboardEvent } from 'react';
import { repoListToolsApi } from '../../api/commands';
import { Button, Dialog, ErrorText } from '../../components/ui';
import { errorText } from '../../lib/format';
import type { PickRepo } from './RepoPicker';

/** The repositories in the stored order first, the rest after them by name. */
export function orderedRepos(repos: PickRepo[], stored: string[]): PickRepo[] {
  const rank = new Map(stored.map((p, i) => [p, i]));
  const r = (x: PickRepo) => rank.get(x.path) ?? Number.MAX_SAFE_INTEGER;
  return [...repos].sort((a, b) => r(a) - r(b) || a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
}

export function moveItem<T>(list: T[], from: number, to: number): T[] {
  if (from === to || to < 0 || to >= list.length) return list;
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

export function RepoOrderDialog({
  workspaceId,
  workspaceName,
  repos,
  stored,
  onSaved,
  onClose,
}: {
  workspaceId: string;
  workspaceName: string;
  repos: PickRepo[];
  stored: string[];
  onSaved: (order: string[]) => Promise<void> | void;
  onClose: () => void;
}) {
  const [list, setList] = useState(() => orderedRepos(repos, stored));
  const [dragged, setDragged] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const move = (from: number, to: number) => setList((l) => moveItem(l, from, to));

  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      const order = await repoListToolsApi.repoOrderSet(workspaceId, list.map((r) => r.path));
      await onSaved(order);
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const onHandleKey = (e: KeyboardEvent, i: number) => {
    if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      move(i, e.key === 'ArrowUp' ? i - 1 : i + 1);
    }
  };
  const onDrop = (e: DragEvent, i: number) => {
    e.preventDefault();
    e.stopPropagation();
    if (dragged !== null) move(dragged, i);
    setDragged(null);
  };

  return (
    <Dialog
      title={`Order of ${workspaceName}`}
      wide
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" onClick={() => void save()} busy={busy} disabled={list.length === 0}>
            Save order
          </Button>
        </>
      }
    >
      {list.length === 0 ? (
        <p className="repos-muted">This workspace holds no repository the list shows.</p>
      ) : (
        <ol className="repos-order" aria-label="Order">
          {list.map((r, i) => (
            <li
              key={r.path}
              className={`repos-order-row${dragged === i ? ' repos-order-dragged' : ''}`}
              draggable
              onDragStart={(e) => {
                e.dataTransfer?.setData('text/x-qm-order', String(i));
                setDragged(i);
              }}
              onDragOver={(e) => e.preventDefault()}
              onDrop={(e) => onDrop(e, i)}
              onDragEnd={() => setDragged(null)}
            >
              <span className="repos-order-handle" tabIndex={0} aria-label={`Move ${r.name} with the arrow keys`} onKeyDown={(e) => onHandleKey(e, i)}>
                ⠿
              </span>
              <span className="repos-order-name" title={r.path}>
                {r.name}
              </span>
              <Button small variant="ghost" aria-label={`Move ${r.name} up`} disabled={i === 0 || busy} onClick={() => move(i, i - 1)}>
                Up
              </Button>
              <Button small variant="ghost" aria-label={`Move ${r.name} down`} disabled={i === list.length - 1 || busy} onClick={() => move(i, i + 1)}>
                Down
              </Button>
            </li>
          ))}
        </ol>
      )}
      <ErrorText error={error} />
    </Dialog>
  );
}
