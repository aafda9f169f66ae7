// Setting repositories aside: archived ones leave the list (nothing in the repositories changes)
// until they are taken back. The dialog archives the chosen repositories of the list and lists
// the archived ones to take back.
import { useState } from 'react';
import { repoListToolsApi } from '../../api/commands';
import type { ArchiveOutcome } from '../../api/types';
import { Button, Dialog, ErrorText } from '../../components/ui';
import { errorText, plural, tildePath } from '../../lib/format';
import { RepoPicker, pickedPaths, usePicked, type PickRepo } from './RepoPicker';

export function ArchiveDialog({
  repos,
  archived,
  home,
  onChanged,
  onClose,
}: {
  /** The repositories the list shows (archived ones are not among them). */
  repos: PickRepo[];
  archived: string[];
  home: string | null;
  /** Called with the archived paths after a change. */
  onChanged: (archived: string[]) => void;
  onClose: () => void;
}) {
  const [picked, setPicked] = usePicked(repos, 'none');
  const [back, setBack] = useState<ReadonlySet<string>>(new Set());
  const [busy, setBusy] = useState<'archive' | 'unarchive' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<ArchiveOutcome | null>(null);
  const [restored, setRestored] = useState<string[] | null>(null);

  const reread = async () => onChanged(await repoListToolsApi.archivedRepos());

  const archive = async () => {
    setBusy('archive');
    setError(null);
    setRestored(null);
    try {
      setOutcome(await repoListToolsApi.archiveRepos(pickedPaths(repos, picked)));
      setPicked(new Set());
      await reread();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const unarchive = async () => {
    setBusy('unarchive');
    setError(null);
    setOutcome(null);
    try {
      setRestored(await repoListToolsApi.unarchiveRepos(archived.filter((p) => back.has(p))));
      setBack(new Set());
      await reread();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  return (
    <Dialog
      title="Archive repositories"
      wide
      onClose={onClose}
      footer={
        <Button variant="primary" onClick={onClose}>
          Close
        </Button>
      }
    >
      <p className="repos-muted">Archived repositories leave the list; their folders and history stay as they are.</p>
      <RepoPicker repos={repos} picked={picked} onChange={setPicked} label="Archive" disabled={busy !== null} />
      <Button onClick={() => void archive()} busy={busy === 'archive'} disabled={picked.size === 0 || busy !== null}>
        Archive {plural(picked.size, 'repository', 'repositories')}
      </Button>
      {outcome && (
        <p className="repos-muted" role="status">
          Archived: {plural(outcome.archived.length, 'repository', 'repositories')}
          {outcome.already_archived.length > 0 && `; already archived: ${outcome.already_archived.map((p) => tildePath(p, home)).join(', ')}`}
        </p>
      )}
      <section aria-label="Archived repositories" className="repos-archived">
        <h3>Archived</h3>
        {archived.length === 0 ? (
          <p className="repos-muted">No repository is archived.</p>
        ) : (
          <>
            <ul className="repos-picker-list">
              {archived.map((p) => (
                <li key={p}>
                  <label>
                    <input
                      type="checkbox"
                      checked={back.has(p)}
                      disabled={busy !== null}
                      onChange={() =>
                        setBack((prev) => {
                          const next = new Set(prev);
                          if (next.has(p)) next.delete(p);
                          else next.add(p);
                          return next;
                        })
                      }
                    />{' '}
                    {tildePath(p, home)}
                  </label>
                </li>
              ))}
            </ul>
            <Button onClick={() => void unarchive()} busy={busy === 'unarchive'} disabled={back.size === 0 || busy !== null}>
              Take back into the list
            </Button>
          </>
        )}
      </section>
      {restored && (
        <p className="repos-muted" role="status">
          Back in the list: {plural(restored.length, 'repository', 'repositories')}
        </p>
      )}
      <ErrorText error={error} />
    </Dialog>
  );
}
