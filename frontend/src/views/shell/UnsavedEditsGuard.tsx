// The window does not close over unsaved text. The shell asks the page before it closes a
// window (the page's "beforeunload"); while an editor holds unsaved text the page holds the
// close back, asks in its own words (Save, Discard, Cancel) and, after Save or Discard, closes
// the window itself. Where closing window "main" ends the program (a desktop without a tray),
// the shell tells the page so ("window::close-requested"): it asks the same way, then closes.
import { useEffect, useRef } from 'react';
import { useUnsavedQuestion } from '../../components/UnsavedQuestion';
import { useNativeEvent } from '../../lib/events';
import { unsavedFiles } from '../../lib/unsavedEdits';

export const closeRequestedEvent = 'window::close-requested';

export function UnsavedEditsGuard() {
  const { ask, dialog } = useUnsavedQuestion();
  useEffect(() => {
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      if (unsavedFiles().length === 0) return;
      e.preventDefault();
      e.returnValue = 'unsaved changes';
      // Asked once the refused close is over; the list is read again then.
      setTimeout(() => void ask(unsavedFiles()).then((goOn) => goOn && window.close()));
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [ask]);
  // A second close while the question is open is the same question.
  const asking = useRef(false);
  useNativeEvent(closeRequestedEvent, () => {
    if (asking.current) return;
    if (unsavedFiles().length === 0) {
      window.close();
      return;
    }
    asking.current = true;
    void ask(unsavedFiles()).then((goOn) => {
      asking.current = false;
      if (goOn) window.close();
    });
  });
  return <>{dialog}</>;
}
