// A repository row's way out to the desktop: a terminal in the repository's folder, or the file
// manager showing it. A failure (no terminal installed, no file manager) is shown on the row.
import { useState, type ReactNode } from 'react';
import { api } from '../../api/commands';
import { Button } from '../../components/ui';
import { errorText } from '../../lib/format';

export function RepoDesktopActions({
  path,
  name,
  focusable,
  children,
}: {
  path: string;
  name: string;
  focusable: boolean;
  /** More actions of the row, shown before these. */
  children?: ReactNode;
}) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const act = (work: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    work()
      .catch((e) => setError(errorText(e)))
      .finally(() => setBusy(false));
  };
  return (
    <span className={`repos-row-actions${error ? ' repos-row-actions-failed' : ''}`}>
      {children}
      <Button
        small
        variant="ghost"
        disabled={busy}
        tabIndex={focusable ? 0 : -1}
        aria-label={`Open terminal in ${name}`}
        title="Open terminal"
        onClick={() => act(() => api.openInShell(path))}
      >
        Open terminal
      </Button>
      <Button
        small
        variant="ghost"
        disabled={busy}
        tabIndex={focusable ? 0 : -1}
        aria-label={`Show ${name} in file manager`}
        title="Show in file manager"
        onClick={() => act(() => api.revealRepoFile(path, ''))}
      >
        Show in file manager
      </Button>
      {error && (
        <span className="repos-row-action-error" role="alert" title={error}>
          {error}
        </span>
      )}
    </span>
  );
}
