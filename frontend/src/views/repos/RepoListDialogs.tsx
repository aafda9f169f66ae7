// The repository list's dialogs. They open on a click, so they load apart from the list and the
// first screen's script is that much smaller; the list shows a short loading state meanwhile.
import type { Workspace } from '../../api/types';
import type { RepoEntry } from '../../lib/repoList';
import { CloneDialog, InitDialog, type NewRepoProps } from './NewRepoDialogs';
import { HotkeySlotsDialog } from './HotkeySlots';
import { AskReposDialog } from './AskReposDialog';
import { WeeklySummaryDialog } from './WeeklySummaryDialog';
import { DayReportDialog } from './DayReportDialog';
import { MultiCloneDialog } from './MultiCloneDialog';
import { RunScriptsDialog } from './RunScriptsDialog';
import { ArchiveDialog } from './ArchiveDialog';
import { BranchRenameDialog } from './BranchRenameDialog';
import { ForkPlanDialog } from './ForkPlanDialog';
import { RepoOrderDialog } from './RepoOrderDialog';
import { RecallDialog } from './RecallDialog';
import type { PickRepo } from './RepoPicker';

export type ListDialog =
  | 'clone'
  | 'init'
  | 'ask'
  | 'weekly'
  | 'eod'
  | 'standup'
  | 'hotkeys'
  | 'multi'
  | 'archive'
  | 'rename'
  | 'fork'
  | 'order'
  | 'recall';

export interface RepoListDialogsProps {
  dialog: ListDialog | null;
  onClose: () => void;
  newRepo: NewRepoProps;
  entries: RepoEntry[];
  shownRepos: PickRepo[];
  home: string | null;
  onOpen: (path: string) => void;
  cloneUrls: string[];
  onMultiClosed: () => void;
  onCloned: (paths: string[]) => Promise<void>;
  archived: string[];
  onArchivedChanged: (list: string[]) => void;
  onRenamed: (paths: string[]) => void;
  /** The workspace whose own order the order dialog edits, and its name there. */
  sortWs: Workspace | null;
  sortWsName: string;
  onOrderSaved: () => Promise<void>;
  scriptsFor: { path: string; name: string } | null;
  onScriptsClosed: () => void;
}

export default function RepoListDialogs(p: RepoListDialogsProps) {
  const { dialog, onClose } = p;
  const named = () => p.entries.map((e) => ({ path: e.repo.path, name: e.repo.name }));
  return (
    <>
      {dialog === 'clone' && <CloneDialog {...p.newRepo} />}
      {dialog === 'init' && <InitDialog {...p.newRepo} />}
      {dialog === 'ask' && <AskReposDialog onClose={onClose} onOpen={p.onOpen} repos={named()} />}
      {dialog === 'weekly' && <WeeklySummaryDialog onClose={onClose} />}
      {(dialog === 'eod' || dialog === 'standup') && <DayReportDialog kind={dialog} onClose={onClose} />}
      {dialog === 'multi' && (
        <MultiCloneDialog
          defaultFolder={p.newRepo.defaultFolder}
          home={p.home}
          initialUrls={p.cloneUrls}
          onClose={p.onMultiClosed}
          onCloned={p.onCloned}
        />
      )}
      {dialog === 'archive' && (
        <ArchiveDialog repos={p.shownRepos} archived={p.archived} home={p.home} onChanged={p.onArchivedChanged} onClose={onClose} />
      )}
      {dialog === 'rename' && <BranchRenameDialog repos={p.shownRepos} home={p.home} onRenamed={p.onRenamed} onClose={onClose} />}
      {dialog === 'fork' && <ForkPlanDialog onClose={onClose} />}
      {dialog === 'recall' && (
        <RecallDialog
          repos={p.shownRepos}
          home={p.home}
          onOpen={(path) => {
            onClose();
            p.onOpen(path);
          }}
          onClose={onClose}
        />
      )}
      {dialog === 'order' && p.sortWs && (
        <RepoOrderDialog
          workspaceId={p.sortWs.id}
          workspaceName={p.sortWsName}
          repos={p.shownRepos}
          stored={p.sortWs.custom_order}
          onSaved={p.onOrderSaved}
          onClose={onClose}
        />
      )}
      {p.scriptsFor && <RunScriptsDialog path={p.scriptsFor.path} name={p.scriptsFor.name} onClose={p.onScriptsClosed} />}
      {dialog === 'hotkeys' && <HotkeySlotsDialog onClose={onClose} repos={named()} />}
    </>
  );
}
