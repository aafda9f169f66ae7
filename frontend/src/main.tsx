import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import './styles.css';

import { installTestHooks, startBridge } from './ipc';
import { askFirstAnswers } from './state/firstAnswers';
import { watchFirstScreen } from './state/firstScreen';
import { watchRepoWrites } from './state/repoChanges';

// Take the private channel to the native side before anything else can ask for it.
void startBridge();
installTestHooks();
watchRepoWrites();

const root = document.getElementById('root');
if (root) {
  // The saved list may already be on screen: its first render replaces it.
  watchFirstScreen(root);
  // A tenth of a second at most: the answers come in a few milliseconds once the channel is up.
  void askFirstAnswers(100).then(() =>
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
}
