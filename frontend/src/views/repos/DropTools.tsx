// What was dropped on the repository list: folders to add to the list, clone addresses to clone
// with the dialog for several, and a word on anything else. The drop's text (one item per line,
// file addresses turned into paths) is classified by the native side, which knows which folders
// exist.
import { useState } from 'react';
import type { DropClassification } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { errorText, plural, tildePath } from '../../lib/format';

/** The text of a drop, one item per line: file addresses as paths, the rest as given. */
export function dropPayload(data: Pick<DataTransfer, 'getData'>): string {
  const uris = data.getData('text/uri-list');
  const text = uris || data.getData('text/plain');
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l && !l.startsWith('#'))
    .map((l) => {
      if (!l.startsWith('file://')) return l;
      try {
        return decodeURIComponent(new URL(l).pathname);
      } catch {
        return l;
      }
    })
    .join('\n');
}

export function DropResult({
  drop,
  home,
  onAddFolders,
  onClone,
  onDismiss,
}: {
  drop: { classified: DropClassification | null; error: string | null; busy: boolean };
  home: string | null;
  onAddFolders: (folders: string[]) => Promise<void>;
  onClone: (urls: string[]) => void;
  onDismiss: () => void;
}) {
  const [adding, setAdding] = useState(false);
  const [addError, setAddError] = useState<string | null>(null);
  const [added, setAdded] = useState(false);
  const c = drop.classified;
  const add = async () => {
    if (!c) return;
    setAdding(true);
    setAddError(null);
    try {
      await onAddFolders(c.folders);
      setAdded(true);
    } catch (e) {
      setAddError(errorText(e));
    } finally {
      setAdding(false);
    }
  };
  return (
    <div className="repos-drop" role="status" aria-label="Dropped">
      {drop.busy && <span>Looking at what was dropped…</span>}
      <ErrorText error={drop.error} />
      {c && c.kind === 'unknown' && (
        <span>Nothing here to add: drop a folder or a clone address (files are not repositories).</span>
      )}
      {c && c.folders.length > 0 && (
        <span className="repos-drop-part">
          {plural(c.folders.length, 'folder')}: {c.folders.map((f) => tildePath(f, home)).join(', ')}
          {added ? (
            <span className="repos-muted"> added</span>
          ) : (
            <Button small onClick={() => void add()} busy={adding}>
              Add to the list
            </Button>
          )}
        </span>
      )}
      {c && c.urls.length > 0 && (
        <span className="repos-drop-part">
          {plural(c.urls.length, 'clone address', 'clone addresses')}: {c.parsed.map((p) => (p.owner && p.repo ? `${p.owner}/${p.repo}` : p.raw)).join(', ')}
          <Button small onClick={() => onClone(c.urls)}>
            Clone…
          </Button>
        </span>
      )}
      <ErrorText error={addError} />
      <Button small variant="ghost" onClick={onDismiss}>
        Dismiss
      </Button>
    </div>
  );
}
