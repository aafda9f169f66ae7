// A repository in a window of its own: the repository view alone, without the navigation rail.
// The window's page is "index.html?repo=" and the repository's path.
import { lazy, Suspense } from 'react';
import { ShellLoading } from './ShellLoading';
import { ViewBoundary } from '../../components/ViewBoundary';
import './shell.css';

const RepoView = lazy(() => import('../repo/RepoView'));

/** The repository this page shows on its own, when it was opened as a repository window. */
export function repoWindowPath(search: string): string | null {
  const repo = new URLSearchParams(search).get('repo');
  return repo ? repo : null;
}

export default function RepoWindow({ repoPath }: { repoPath: string }) {
  return (
    <div className="shell">
      <main className="shell-main">
        <Suspense fallback={<ShellLoading />}>
          <div className="shell-view">
            <ViewBoundary name="repository">
              <RepoView repoPath={repoPath} inOwnWindow />
            </ViewBoundary>
          </div>
        </Suspense>
      </main>
    </div>
  );
}
