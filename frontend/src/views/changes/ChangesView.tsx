// The working tree of one repository: its changed files by group, the diff of the chosen file
// with its hunks, the actions on files (one or all of a group) and on hunks, the operation in
// progress, the commit box and the remote actions.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { api, isUnavailable } from '../../api/commands';
import { actionPaths, applyHunk, changeGroups, changeMark, diffFor, fileHunks, hunkLines, type ChangeGroup } from '../../api/repo';
import type { DiffPair, FileEntry, FileStatusGroups, HunkAction, IdeGitDiffHunk } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner, useConfirm, VirtualList } from '../../components/ui';
import { ContextMenu, type MenuItem } from '../../components/ContextMenu';
import { errorText, plural, splitPath } from '../../lib/format';
import { matches, shortcuts, useShortcut } from '../../lib/shortcuts';
import { DiffView, sideBySideFrom, type HunkGutter } from '../../monaco/DiffView';
import { useWidth, useWindowHeight } from '../../lib/useWidth';
import { onRepoChanged, samePath } from '../../state/repoChanges';
import { useRepoState } from '../../state/repoState';
import { OperationBar } from '../conflicts/OperationBar';
import { CommitBox } from './CommitBox';
import { AiSmartStage } from './AiSmartStage';
import { HunkList } from './HunkList';
import { ImagePair, isImagePath, isNotebookPath, NotebookCells, useNotebookDiff } from './MediaDiff';
import { RemoteBar } from './RemoteBar';
import '../repo/repo.css';
import './changes.css';

type Chosen = { group: ChangeGroup; path: string };

/**
 * A folder drawn right to left (so a long one loses its start, not the part next to the file)
 * still reads left to right: the mark after it keeps its last "/" at the end.
 */
const ltr = (dir: string) => (dir ? `${dir}\u200e` : dir);

/** A folder's text with a break allowed after each "/": wrapped, it breaks between its names. */
const breakable = (text: string) =>
  text.split('/').flatMap((part, i, all) => (i < all.length - 1 ? [part, '/', <wbr key={i} />] : [part]));

/** A dialog waits for an answer: the view's own keys stay quiet behind it. */
const dialogOpen = () => document.querySelector('[role="dialog"]') !== null;

/** Height of one file row; the lists draw only the rows in view, so every row has this height. */
const fileRowHeight = 28;
/**
 * In a list narrower than this the row's actions would leave the name a few letters: each row
 * takes two lines then, the file name alone on the first, its folder and the actions under it.
 */
export const twoLineFilesBelow = 320;
const twoLineRowHeight = 46;

/**
 * The hunk list stands beside the diff only where both fit with the diff still side by side; in
 * less room it moves under the diff, so the diff keeps the whole width. On a low window it is
 * folded to one line there until opened (the gutter glyphs and the keys act on the hunks meanwhile).
 */
export const hunksBesideFrom = sideBySideFrom + 280;
/** The least window height at which the hunk list under the diff starts open. */
export const hunksOpenUnderFrom = 860;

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
  remoteBar = true,
  onChanged,
}: {
  repoPath: string;
  branch: string | null;
  hasHead?: boolean;
  /** Shows fetch, pull and push here; off where the surrounding view shows them for every tab. */
  remoteBar?: boolean;
  /** Told after anything that changed the repository, so other views can refresh. */
  onChanged?: () => void;
}) {
  const [files, setFiles] = useState<FileStatusGroups | null>(null);
  // Counts the listings read: each may come with changed file contents, so the diff follows it.
  const [listed, setListed] = useState(0);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [working, setWorking] = useState<string | null>(null);
  const [chosen, setChosen] = useState<Chosen | null>(null);
  const [inline, setInline] = useState(false);
  const ask = useConfirm();
  const latest = useRef(0);
  // The panel that scrolls all the groups together; the groups draw only the rows inside its view.
  const [panel, setPanel] = useState<HTMLDivElement | null>(null);
  const [measure, panelWidth] = useWidth();
  const panelRef = useCallback(
    (el: HTMLDivElement | null) => {
      setPanel(el);
      measure(el);
    },
    [measure],
  );
  const twoLines = panelWidth !== null && panelWidth < twoLineFilesBelow;
  const focusChosen = useRef(false);
  const repo = useRepoState(repoPath);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const next = await api.repoFiles(repoPath);
      if (ticket !== latest.current) return;
      setFiles(next);
      setListed((n) => n + 1);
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

  // A write from any view (another tab, the operation banner, a hunk action) shows here too.
  useEffect(() => onRepoChanged((p) => samePath(p, repoPath) && void reload()), [repoPath, reload]);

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
      // The list is read again before the action counts as over, so what follows it sees the new one.
      await reload();
      setWorking(null);
      onChanged?.();
    }
  };

  // A file staged or unstaged from the list (Space, or its own button by keyboard) moves to
  // another group and its row is drawn anew: the focus that went with the old row comes back to
  // the file's new row, so the keys go on from there.
  const refocus = useRef<string[] | null>(null);
  const keepFocusOn = (paths: string[]) => {
    const active = document.activeElement;
    if (panel && active && panel.contains(active)) refocus.current = paths;
  };
  const stage = (paths: string[]) => {
    keepFocusOn(paths);
    return act('Staging…', () => api.stage(repoPath, paths));
  };
  const unstage = (paths: string[]) => {
    keepFocusOn(paths);
    return act('Unstaging…', () => api.unstage(repoPath, paths));
  };
  useEffect(() => {
    const paths = refocus.current;
    if (!paths || working || !panel) return;
    refocus.current = null;
    const active = document.activeElement;
    // Only a focus that was lost with the row; one the user moved elsewhere meanwhile stays there.
    if (active && active !== document.body && active.isConnected) return;
    const rows = [...panel.querySelectorAll<HTMLButtonElement>('button.qm-file-name')];
    (rows.find((b) => paths.includes(b.dataset.path ?? '')) ?? rows[0])?.focus();
  }, [files, working, panel]);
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

  const hunkAction = async (action: HunkAction, path: string, hunk: IdeGitDiffHunk) => {
    if (action === 'discard') {
      const yes = await ask({
        title: 'Discard this hunk?',
        message: `${hunkLines(hunk)} of ${path} go back to the staged version. This cannot be undone.`,
        confirmLabel: 'Discard',
        danger: true,
      });
      if (!yes) return;
    }
    const label = { stage: 'Staging the hunk…', unstage: 'Unstaging the hunk…', discard: 'Discarding the hunk…' }[action];
    await act(label, async () => {
      try {
        await applyHunk(repoPath, path, action, hunk);
      } catch (e) {
        // The file moved on since its hunks were read; the reload below reads them again.
        if (errorText(e).includes('selected hunk not found'))
          throw new Error('The file changed since its hunks were read. They have been read again: try once more.');
        throw e;
      }
    });
  };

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
  // The whole list is one stop of the Tab key, on the chosen file's row (else the first row); the
  // arrows move inside it, and a row's actions are on keys and in its menu.
  const firstGroup = files ? changeGroups.find((g) => files[g.id].length > 0) : undefined;
  const tabStop: Chosen | null = chosenEntry && chosen ? chosen : firstGroup && files ? { group: firstGroup.id, path: files[firstGroup.id][0].path } : null;
  const [menu, setMenu] = useState<{ row: Chosen; x: number; y: number } | null>(null);
  const menuItems = (row: Chosen): MenuItem[] => {
    const entry = files?.[row.group]?.find((f) => f.path === row.path);
    if (!entry) return [];
    const paths = actionPaths([entry], row.group);
    const items: MenuItem[] = [];
    const after = (run: () => void) => () => {
      setMenu(null);
      run();
    };
    if (row.group === 'unstaged' || row.group === 'untracked') items.push({ label: 'Stage', run: after(() => void stage(paths)) });
    if (row.group === 'staged') items.push({ label: 'Unstage', run: after(() => void unstage(paths)) });
    if (row.group === 'unstaged') items.push({ label: 'Discard', run: after(() => void discard(paths)) });
    if (row.group === 'untracked') items.push({ label: 'Ignore', run: after(() => void ignore(entry.path)) });
    return items;
  };
  const closeMenu = () => {
    const row = menu?.row;
    setMenu(null);
    if (!row || !panel) return;
    // Back to the row the menu was opened from.
    [...panel.querySelectorAll<HTMLButtonElement>('button.qm-file-name')]
      .find((b) => b.dataset.group === row.group && b.dataset.path === row.path)
      ?.focus();
  };

  // Space stages the file of the focused row (else the chosen file), or unstages it when it is
  // staged. Only where the space bar has no job of its own: on the file list's rows, on a hunk,
  // or with nothing focused.
  const toggle = useRef<(row: Chosen | null) => void>(() => {});
  toggle.current = (row) => {
    const target = row ?? chosen;
    const entry = target && files ? files[target.group]?.find((f) => f.path === target.path) : null;
    if (!target || !entry || working) return;
    if (row && (row.group !== chosen?.group || row.path !== chosen.path)) setChosen(row);
    const paths = actionPaths([entry], target.group);
    if (target.group === 'staged') void unstage(paths);
    else if (target.group === 'unstaged' || target.group === 'untracked') void stage(paths);
  };
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented || !matches(e, shortcuts.toggleFile)) return;
      const t = e.target instanceof HTMLElement ? e.target : null;
      const onRow = !!t && t.classList.contains('qm-file-name');
      const free = !t || t === document.body || onRow || t.classList.contains('qm-chunk-select');
      if (!free || dialogOpen()) return;
      e.preventDefault();
      const group = t?.dataset.group as ChangeGroup | undefined;
      toggle.current(onRow && group && t?.dataset.path ? { group, path: t.dataset.path } : null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="qm-changes">
      {repo.mergeState && repo.op && (
        <OperationBar
          repoPath={repoPath}
          state={repo.mergeState}
          onChanged={() => {
            void reload();
            void repo.refresh();
            onChanged?.();
          }}
        />
      )}
      {remoteBar && (
        <RemoteBar
          repoPath={repoPath}
          branch={branch ?? (repo.status && !repo.status.detached ? repo.status.branch : null)}
          status={repo.status}
          onChanged={() => {
            void reload();
            onChanged?.();
          }}
        />
      )}
      <div className="qm-changes-body">
        <div className="qm-changes-files" ref={panelRef} onKeyDown={onKeyDown}>
          {repo.status?.sparse_checkout && (
            <p className="qm-muted qm-changes-note" role="note">
              A sparse checkout: files outside its patterns are not in the working tree. They are no deletions, and every
              commit keeps them.
            </p>
          )}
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
                  tabStop={tabStop}
                  scroller={panel}
                  twoLines={twoLines}
                  disabled={working !== null}
                  onChoose={(path) => setChosen({ group: id, path })}
                  onStage={stage}
                  onUnstage={unstage}
                  onDiscard={discard}
                  onIgnore={ignore}
                  onMenu={(path, x, y) => {
                    if (working === null) setMenu({ row: { group: id, path }, x, y });
                  }}
                />
              ),
            )}
          {menu && <ContextMenu label={`Actions for ${menu.row.path}`} x={menu.x} y={menu.y} items={menuItems(menu.row)} onClose={closeMenu} />}
          {files && files.unstaged.length + files.untracked.length > 0 && (
            <AiSmartStage repoPath={repoPath} unstagedCount={files.unstaged.length + files.untracked.length} disabled={working !== null} />
          )}
        </div>
        <div className="qm-changes-diff">
          {chosen && chosenEntry ? (
            <ChangeDiff
              repoPath={repoPath}
              group={chosen.group}
              entry={chosenEntry}
              inline={inline}
              onInline={setInline}
              version={listed}
              busy={working !== null}
              onHunkAction={(action, hunk) => void hunkAction(action, chosenEntry.path, hunk)}
            />
          ) : (
            files && total > 0 && <EmptyState title="Choose a file to see its changes." />
          )}
        </div>
      </div>
      <CommitBox
        repoPath={repoPath}
        stagedCount={files?.staged.length ?? 0}
        hasHead={hasHead}
        op={repo.op}
        conflicts={files?.conflicted.length ?? repo.mergeState?.remaining_conflicts ?? 0}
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
  tabStop,
  scroller,
  twoLines,
  disabled,
  onChoose,
  onStage,
  onUnstage,
  onDiscard,
  onIgnore,
  onMenu,
}: {
  group: ChangeGroup;
  title: string;
  entries: FileEntry[];
  chosen: Chosen | null;
  tabStop: Chosen | null;
  scroller: HTMLElement | null;
  twoLines: boolean;
  disabled: boolean;
  onChoose: (path: string) => void;
  onStage: (paths: string[]) => void;
  onUnstage: (paths: string[]) => void;
  onDiscard: (paths: string[]) => void;
  onIgnore: (path: string) => void;
  /** Opens the row's menu at a point of the page. */
  onMenu: (path: string, x: number, y: number) => void;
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
        rowHeight={twoLines ? twoLineRowHeight : fileRowHeight}
        itemKey={(f) => f.path}
        label={`${title} files`}
        className="qm-file-list"
        scroller={scroller}
        scrollToIndex={chosenIndex >= 0 ? chosenIndex : null}
        renderRow={(f) => {
          const mark = changeMark(f, group);
          const { dir, base } = splitPath(f.path);
          const isChosen = chosen?.group === group && chosen.path === f.path;
          const choose = (e: { currentTarget: HTMLElement }) => {
            // Some engines leave a clicked button unfocused; the arrow keys go on from here.
            e.currentTarget.focus();
            onChoose(f.path);
          };
          return (
            <div role="listitem" className={`qm-file-row${twoLines ? ' qm-file-row-two' : ''}${isChosen ? ' qm-file-row-chosen' : ''}`}>
              <button
                type="button"
                className="qm-row-button qm-file-name"
                aria-pressed={isChosen}
                tabIndex={tabStop?.group === group && tabStop.path === f.path ? 0 : -1}
                onClick={choose}
                onContextMenu={(e) => {
                  e.preventDefault();
                  onMenu(f.path, e.clientX, e.clientY);
                }}
                onKeyDown={(e) => {
                  if (e.key !== 'ContextMenu' && !(e.key === 'F10' && e.shiftKey)) return;
                  e.preventDefault();
                  const r = e.currentTarget.getBoundingClientRect();
                  onMenu(f.path, r.left + 24, r.bottom);
                }}
                title={f.old_path ? `${f.old_path} → ${f.path}` : f.path}
                data-group={group}
                data-path={f.path}
              >
                <span className={`qm-mark qm-mark-${mark.label.replace(' ', '_')}`} aria-label={mark.label}>
                  {mark.letter}
                </span>
                <span className="qm-file-base">{base}</span>
                {(!twoLines || dir) && <span className={`qm-file-dir${twoLines ? ' qm-file-dir-focus' : ''}`}>{breakable(ltr(dir))}</span>}
              </button>
              {/* Under the name, beside the actions: a click there chooses the file as well. */}
              {twoLines && (
                <span className="qm-file-dir qm-file-dir-line" aria-hidden onClick={() => onChoose(f.path)}>
                  {ltr(dir)}
                </span>
              )}
              <span className="qm-file-actions">
                {(group === 'unstaged' || group === 'untracked') && (
                  <Button small variant="ghost" tabIndex={-1} disabled={disabled} onClick={() => onStage(one(f))} aria-label={`Stage ${f.path}`}>
                    Stage
                  </Button>
                )}
                {group === 'staged' && (
                  <Button small variant="ghost" tabIndex={-1} disabled={disabled} onClick={() => onUnstage(one(f))} aria-label={`Unstage ${f.path}`}>
                    Unstage
                  </Button>
                )}
                {group === 'unstaged' && (
                  <Button small variant="ghost" tabIndex={-1} disabled={disabled} onClick={() => onDiscard(one(f))} aria-label={`Discard ${f.path}`}>
                    Discard
                  </Button>
                )}
                {group === 'untracked' && (
                  <Button small variant="ghost" tabIndex={-1} disabled={disabled} onClick={() => onIgnore(f.path)} aria-label={`Ignore ${f.path}`}>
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
  busy,
  onHunkAction,
}: {
  repoPath: string;
  group: ChangeGroup;
  entry: FileEntry;
  inline: boolean;
  onInline: (on: boolean) => void;
  /** A new listing reloads the diff, since the file may have changed with it. */
  version: unknown;
  /** Another action runs; the hunk actions wait. */
  busy: boolean;
  onHunkAction: (action: HunkAction, hunk: IdeGitDiffHunk) => void;
}) {
  const [pair, setPair] = useState<DiffPair | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [hunks, setHunks] = useState<IdeGitDiffHunk[] | null>(null);
  const [hunkError, setHunkError] = useState<unknown>(null);
  const [selected, setSelected] = useState(0);
  const [bodyRef, bodyWidth] = useWidth();
  const beside = bodyWidth === null || bodyWidth >= hunksBesideFrom;
  const tall = useWindowHeight() >= hunksOpenUnderFrom;
  // The user's own choice holds until the room changes.
  const [hunksOpen, setHunksOpen] = useState<boolean | null>(null);
  useEffect(() => setHunksOpen(null), [beside, tall]);
  const listOpen = hunksOpen ?? (beside || tall);
  // Counts the choices made in the list: choosing the chosen hunk again scrolls to it again.
  const [picks, setPicks] = useState(0);
  // Hunks are offered for tracked files on either side; a rename or a conflict is one whole.
  const hunked = (group === 'staged' || group === 'unstaged') && !entry.is_renamed && !entry.is_conflicted;
  const staged = group === 'staged';

  // Another file's hunks must never be acted on under this one's name.
  useEffect(() => {
    setSelected(0);
    setHunks(null);
  }, [repoPath, group, entry.path]);

  useEffect(() => {
    if (!hunked) {
      setHunks(null);
      return;
    }
    let live = true;
    setHunkError(null);
    fileHunks(repoPath, entry.path, staged).then(
      (res) => {
        if (!live) return;
        setHunks(res.binary ? [] : res.hunks);
        // After a hunk leaves this side, the one that took its place is selected.
        setSelected((s) => Math.max(0, Math.min(s, res.hunks.length - 1)));
      },
      (e) => {
        if (!live) return;
        setHunks(null);
        // A build without the hunk commands shows the diff alone.
        setHunkError(isUnavailable(e, 'ide_git_changed_lines') ? null : e);
      },
    );
    return () => {
      live = false;
    };
  }, [repoPath, entry.path, entry.status_code, staged, hunked, version]);

  const current = hunks && hunks.length > 0 ? hunks[Math.min(selected, hunks.length - 1)] : null;
  const onHunkKey = (action: HunkAction) => () => {
    if (current && !dialogOpen()) onHunkAction(action, current);
  };
  useShortcut(shortcuts.stageHunk, onHunkKey('stage'), !!current && !staged && !busy);
  useShortcut(shortcuts.unstageHunk, onHunkKey('unstage'), !!current && staged && !busy);
  const pick = (index: number) => {
    setSelected(index);
    setPicks((n) => n + 1);
  };

  // The same actions as the list's, as glyphs beside each hunk in the diff.
  const gutter: HunkGutter | null =
    hunks && hunks.length > 0
      ? {
          ranges: hunks.map((h) => ({ id: h.id, start: h.start_line, end: h.end_line })),
          actions: staged ? ['unstage'] : ['stage', 'discard'],
          selected: current?.id ?? null,
          disabled: busy,
          onAction: (id, action) => {
            const hunk = hunks.find((h) => h.id === id);
            if (hunk && !dialogOpen()) onHunkAction(action, hunk);
          },
        }
      : null;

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

  const image = isImagePath(entry.path) && group !== 'conflicted';
  const notebook = isNotebookPath(entry.path) && !!pair && !pair.binary && !pair.too_large;
  // A side that does not exist is a notebook without cells, so every cell reads added or removed.
  const cells = useNotebookDiff(
    notebook ? (pair.original_missing ? '{}' : pair.original) : null,
    notebook ? (pair.modified_missing ? '{}' : pair.modified) : null,
  );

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
      {image && <ImagePair repoPath={repoPath} file={entry.path} staged={staged} />}
      {!image && pair && (pair.binary || pair.too_large) && (
        <EmptyState title={pair.binary ? 'Binary file: no text diff to show.' : 'The file is too large to show.'} />
      )}
      {notebook && cells.error && <ErrorText error={`Shown as text: ${cells.error}`} />}
      {notebook && cells.diff && <NotebookCells diff={cells.diff} />}
      <div className={`qm-change-diff-body${beside ? '' : ' qm-change-diff-narrow'}`} ref={bodyRef}>
        {pair && !pair.binary && !pair.too_large && !(notebook && cells.diff) && (
          <DiffView
            original={pair.original}
            modified={pair.modified}
            path={entry.path}
            inline={inline}
            label={`Changes to ${entry.path}`}
            hunkActions={gutter}
            reveal={current ? { line: current.start_line, key: picks } : null}
          />
        )}
        {hunked && (hunkError || (hunks && hunks.length > 0)) ? (
          <div className={`qm-change-chunks${listOpen ? '' : ' qm-change-chunks-folded'}`}>
            <ErrorText error={hunkError} />
            {hunks && hunks.length > 0 && (
              <HunkList
                path={entry.path}
                hunks={hunks}
                staged={staged}
                selected={Math.min(selected, hunks.length - 1)}
                disabled={busy}
                onSelect={pick}
                onAction={onHunkAction}
                open={listOpen}
                onOpen={beside ? undefined : setHunksOpen}
              />
            )}
          </div>
        ) : null}
      </div>
    </div>
  );
}
