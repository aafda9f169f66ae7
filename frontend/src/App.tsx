import { ConfirmProvider } from './components/ui';
import { AppProvider } from './state/app';
import { ReposProvider } from './state/repos';
import RepoWindow, { repoWindowPath } from './views/shell/RepoWindow';
import Shell from './views/shell/Shell';
import { UnsavedEditsGuard } from './views/shell/UnsavedEditsGuard';

export default function App() {
  // A repository window shows that repository alone; window "main" shows the whole program.
  const ownRepo = repoWindowPath(window.location.search);
  return (
    <AppProvider initialRoute={ownRepo ? { view: 'repo', path: ownRepo } : undefined}>
      <ConfirmProvider>
        <ReposProvider>{ownRepo ? <RepoWindow repoPath={ownRepo} /> : <Shell />}</ReposProvider>
        <UnsavedEditsGuard />
      </ConfirmProvider>
    </AppProvider>
  );
}
