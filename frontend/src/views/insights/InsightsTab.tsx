// The repository's insights: its summaries (who carries it, health, debt, delivery, trends, this
// week, hot and large files), a fleet of chosen repositories, then its Charts section.
import { useMemo } from 'react';
import { useRepoState } from '../../state/repoState';
import { useRepos } from '../../state/repos';
import { BusFactorSection } from './BusFactorSection';
import { ChartsSection } from './ChartsSection';
import { FleetSection } from './FleetSection';
import { DebtSection, DoraSection, HealthSection, HotColdSection, LargeFilesSection, TrendsSection, WeekSection } from './SummarySections';

export function InsightsTab({ repoPath }: { repoPath: string }) {
  const { repos } = useRepos();
  const { status } = useRepoState(repoPath);
  const paths = useMemo(() => {
    const list = (repos ?? []).map((r) => r.path);
    return list.includes(repoPath) ? list : [repoPath, ...list];
  }, [repos, repoPath]);
  return (
    <div className="ins-tab">
      {status?.shallow && (
        <p className="ins-note" role="note">
          A shallow clone: its history was fetched only so far, so these figures count the commits since it was cut and stop
          there.
        </p>
      )}
      <h2 className="ins-heading">Summary</h2>
      <div className="ins-charts">
        <BusFactorSection repoPath={repoPath} />
        <HealthSection repoPath={repoPath} />
        <DebtSection repoPath={repoPath} />
        <DoraSection repoPath={repoPath} />
        <TrendsSection repoPath={repoPath} />
        <WeekSection repoPath={repoPath} />
        <HotColdSection repoPath={repoPath} />
        <LargeFilesSection repoPath={repoPath} />
      </div>
      <h2 className="ins-heading">Fleet</h2>
      <FleetSection repoPath={repoPath} repos={paths} />
      <h2 className="ins-heading">Charts</h2>
      <ChartsSection repoPath={repoPath} />
    </div>
  );
}
