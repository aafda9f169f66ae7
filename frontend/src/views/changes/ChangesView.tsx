// The working tree of one repository: its changed files by group, the diff of the chosen file,
// the actions on files (one or all of a group), the commit box and the remote actions.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { api } from '../../api/commands';
import { actionPaths, changeGroups, changeMark, diffFor, type ChangeGroup } from '../../api/repo';
import type { DiffPair, FileEntry, FileStatusGroups } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner, useConfirm, VirtualList } from '../../components/ui';
import { errorText, plural, splitPath } from '../../lib/format';
import { DiffView } from '../../monaco/DiffView';
import { CommitBox } from './CommitBox';
import { RemoteBar } from './RemoteBar';
import '../repo/repo.css';
import './changes.css';

type Chosen = { group: ChangeGroup; path: string };

/** Height of one file row; the lists draw only the rows in view, so every row has this height. */
const fileRowHeight = 28;

/** The file next to the chosen one in the order the groups are shown, for the arrow keys. */
function stepChoice(files: FileStatusGroups, chosen: Chosen | null, key: string): Chosen | null {
  const shown = changeGroups.filter((g) => files[g.id].length > 0).map((g) => g.id);
  if (shown.length === 0) return null;
  const first = (): Chosen => ({ group: shown[0], path: files[shown[0]][0].path });
  const last = (): Chosen => {
    const g = shown[shown.length - 1];
    return { group: g, path: files[g][files[g].length - 1].path };
  };
  if (key === 'Home') return first();
  if (key === 'End') return last();
  const at = chosen ? shown.indexOf(chosen.group) : -1;
  const index = at < 0 ? -1 : files[chosen!.group].findIndex((f) => f.path === chosen!.path);
  if (at < 0 || index < 0) return key === 'ArrowDown' ? first() : last();
  const list = files[shown[at]];
  if (key === 'ArrowDown') {
    if (index + 1 < list.length) return { group: shown[at], path: list[index + 1].path };
    if (at + 1 < shown.length) return { group: shown[at + 1], path: files[shown[at + 1]][0].path };
    return chosen;
  }
  if (index > 0) return { group: shown[at], path: list[index - 1].path };
  if (at > 0) {
    const above = files[shown[at - 1]];
    return { group: shown[at - 1], path: above[above.length - 1].path };
  }
  return chosen;
}

export default function ChangesView({
  repoPath,
  branch,
  hasHead = true,
  onChanged,
}: {
  repoPath: string;
  branch: string | null;
  hasHead?: boolean;
  /** Told after anything that changed the repository, so other views can refresh. */
  onChanged?: () => void;
}) {
  const [files, setFiles] = useState<FileStatusGroups | null>(null);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [working, setWorking] = useState<string | null>(null);
  const [chosen, setChosen] = useState<Chosen | null>(null);
  const [inline, setInline] = useState(false);
  const ask = useConfirm();
  const latest = useRef(0);
  // The panel that scrolls all the groups together; the groups draw only the rows inside its view.
  const [panel, setPanel] = useState<HTMLDivElement | null>(null);
  const focusChosen = useRef(false);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const next = await api.repoFiles(repoPath);
      if (ticket !== latest.current) return;
      setFiles(next);
      setLoadError(null);
    } catch (e) {
      if (ticket === latest.current) setLoadError(e);
    }
  }, [repoPath]);

  useEffect(() => {
    setFiles(null);
    setChosen(null);
    setActionError(null);
    void reload();
  }, [reload]);

  // The chosen row follows its file when it moves between groups, and goes when the file does.
  useEffect(() => {
    if (!files || !chosen) return;
    if (files[chosen.group].some((f) => f.path === chosen.path)) return;
    const moved = changeGroups.find((g) => files[g.id].some((f) => f.path === chosen.path));
    setChosen(moved ? { group: moved.id, path: chosen.path } : null);
  }, [files, chosen]);

  const act = async (label: string, work: () => Promise<unknown>) => {
    setWorking(label);
    setActionError(null);
    try {
      await work();
    } catch (e) {
      setActionError(errorText(e));
    } finally {
      setWorking(null);
      await reload();
      onChanged?.();
    }
  };

  const stage = (paths: string[]) => act('Staging…', () => api.stage(repoPath, paths));
  const unstage = (paths: string[]) => act('Unstaging…', () => api.unstage(repoPath, paths));
  const discard = async (paths: string[]) => {
    const yes = await ask({
      title: paths.length === 1 ? 'Discard the changes?' : `Discard changes to ${plural(paths.length, 'file')}?`,
      message:
        paths.length === 1
          ? `The changes to ${paths[0]} that are not staged will be lost. This cannot be undone.`
          : 'The changes to these files that are not staged will be lost. This cannot be undone.',
      confirmLabel: 'Discard',
      danger: true,
    });
    if (yes) await act('Discarding…', () => api.discard(repoPath, paths));
  };
  const ignore = (path: string) =>
    act('Adding to .gitignore…', async () => {
      await api.ignore(repoPath, path);
    });

  // The arrow keys move the chosen file across the groups; focus follows it, so Tab then reaches
  // that file's own buttons even when the list is far longer than what is drawn.
  const onKeyDown = (e: KeyboardEvent) => {
    if (!files || !['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key)) return;
    const next = stepChoice(files, chosen, e.key);
    e.preventDefault();
    if (!next) return;
    focusChosen.current = true;
    setChosen(next);
  };

  useEffect(() => {
    if (!focusChosen.current || !panel || !chosen) return;
    focusChosen.current = false;
    const button = [...panel.querySelectorAll<HTMLButtonElement>('button.qm-file-name')].find(
      (b) => b.dataset.group === chosen.group && b.dataset.path === chosen.path,
    );
    button?.focus();
  }, [chosen, panel]);

  const total = files ? changeGroups.reduce((n, g) => n + files[g.id].length, 0) : 0;
  const chosenEntry = chosen && files ? files[chosen.group].find((f) => f.path === chosen.path) ?? null : null;

  return (
    <div className="qm-changes">
      <RemoteBar
        repoPath={repoPath}
        branch={branch}
        onChanged={() => {
          void reload();
          onChanged?.();
        }}
      />
      <div className="qm-changes-body">
        <div className="qm-changes-files" ref={setPanel} onKeyDown={onKeyDown}>
          <ErrorText error={loadError} />
          <ErrorText error={actionError} />
          {working && (
            <div className="qm-muted" role="status">
              <Spinner small label="" /> {working}
            </div>
          )}
          {!files && !loadError && <Spinner label="Loading the changes" />}
          {files && total === 0 && <EmptyState title="No changes">The working tree matches the last commit.</EmptyState>}
          {files &&
            changeGroups.map(({ id, title }) =>
              files[id].length === 0 ? null : (
                <FileGroup
                  key={id}
                  group={id}
                  title={title}
                  entries={files[id]}
                  chosen={chosen}
                  scroller={panel}
                  disabled={working !== null}
                  onChoose={(path) => setChosen({ group: id, path })}
                  onStage={stage}
                  onUnstage={unstage}
                  onDiscard={discard}
                  onIgnore={ignore}
                />
              ),
            )}
        </div>
        <div className="qm-changes-diff">
          {chosen && chosenEntry ? (
            <ChangeDiff repoPath={repoPath} group={chosen.group} entry={chosenEntry} inline={inline} onInline={setInline} version={files} />
          ) : (
            files && total > 0 && <EmptyState title="Choose a file to see its changes." />
          )}
        </div>
      </div>
      <CommitBox
        repoPath={repoPath}
        stagedCount={files?.staged.length ?? 0}
        hasHead={hasHead}
        onCommitted={() => {
          void reload();
          onChanged?.();
        }}
      />
    </div>
  );
}

function FileGroup({
  group,
  title,
  entries,
  chosen,
  scroller,
  disabled,
  onChoose,
  onStage,
  onUnstage,
  onDiscard,
  onIgnore,
}: {
  group: ChangeGroup;
  title: string;
  entries: FileEntry[];
  chosen: Chosen | null;
  scroller: HTMLElement | null;
  disabled: boolean;
  onChoose: (path: string) => void;
  onStage: (paths: string[]) => void;
  onUnstage: (paths: string[]) => void;
  onDiscard: (paths: string[]) => void;
  onIgnore: (path: string) => void;
}) {
  const all = actionPaths(entries, group);
  const one = (f: FileEntry) => actionPaths([f], group);
  const headingId = `qm-group-${group}`;
  const chosenIndex = chosen?.group === group ? entries.findIndex((f) => f.path === chosen.path) : -1;
  return (
    <section className="qm-file-group" aria-labelledby={headingId}>
      <header className="qm-file-group-head">
        <h3 id={headingId}>
          {title} <span className="qm-count">{entries.length}</span>
        </h3>
        <div className="qm-file-group-actions">
          {(group === 'unstaged' || group === 'untracked') && (
            <Button small onClick={() => onStage(all)} disabled={disabled} aria-label={`Stage all ${title.toLowerCase()}`}>
              Stage all
            </Button>
          )}
          {group === 'staged' && (
            <Button small onClick={() => onUnstage(all)} disabled={disabled} aria-label="Unstage all">
              Unstage all
            </Button>
          )}
          {group === 'unstaged' && (
            <Button small variant="danger" onClick={() => onDiscard(all)} disabled={disabled} aria-label="Discard all changes">
              Discard all
            </Button>
          )}
        </div>
      </header>
      {group === 'conflicted' && <p className="qm-muted qm-file-group-note">Resolve these in the Conflicts tab.</p>}
      <VirtualList
        items={entries}
        rowHeight={fileRowHeight}
        itemKey={(f) => f.path}
        label={`${title} files`}
        className="qm-file-list"
        scroller={scroller}
        scrollToIndex={chosenIndex >= 0 ? chosenIndex : null}
        renderRow={(f) => {
          const mark = changeMark(f, group);
          const { dir, base } = splitPath(f.path);
          const isChosen = chosen?.group === group && chosen.path === f.path;
          return (
            <div role="listitem" className={`qm-file-row${isChosen ? ' qm-file-row-chosen' : ''}`}>
              <button
                type="button"
                className="qm-row-button qm-file-name"
                aria-pressed={isChosen}
                onClick={(e) => {
                  // Some engines leave a clicked button unfocused; the arrow keys go on from here.
                  e.currentTarget.focus();
                  onChoose(f.path);
                }}
                title={f.old_path ? `${f.old_path} → ${f.path}` : f.path}
                data-group={group}
                data-path={f.path}
              >
                <span className={`qm-mark qm-mark-${mark.label.replace(' ', '_')}`} aria-label={mark.label}>
                  {mark.letter}
                </span>
                <span className="qm-file-base">{base}</span>
                <span className="qm-file-dir">{dir}</span>
              </button>
              <span className="qm-file-actions">
                {(group === 'unstaged' || group === 'untracked') && (
                  <Button small variant="ghost" disabled={disabled} onClick={() => onStage(one(f))} aria-label={`Stage ${f.path}`}>
                    Stage
                  </Button>
                )}
                {group === 'staged' && (
                  <Button small variant="ghost" disabled={disabled} onClick={() => onUnstage(one(f))} aria-label={`Unstage ${f.path}`}>
                    Unstage
                  </Button>
                )}
                {group === 'unstaged' && (
                  <Button small variant="ghost" disabled={disabled} onClick={() => onDiscard(one(f))} aria-label={`Discard ${f.path}`}>
                    Discard
                  </Button>
                )}
                {group === 'untracked' && (
                  <Button small variant="ghost" disabled={disabled} onClick={() => onIgnore(f.path)} aria-label={`Ignore ${f.path}`}>
                    Ignore
                  </Button>
                )}
              </span>
            </div>
          );
        }}
      />
    </section>
  );
}

function ChangeDiff({
  repoPath,
  group,
  entry,
  inline,
  onInline,
  version,
}: {
  repoPath: string;
  group: ChangeGroup;
  entry: FileEntry;
  inline: boolean;
  onInline: (on: boolean) => void;
  /** A new listing reloads the diff, since the file may have changed with it. */
  version: unknown;
}) {
  const [pair, setPair] = useState<DiffPair | null>(null);
  const [error, setError] = useState<unknown>(null);

  useEffect(() => {
    let live = true;
    setError(null);
    diffFor(repoPath, group, entry).then(
      (p) => live && setPair(p),
      (e) => {
        if (!live) return;
        setPair(null);
        setError(e);
      },
    );
    return () => {
      live = false;
    };
  }, [repoPath, group, entry.path, entry.status_code, entry.old_path, version]);

  return (
    <div className="qm-change-diff">
      <header className="qm-change-diff-head">
        <span className="qm-path">{entry.old_path ? `${entry.old_path} → ${entry.path}` : entry.path}</span>
        <span className="qm-muted">{group === 'staged' ? 'Last commit → staged' : 'Staged → working tree'}</span>
        <label className="qm-check">
          <input type="checkbox" checked={inline} onChange={(e) => onInline(e.target.checked)} /> Inline
        </label>
      </header>
      <ErrorText error={error} />
      {!pair && !error && <Spinner label="Loading the diff" />}
      {pair && (pair.binary || pair.too_large) && (
        <EmptyState title={pair.binary ? 'Binary file: no text diff to show.' : 'The file is too large to show.'} />
      )}
      {pair && !pair.binary && !pair.too_large && (
        <DiffView
          original={pair.original}
          modified={pair.modified}
          path={entry.path}
          inline={inline}
          label={`Changes to ${entry.path}`}
        />
      )}
    </div>
  );
}
