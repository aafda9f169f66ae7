import { ConfirmProvider } from './components/ui';
import { AppProvider } from './state/app';
import { ReposProvider } from './state/repos';
import Shell from './views/shell/Shell';

export default function App() {
  return (
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <Shell />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>
  );
}
