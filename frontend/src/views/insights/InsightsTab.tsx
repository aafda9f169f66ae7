// The repository's insights: for now its Charts section.
import { ChartsSection } from './ChartsSection';

export function InsightsTab({ repoPath }: { repoPath: string }) {
  return (
    <div className="ins-tab">
      <h2 className="ins-heading">Charts</h2>
      <ChartsSection repoPath={repoPath} />
    </div>
  );
}
