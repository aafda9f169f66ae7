// The repository's insights: who carries it, then its Charts section.
import { BusFactorSection } from './BusFactorSection';
import { ChartsSection } from './ChartsSection';

export function InsightsTab({ repoPath }: { repoPath: string }) {
  return (
    <div className="ins-tab">
      <h2 className="ins-heading">Summary</h2>
      <div className="ins-charts">
        <BusFactorSection repoPath={repoPath} />
      </div>
      <h2 className="ins-heading">Charts</h2>
      <ChartsSection repoPath={repoPath} />
    </div>
  );
}
