import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import './styles.css';

import { installTestHooks, startBridge } from './ipc';
import { watchRepoWrites } from './state/repoChanges';
import { startReads } from './state/startReads';

// Take the private channel to the native side before anything else can ask for it.
void startBridge();
installTestHooks();
watchRepoWrites();
// The first view's reads go out now, while React renders the window for the first time.
startReads();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
