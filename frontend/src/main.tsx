import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import './styles.css';

import { installTestHooks, startBridge } from './ipc';
import { watchRepoWrites } from './state/repoChanges';

// Take the private channel to the native side before anything else can ask for it.
void startBridge();
installTestHooks();
watchRepoWrites();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
