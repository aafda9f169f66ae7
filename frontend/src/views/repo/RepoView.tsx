// One repository, opened: its name and branch on top, and its work in tabs below.
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../api/commands';
import type { RepoStatus } from '../../api/types';
import { Badge, Button, ErrorText, TabPanel, Tabs, type TabDef } from '../../components/ui';
import ChangesView from '../changes/ChangesView';
import { ConflictsTab, RebaseTab } from '../conflicts';
import HistoryView from '../history/HistoryView';
import { MergeRequestsTab } from '../mr';
import { BranchesTab, StashesTab, TagsTab } from '../refs';
import { useApp } from '../../state/app';
import './repo.css';

export type RepoTab = 'changes' | 'history' | 'branches' | 'stashes' | 'tags' | 'conflicts' | 'rebase' | 'mrs';

export const repoTabs: { id: RepoTab; label: string }[] = [
  { id: 'changes', label: 'Changes' },
  { id: 'history', label: 'History' },
  { id: 'branches', label: 'Branches' },
  { id: 'stashes', label: 'Stashes' },
  { id: 'tags', label: 'Tags' },
  { id: 'conflicts', label: 'Conflicts' },
  { id: 'rebase', label: 'Rebase' },
  { id: 'mrs', label: 'Merge requests' },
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

/** The tab strip's labels, with the counts that tell where work waits. */
export function tabDefs(status: RepoStatus | null, offered: (id: RepoTab) => boolean = () => true): TabDef[] {
  return repoTabs.filter(({ id }) => offered(id)).map(({ id, label }) => {
    let count = 0;
    if (status && id === 'changes') count = status.dirty.staged + status.dirty.unstaged + status.dirty.untracked;
    if (status && id === 'conflicts') count = status.dirty.conflicted;
    if (status && id === 'stashes') count = status.stashes;
    if (count === 0) return { id, label };
    return {
      id,
      title: `${label} (${count})`,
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
}: {
  repoPath: string;
  onClose?: () => void;
  initialTab?: RepoTab;
}) {
  const [tab, setTab] = useState<RepoTab>(initialTab);
  const [status, setStatus] = useState<RepoStatus | null>(null);
  const [statusError, setStatusError] = useState<unknown>(null);
  const [version, setVersion] = useState(0);
  const mrOffered = useMergeRequestsOffered();
  const offered = (id: RepoTab) => id !== 'mrs' || mrOffered;

  const refresh = useCallback(() => {
    api.repoStatus(repoPath).then(
      (s) => {
        setStatus(s);
        setStatusError(null);
      },
      setStatusError,
    );
  }, [repoPath]);

  useEffect(() => {
    setStatus(null);
    refresh();
  }, [refresh]);

  const changed = useCallback(() => {
    refresh();
    setVersion((v) => v + 1);
  }, [refresh]);

  const name = status?.name ?? repoPath.replace(/\/+$/, '').split('/').pop() ?? repoPath;
  const idPrefix = 'qm-repo';

  return (
    <section className="qm-repo-view" aria-label={`Repository ${name}`}>
      <header className="qm-repo-head">
        <div className="qm-repo-title">
          <h2>{name}</h2>
          <span className="qm-repo-path" title={repoPath}>
            {repoPath}
          </span>
        </div>
        <div className="qm-repo-state">
          {status && (
            <>
              <Badge tone="accent" title={status.upstream ? `Tracks ${status.upstream}` : 'No upstream'}>
                {status.detached ? 'detached HEAD' : status.branch ?? 'no branch'}
              </Badge>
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
          <Button small onClick={changed} aria-label="Refresh the repository">
            Refresh
          </Button>
          {onClose && (
            <Button small onClick={onClose} aria-label="Close the repository">
              Close
            </Button>
          )}
        </div>
      </header>
      <ErrorText error={statusError} />
      <Tabs tabs={tabDefs(status, offered)} active={offered(tab) ? tab : 'changes'} onChange={(id) => setTab(id as RepoTab)} label="Repository views" idPrefix={idPrefix} />
      <TabPanel idPrefix={idPrefix} id={tab}>
        <div className="qm-repo-panel" key={`${tab}:${tab === 'changes' || tab === 'history' ? '' : version}`}>
          {tab === 'changes' && (
            <ChangesView
              repoPath={repoPath}
              branch={status && !status.detached ? status.branch : null}
              hasHead={status ? status.last_commit !== null : true}
              onChanged={changed}
            />
          )}
          {tab === 'history' && <HistoryView repoPath={repoPath} refreshKey={version} />}
          {tab === 'branches' && <BranchesTab repoPath={repoPath} />}
          {tab === 'stashes' && <StashesTab repoPath={repoPath} />}
          {tab === 'tags' && <TagsTab repoPath={repoPath} />}
          {tab === 'conflicts' && <ConflictsTab repoPath={repoPath} />}
          {tab === 'rebase' && <RebaseTab repoPath={repoPath} />}
          {tab === 'mrs' && mrOffered && <MergeRequestsTab repoPath={repoPath} />}
        </div>
      </TabPanel>
    </section>
  );
}
