// The quick switcher of the repository the user works in: its branches, newest tags and last
// commits, filtered as one types. A branch is checked out; a tag or a commit opens the history.
import { useMemo, useState, type KeyboardEvent } from 'react';
import { analyticsApi, api } from '../../api/commands';
import type { UxQuickSwitchItem } from '../../api/types';
import { Button, Dialog, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { errorText, splitPath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { notifyRepoChanged } from '../../state/repoChanges';

const kindLabel: Record<string, string> = { branch: 'branch', tag: 'tag', commit: 'commit' };

/**
 * Whether an entry can be switched to: git's description of a detached HEAD ("(no branch,
 * rebasing main)", "(HEAD detached at 1a2b3c4)") is listed among the branches but names none; a
 * branch name never holds white space.
 */
export function switchable(item: UxQuickSwitchItem): boolean {
  return item.kind !== 'branch' || !(/\s/.test(item.label) || item.label.startsWith('('));
}

export function QuickSwitch({
  repo,
  onClose,
  onOpen,
}: {
  repo: string;
  onClose: () => void;
  /** Shows the repository, at the tab named. */
  onOpen: (repo: string, tab?: string) => void;
}) {
  const index = useAsync(() => analyticsApi.quickSwitchIndex(repo), [repo]);
  const [query, setQuery] = useState('');
  const [at, setAt] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const items = useMemo(() => {
    const q = query.trim().toLowerCase();
    const all = (index.data ?? []).filter(switchable);
    return q ? all.filter((i) => i.label.toLowerCase().includes(q) || i.detail.toLowerCase().includes(q)) : all;
  }, [index.data, query]);

  const choose = async (item: UxQuickSwitchItem) => {
    if (item.kind !== 'branch') {
      onOpen(repo, 'history');
      onClose();
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await api.checkout(repo, item.label, false);
      notifyRepoChanged(repo);
      onOpen(repo);
      onClose();
    } catch (e) {
      setError(`${errorText(e)} Commit or stash the changes first, then switch again.`);
    } finally {
      setBusy(false);
    }
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') setAt((i) => Math.min(i + 1, Math.max(0, items.length - 1)));
    else if (e.key === 'ArrowUp') setAt((i) => Math.max(i - 1, 0));
    else if (e.key === 'Enter' && items[at]) void choose(items[at]);
    else return;
    e.preventDefault();
  };

  return (
    <Dialog
      title={`Switch in ${splitPath(repo).base}`}
      onClose={onClose}
      footer={
        <Button small variant="ghost" onClick={onClose}>
          Close
        </Button>
      }
    >
      <input
        data-autofocus
        className="shell-quick-input"
        aria-label="Branch, tag or commit"
        placeholder="Branch, tag or commit"
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setAt(0);
        }}
        onKeyDown={onKey}
      />
      {index.error && <ErrorText error={`${index.error} Check that the repository is still there.`} />}
      <ErrorText error={error} />
      {(index.loading || busy) && <Spinner small label={busy ? 'Switching' : 'Reading branches, tags and commits'} />}
      {index.data && items.length === 0 && <EmptyState title={query.trim() ? 'Nothing matches' : 'No branches, tags or commits'} />}
      <ul className="shell-quick-list" role="listbox" aria-label="Matches">
        {items.map((item, i) => (
          <li
            key={`${item.kind}:${item.label}`}
            role="option"
            aria-selected={i === at}
            className={`shell-quick-item${i === at ? ' shell-quick-active' : ''}`}
            onMouseEnter={() => setAt(i)}
            onClick={() => void choose(item)}
          >
            <span className="shell-quick-kind">{kindLabel[item.kind] ?? item.kind}</span>
            <span className="shell-quick-label">{item.label}</span>
            <span className="shell-quick-detail">{item.detail}</span>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
