// The visual Git workbench of one repository: the rebase planner, tags, cherry-picks and merges
// by dragging, then the views that only read: dependencies across the known repositories, CSV
// and PDF comparison, the time lapse and the 3D commit graph.
import { useMemo, useState } from 'react';
import { useRepos } from '../../state/repos';
import '../insights/insights.css';
import { CsvSection, DependencySection, PdfSection } from './DataViews';
import { HistoryOps, type PickRequest } from './HistoryOps';
import { Graph3dSection, TimeLapseSection } from './HistoryViews';
import { RebasePlanner } from './RebasePlanner';
import './workbench.css';

export function WorkbenchTab({ repoPath, pick }: { repoPath: string; pick?: PickRequest | null }) {
  const { repos } = useRepos();
  const paths = useMemo(() => {
    const list = (repos ?? []).map((r) => r.path);
    return list.includes(repoPath) ? list : [repoPath, ...list];
  }, [repos, repoPath]);
  // Each change to the repository refreshes the lists the other operations drag from.
  const [version, setVersion] = useState(0);
  const bump = () => setVersion((v) => v + 1);
  return (
    <div className="wb-tab">
      <h2 className="ins-heading">History</h2>
      <div className="wb-grid wb-history">
        <RebasePlanner key={`plan-${repoPath}`} repoPath={repoPath} onChanged={bump} />
        <HistoryOps repoPath={repoPath} version={version} onChanged={bump} pick={pick} />
      </div>
      <h2 className="ins-heading">Views</h2>
      <div className="wb-grid">
        <DependencySection repos={paths} />
        <CsvSection />
        <PdfSection repoPath={repoPath} />
        <TimeLapseSection key={`lapse-${repoPath}-${version}`} repoPath={repoPath} />
        <Graph3dSection key={`graph-${repoPath}-${version}`} repoPath={repoPath} />
      </div>
    </div>
  );
}
