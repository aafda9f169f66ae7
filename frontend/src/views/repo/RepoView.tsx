// One repository, opened: its name and branch on top, fetch, pull and push under them (with
// their keys) whichever tab is shown, and its work in tabs below.
import { useEffect, useRef, useState } from 'react';
import { focusInto } from '../../lib/focusInto';
import { api } from '../../api/commands';
import type { RepoStatus } from '../../api/types';
import { Badge, Button, ErrorText, TabPanel, Tabs, type TabDef } from '../../components/ui';
import ChangesView from '../changes/ChangesView';
import { RemoteBar } from '../changes/RemoteBar';
import { ConflictsTab, RebaseTab } from '../conflicts';
import HistoryView from '../history/HistoryView';
import { MergeRequestsTab } from '../mr';
import { ForgeProjectTab, PipelinesTab, ReleasesTab } from '../forge';
import { isForgeTab, useForgeTabs } from '../forge/offered';
import { ForgeToolsTab } from '../forge/ForgeToolsTab';
import { useForgeToolsOffered } from '../forge/toolsOffered';
import { BranchesTab, StashesTab, TagsTab } from '../refs';
import { NotesTab } from '../notes';
import { InsightsTab } from '../insights';
import { WorkbenchTab } from '../workbench';
import { FilesTab, type FileAt } from '../files';
import { AssistantTab } from '../assistant';
import { IdeTab } from '../ide';
import { dropSession } from '../ide/session';
import { useUnsavedQuestion } from '../../components/UnsavedQuestion';
import { unsavedFiles } from '../../lib/unsavedEdits';
import { BuildTestTab } from '../build_test';
import { useNativeEvent } from '../../lib/events';
import { shortcuts, useShortcut, withKey } from '../../lib/shortcuts';
import { useApp } from '../../state/app';
import { useOptionalRepos } from '../../state/repos';
import { tildePath } from '../../lib/format';
import { notifyRepoChanged } from '../../state/repoChanges';
import { opLabel, useRepoState } from '../../state/repoState';
import { AdviceTab } from './AdviceTab';
import { RepoGone, repoIsGone } from './RepoGone';
import { ViewBoundary } from '../../components/ViewBoundary';
import { StackTraceDialog } from './StackTraceDialog';
import { WhatBrokeDialog } from './WhatBrokeDialog';
import { useAction } from '../../lib/useAction';
import './repo.css';

export type RepoTab = 'changes' | 'history' | 'branches' | 'stashes' | 'tags' | 'conflicts' | 'rebase' | 'mrs' | 'pipelines' | 'releases' | 'forge' | 'tools' | 'notes' | 'files' | 'ide' | 'advice' | 'build' | 'insights' | 'workbench' | 'assistant';

/** The tabs a bridge client may switch the window to ("mcp::open_tab"). */
export const bridgeTabs = ['changes', 'history', 'branches', 'stashes', 'mrs'] as const;

export const repoTabs: { id: RepoTab; label: string }[] = [
  { id: 'changes', label: 'Changes' },
  { id: 'history', label: 'History' },
  { id: 'branches', label: 'Branches' },
  { id: 'stashes', label: 'Stashes' },
  { id: 'tags', label: 'Tags' },
  { id: 'conflicts', label: 'Conflicts' },
  { id: 'rebase', label: 'Rebase' },
  { id: 'mrs', label: 'Merge requests' },
  { id: 'pipelines', label: 'Pipelines' },
  { id: 'releases', label: 'Releases' },
  { id: 'forge', label: 'Forge' },
  { id: 'tools', label: 'Forge tools' },
  { id: 'notes', label: 'Notes' },
  { id: 'files', label: 'Files' },
  { id: 'ide', label: 'IDE' },
  { id: 'advice', label: 'Advice' },
  { id: 'build', label: 'Build & test' },
  { id: 'insights', label: 'Insights' },
  { id: 'workbench', label: 'Workbench' },
  { id: 'assistant', label: 'Assistant' },
];

/**
 * Whether this build answers the merge-request commands: the tab is offered once the probe has
 * said yes. Outside the application's state (a view on its own) the tab decides for itself.
 */
function useMergeRequestsOffered(): boolean {
  try {
    const app = useApp();
    return app.capsKnown && app.caps.mergeRequests;
  } catch {
    return true;
  }
}

/** The tab strip's labels, with the counts that tell where work waits and the keys that open them. */
export function tabDefs(status: RepoStatus | null, offered: (id: RepoTab) => boolean = () => true, changeRows: number | null = null): TabDef[] {
  return repoTabs.filter(({ id }) => offered(id)).map(({ id, label }, index) => {
    let count = 0;
    if (id === 'changes') count = changeRows ?? (status ? status.dirty.staged + status.dirty.unstaged + status.dirty.untracked : 0);
    if (status && id === 'conflicts') count = status.dirty.conflicted;
    if (status && id === 'stashes') count = status.stashes;
    const key = shortcuts.repoTabs[index];
    const title = (text: string) => (key ? withKey(text, key) : text);
    if (count === 0) return { id, label, title: title(label) };
    return {
      id,
      title: title(`${label}, ${count}`),
      label: (
        <>
          {label} <span className="qm-tab-count">{count}</span>
        </>
      ),
    };
  });
}

export default function RepoView({
  repoPath,
  onClose,
  initialTab = 'changes',
  initialFileAt,
  inOwnWindow = false,
}: {
  repoPath: string;
  /** Shown in a window of its own (which then offers no second one). */
  inOwnWindow?: boolean;
  /** Closes the view; told which tab it showed, so that it can be reopened there. */
  onClose?: (tab: RepoTab) => void;
  initialTab?: RepoTab;
  /** A file to show in the Files tab at a line when the view opens there (another view's link). */
  initialFileAt?: { file: string; line: number };
}) {
  const [tab, setTab] = useState<RepoTab>(initialTab);
  // Bumped by Refresh: tabs that keep their own data mount anew and read it again.
  const [version, setVersion] = useState(0);
  const [whatBroke, setWhatBroke] = useState(false);
  const [stackTrace, setStackTrace] = useState(false);
  // A file to show in the history at a line (from a pasted trace); n makes each request new.
  const [openFile, setOpenFile] = useState<{ file: string; line: number; n: number } | null>(null);
  // Asked once: coming back to the history later shows it as it was left, not the frame again.
  useEffect(() => {
    if (tab !== 'history') setOpenFile(null);
  }, [tab]);
  // A file to show in the Files tab at a line (from the assistant's hits), asked once likewise.
  const [filesAt, setFilesAt] = useState<FileAt | null>(initialFileAt ? { ...initialFileAt, n: 1 } : null);
  useEffect(() => {
    if (tab !== 'files') setFilesAt(null);
  }, [tab]);
  // A file to show in the IDE at a line (a problem a task printed in Build & test), asked once.
  const [ideAt, setIdeAt] = useState<{ rel: string; line: number; n: number } | null>(null);
  useEffect(() => {
    if (tab !== 'ide') setIdeAt(null);
  }, [tab]);
  // A commit to cherry-pick in the Workbench (a commit id dropped on the Branches tab), asked once.
  const [pickAt, setPickAt] = useState<{ oid: string; n: number } | null>(null);
  useEffect(() => {
    if (tab !== 'workbench') setPickAt(null);
  }, [tab]);
  const ownWindow = useAction();
  // Closing the repository closes its open editors: unsaved text is asked about first.
  const unsaved = useUnsavedQuestion();
  const close = async () => {
    if (!onClose || !(await unsaved.ask(unsavedFiles(repoPath)))) return;
    dropSession(repoPath);
    onClose(tab);
  };
  const { status, op, opBranch, mergeState, error: statusError } = useRepoState(repoPath);
  const mrOffered = useMergeRequestsOffered();
  const forgeTabs = useForgeTabs();
  const toolsOffered = useForgeToolsOffered();
  const offered = (id: RepoTab) => (id !== 'mrs' || mrOffered) && (!isForgeTab(id) || forgeTabs.has(id)) && (id !== 'tools' || toolsOffered);
  // The Changes tab counts the rows its list shows (an untracked folder's files one by one, a file
  // both staged and changed twice), read again with every new status.
  const [changeRows, setChangeRows] = useState<number | null>(null);
  useEffect(() => {
    if (!status) return;
    let live = true;
    api.repoFiles(repoPath).then(
      (g) => live && setChangeRows(g.staged.length + g.unstaged.length + g.untracked.length + g.conflicted.length),
      () => live && setChangeRows(null),
    );
    return () => {
      live = false;
    };
  }, [repoPath, status]);
  const tabs = tabDefs(status, offered, changeRows);

  // Everything that shows this repository reads it again, the header included.
  const refresh = () => {
    notifyRepoChanged(repoPath);
    setVersion((v) => v + 1);
  };
  useShortcut(shortcuts.refresh, refresh);
  // An AI tool on the bridge asked the window to show one of these tabs; one this build does
  // not offer here is left alone.
  useNativeEvent<{ tab?: unknown }>('mcp::open_tab', (p) => {
    const next = p?.tab;
    if (typeof next === 'string' && (bridgeTabs as readonly string[]).includes(next) && offered(next as RepoTab)) setTab(next as RepoTab);
  });
  // Opening the repository and choosing a tab by its key put the keyboard into the view shown.
  const panelRef = useRef<HTMLDivElement>(null);
  const [focusKey, setFocusKey] = useState(0);
  useEffect(() => focusInto(() => panelRef.current), [focusKey]);
  useShortcut(shortcuts.repoTabs, (e) => {
    const next = tabs[Number(e.key) - 1];
    if (!next) return;
    setTab(next.id as RepoTab);
    setFocusKey((k) => k + 1);
  });

  const name = status?.name ?? repoPath.replace(/\/+$/, '').split('/').pop() ?? repoPath;
  // The header writes the path as the list does, the home folder as "~".
  const home = useOptionalRepos()?.home ?? null;
  const idPrefix = 'qm-repo';
  const conflicts = mergeState?.remaining_conflicts ?? 0;
  // The folder went away while shown: the tabs would only fail one by one, so the way on stands
  // in their place (they stay mounted, hidden, and come back with the folder).
  const gone = repoIsGone(statusError);
  const tabLabel = repoTabs.find((t) => t.id === tab)?.label ?? tab;

  return (
    <section className={`qm-repo-view${gone ? ' qm-repo-view-gone' : ''}`} aria-label={`Repository ${name}`}>
      <header className="qm-repo-head">
        <div className="qm-repo-title">
          <h1>{name}</h1>
          <span className="qm-repo-path" title={repoPath}>
            {tildePath(repoPath, home)}
          </span>
        </div>
        <div className="qm-repo-state">
          {status && (
            <>
              {/* While a rebase runs HEAD is detached on purpose; the rebase's own badge says so. */}
              {!(op === 'rebase' && status.detached) && (
                <Badge tone="accent" title={status.upstream ? `Tracks ${status.upstream}` : 'No upstream'}>
                  {status.detached ? 'detached HEAD' : status.branch ?? 'no branch'}
                </Badge>
              )}
              {op && (
                <Badge
                  tone="warn"
                  title={`${conflicts > 0 ? `${conflicts} conflicted file(s) left. ` : ''}Continue or abort it in Changes or Conflicts.`}
                >
                  {opLabel(op, status.detached ? null : status.branch, opBranch)}
                </Badge>
              )}
              {status.ahead > 0 && (
                <Badge tone="info" title={`${status.ahead} commit(s) to push`}>
                  ↑{status.ahead}
                </Badge>
              )}
              {status.behind > 0 && (
                <Badge tone="warn" title={`${status.behind} commit(s) to pull`}>
                  ↓{status.behind}
                </Badge>
              )}
            </>
          )}
          <Button small onClick={() => setWhatBroke(true)} title="Paste a failed build or test output and find the commits that may have caused it">
            What broke?
          </Button>
          <Button small onClick={() => setStackTrace(true)} title="Paste a stack trace and open its frames at their lines">
            Paste a stack trace
          </Button>
          <Button small onClick={refresh} aria-label="Refresh the repository" title={withKey('Read the repository again', shortcuts.refresh)}>
            Refresh
          </Button>
          {!inOwnWindow && (
            <Button
              small
              busy={ownWindow.busy}
              onClick={() => void ownWindow.run(() => api.prodWindowOpenForRepo(repoPath))}
              title="Show this repository in a window of its own (brought forward when it is already open)"
            >
              Own window
            </Button>
          )}
          {onClose && (
            <Button small onClick={() => void close()} aria-label="Close the repository">
              Close
            </Button>
          )}
        </div>
      </header>
      {ownWindow.error && <ErrorText error={ownWindow.error} className="qm-repo-error" />}
      {unsaved.dialog}
      {whatBroke && <WhatBrokeDialog repoPath={repoPath} onClose={() => setWhatBroke(false)} />}
      {stackTrace && (
        <StackTraceDialog
          repoPath={repoPath}
          onClose={() => setStackTrace(false)}
          onOpenFile={(file, line) => {
            setStackTrace(false);
            setOpenFile((o) => ({ file, line, n: (o?.n ?? 0) + 1 }));
            setTab('history');
          }}
        />
      )}
      {statusError && !gone && (
        <ErrorText error={`The repository could not be read: ${statusError.replace(/\.$/, '')}. Press Refresh to try again.`} />
      )}
      {gone && <RepoGone repoPath={repoPath} onClosed={onClose && (() => onClose(tab))} />}
      <div className="qm-repo-remote">
        <RemoteBar repoPath={repoPath} branch={status && !status.detached ? status.branch : null} status={status} />
      </div>
      <Tabs tabs={tabs} active={offered(tab) ? tab : 'changes'} onChange={(id) => setTab(id as RepoTab)} label="Repository views" idPrefix={idPrefix} />
      <TabPanel idPrefix={idPrefix} id={tab}>
        {/* The tab's name as the heading its sections stand under, for a screen reader's list of
            headings; the tab row shows it already. */}
        <h2 className="visually-hidden">{tabLabel}</h2>
        {/* A tab that fails to render shows its error in its place: the header and the other
            tabs stay usable, and another tab is one key away. */}
        <ViewBoundary name={tabLabel} key={tab}>
          <div className="qm-repo-panel" ref={panelRef} key={`${tab}:${tab === 'changes' || tab === 'history' ? '' : version}`}>
            {tab === 'changes' && (
              <ChangesView
                repoPath={repoPath}
                branch={status && !status.detached ? status.branch : null}
                hasHead={status ? status.last_commit !== null : true}
                remoteBar={false}
              />
            )}
            {tab === 'history' && <HistoryView repoPath={repoPath} refreshKey={version} openFile={openFile} />}
            {tab === 'branches' && (
              <BranchesTab
                repoPath={repoPath}
                onCherryPick={(oid) => {
                  setPickAt((o) => ({ oid, n: (o?.n ?? 0) + 1 }));
                  setTab('workbench');
                }}
              />
            )}
            {tab === 'stashes' && <StashesTab repoPath={repoPath} />}
            {tab === 'tags' && <TagsTab repoPath={repoPath} />}
            {tab === 'conflicts' && <ConflictsTab repoPath={repoPath} />}
            {tab === 'rebase' && <RebaseTab repoPath={repoPath} />}
            {tab === 'mrs' && mrOffered && <MergeRequestsTab repoPath={repoPath} />}
            {tab === 'pipelines' && forgeTabs.has('pipelines') && <PipelinesTab repoPath={repoPath} branch={status && !status.detached ? status.branch : null} />}
            {tab === 'releases' && forgeTabs.has('releases') && <ReleasesTab repoPath={repoPath} />}
            {tab === 'forge' && forgeTabs.has('forge') && <ForgeProjectTab repoPath={repoPath} />}
            {tab === 'notes' && <NotesTab repoPath={repoPath} />}
            {tab === 'insights' && <InsightsTab repoPath={repoPath} />}
            {tab === 'workbench' && <WorkbenchTab repoPath={repoPath} pick={pickAt} />}
            {tab === 'files' && <FilesTab repoPath={repoPath} openAt={filesAt} />}
            {tab === 'assistant' && (
              <AssistantTab
                repoPath={repoPath}
                onOpenFile={(file, line) => {
                  setFilesAt((o) => ({ file, line, n: (o?.n ?? 0) + 1 }));
                  setTab('files');
                }}
              />
            )}
            {tab === 'ide' && <IdeTab repoPath={repoPath} reveal={ideAt} />}
            {tab === 'build' && (
              <BuildTestTab
                repoPath={repoPath}
                onOpenInIde={(rel, line) => {
                  setIdeAt((o) => ({ rel, line, n: (o?.n ?? 0) + 1 }));
                  setTab('ide');
                }}
              />
            )}
            {tab === 'advice' && <AdviceTab repoPath={repoPath} branch={status && !status.detached ? status.branch : null} />}
            {tab === 'tools' && toolsOffered && <ForgeToolsTab repoPath={repoPath} branch={status && !status.detached ? status.branch : null} />}
          </div>
        </ViewBoundary>
      </TabPanel>
    </section>
  );
}
