import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import './styles.css';

import { installTestHooks, startBridge } from './ipc';
import { askFirstAnswers } from './state/firstAnswers';
import { firstScreenIn, watchFirstScreen } from './state/firstScreen';
import { watchRepoWrites } from './state/repoChanges';
import { markMoment } from './lib/pageProfile';

// Every module of the first screen has been evaluated by now.
markMoment('modules-evaluated');

// Take the private channel to the native side before anything else can ask for it.
void startBridge();
installTestHooks();
watchRepoWrites();

const root = document.getElementById('root');
if (root) {
  // The list may already be on screen: the first render replaces it, and waits for what it needs
  // to draw the same list (on a first start the folder search too) a little longer, since the list
  // shows meanwhile.
  const prePainted = firstScreenIn(root) !== null;
  watchFirstScreen(root);
  // Otherwise a tenth of a second at most: the answers come in a few milliseconds once the
  // channel is up.
  void askFirstAnswers(prePainted ? 300 : 100, prePainted).then(() => {
    markMoment('first-answers');
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
  });
}
