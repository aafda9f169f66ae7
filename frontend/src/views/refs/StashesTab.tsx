// The stash list of one repository: save the local changes (under a name suggested from the
// changed files, or one of the user's own), look into a stash, apply, pop, drop it or turn it
// into a branch.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { refsApi } from '../../api/refs';
import type { StashEntry } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { plural, relativeTime } from '../../lib/format';
import { Check, Notice, useActions, useLoad, useReloadOnChange } from './shared';
import { confirmStashIndex, patchLineKind } from './stashes';

const lineClass = { file: 'rf-diff-file', hunk: 'rf-diff-hunk', add: 'rf-diff-add', del: 'rf-diff-del', context: '' };

function PatchView({ text }: { text: string }) {
  if (!text) return <EmptyState title="No changes to show" />;
  return (
    <pre className="rf-diff" aria-label="Patch of the stash" tabIndex={0}>
      {text.split('\n').map((line, i) => (
        <div key={i} className={lineClass[patchLineKind(line)]}>
          {line || ' '}
        </div>
      ))}
    </pre>
  );
}

function StashDetails({
  repoPath,
  entry,
  busy,
  onApply,
  onPop,
  onDrop,
  onBranch,
}: {
  repoPath: string;
  entry: StashEntry;
  busy: string | null;
  onApply: (restoreIndex: boolean) => void;
  onPop: () => void;
  onDrop: () => void;
  onBranch: (name: string) => void;
}) {
  const show = useLoad(() => refsApi.stashShow(repoPath, entry.index), [repoPath, entry.index, entry.oid]);
  const [restoreIndex, setRestoreIndex] = useState(false);
  const [branch, setBranch] = useState('');
  const disabled = busy !== null;
  return (
    <section className="rf-pane" aria-label={`Stash ${entry.index}`}>
      <h3 className="rf-heading">{entry.message || `stash@{${entry.index}}`}</h3>
      <div className="rf-toolbar">
        <Button variant="primary" small onClick={() => onApply(restoreIndex)} disabled={disabled} busy={busy === 'apply'}>
          Apply
        </Button>
        <Check checked={restoreIndex} onChange={setRestoreIndex}>
          Restore staged state too
        </Check>
        <Button small onClick={onPop} disabled={disabled} busy={busy === 'pop'}>
          Pop
        </Button>
        <Button small variant="danger" onClick={onDrop} disabled={disabled} busy={busy === 'drop'}>
          Drop…
        </Button>
      </div>
      <form
        className="rf-toolbar"
        aria-label="Branch from stash"
        onSubmit={(e) => {
          e.preventDefault();
          if (branch.trim()) onBranch(branch.trim());
        }}
      >
        <input
          className="rf-input rf-input-mono"
          value={branch}
          onChange={(e) => setBranch(e.target.value)}
          placeholder="new-branch"
          aria-label="Branch name for this stash"
        />
        <Button small type="submit" disabled={disabled || !branch.trim()} busy={busy === 'branch'}>
          Make branch
        </Button>
      </form>
      <ErrorText error={show.error} />
      {show.loading && !show.data && <Spinner label="Loading stash" />}
      {show.data && (
        <>
          <ul className="rf-list" aria-label="Files in the stash">
            {show.data.files.map((f) => (
              <li key={f.path} className="rf-row">
                <span className="rf-mono rf-muted">{f.status_code}</span>
                <span className="rf-mono">{f.path}</span>
              </li>
            ))}
          </ul>
          <PatchView text={show.data.diff} />
        </>
      )}
    </section>
  );
}

export function StashesTab({ repoPath }: { repoPath: string }) {
  const stashes = useLoad(() => refsApi.stashList(repoPath), [repoPath]);
  useReloadOnChange(repoPath, stashes.reload);
  const actions = useActions();
  const confirm = useConfirm();
  const [selected, setSelected] = useState<StashEntry | null>(null);
  const [message, setMessage] = useState('');
  const [untracked, setUntracked] = useState(true);
  const [done, setDone] = useState<string | null>(null);
  const [names, setNames] = useState<string[] | null>(null);
  const suggest = () =>
    actions.run('names', async () => {
      setNames(await refsApi.stashNames(repoPath));
    });

  // A change closes the stash's details, and the button the keyboard pressed there with them: the
  // focus goes to the stash in the list read again (else the one now in its place, else the message
  // field) rather than to the page.
  const tabRef = useRef<HTMLDivElement>(null);
  const messageRef = useRef<HTMLInputElement>(null);
  const [refocus, setRefocus] = useState<{ from: Element; oid: string | null; at: number; before: StashEntry[] | null } | null>(null);
  useEffect(() => {
    if (!refocus || stashes.loading || stashes.data === refocus.before) return;
    setRefocus(null);
    const a = document.activeElement;
    // Only a focus that was lost or is still on the button pressed; one moved elsewhere stays.
    if (a && a !== document.body && a !== refocus.from && a.isConnected && !a.matches(':disabled')) return;
    const picks = [...(tabRef.current?.querySelectorAll<HTMLButtonElement>('button.rf-pick') ?? [])];
    const target = picks.find((b) => b.dataset.oid === refocus.oid) ?? picks[Math.min(refocus.at, picks.length - 1)] ?? messageRef.current;
    target?.focus();
  }, [refocus, stashes.data, stashes.loading]);
  const pressed = () => {
    const a = document.activeElement;
    return a instanceof HTMLButtonElement && tabRef.current?.contains(a) ? a : null;
  };

  const afterChange = (text: string, from: Element | null, entry: StashEntry | null) => {
    setDone(text);
    setSelected(null);
    if (from) setRefocus({ from, oid: entry?.oid ?? null, at: entry ? Math.max(0, (stashes.data ?? []).findIndex((s) => s.oid === entry.oid)) : 0, before: stashes.data });
    stashes.reload();
  };

  // Every change to a shown stash first checks that it is still the same stash.
  const onStash = (key: string, entry: StashEntry, work: (index: number) => Promise<unknown>, text: string, from = pressed()) =>
    actions.run(key, async () => {
      setDone(null);
      try {
        const index = await confirmStashIndex(repoPath, entry);
        await work(index);
      } catch (e) {
        stashes.reload();
        throw e;
      }
      afterChange(text, from, entry);
    });

  const save = (e: FormEvent) => {
    e.preventDefault();
    const from = pressed();
    actions.run('save', async () => {
      setDone(null);
      await refsApi.stashPush(repoPath, message.trim() ? message : null, untracked);
      setMessage('');
      afterChange('Saved the local changes as a new stash.', from, null);
    });
  };

  const drop = async (entry: StashEntry) => {
    const from = pressed();
    const yes = await confirm({
      title: 'Drop this stash?',
      message: `“${entry.message}” and its changes will be gone for good.`,
      confirmLabel: 'Drop',
      danger: true,
    });
    if (yes) onStash('drop', entry, (i) => refsApi.stashDrop(repoPath, i), 'Dropped the stash.', from);
  };

  const list = stashes.data ?? [];
  return (
    <div className="rf-tab" aria-label="Stashes" ref={tabRef}>
      <form className="rf-form" onSubmit={save} aria-label="Save a stash">
        <input
          className="rf-input rf-grow"
          value={message}
          onChange={(e) => setMessage(e.target.value)}
          placeholder="Message (optional)"
          aria-label="Stash message"
          ref={messageRef}
        />
        <Check checked={untracked} onChange={setUntracked}>
          Include new files
        </Check>
        <Button disabled={actions.busy !== null} busy={actions.busy === 'names'} onClick={suggest}>
          Suggest names
        </Button>
        <Button type="submit" variant="primary" disabled={actions.busy !== null} busy={actions.busy === 'save'}>
          Stash changes
        </Button>
      </form>
      {names && (
        <div className="rf-form" role="group" aria-label="Suggested names">
          {names.map((n) => (
            <Button key={n} small variant="ghost" onClick={() => setMessage(n)}>
              {n}
            </Button>
          ))}
        </div>
      )}
      {done && (
        <Notice tone="ok" onDismiss={() => setDone(null)}>
          {done}
        </Notice>
      )}
      <ErrorText error={actions.error} />
      <ErrorText error={stashes.error} />
      {stashes.loading && !stashes.data && <Spinner label="Loading stashes" />}
      {stashes.data && list.length === 0 && <EmptyState title="No stashes">Saved changes will be listed here.</EmptyState>}
      {list.length > 0 && (
        <div className="rf-split">
          <ul className="rf-list" aria-label="Stash list">
            {list.map((s) => (
              <li key={s.oid} className={`rf-row${selected?.oid === s.oid ? ' rf-row-selected' : ''}`}>
                <button
                  type="button"
                  className="rf-pick"
                  data-oid={s.oid}
                  aria-pressed={selected?.oid === s.oid}
                  onClick={() => setSelected(s)}
                >
                  <span className="rf-row-title">
                    <span className="rf-mono rf-muted">{`stash@{${s.index}}`}</span>
                    <span>{s.message}</span>
                  </span>
                  <span className="rf-row-meta">
                    {s.branch ?? 'no branch'}
                    {s.branch && !s.branch_exists && ' (no such branch now)'} · {plural(s.files, 'file')} ·{' '}
                    <span className="rf-ahead">+{s.additions}</span> <span className="rf-behind">−{s.deletions}</span> ·{' '}
                    {relativeTime(s.timestamp)}
                  </span>
                </button>
                {s.stale && (
                  <Badge tone="warn" title="Saved more than 30 days ago">
                    old
                  </Badge>
                )}
              </li>
            ))}
          </ul>
          {selected ? (
            <StashDetails
              key={selected.oid}
              repoPath={repoPath}
              entry={selected}
              busy={actions.busy}
              onApply={(restore) =>
                onStash('apply', selected, (i) => refsApi.stashApply(repoPath, i, restore), 'Applied the stash; it stays in the list.')
              }
              onPop={() => onStash('pop', selected, (i) => refsApi.stashPop(repoPath, i), 'Applied and removed the stash.')}
              onDrop={() => drop(selected)}
              onBranch={(name) =>
                onStash('branch', selected, (i) => refsApi.stashToBranch(repoPath, i, name), `Made the branch ${name} from the stash.`)
              }
            />
          ) : (
            <EmptyState title="Pick a stash">Its files and changes are shown here.</EmptyState>
          )}
        </div>
      )}
    </div>
  );
}
