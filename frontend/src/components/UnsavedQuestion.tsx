// The question before unsaved text would be dropped (a tab, a repository or the window closing):
// Save writes it and goes on, Discard drops it and goes on, Cancel (the first choice, also Escape)
// stays. A save that fails keeps the question open with its reason, so nothing goes unwritten
// without the user knowing.
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { discardUnsaved, saveUnsaved, type UnsavedFile } from '../lib/unsavedEdits';
import { errorText } from '../lib/format';
import { Button, Dialog, ErrorText } from './ui';

function titleFor(files: UnsavedFile[]): string {
  if (files.length === 1) return `Save the changes to ${files[0].rel.split('/').pop()}?`;
  return `Save the changes to ${files.length} files?`;
}

function UnsavedDialog({ files, onDone }: { files: UnsavedFile[]; onDone: (goOn: boolean) => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const repos = new Set(files.map((f) => f.repoPath));
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      await saveUnsaved(files);
      onDone(true);
    } catch (e) {
      setError(`Not saved: ${errorText(e)}`);
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={titleFor(files)}
      onClose={() => !busy && onDone(false)}
      footer={
        <>
          <Button data-autofocus disabled={busy} onClick={() => onDone(false)}>
            Cancel
          </Button>
          <Button
            variant="danger"
            disabled={busy}
            onClick={() => {
              discardUnsaved(files);
              onDone(true);
            }}
          >
            Discard
          </Button>
          <Button variant="primary" busy={busy} onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      <p className="qm-confirm-message">Unsaved changes are lost unless you save them.</p>
      <ul className="qm-unsaved-list" aria-label="Unsaved files">
        {files.map((f) => (
          <li key={`${f.repoPath}\n${f.rel}`}>
            {repos.size > 1 ? `${f.repoPath.split('/').pop()}: ${f.rel}` : f.rel}
          </li>
        ))}
      </ul>
      <ErrorText error={error} />
    </Dialog>
  );
}

/**
 * Asks about the files' unsaved text before the caller drops it; resolves true when the caller
 * may go on (the text was saved or discarded) and at once when there is nothing to ask about.
 * The caller shows `dialog`.
 */
export function useUnsavedQuestion(): { ask: (files: UnsavedFile[]) => Promise<boolean>; dialog: ReactNode } {
  const [files, setFiles] = useState<UnsavedFile[] | null>(null);
  const answer = useRef<((goOn: boolean) => void) | null>(null);
  const ask = useCallback((asked: UnsavedFile[]) => {
    if (asked.length === 0) return Promise.resolve(true);
    return new Promise<boolean>((resolve) => {
      // A second question replaces the first, which counts as Cancel.
      answer.current?.(false);
      answer.current = resolve;
      setFiles(asked);
    });
  }, []);
  const dialog = files && (
    <UnsavedDialog
      files={files}
      onDone={(goOn) => {
        answer.current?.(goOn);
        answer.current = null;
        setFiles(null);
      }}
    />
  );
  return { ask, dialog };
}
